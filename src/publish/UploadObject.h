#pragma once

#include "publish/ScreenChecks.h"
#include "publish/ScreenCleaner.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class Document;
class FtpUtil;
class IncrementalUpload;
struct UploadResult;

// One publish run of a project or group in two stages: the publication build, which rebuilds
// "<item>/upload/<name>" from the embedded web player template, the demo's screens and project files, the
// bundled fonts it shows and "assets/menu.json", and the incremental upload of that folder to the document's
// FTP profile. Both stages report into one weighted percentage (build 10, upload 90; the upload moves with
// the bytes sent) and one status text. Between them, the screen pages that no earlier cleaning vouches for
// are cleaned (see ScreenChecks), counted in the status text. The run ends exactly once: completed() when the
// demo is on the server, canceled() when it failed or was cancelled, each only after every part of the work
// has stopped.
//
// Threads: the object lives on the GUI thread; the build runs as one task on the global thread pool and
// shares with the GUI thread only the atomic stop flag. The task reads the document and the library, which
// nothing else changes while the modal upload dialog is open; the caller keeps the document alive until
// the run has ended (isBuildIdle() is true only once the task has ended). The upload is an IncrementalUpload
// job of this object's, started through its FtpUtil; the job's signals arrive on the GUI thread.
class UploadObject : public QObject
{
    Q_OBJECT
public:
    UploadObject(Document *document, int projectId, QObject *parent = nullptr);
    ~UploadObject() override;

    FtpUtil *ftpUtil() const { return m_ftpUtil; }
    // The run's current upload job, or the last one once it ended (kept for its lists); none before.
    IncrementalUpload *uploadJob() const { return m_upload; }
    // Asked when the connection broke off during the transfer: true resumes, false fails the run. Without
    // one the run fails. Called on the GUI thread; it may show a modal question.
    void setConnectionLossQuestion(std::function<bool()> question) { m_connectionLossQuestion = question; }
    static QString connectionLossQuestionText();
    static QString connectionFailureText();
    // Why a run that was cancelled ended: that alone.
    static QString cancelledText();

    // The run has started and not yet ended / has ended (with completed or canceled).
    bool isRunning() const { return m_runStarted && !m_runEnded; }
    bool hasEnded() const { return m_runEnded; }
    // No build task and no transfer under way.
    bool isIdle() const;

    // "<item>/upload/<name>", or empty when the document's name is not a safe folder name.
    QString publicationFolder() const { return m_publicationFolder; }
    // The address the site will have; written into the menu before the build so the first publication
    // carries it too. When none is set, the run works it out from the document's profile.
    void setPublishedAddress(const QString &address) { m_publishedAddress = address; }
    QString publishedAddress() const { return m_publishedAddress; }

    // Asks the build to stop at the next file; buildFinished(false) follows once the task has ended.
    void stop();
    bool isBuildIdle() const { return !m_watcher.isRunning() && !m_cleaner; }
    // What cleans the publication's screen pages once the build wrote them (the program's runs the
    // capture's cleaner in the web engine), each page once while its stored file stays the same.
    // Without one, screens are published as they are stored.
    static void setScreenCleanerFactory(ScreenCleanerFactory factory);
    // The status while the cleaning of the screen pages runs: done of total pages are cleaned.
    static QString cleaningText(int done, int total);
    // Why the build or the run failed; empty after success.
    QString errorText() const { return m_errorText; }
    // The run ended before any transfer because the publication's files could not be made.
    bool buildFailed() const { return m_buildFailed; }
    // What stands in the screen folders and is not published, one line each: the screen as the user knows
    // it (the demo's name and the screen's number), the file relative to the screen folder, and why.
    QStringList leftAtHome() const { return m_leftAtHome; }
    // The members of a published group that could not be opened and are not in its publication, one line
    // each: the demo's name and why.
    QStringList leftOut() const { return m_leftOut; }

