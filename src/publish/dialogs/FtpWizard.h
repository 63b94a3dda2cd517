#pragma once

#include "FtpManager/QUrlInfo.h"
#include "publish/FtpInfo.h"
#include "publish/FtpUtil.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWizard>

#include <functional>

class AbstractFolderPage;

// Creates a new FTP profile or edits a stored one: page 0 takes the server and the log-in, page 1
// browses the server for the folder that will hold the published demos, page 2 proposes the public http
// address of that folder. Reaching page 1 connects and lists, reaching page 2 tests that the folder can
// be written to, Finish saves the profile set and stays open when that fails.
//
// GUI thread only. The network work runs in the wizard's FtpUtil; every wait ends with an answer or a
// time-out, and while one is outstanding the buttons are off and the wait animation runs.
class FtpWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId { ConnectLoginPageId = 0, FolderPageId = 1, ConfirmPageId = 2 };

    explicit FtpWizard(const QString &profileId, QWidget *parent = nullptr);
    ~FtpWizard() override;

    // Runs the wizard for a profile (empty for a new one): the id it was saved under, empty when the
    // user cancelled. The publish dialog's Add and Edit call this.
    static QString editProfile(const QString &profileId, QWidget *parent);

    QString connectionId() const;
    FtpInfo &profile() { return m_profile; }
    // The web address the edited profile holds for `projectPath`: its stored one while the folder is the
    // stored one, else empty (a new profile, or another folder).
    QString storedWebRootFor(const QString &projectPath) const;
    // The address the folder browser shows for the login folder: the protocol's scheme and the host.
    static QString serverAddress(const FtpInfo &profile);
    FtpUtil *ftpUtil() const { return m_ftpUtil; }
    AbstractFolderPage *folderPage() const;
    bool isBusy() const { return m_busy; }
    bool isAnimating() const { return m_animationTimer.isActive(); }
    int frameCount() const { return m_frameCount; }

    void setButtonsEnabled(bool enabled);
    void showErrorAndRestart(const QString &message);

    // Test seam: called with every FtpUtil the wizard makes, before it connects.
    static void setFtpUtilPreparer(std::function<void(FtpUtil *)> preparer);

public slots:
    void slotUpdateList(const QList<QUrlInfo> &entries);
    void slotWaiting(const QString &text);
    void accept() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void nextClicked();
    void backClicked();
    void frameChanged();
    void currentIdChanged(int id);

private:
    void connectAndList();
    void endWizardRequest();
    void newFtpUtil();
    void readFieldsIntoProfile();
    void slotListFailed(const QString &reason);
    void slotWriteTested(bool success, const QString &reason);
    void loadAnimation();
    QPixmap frameAt(int index);

    FtpInfo m_profile;
    QString m_openedId;
    // The edited profile's folder and web address as stored.
    QString m_storedProjectPath;
    QString m_storedWebRoot;
    // The stored folder is listed first, once: where it is gone, the next try starts at the login folder.
    bool m_storedFolderTried = false;
    QPointer<FtpUtil> m_ftpUtil;
    QString m_baseUrl;
    QString m_currentPath;
    bool m_busy = false;
    QList<QMetaObject::Connection> m_requestConnections;
    QList<QPixmap> m_frames;
    int m_frameCount = 0;
    int m_frameIndex = 0;
    QPixmap m_currentFrame;
    QTimer m_animationTimer;
    static std::function<void(FtpUtil *)> s_ftpUtilPreparer;
};
