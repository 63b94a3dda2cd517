#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Follows one FTP transfer for the debug output. It changes nothing about the transfer; the connection
// creates one on the stack per get or put and hands callback() to the client.
class ftpProgress : public QObject
{
    Q_OBJECT

public:
    explicit ftpProgress(QObject *parent = nullptr);

    void AbortCheck();
    void PercentDone(int percent);
    void ProgressInfo(const QString &name, const QString &value);
    void TaskCompleted();
    void TextData();
    void BinaryData();
    void BeginDownloadFile();
    void EndDownloadFile();
    void VerifyDownloadDir();
    void BeginUploadFile();
    void EndUploadFile();
    void VerifyUploadDir(const QString &folder);
    void VerifyDeleteDir();
    void VerifyDeleteFile();
    void UploadRate();
    void DownloadRate();

    // The client's progress callback: bytes done and total become PercentDone calls when the whole
    // percentage changes.
    std::function<void(qint64, qint64)> callback();

private:
    int m_lastPercent = -1;
};
