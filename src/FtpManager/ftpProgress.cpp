/*
 * Writes each stage of one FTP get or put to the debug output and changes nothing else; each hook
 * prints one line under its own name. callback() turns the client's byte counts into PercentDone
 * calls, keeping the last whole percentage in m_lastPercent so that only changes are printed.
 */
#include "FtpManager/ftpProgress.h"

#include <QDebug>

ftpProgress::ftpProgress(QObject *parent) : QObject(parent) {}

void ftpProgress::AbortCheck()
{
    qDebug().noquote() << "ftpProgress::AbortCheck";
}

void ftpProgress::PercentDone(int percent)
{
    qDebug().noquote() << "Percent Done: " << percent;
}

void ftpProgress::ProgressInfo(const QString &name, const QString &value)
{
    qDebug().noquote() << name + QStringLiteral(": ") + value;
}

void ftpProgress::TaskCompleted()
{
    qDebug().noquote() << "ftpProgress::TaskCompleted";
}

void ftpProgress::TextData()
{
    qDebug().noquote() << "ftpProgress::TextData";
}

void ftpProgress::BinaryData()
{
    qDebug().noquote() << "ftpProgress::BinaryData";
}

void ftpProgress::BeginDownloadFile()
{
    qDebug().noquote() << "ftpProgress::BeginDownloadFile";
}

void ftpProgress::EndDownloadFile()
{
    qDebug().noquote() << "ftpProgress::EndDownloadFile";
}

void ftpProgress::VerifyDownloadDir()
{
    qDebug().noquote() << "ftpProgress::VerifyDownloadDir";
}

void ftpProgress::BeginUploadFile()
{
    qDebug().noquote() << "ftpProgress::BeginUploadFile";
}

void ftpProgress::EndUploadFile()
{
    qDebug().noquote() << "ftpProgress::EndUploadFile";
}

void ftpProgress::VerifyUploadDir(const QString &folder)
{
    qDebug().noquote() << "ftpProgress::VerifyUploadDir:" << folder;
}

void ftpProgress::VerifyDeleteDir()
{
    qDebug().noquote() << "ftpProgress::VerifyDeleteDir";
}

void ftpProgress::VerifyDeleteFile()
{
    qDebug().noquote() << "ftpProgress::VerifyDeleteFile";
}

void ftpProgress::UploadRate()
{
    qDebug().noquote() << "ftpProgress::UploadRate";
}

void ftpProgress::DownloadRate()
{
    qDebug().noquote() << "ftpProgress::DownloadRate";
}

std::function<void(qint64, qint64)> ftpProgress::callback()
{
    // The lambda captures this, so the client must stop calling it before this object is
    // destroyed.
    return [this](qint64 done, qint64 total) {
        // A zero or unknown total gives no percentage, and this return also keeps the division
        // below from dividing by zero.
        if (total <= 0)
            return;
        // Multiplying before dividing keeps the whole percentage exact in qint64: 1536 of 4096
        // bytes gives 153600 / 4096 = 37, with the fraction dropped.
        const int percent = int(done * 100 / total);
        // m_lastPercent starts at -1, so the first call prints even at 0%, and 37% repeated over
        // many blocks prints once.
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            PercentDone(percent);
        }
    };
}
