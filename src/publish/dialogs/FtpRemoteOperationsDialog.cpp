#include "publish/dialogs/FtpRemoteOperationsDialog.h"

#include "model/Document.h"
#include "model/Project.h"
#include "publish/FtpUtil.h"
#include "publish/PublicationRecord.h"
#include "publish/dialogs/FtpUIWorker.h"
#include "publish/dialogs/SSLCertificateDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScopedPointer>
#include <QTimer>

FtpRemoteOperationsDialog::FtpRemoteOperationsDialog(Project &library, int projectId,
                                                     RemoteOperation operation, const QString &oldName,
                                                     const QString &newName, const QString &message,
                                                     QWidget *parent)
    : QDialog(parent)
{
    CertificatePrompt::install();
    m_ui.setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_ui.ui_message->setText(message);
    m_ui.ui_progressBarAnimated->startAnimation();

    // The profile is read here, on the GUI thread that owns the library index. The command goes where the
    // demo was last published, whatever profile it names now.
    QString profileId;
    std::optional<FtpInfo> profile;
    QString problem = tr("The project no longer exists.");
    bool placeUnrecorded = false;
    QScopedPointer<Document> document(library.openDocument(projectId));
    if (document)
        profile = PublicationRecord::profileFor(*document, oldName, FtpUtil::loadFtpSettings(), &profileId,
                                                &problem, &placeUnrecorded);
    if (profile)
        m_webRoot = profile->webRoot;

    // The worker lives here on the GUI thread: its FTP work runs on the connection's own pool task.
    m_worker = new FtpUIWorker(projectId, operation, oldName, newName, this);
    m_worker->setProfile(profileId, profile, problem, placeUnrecorded);
    connect(m_worker, &FtpUIWorker::operationFinished, this, &FtpRemoteOperationsDialog::workerFinished);
}

FtpRemoteOperationsDialog::~FtpRemoteOperationsDialog() = default;

int FtpRemoteOperationsDialog::exec()
{
    m_running = true;
    QTimer::singleShot(s_startDelayMs, m_worker, &FtpUIWorker::performOperation);
    return QDialog::exec();
}

void FtpRemoteOperationsDialog::workerFinished(bool success, const QString &reason)
{
    m_success = success;
    m_errorText = reason;
    m_running = false;
    m_ui.ui_progressBarAnimated->stopAnimation();
    done(m_success ? QDialog::Accepted : QDialog::Rejected);
}

void FtpRemoteOperationsDialog::reject()
{
    // Escape and the window's close button wait for the worker.
    if (m_running)
        return;
    QDialog::reject();
}

void FtpRemoteOperationsDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FtpRemoteOperationsDialog::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
