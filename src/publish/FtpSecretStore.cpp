#include "publish/FtpSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

const QString kService = QStringLiteral("Quillet FTP profiles");
std::atomic<int> timeoutMs{15000};

// Runs a keychain job to its end or to the time-out; false with the job's error text otherwise.
bool runJob(QKeychain::Job *job, QString *errorText)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job->start();
    if (!finished)
        loop.exec();
    if (!finished) {
        if (errorText)
            *errorText = QStringLiteral("The secret store did not answer in time.");
        return false;
    }
    if (job->error() != QKeychain::NoError) {
        if (errorText)
            *errorText = job->errorString();
        return false;
    }
    return true;
}

template <typename JobType> std::unique_ptr<JobType, void (*)(JobType *)> makeJob(const QString &key)
{
    // A job that timed out may still answer later; deleteLater lets it finish its own signal first.
    auto job = std::unique_ptr<JobType, void (*)(JobType *)>(new JobType(kService),
                                                             [](JobType *j) { j->deleteLater(); });
    job->setAutoDelete(false);
    // Never fall back to a plain settings file: that would store the secret in clear.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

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

bool FtpSecretStore::write(const QString &key, const QString &secret, QString *errorText)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(secret);
    return runJob(job.get(), errorText);
}

bool FtpSecretStore::read(const QString &key, QString *secret, QString *errorText)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    if (!runJob(job.get(), errorText))
        return false;
    *secret = job->textData();
    return true;
}

bool FtpSecretStore::remove(const QString &key, QString *errorText)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    QString error;
    if (runJob(job.get(), &error) || job->error() == QKeychain::EntryNotFound)
        return true;
    if (errorText)
        *errorText = error;
    return false;
}

QString FtpSecretStore::passwordKey(const QString &profileId)
{
    return QStringLiteral("%1/password").arg(profileId);
}

void FtpSecretStore::setTimeoutMs(int milliseconds)
{
    timeoutMs = milliseconds;
}
