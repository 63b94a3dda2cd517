#include "FtpManager/CFtpSession.h"

#include "FtpManager/CTransferThread.h"
#include "netkit/FailureKind.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>

#include <algorithm>
#include <limits>

namespace {

constexpr int kMaximumTries = 5;
constexpr int kFailuresInARowAllowed = 3;
constexpr int kRetryTimerMs = 60000;
constexpr int kConnectionTimerMs = 20000;
// What a logged-in connection sends on its own sooner than a new connection (connect, TLS handshake,
// log-in) is ready to help: fewer files than this and fewer bytes than that.
constexpr int kFilesWorthAConnection = 4;
constexpr qint64 kBytesWorthAConnection = 8 * 1024 * 1024;
// A silence this long is worth telling the user about (or a quarter of the limit, when that is shorter).
constexpr int kSilenceNoticeMs = 10000;

int silenceNoticeMs()
{
    return std::min(kSilenceNoticeMs, CFtpSession::silenceLimitMs() / 4);
}

// Failures that carry no word from the server: a time-out, or no connection at all.
bool isSilentFailure(const QString &response)
{
    const netkit::FailureKind kind = netkit::failureKind(response);
    return netkit::isTimeOut(kind) || kind == netkit::FailureKind::CouldNotConnect;
}

QString separatorLine()
{
    return QString(91, QLatin1Char('-'));
}

} // namespace

CFtpSession::CFtpSession(QObject *parent, const ConnectionSettings &settings)
    : QObject(parent), m_settings(settings), m_configuredMaximum(qMax(1, settings.threadCount)),
      m_currentMaximum(qMax(1, settings.threadCount))
{
    qRegisterMetaType<TransferFile>();
    m_connectionTimer.setInterval(kConnectionTimerMs);
    connect(&m_connectionTimer, &QTimer::timeout, this, &CFtpSession::slotConnectionTimerTimeout);
    m_retryTimer.setInterval(kRetryTimerMs);
    connect(&m_silenceTimer, &QTimer::timeout, this, &CFtpSession::checkSilence);
}

CFtpSession::~CFtpSession()
{
    // Workers are children; their connections end without waiting for their servers.
    for (CTransferThread *worker : std::as_const(m_workers))
        disconnectWorker(worker);
}

void CFtpSession::setConnectionFactory(TransferConnectionFactory factory)
{
    m_connectionFactory = std::move(factory);
}

void CFtpSession::adoptConnection(TransferConnection *connection)
{
    if (m_warmConnection)
        delete m_warmConnection.data();
    // Owned here until a worker takes it.
    connection->setParent(this);
    m_warmConnection = connection;
}

bool CFtpSession::warmWorkerSuffices() const
{
    if (!m_warmWorker || !m_workers.contains(m_warmWorker.data()))
        return false;
    qint64 bytes = 0;
    for (const TransferFile &file : m_queue)
        bytes += file.bytes;
    return m_queue.size() < kFilesWorthAConnection && bytes < kBytesWorthAConnection;
}

bool CFtpSession::isTrailingFile(const TransferFile &file) const
{
    return !m_trailingSource.isEmpty() && file.sourceFile == m_trailingSource;
}

