#pragma once

#include "FtpManager/QUrlInfo.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWizardPage>

#include <functional>
#include <optional>

class CListWidget;
class FtpWizard;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPushButton;

// The remote folder browser: one server folder's entries, with going in, going up and making a folder.
// It does no network work itself but asks the wizard's current FtpUtil, and keeps the wizard's buttons
// off while an answer is outstanding. GUI thread only.
class AbstractFolderPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AbstractFolderPage(QWidget *parent = nullptr);
    ~AbstractFolderPage() override;

    // The address shown: the base address followed by the folder's path below the login folder.
    void setCurrentPath(const QString &address);
    void setBaseUrl(const QString &baseUrl);
    QString baseUrl() const { return m_baseUrl; }
    // The shown folder below the login folder, with a leading "/" (empty at the login folder).
    QString currentRelativePath() const;
    // Every name of the shown folder, the rows still to come included.
    QStringList entryNames() const;
    // Folders first, then files. The rows go in in slices of at most sliceMs() each, the first at once, so
    // a folder of any size never holds the GUI thread long; `select` becomes the current row once it is in.
    void fillList(const QList<QUrlInfo> &entries, const QString &select = QString());
    // Rows still to go into the list.
    bool isFilling() const { return m_pass != Pass::Done; }
    static int sliceMs() { return kSliceMs; }

    CListWidget *listWidget() const { return m_list; }
    QLineEdit *currentFolderField() const { return m_currentFolder; }
    QPushButton *parentButton() const { return m_parentButton; }
    QPushButton *newFolderButton() const { return m_newFolderButton; }

    // Test seam for the new-folder name dialog: answers with the name, or nothing for Cancel.
    using FolderNamePrompt = std::function<std::optional<QString>(const QString &suggestedName)>;
    static void setFolderNamePrompt(FolderNamePrompt prompt);

private slots:
    void ftpMakeDirClicked();
    void ftpCdToParentClicked();
    void folderItemActivated(QListWidgetItem *item);
    void slotUpdateList(const QList<QUrlInfo> &entries);

private:
    FtpWizard *ftpWizard() const;
    QString relativeOf(const QString &address) const;
    void listFolder(const QString &path);
    void endPageRequest();
    void slotListFailed(const QString &reason);
    void slotDirectoryMade(bool success, const QString &reason);
    std::optional<QString> askFolderName(const QString &suggestedName);
    void fillSlice();
    void clearList();

    QLabel *m_label;
    QLineEdit *m_currentFolder;
    QPushButton *m_parentButton;
    QPushButton *m_newFolderButton;
    CListWidget *m_list;
    QString m_baseUrl;
    QString m_rememberedName;
    QString m_pendingFolder; // the relative folder to list once a new folder is made
    QList<QMetaObject::Connection> m_requestConnections;
    // The shown folder's entries, and how far the list has taken them: its folders in a first pass over
    // them, then its files.
    enum class Pass { Folders, Files, Done };
    QList<QUrlInfo> m_entries;
    Pass m_pass = Pass::Done;
    qsizetype m_nextEntry = 0;
    QString m_selectWhenFilled;
    QTimer m_fillTimer;
    static constexpr int kSliceMs = 25;
    static FolderNamePrompt s_folderNamePrompt;
};

// The wizard's folder page: the folder shown when Next is pressed becomes the profile's project path.
class ProjectFolderPage : public AbstractFolderPage
{
    Q_OBJECT
public:
    explicit ProjectFolderPage(QWidget *parent = nullptr);

    int nextId() const override;
};