    // One face of a font family that ships with the publication, in "assets/fonts/": one subset of
    // its characters (unicodeRange, in CSS form).
    struct FontFace
    {
        QString family;
        QString resource;
        QString fileName;
        int weight = 400;
        bool italic = false;
        QString unicodeRange;
    };
    // The bundled faces of these families and of the player's own Montserrat: regular and bold, upright
    // and italic, as the player shows text, each subset a face. Families the program does not bundle
    // are left out.
    static QList<FontFace> publishedFontFaces(const QStringList &families);
    // One @font-face rule per face, addressed relative to the start page.
    static QByteArray fontFaceRules(const QList<FontFace> &faces);
    // What replaces the start page's font markers: those rules in a style element of the page itself, so
    // that the visitor's browser asks no other host for fonts, and no style sheet of their own holds the
    // page's first paint.
    static QByteArray fontsBlock(const QList<FontFace> &faces);
    // The player page's content policy: its own site and data: only, plus exactly the hosts the demo
    // asks for: the analytics service when analyticsId is one the player uses, the video sites of the
    // video steps given by address and the addresses lead forms submit to, in projects (project files
    // as stored).
    static QByteArray playerPolicy(const QString &analyticsId, const QList<QJsonObject> &projects);
    // A stored screen page as it is published: its text as a browser reads the file, without comment
    // blocks, in UTF-8 saying so, with the screens' content policy.
    // Empty when `stop` was set before it was made.
    static QByteArray publishedScreenPage(const QByteArray &stored, const std::atomic_bool *stop = nullptr);
    // What an earlier version published for a UTF-8 page whose published form is now `published`: the same
    // without the leading byte order mark and UTF-8 declaration (the stored page's own mark, storedMark,
    // kept). Empty when there is none.
    static QByteArray earlierPublishedForm(const QByteArray &published, bool storedMark);
    // Removes every complete "<!-- QUILLET_START_COMMENT -->" ... "<!-- QUILLET_END_COMMENT -->" block the
    // program wrote (CommentBlocks::strip).
    static QByteArray stripCommentBlocks(const QByteArray &html, const std::atomic_bool *stop = nullptr);
    // The project file as published: only what the web player reads, so that nothing else of the library
    // (captured addresses, profile ids, editor state) reaches the public site, and the file stays small.
    static QJsonObject publishedProject(const QJsonObject &stored);
    // The screen folder of the step the player shows first, or empty when that step shows a picture or
    // the project has no step.
    static QString firstScreenFolder(const QJsonObject &project);

public slots:
    // Starts the run: the build, then the upload. Does nothing once the run was cancelled or has ended.
    void startConversion();
    // Cancel: stops the build or cancels the transfer; canceled() follows once the work has stopped, at
    // once when nothing runs yet (a run cancelled before it started never starts).
    void on_ui_cancel_clicked();
    // Reports of a stage: a value from 0 to 100 of stage 0 (build) or 4 (upload).
    void setProgress(double value, int step);
    void setMessage(const QString &text);

signals:
    void progress(double value, int step);
    void canceled(QString publicationName);
    void completed(UploadObject *upload);
    void messageSet(QString text);
    void setCurrentProgress(int percent);
    void progressSettings(int minimum, int maximum);
    void statusMessage(QString text);
    // The build has ended: true when the publication folder is complete.
    void buildFinished(bool success);
    // An upload job is about to start (again, after a trust question); its signals can be followed from
    // here.
    void uploadJobStarting(IncrementalUpload *job);

private:
    void startUpload();
    // Nothing more of the current job reaches this object.
    void releaseUploadJob();
    bool isJobRunning() const;
    void uploadFinished(const UploadResult &result);
    void slotUploadProgress(int filesInCall, int filesHandled);
    void slotUploadBytes(qlonglong bytesSent, qlonglong totalBytes);
    void serverTrustAnswered(bool trusted, const QString &error);
    void slotConnectionFailure(const QString &response);
    void slotConnectionLost();
    void slotTooManyConnectionsError();
    void slotServerSilent(const QDateTime &since, const QString &file, int retry, int retries);
    void setUploaded();
    void uploadFailed(const QString &error);

public:
    // What a screen folder sends beside its page, and what stays at home, relative to it.
    struct ScreenFiles
    {
        QStringList published;
        // Each with the reason it stays at home.
        QList<QPair<QString, QString>> strangers;
    };

private:
    struct Build;
    bool prepareProjectFiles(Build &build);
    bool prepareGroupFiles(Build &build);
    bool copyPublicationFiles(Build &build, const QString &source, const QString &destination);
    // Copies the files the program writes into a screen folder, each of a kind it expects, and lists its
    // page for publishScreenPages; whatever else stands there stays at home and is listed in leftAtHome.
    bool copyScreenFolder(Build &build, const QString &source, const QString &destination);
    // The files the screen folder adds to the build's count; sorts them for copyScreenFolder.
    int countScreenFolder(Build &build, const QString &source);
    // Fails, naming the step and its file, when a step of the project shows a file (its picture of the page,
    // its box's picture or video) that would not be published; notes how the user knows each screen folder.
    bool checkStepFiles(Build &build, const QString &itemFolder, const QJsonObject &project,
                        const QString &demoName);
    // Fails when a screen the project shows has no page in the publication.
    bool checkProjectScreens(Build &build, const QString &itemFolder, const QJsonObject &project);
    // Writes the listed screen pages, each as the cleaner's output: the stored text's published form when
    // an earlier cleaning found that it is, the kept output for it, or else that form for the cleaning.
    bool publishScreenPages(Build &build);
    // projects: the project files of the published projects, as stored.
    bool fillIndexHtml(Build &build, const QString &path, const QStringList &startFiles,
                       const QJsonObject &menu, const QList<QJsonObject> &projects,
                       const QList<FontFace> &fonts);
    bool writeFontFiles(Build &build, const QList<FontFace> &faces);
    bool writePublishedProject(Build &build, const QString &source, const QString &target);
    QJsonObject menuFile() const;
    bool writeMenuJson(Build &build, const QString &path, const QJsonObject &menu);
    void runBuild();
    void createPublicationFinished();
    // Hands the publication's screen pages that need it to a cleaner; createPublicationFinished follows
    // its end.
    void cleanScreenPages();
    void saveScreenChecks();

    QPointer<Document> m_document;
    int m_projectId;
    QString m_itemFolder;
    QString m_publicationFolder;
    QString m_publishedAddress;
    std::atomic<bool> m_stopRequested{false};
    bool m_buildOk = false;
    bool m_buildFailed = false;
    QString m_errorText;
    QFutureWatcher<void> m_watcher;
    // The cleaning of the screen pages, between the build task and the upload.
    QPointer<ScreenCleaner> m_cleaner;
    bool m_screensCleaned = false;
    // What earlier cleanings found; none when the installed cleaner keeps no record.
    std::unique_ptr<ScreenChecks> m_checks;
    // The publication's screen pages that no earlier cleaning vouches for, with their sums.
    QHash<QString, QByteArray> m_toClean;
    int m_pagesCleaned = 0;
    QStringList m_leftAtHome;
    QStringList m_leftOut;

    FtpUtil *m_ftpUtil = nullptr;
    IncrementalUpload *m_upload = nullptr;
    std::function<bool()> m_connectionLossQuestion;
    QHash<int, double> m_stepWeights{{0, 10.0}, {4, 90.0}};
    double m_totalWeight = 100.0;
    bool m_runStarted = false;
    bool m_runEnded = false;
    bool m_uploadRunning = false;
    bool m_cancelled = false;
    int m_uploadPercent = 0;
};