void CFtpSession::uploadFiles(const QList<QFileInfo> &files, const QString &logFolder,
                              const QString &baseFolder, const QString &remoteFolder,
                              const QString &trailingFile, const QString &trailingDestination)
{
    {
        QMutexLocker locker(&m_mutex);
        m_queue.clear();
        m_filesToTransfer = 0;
        m_successful = 0;
        m_failed = 0;
        m_completed = 0;
        m_failedInARow = 0;
        m_refusedInARow.clear();
        m_lastFailure.clear();
        m_noSpaceFailure.clear();
        m_running = true;
        m_connectionError = false;
        m_cancelRequested = false;
        m_ended = false;
        m_bytesTotal = 0;
        m_bytesFinished = 0;
        m_bytesUnderWay.clear();
        m_refusedWorkers.clear();
    }
    m_upload = true;
    m_baseFolder = baseFolder;
    m_remoteFolder = remoteFolder;
    m_logFolder = logFolder;
    m_trailingSource = trailingFile.isEmpty() ? QString() : QFileInfo(trailingFile).absoluteFilePath();

    emit updateProgress(0, 0, false, QString(), QString());
    m_currentMaximum = m_configuredMaximum;
    m_silenceReported = false;
    m_lastFile.clear();
    m_lastTry = 0;
    serverAnswered();
    m_silenceTimer.start(std::clamp(s_silenceLimitMs / 20, 50, 1000));
    m_jobLog.close();
    writeLog(
        QStringLiteral("Log file created at: [%1]").arg(QDateTime::currentDateTime().toString(Qt::TextDate)));

    const auto entryFor = [](const QFileInfo &file, const QString &destination) {
        TransferFile entry;
        entry.sourceFile = file.absoluteFilePath();
        entry.destinationFile = destination;
        entry.destinationFile.replace(QStringLiteral("//"), QStringLiteral("/"));
        entry.size = int(qMin<qint64>(file.size(), std::numeric_limits<int>::max()));
        entry.bytes = file.size();
        return entry;
    };
    const auto queueOrHoldBack = [this, &entryFor](const QFileInfo &file) {
        QString destination = file.absoluteFilePath();
        if (!m_baseFolder.isEmpty())
            destination.replace(m_baseFolder, m_remoteFolder);
        const TransferFile entry = entryFor(file, destination);
        // Also found among the files or in a folder of them, the trailing file still goes last, once.
        if (!isTrailingFile(entry))
            enqueue(entry);
    };

    std::function<void(const QString &)> queueFolder = [&](const QString &folderPath) {
        const QFileInfoList entries =
            QDir(folderPath).entryInfoList(QDir::AllEntries | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            if (name == QLatin1String(".") || name == QLatin1String("..") ||
                name == QLatin1String("DO_NOT_UPLOAD"))
                continue;
            // A link could loop for ever or publish files from outside the publication.
            if (entry.isSymLink()) {
                qWarning() << "Not uploaded, it is a symbolic link:" << entry.absoluteFilePath();
                continue;
            }
            if (entry.isDir()) {
                queueFolder(entry.absoluteFilePath());
                continue;
            }
            qDebug().noquote() << "Name of file to upload is - " << name;
            if (entry.suffix().toLower() != QLatin1String("log"))
                queueOrHoldBack(entry);
        }
    };

    for (const QFileInfo &file : files) {
        if (file.isSymLink()) {
            qWarning() << "Not uploaded, it is a symbolic link:" << file.absoluteFilePath();
        } else if (file.isDir()) {
            if (!m_remoteFolder.endsWith(QLatin1Char('/')))
                m_remoteFolder += QLatin1Char('/');
            queueFolder(file.absoluteFilePath());
        } else if (file.suffix().toLower() != QLatin1String("log")) {
            queueOrHoldBack(file);
        }
    }
    if (!m_trailingSource.isEmpty()) {
        const QFileInfo trailing(m_trailingSource);
        if (trailing.isSymLink())
            qWarning() << "Not uploaded, it is a symbolic link:" << m_trailingSource;
        else
            enqueue(entryFor(trailing, trailingDestination));
    }

    if (m_filesToTransfer == 0) {
        endJob(JobEnd::Complete);
        return;
    }
    ProcessTransfer(true);
}

void CFtpSession::enqueue(const TransferFile &file)
{
    {
        QMutexLocker locker(&m_mutex);
        m_queue.append(file);
        ++m_filesToTransfer;
        m_bytesTotal += file.bytes;
    }
    emit queueFile(file.sourceFile, file.destinationFile, file.size, true);
}

