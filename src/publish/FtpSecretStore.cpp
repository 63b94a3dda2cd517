#include "publish/FtpSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace {

const QString kService = QStringLiteral("Quillet FTP profiles");
std::atomic<int> timeoutMs{15000};

// Owns one keychain job. A job the store has not answered yet stays alive until it does: the secret
// service library keeps a pointer to it and answers into it later, even after our wait gave up.
template <typename JobType> class JobHolder
{
public:
    explicit JobHolder(const QString &key) : m_job(new JobType(kService))
    {
        m_job->setAutoDelete(false);
        // Never fall back to a plain settings file: that would store the secret in clear.
        m_job->setInsecureFallback(false);
        m_job->setKey(key);
    }
    ~JobHolder()
    {
        if (m_answered)
            m_job->deleteLater();
        else
            QObject::connect(m_job, &QKeychain::Job::finished, m_job, &QObject::deleteLater);
    }
    JobHolder(const JobHolder &) = delete;
    JobHolder &operator=(const JobHolder &) = delete;

    JobType *operator->() const { return m_job; }

    // Runs the job to its end or to the time-out; false with the job's error text otherwise.
    bool run(QString *errorText, FtpSecretStore::Failure *failure)
    {
        FtpSecretStore::Failure ignored;
        if (!failure)
            failure = &ignored;
        *failure = FtpSecretStore::Failure::None;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(m_job, &QKeychain::Job::finished, &loop, [&] {
            m_answered = true;
            loop.quit();
        });
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        m_job->start();
        if (!m_answered)
            loop.exec();
        if (!m_answered) {
            *failure = FtpSecretStore::Failure::NoAnswer;
            if (errorText)
                *errorText = QStringLiteral("The secret store did not answer in time.");
            return false;
        }
        if (m_job->error() != QKeychain::NoError) {
            *failure = m_job->error() == QKeychain::EntryNotFound ? FtpSecretStore::Failure::NotFound
                                                                  : FtpSecretStore::Failure::Refused;
            if (errorText)
                *errorText = m_job->errorString();
            return false;
        }
        return true;
    }

private:
    JobType *m_job;
    bool m_answered = false;
};

} // namespace

bool FtpSecretStore::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name))
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

bool FtpSecretStore::write(const QString &key, const QString &secret, QString *errorText, Failure *failure)
{
    JobHolder<QKeychain::WritePasswordJob> job(key);
    job->setTextData(secret);
    return job.run(errorText, failure);
}

bool FtpSecretStore::read(const QString &key, QString *secret, QString *errorText, Failure *failure)
{
    JobHolder<QKeychain::ReadPasswordJob> job(key);
    if (!job.run(errorText, failure))
        return false;
    *secret = job->textData();
    return true;
}

bool FtpSecretStore::remove(const QString &key, QString *errorText, Failure *failure)
{
    JobHolder<QKeychain::DeletePasswordJob> job(key);
    QString error;
    Failure why = Failure::None;
    const bool removed = job.run(&error, &why) || why == Failure::NotFound;
    if (failure)
        *failure = removed ? Failure::None : why;
    if (!removed && errorText)
        *errorText = error;
    return removed;
}

QString FtpSecretStore::passwordKey(const QString &profileId)
{
    return QStringLiteral("%1/password").arg(profileId);
}

void FtpSecretStore::setTimeoutMs(int milliseconds)
{
    timeoutMs = milliseconds;
}
