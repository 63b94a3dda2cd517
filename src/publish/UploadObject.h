#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>

class Document;

// One publish run of a project or group: the publication build, which rebuilds "<item>/upload/<name>"
// from the embedded web player template, the demo's screens and project files and "assets/menu.json".
//
// Threads: the object lives on the GUI thread; the build runs as one task on the global thread pool and
// shares with the GUI thread only the atomic stop flag. The task reads the document and the library, which
// nothing else changes while the modal upload dialog is open; the caller keeps the document alive until
// buildFinished (isBuildIdle() is true only once the task has ended).
class UploadObject : public QObject
{
    Q_OBJECT
public:
    UploadObject(Document *document, int projectId, QObject *parent = nullptr);
    ~UploadObject() override;

    // "<item>/upload/<name>", or empty when the document's name is not a safe folder name.
    QString publicationFolder() const { return m_publicationFolder; }
    // The address the site will have; written into the menu before the build so the first publication
    // carries it too.
    void setPublishedAddress(const QString &address) { m_publishedAddress = address; }

    void startConversion();
    // Asks the build to stop at the next file; buildFinished(false) follows once the task has ended.
    void stop() { m_stopRequested = true; }
    bool isBuildIdle() const { return !m_watcher.isRunning(); }
    QString errorText() const { return m_errorText; }

    // The start page's fonts link for these families: only known families, percent-encoded.
    static QString fontsLink(const QStringList &families);
    // Removes every complete "<!-- QUILLET_START_COMMENT -->" ... "<!-- QUILLET_END_COMMENT -->" block.
    static QByteArray stripCommentBlocks(const QByteArray &html);

signals:
    void progress(double value, int step);
    void messageSet(QString text);
    void progressSettings(int minimum, int maximum);
    // The build has ended: true when the publication folder is complete.
    void buildFinished(bool success);

private:
    struct Build;
    bool prepareProjectFiles(Build &build);
    bool prepareGroupFiles(Build &build);
    bool copyPublicationFiles(Build &build, const QString &source, const QString &destination,
                              const QStringList &onlyTopLevel = {});
    bool fillIndexHtml(Build &build, const QString &path, const QStringList &families);
    bool writeMenuJson(Build &build, const QString &path);
    bool replaceScreenPages(Build &build, const QString &folder);
    void runBuild();
    void createPublicationFinished();

    QPointer<Document> m_document;
    int m_projectId;
    QString m_itemFolder;
    QString m_publicationFolder;
    QString m_publishedAddress;
    std::atomic<bool> m_stopRequested{false};
    bool m_buildOk = false;
    QString m_errorText;
    QFutureWatcher<void> m_watcher;
};