void CFtpSession::ProcessTransfer(bool upload)
{
    if (m_ended || m_queue.isEmpty())
        return;
    writeLog(separatorLine());
    writeLog(QStringLiteral("ProcessTransfer: Transfer List Count[%1]").arg(m_queue.size()));

    while (!m_ended && m_busy < m_currentMaximum && m_running && !m_connectionError && !m_queue.isEmpty()) {
        if (isTrailingFile(m_queue.first())) {
            const TrailingFileTurn turn = trailingFileTurn();
            if (turn == TrailingFileTurn::Wait)
                return;
            if (turn == TrailingFileTurn::Dropped)
                continue;
        }
        CTransferThread *worker = idleThread();
        if (!worker)
            break;
        writeLog(QStringLiteral("ProcessTransfer: Thread Retrieved"));
        connectWorker(worker);

        TransferFile file;
        {
            QMutexLocker locker(&m_mutex);
            file = m_queue.takeFirst();
        }
        emit updateQueuedFile(file.sourceFile, QStringLiteral("Transferring"));
        m_lastFile = file.sourceFile;
        m_lastTry = file.tries;
        // A retry while the server is silent is news for whoever watches.
        if (m_silenceReported || (file.tries > 0 && m_sinceAnswer.elapsed() >= silenceNoticeMs())) {
            m_silenceReported = true;
            emit serverSilent(m_lastAnswerAt, m_lastFile, m_lastTry, kMaximumTries - 1);
        }
        writeLog(QStringLiteral("ProcessTransfer: Send File[%1]").arg(file.sourceFile));
        writeLog(QStringLiteral("ProcessTransfer: Proxy Details are Host[%1] Port[%2]")
                     .arg(m_settings.proxyHost, QString::number(m_settings.proxyPort)));
        worker->setTransfer(file, upload, m_logFolder);
        worker->startTransfer();
    }
}

// Decides about the trailing file at the front of the queue.
CFtpSession::TrailingFileTurn CFtpSession::trailingFileTurn()
{
    if (m_busy > 0) {
        if (m_queue.size() == 1) {
            connect(&m_retryTimer, &QTimer::timeout, this, &CFtpSession::slotRetryThreads,
                    Qt::UniqueConnection);
            m_retryTimer.start();
        }
        return TrailingFileTurn::Wait;
    }
    if (m_failed == 0)
        return TrailingFileTurn::Send;

    // Another file of the job was never confirmed, and the trailing file may speak for it.
    const TransferFile file = m_queue.first();
    const QString reason = QStringLiteral("Not sent because other files of the upload failed");
    {
        QMutexLocker locker(&m_mutex);
        m_queue.removeFirst();
        ++m_failed;
        ++m_completed;
    }
    writeLog(QStringLiteral("ProcessTransfer: File[%1] %2").arg(file.sourceFile, reason));
    emit updateProgress(m_filesToTransfer, m_completed, false, file.sourceFile, reason);
    if (m_completed == m_filesToTransfer)
        endJob(JobEnd::Complete);
    return m_ended ? TrailingFileTurn::Wait : TrailingFileTurn::Dropped;
}

CTransferThread *CFtpSession::idleThread()
{
    // An idle worker's connection is already logged in; a new one costs a connect, a TLS handshake and a
    // log-in, which is most of the time a small file (the trailing one, often) takes.
    CTransferThread *worker = nullptr;
    for (CTransferThread *held : std::as_const(m_workers)) {
        if (!held->isBusy()) {
            worker = held;
            break;
        }
    }
    if (!worker && m_workers.size() < m_currentMaximum && !warmWorkerSuffices()) {
        worker = new CTransferThread(this, m_settings, m_busy + 1, m_connectionFactory);
        m_workers.append(worker);
        if (m_warmConnection) {
            worker->adoptConnection(m_warmConnection.data());
            m_warmConnection = nullptr;
            m_warmWorker = worker;
        }
    }
    if (worker)
        ++m_busy;
    return worker;
}

