#pragma once

#include "ui_UploadDialog.h"

#include <QDialog>
#include <QString>
#include <QTimer>

class Document;
class UploadObject;

// One publish run as a small modal window: a progress bar, a status line and Cancel. The run (build, then
// upload to the document's FTP profile, see UploadObject) starts a moment after the window shows. exec()
// returns Accepted when the demo is on the server, Rejected when the run failed or was cancelled; the
// window closes only once the run has stopped. Escape and the window's close act like Cancel.
//
// The caller keeps the document alive until exec() has returned. GUI thread only.
class UploadDialog : public QDialog
{
    Q_OBJECT
public:
    UploadDialog(int projectId, Document *document, QWidget *parent = nullptr);
    ~UploadDialog() override;

    // The public address of the published start page, written into the publication's menu; worked out
    // from the document's profile unless set before exec().
    void setPublishedAddress(const QString &address);
    QString publishedAddress() const;
    // After exec(): the run failed or was cancelled, and why (empty after success).
    bool isFailed() const { return m_failed; }
    QString errorText() const;

    UploadObject *uploadObject() const { return m_uploadObject; }
    QProgressBar *progressBar() const { return m_ui.progressBar; }
    QLabel *statusLabel() const { return m_ui.label; }
    QAbstractButton *cancelButton() const;

    // How long after showing the run starts (1000 ms); tests shorten it.
    static void setStartDelayMs(int milliseconds) { s_startDelayMs = milliseconds; }

public slots:
    int exec() override;
    // Escape: the same as Cancel; the dialog ends once the run has stopped.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void buttonBoxCanceled();
    void uploadObjectProgressSettings(int minimum, int maximum);
    void uploadObjectSetCurrentProgress(int value);
    void uploadObjectStatusMessage(const QString &text);
    void uploadFailed();
    void uploadCompleted();
    void processDialogCompletion();

private:
    Ui::UploadDialogClass m_ui;
    UploadObject *m_uploadObject = nullptr;
    QTimer m_startTimer;
    int m_projectId;
    bool m_failed = false;
    bool m_runEnded = false;
    inline static int s_startDelayMs = 1000;
};
