/*
 * Runs one upload as a modal progress dialog. The dialog owns an UploadObject, links its questions
 * to message boxes parented to itself, and starts the conversion by a single-shot timer once
 * shown. Progress and status signals update the bar and label. Cancel, Escape and the window's
 * close all go through buttonBoxCanceled, which asks the run to stop. The dialog closes only when
 * the run emits completed (Accepted) or canceled (Rejected). m_runEnded keeps it open until then
 * and lets done() run only once.
 */
#include "publish/dialogs/UploadDialog.h"

#include "model/Document.h"
#include "platform/ProductName.h"
#include "publish/FtpUtil.h"
#include "publish/UploadObject.h"
#include "publish/dialogs/TrustPrompt.h"
#include "widgets/MessageBox.h"

#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>

UploadDialog::UploadDialog(int projectId, Document *document, QWidget *parent)
    : QDialog(parent), m_projectId(projectId)
{
    m_ui.setupUi(this);
    // CustomizeWindowHint is needed for the title-bar button hints to take effect. Removing the
    // close button keeps the run from being dismissed halfway.
    setWindowFlags(
        (windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
        ~(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));
    // Nothing has been reported yet.
    m_ui.progressBar->setValue(0);
    m_ui.label->setWordWrap(true);

    // The run object is a child of the dialog, so it is destroyed with it.
    m_uploadObject = new UploadObject(document, projectId, this);
    // The questions may be asked after the dialog is gone. The QPointer then yields a null parent
    // rather than a dangling one.
    const QPointer<UploadDialog> self(this);
    m_uploadObject->setConnectionLossQuestion([self] {
        return MessageBox::question(self, kProductName, UploadObject::connectionLossQuestionText(),
                                    QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Cancel) == QMessageBox::Ok;
    });
    m_uploadObject->ftpUtil()->setRetryQuestion([self](netkit::FailureKind why, const QStringList &) {
        return MessageBox::warning(self, kProductName, FtpUtil::retryQuestionText(why),
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    // No is the default, so Enter declines writing files in place.
    m_uploadObject->ftpUtil()->setInPlaceQuestion([self](const QStringList &files) {
        return MessageBox::question(self, kProductName, FtpUtil::inPlaceQuestionText(files),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
    TrustPrompt::install(m_uploadObject->ftpUtil(), this);

    connect(m_ui.buttonBox, &QDialogButtonBox::rejected, this, &UploadDialog::buttonBoxCanceled);
    connect(m_uploadObject, &UploadObject::canceled, this, &UploadDialog::uploadFailed);
    connect(m_uploadObject, &UploadObject::completed, this, &UploadDialog::uploadCompleted);
    connect(m_uploadObject, &UploadObject::progressSettings, this,
            &UploadDialog::uploadObjectProgressSettings);
    connect(m_uploadObject, &UploadObject::setCurrentProgress, this,
            &UploadDialog::uploadObjectSetCurrentProgress);
    connect(m_uploadObject, &UploadObject::statusMessage, this, &UploadDialog::uploadObjectStatusMessage);

    m_startTimer.setSingleShot(true);
    // Starting from the timer lets exec show and paint the dialog before the conversion begins.
    connect(&m_startTimer, &QTimer::timeout, m_uploadObject, &UploadObject::startConversion);
}

UploadDialog::~UploadDialog()
{
    m_startTimer.stop();
    // The run object stops its build and transfer when it goes (it is a child).
}

void UploadDialog::setPublishedAddress(const QString &address)
{
    m_uploadObject->setPublishedAddress(address);
}

QString UploadDialog::publishedAddress() const
{
    return m_uploadObject->publishedAddress();
}

QString UploadDialog::errorText() const
{
    return m_uploadObject->errorText();
}

QAbstractButton *UploadDialog::cancelButton() const
{
    return m_ui.buttonBox->button(QDialogButtonBox::Cancel);
}

int UploadDialog::exec()
{
    return QDialog::exec();
}

void UploadDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent can fire again after a hide and show. These checks keep a second start from
    // happening while one is pending, running or finished.
    if (!m_runEnded && !m_uploadObject->isRunning() && !m_startTimer.isActive())
        m_startTimer.start(s_startDelayMs);
}

void UploadDialog::reject()
{
    // Escape calls reject. While the run is going, it requests a cancel instead of closing, and
    // the dialog closes when canceled arrives.
    if (m_runEnded) {
        QDialog::reject();
        return;
    }
    buttonBoxCanceled();
}

void UploadDialog::closeEvent(QCloseEvent *event)
{
    if (m_runEnded) {
        QDialog::closeEvent(event);
        return;
    }
    // The window stays open until the run reports its end.
    event->ignore();
    buttonBoxCanceled();
}

void UploadDialog::buttonBoxCanceled()
{
    // A disabled Cancel button means a cancel was already requested, so repeated clicks, Escape or
    // close requests do nothing more.
    if (auto *button = cancelButton(); button && !button->isEnabled())
        return;
    if (auto *button = cancelButton())
        button->setEnabled(false);
    m_failed = true;
    // Before the run starts it never will; otherwise the work stops and the run then ends.
    m_startTimer.stop();
    // A run that has already ended keeps its last status text.
    if (!m_uploadObject->hasEnded())
        m_ui.label->setText(tr("Cancelling..."));
    m_uploadObject->on_ui_cancel_clicked();
}

void UploadDialog::uploadObjectProgressSettings(int minimum, int maximum)
{
    m_ui.progressBar->setRange(minimum, maximum);
}

void UploadDialog::uploadObjectSetCurrentProgress(int value)
{
    m_ui.progressBar->setValue(value);
}

void UploadDialog::uploadObjectStatusMessage(const QString &text)
{
    m_ui.label->setText(text);
}

void UploadDialog::uploadFailed()
{
    m_failed = true;
    processDialogCompletion();
}

void UploadDialog::uploadCompleted()
{
    m_failed = false;
    processDialogCompletion();
}

void UploadDialog::processDialogCompletion()
{
    // completed and canceled may both arrive, or one may arrive twice. Only the first one ends
    // exec.
    if (m_runEnded)
        return;
    m_runEnded = true;
    done(m_failed ? QDialog::Rejected : QDialog::Accepted);
}