void CFtpSession::connectWorker(CTransferThread *worker)
{
    connect(worker, &CTransferThread::fileUploaded, this, &CFtpSession::slotFileUploaded,
            Qt::UniqueConnection);
    connect(worker, &CTransferThread::fileDownloaded, this, &CFtpSession::slotFileDownloaded,
            Qt::UniqueConnection);
    connect(worker, &CTransferThread::fileTransferProgress, this, &CFtpSession::slotFileTransferProgress,
            Qt::UniqueConnection);
    connect(worker, &CTransferThread::threadCancelled, this, &CFtpSession::slotThreadCancelled,
            Qt::UniqueConnection);
    connect(worker, &CTransferThread::tooManyIPConnections, this, &CFtpSession::slotTooManyIPConnections,
            Qt::UniqueConnection);
    connect(worker, &CTransferThread::certificateUntrusted, this, &CFtpSession::certificateUntrusted,
            Qt::UniqueConnection);
}

void CFtpSession::disconnectWorker(CTransferThread *worker)
{
    disconnect(worker, nullptr, this, nullptr);
}

// Workers are deleted later: the call that brought us here may still be inside the worker's own signal.
void CFtpSession::removeWorker(CTransferThread *worker)
{
    {
        QMutexLocker locker(&m_mutex);
        if (!m_workers.removeOne(worker))
            return;
    }
    m_refusedWorkers.remove(worker);
    disconnectWorker(worker);
    // An idle worker of a job that has gone well so far leaves its log-in for the next job; should the job
    // still fail, the library drops the server's kept sessions.
    if (!m_ended && m_failed == 0 && !m_cancelRequested && !m_connectionError && m_upload)
        worker->keepSession();
    worker->deleteLater();
}

void CFtpSession::removeIdleWorkers()
{
    const QList<CTransferThread *> workers = m_workers;
    for (CTransferThread *worker : workers) {
        if (!worker->isBusy())
            removeWorker(worker);
    }
}

void CFtpSession::removeAllWorkers()
{
    const QList<CTransferThread *> workers = m_workers;
    for (CTransferThread *worker : workers)
        removeWorker(worker);
}

