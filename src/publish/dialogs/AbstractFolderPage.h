#pragma once

#include "FtpManager/QUrlInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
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

    // The address shown: the base address followed by the folder's path below the login folder.
    void setCurrentPath(const QString &address);
    void setBaseUrl(const QString &baseUrl);
    QString baseUrl() const { return m_baseUrl; }
    // The shown folder below the login folder, with a leading "/" (empty at the login folder).
    QString currentRelativePath() const;
    QStringList entryNames() const;
    void fillList(const QList<QUrlInfo> &entries);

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
    void slotListInfo(const QUrlInfo &entry);

private:
    FtpWizard *ftpWizard() const;
    QString relativeOf(const QString &address) const;
    void listFolder(const QString &path);
    void endPageRequest();
    void slotListFailed(const QString &reason);
    void slotDirectoryMade(bool success, const QString &reason);
    std::optional<QString> askFolderName(const QString &suggestedName);

    QLabel *m_label;
    QLineEdit *m_currentFolder;
    QPushButton *m_parentButton;
    QPushButton *m_newFolderButton;
    CListWidget *m_list;
    QString m_baseUrl;
    QString m_rememberedName;
    QString m_pendingFolder; // the relative folder to list once a new folder is made
    QList<QMetaObject::Connection> m_requestConnections;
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
