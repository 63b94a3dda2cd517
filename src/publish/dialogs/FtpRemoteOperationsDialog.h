#pragma once

#include "publish/dialogs/FtpUIWorker.h"
#include "ui_FtpRemoteOperationsDialog.h"

#include <QDialog>
#include <QString>

class Project;

// The small waiting dialog that renames or removes a published folder on the server. The work (FtpUIWorker)
// starts a second after exec(); the dialog cannot be closed before the worker is done, and exec() returns
// Accepted only when the server did what was asked (errorText() says what went wrong otherwise).
class FtpRemoteOperationsDialog : public QDialog
{
    Q_OBJECT
public:
    // The command goes where the entry's demo was last published, as its document in `library` records.
    FtpRemoteOperationsDialog(Project &library, int projectId, RemoteOperation operation,
                              const QString &oldName, const QString &newName, const QString &message,
                              QWidget *parent = nullptr);
    ~FtpRemoteOperationsDialog() override;

    QString errorText() const { return m_errorText; }
    // The web address of the profile the command went through; empty when there was none.
    QString webRoot() const { return m_webRoot; }
    bool isRunning() const { return m_running; }

    static void setStartDelayMsForTesting(int milliseconds) { s_startDelayMs = milliseconds; }

public slots:
    int exec() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void workerFinished(bool success, const QString &reason);

    Ui::FtpRemoteOperationsDialogClass m_ui;
    FtpUIWorker *m_worker = nullptr;
    bool m_running = false;
    bool m_success = false;
    QString m_errorText;
    QString m_webRoot;
    inline static int s_startDelayMs = 1000;
};