void CFtpSession::slotFileUploaded(CTransferThread *pTransferThread, bool success, QString response,
                                   TransferFile fileToTransfer)
{
    if (m_ended)
        return;
    disconnectWorker(pTransferThread);
    disconnect(&m_retryTimer, &QTimer::timeout, this, &CFtpSession::slotRetryThreads);
    writeLog(separatorLine());
    // One arg() call, so that a "%1" inside a path or a reply stays as it is.
    writeLog(QStringLiteral("SlotFileUploaded: File[%1] Success[%2] Response[%3]")
                 .arg(fileToTransfer.sourceFile, QString::number(success ? 1 : 0), response));
    response.remove(QLatin1Char('\n'));
    --m_busy;
    m_bytesUnderWay.remove(fileToTransfer.sourceFile);
    // The server never saw a file whose connection it refused for its limit: that costs no try.
    const bool refused = !success && m_refusedWorkers.remove(pTransferThread);
    if (refused)
        --fileToTransfer.tries;
    if (success || fileToTransfer.tries >= kMaximumTries)
        m_bytesFinished += fileToTransfer.bytes;
    if (success || !isSilentFailure(response))
        serverAnswered();

    QString failureLine;
    bool retrying = false;
    if (refused) {
        QMutexLocker locker(&m_mutex);
        if (isTrailingFile(fileToTransfer))
            m_queue.append(fileToTransfer);
        else
            m_queue.prepend(fileToTransfer);
        retrying = true;
        failureLine = QStringLiteral("File [%1] not sent: the server refused another connection [%2]")
                          .arg(fileToTransfer.sourceFile, response);
    } else if (success) {
        QMutexLocker locker(&m_mutex);
        ++m_completed;
        ++m_successful;
        m_failedInARow = 0;
        m_refusedInARow.clear();
    } else {
        const netkit::FailureKind kind = netkit::failureKind(response);
        const bool timedOut = netkit::isTimeOut(kind);
        if (!response.trimmed().isEmpty())
            m_lastFailure = response;
        // A full disk said on one connection explains the resets and time-outs on the others.
        if (kind == netkit::FailureKind::NoSpace)
            m_noSpaceFailure = response;
        QMutexLocker locker(&m_mutex);
        if (timedOut && m_currentMaximum >= 2) {
            // The server is struggling: use one connection fewer instead of counting a failure.
            --m_currentMaximum;
        } else {
            // One file refused again and again says nothing about the others: its own tries bound it, so
            // its refusals count once in the run, also after a connection lost on one of its tries (the
            // refusal is the server answering again). A failure of the server or the connection counts
            // each time.
            const bool refusal =
                kind == netkit::FailureKind::Other || kind == netkit::FailureKind::RenameRefused;
            bool repeated = false;
            if (refusal) {
                repeated = m_refusedInARow.contains(fileToTransfer.sourceFile);
                m_refusedInARow.insert(fileToTransfer.sourceFile);
            }
            if (!repeated)
                ++m_failedInARow;
            if (!timedOut)
                qDebug() << "Failed in a Row is now - " << m_failedInARow << "Busy Threads - " << m_busy
                         << "Thread Count - " << m_workers.size();
            if (m_failedInARow > kFailuresInARowAllowed)
                m_running = false;
            if (!m_connectionError && kind == netkit::FailureKind::CouldNotConnect)
                m_connectionError = true;
        }
        failureLine =
            QStringLiteral("File [%1] Transfer Failed [%2] with Response [%3] and Retry Count [%4] of [%5]")
                .arg(fileToTransfer.sourceFile, QStringLiteral("0"), response,
                     QString::number(fileToTransfer.tries), QString::number(kMaximumTries));
        if (fileToTransfer.tries >= kMaximumTries) {
            ++m_failed;
            ++m_completed;
        } else {
            // Tried again at once (the trailing file still last): a file uses its tries before the next
            // file starts.
            if (isTrailingFile(fileToTransfer))
                m_queue.append(fileToTransfer);
            else
                m_queue.prepend(fileToTransfer);
            retrying = true;
        }
    }
    // After a cancel nothing is tried again, whatever the aborted transfer answered.
    if (retrying && !m_cancelRequested)
        emit updateQueuedFile(fileToTransfer.sourceFile, QStringLiteral("Awaiting Retry..."));
    if (m_ended)
        return;

    // A lone trailing file waits for the busy workers, so this one has nothing left to do. Any other last
    // file is this worker's: dropping its logged-in connection would only make the next dispatch open a new
    // one.
    if (refused || m_queue.isEmpty() ||
        (m_queue.size() == 1 && m_busy > 1 && isTrailingFile(m_queue.first())))
        removeWorker(pTransferThread);

    if (!failureLine.isEmpty())
        writeLog(failureLine);
    writeLog(QStringLiteral("SlotFileUploaded: There are [%1] Threads running and [%2] files still to upload")
                 .arg(m_workers.size())
                 .arg(m_queue.size()));
    writeLog(QStringLiteral("SlotFileUploaded: [%1] Files Completed of [%2] files to upload")
                 .arg(m_completed)
                 .arg(m_filesToTransfer));

    if (m_completed == m_filesToTransfer && !m_cancelRequested) {
        removeAllWorkers();
        emit updateProgress(m_filesToTransfer, m_completed, success, fileToTransfer.sourceFile, response);
        emitJobProgress();
        endJob(JobEnd::Complete);
        return;
    }
    if (success || fileToTransfer.tries >= kMaximumTries) {
        emit updateProgress(m_filesToTransfer, m_completed, success, fileToTransfer.sourceFile, response);
        emitJobProgress();
    }
    if (m_ended)
        return;
    if (!m_running || m_connectionError) {
        removeWorker(pTransferThread);
        finishIfStopped(response);
    } else {
        ProcessTransfer(m_upload);
    }
}

void CFtpSession::slotFileDownloaded(CTransferThread *pTransferThread, bool success, QString response,
                                     TransferFile fileToTransfer)
{
    slotFileUploaded(pTransferThread, success, response, fileToTransfer);
}

// Once dispatching has stopped, idle workers are let go so that the job can end when the last busy one
// reports.
void CFtpSession::finishIfStopped(const QString &response)
{
    removeIdleWorkers();
    if (m_busy > 0 || m_ended)
        return;
    if (m_cancelRequested)
        endJob(JobEnd::Cancelled);
    else if (!m_running && !m_noSpaceFailure.isEmpty())
        endJob(JobEnd::Failed, m_noSpaceFailure);
    else if (!m_running && isSilentFailure(response) && m_sinceAnswer.elapsed() >= silenceNoticeMs())
        // The retries ran out on a server that has said nothing for a while: that is what the user needs
        // to hear, not the last time-out.
        endJob(JobEnd::Silent);
    else if (!m_running)
        endJob(JobEnd::Failed, m_lastFailure.isEmpty() ? response : m_lastFailure);
    else if (m_connectionError)
        endJob(JobEnd::ConnectionError);
}

void CFtpSession::endJob(JobEnd end, const QString &response)
{
    if (m_ended)
        return;
    m_ended = true;
    m_retryTimer.stop();
    m_connectionTimer.stop();
    m_silenceTimer.stop();
    if (end == JobEnd::Complete && m_failed == 0 && m_warmConnection)
        m_warmConnection->keepSession();
    removeAllWorkers();
    switch (end) {
    case JobEnd::Complete:
        writeLog(
            QStringLiteral("Job complete: [%1] successful, [%2] failed").arg(m_successful).arg(m_failed));
        if (m_upload)
            emit uploadComplete(m_successful, m_failed);
        else
            emit downloadComplete(m_successful, m_failed);
        break;
    case JobEnd::Failed: {
        const QString reason = response.trimmed().isEmpty()
                                   ? QStringLiteral("ERROR - The files failed and the server gave no reason")
                                   : response;
        writeLog(QStringLiteral("Job stopped after repeated failures: [%1]").arg(reason));
        emit transferFailed(reason);
        break;
    }
    case JobEnd::ConnectionError:
        writeLog(QStringLiteral("Job stopped: the connection could not be established"));
        emit transferConnectionError();
        break;
    case JobEnd::Cancelled:
        writeLog(QStringLiteral("Job cancelled"));
        emit transferCancelled();
        break;
    case JobEnd::Silent:
        writeLog(QStringLiteral("Job stopped: the server has answered nothing since [%1]")
                     .arg(m_lastAnswerAt.toString(Qt::ISODate)));
        emit serverStoppedAnswering(m_lastAnswerAt);
        break;
    }
}

void CFtpSession::resume()
{
    if (m_ended)
        return;
    m_connectionError = false;
    ProcessTransfer(m_upload);
}

void CFtpSession::cancelBusyThreads()
{
    if (m_ended)
        return;
    m_cancelRequested = true;
    m_running = false;
    m_retryTimer.stop();
    const QList<CTransferThread *> workers = m_workers;
    for (CTransferThread *worker : workers) {
        if (worker->isBusy())
            worker->cancel();
    }
    finishIfStopped(QString());
}

void CFtpSession::slotFileTransferProgress(QString sourceFile, qlonglong bytesWritten, qlonglong totalBytes)
{
    disconnect(&m_retryTimer, &QTimer::timeout, this, &CFtpSession::slotRetryThreads);
    if (m_ended)
        return;
    m_bytesUnderWay.insert(sourceFile, bytesWritten);
    serverAnswered();
    emit updateTransferProgress(sourceFile, bytesWritten, totalBytes);
    emitJobProgress();
}

void CFtpSession::emitJobProgress()
{
    qint64 done = m_bytesFinished;
    for (const qint64 bytes : std::as_const(m_bytesUnderWay))
        done += bytes;
    emit jobProgress(m_completed, m_filesToTransfer, qMin(done, m_bytesTotal), m_bytesTotal);
}

void CFtpSession::serverAnswered()
{
    m_sinceAnswer.start();
    m_lastAnswerAt = QDateTime::currentDateTime();
    if (!m_silenceReported)
        return;
    m_silenceReported = false;
    writeLog(QStringLiteral("The server answers again"));
    emit serverSilent(QDateTime(), QString(), 0, 0);
}

// Each try has time-outs of its own, and a file is tried again after one; but a server that answers
// nothing at all would keep every retry waiting. The job ends once it has been silent for the limit.
void CFtpSession::checkSilence()
{
    if (m_ended || m_busy == 0)
        return;
    const qint64 silent = m_sinceAnswer.elapsed();
    if (silent >= s_silenceLimitMs) {
        const QList<CTransferThread *> workers = m_workers;
        for (CTransferThread *worker : workers) {
            if (worker->isBusy())
                worker->cancel();
        }
        endJob(JobEnd::Silent);
        return;
    }
    if (!m_silenceReported && silent >= silenceNoticeMs()) {
        m_silenceReported = true;
        writeLog(
            QStringLiteral("No answer from the server since [%1]").arg(m_lastAnswerAt.toString(Qt::ISODate)));
        emit serverSilent(m_lastAnswerAt, m_lastFile, m_lastTry, kMaximumTries - 1);
    }
}

void CFtpSession::slotThreadCancelled(CTransferThread *pTransferThread)
{
    if (m_ended)
        return;
    disconnectWorker(pTransferThread);
    disconnect(&m_retryTimer, &QTimer::timeout, this, &CFtpSession::slotRetryThreads);
    --m_busy;
    // Only a cancel of the job stops a connection, so the job ends as cancelled.
    m_cancelRequested = true;
    m_running = false;
    removeWorker(pTransferThread);
    finishIfStopped(QString());
}

void CFtpSession::slotTooManyIPConnections(CTransferThread *pTransferThread, int numConnections)
{
    if (m_ended)
        return;
    // A limit the reply does not name counts as one above ours: one connection fewer for a while.
    if (numConnections <= 0)
        numConnections = std::numeric_limits<int>::max();
    const int allowedBefore = m_currentMaximum;
    if (numConnections <= m_configuredMaximum) {
        m_configuredMaximum = qMax(1, numConnections - 1);
        m_currentMaximum = m_configuredMaximum;
        emit tooManyConnectionsError();
    } else if (m_currentMaximum >= 2) {
        --m_currentMaximum;
        m_connectionTimer.start();
        emit tooManyConnectionsError();
    }
    // A connection beyond the allowance as it now stands is simply not needed: its file goes again without
    // using one of its tries. A refusal within the allowance fails its file like any other failure, so a
    // server that stays full ends the job instead of being asked again and again.
    if (m_currentMaximum < allowedBefore || m_busy > m_currentMaximum)
        m_refusedWorkers.insert(pTransferThread);
}

void CFtpSession::slotConnectionTimerTimeout()
{
    if (m_currentMaximum < m_configuredMaximum) {
        ++m_currentMaximum;
        m_connectionTimer.start();
    }
}

// Busy workers are left alone: they answer on their own (every transfer has its own time-out), and
// sending their file again would put two copies of it on the wire. Only idle workers are put to work.
void CFtpSession::slotRetryThreads()
{
    disconnect(&m_retryTimer, &QTimer::timeout, this, &CFtpSession::slotRetryThreads);
    writeLog(QStringLiteral("***** No response from server in 60 seconds. Retrying threads. *****"));
    ProcessTransfer(m_upload);
}

void CFtpSession::writeLog(const QString &message)
{
    QString line = message;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    line = line.trimmed();
    qDebug().noquote() << line;

    if (!m_jobLog.isOpen()) {
        QString folder;
        if (!m_logFolder.isEmpty()) {
            folder = m_logFolder + QStringLiteral("/logs/");
            if (!QDir().mkpath(folder))
                return;
        }
        m_jobLog.setFileName(folder + QStringLiteral("Log_FtpLibrary.log"));
        if (!m_jobLog.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
    }
    m_jobLog.write((line + QStringLiteral("\r\n")).toUtf8());
    m_jobLog.flush();
}
