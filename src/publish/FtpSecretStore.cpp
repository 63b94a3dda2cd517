#include "publish/FtpSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>

#include <atomic>
#include <functional>

namespace {

const QString kService = QStringLiteral("Quillet FTP profiles");
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
std::atomic<int> timeoutMs{15000};
// Whether the store ran when first looked for in this run, or the bus was to start it on demand.
std::atomic<bool> everRunning{false};
std::atomic<bool> startedOnDemand{false};

// True when the keyring the store keeps secrets in (its default collection) says it is locked; false when it
// is not, or does not say within waitMs (a stalled store is not waited for again).
bool defaultKeyringLocked(int waitMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage alias = QDBusMessage::createMethodCall(
        kSecretsName, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection = bus.call(alias, QDBus::Block, waitMs);
    if (!collection.isValid() || collection.value().path() == QLatin1String("/"))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kSecretsName, collection.value().path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> locked = bus.call(get, QDBus::Block, waitMs);
    return locked.isValid() && locked.value().variant().toBool();
}

const QString kLockedText = QStringLiteral("The keyring is locked.");

// Hands the store's signals to a function, on the application's thread.
class ChangeRelay : public QObject
{
    Q_OBJECT
public:
    explicit ChangeRelay(std::function<void(bool)> changed) : m_changed(std::move(changed)) {}

public slots:
    void changed() { m_changed(false); }
    void nameOwnerChanged(const QString &name, const QString &, const QString &newOwner)
    {
        if (name == kSecretsName && !newOwner.isEmpty())
            m_changed(true);
    }

private:
    // Called with true when the store itself was started anew.
    std::function<void(bool)> m_changed;
};

// What the store answered last when it refused or kept silent; shared by every thread.
class HeldBack
{
public:
    static HeldBack &instance()
    {
        static HeldBack held;
        return held;
    }
    bool get(FtpSecretStore::Failure *failure, QString *errorText)
    {
        QMutexLocker locker(&m_mutex);
        if (m_failure == FtpSecretStore::Failure::None)
            return false;
        if (failure)
            *failure = m_failure;
        if (errorText)
            *errorText = m_errorText;
        return true;
    }
    void set(FtpSecretStore::Failure failure, const QString &errorText)
    {
        {
            QMutexLocker locker(&m_mutex);
            m_failure = failure;
            m_errorText = errorText;
        }
        if (failure != FtpSecretStore::Failure::None)
            listenForChanges();
    }
    void clear() { set(FtpSecretStore::Failure::None, QString()); }

private:
    // A keyring unlocked, created or started by the user makes it worth asking again. The listener lives
    // on the application's thread, whichever thread the store was refused on.
    void listenForChanges()
    {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application || m_listening.exchange(true))
            return;
        // A keyring still locked has not changed in a way that matters (its items may have).
        auto *relay = new ChangeRelay([this](bool restarted) {
            if (!restarted && defaultKeyringLocked(300))
                return;
            QMutexLocker locker(&m_mutex);
            m_failure = FtpSecretStore::Failure::None;
            m_errorText.clear();
        });
        relay->moveToThread(application->thread());
        QObject::connect(application, &QObject::destroyed, relay, &QObject::deleteLater);
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.Secret.Service");
        for (const char *signal : {"CollectionCreated", "CollectionChanged"}) {
            bus.connect(kSecretsName, QStringLiteral("/org/freedesktop/secrets"), service,
                        QString::fromLatin1(signal), relay, SLOT(changed()));
        }
        bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), relay,
                    SLOT(nameOwnerChanged(QString, QString, QString)));
    }

    QMutex m_mutex;
    FtpSecretStore::Failure m_failure = FtpSecretStore::Failure::None;
    QString m_errorText;
    std::atomic<bool> m_listening{false};
};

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
        if (m_answered) {
            m_job->deleteLater();
            return;
        }
        // A late answer says the store is there again, unless it is a refusal (an unlock prompt the user
        // dismissed): that one answers for the rest of the run in its place.
        // A locked keyring whose unlock prompt was dismissed answers "no such entry": still locked, it
        // keeps refusing for the rest of the run.
        QObject::connect(m_job, &QKeychain::Job::finished, m_job, [job = m_job] {
            FtpSecretStore::Failure failure = FtpSecretStore::Failure::None;
            if (HeldBack::instance().get(&failure, nullptr) &&
                (failure == FtpSecretStore::Failure::NoAnswer ||
                 failure == FtpSecretStore::Failure::Locked)) {
                if (job->error() == QKeychain::NoError)
                    HeldBack::instance().clear();
                else if (defaultKeyringLocked(300))
                    HeldBack::instance().set(FtpSecretStore::Failure::Locked, kLockedText);
                else if (job->error() == QKeychain::EntryNotFound)
                    HeldBack::instance().clear();
                else
                    HeldBack::instance().set(FtpSecretStore::Failure::Refused, job->errorString());
            }
            job->deleteLater();
        });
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
            // Locked, a store waits for an unlock that nobody gives: that is a refusal, told as such.
            *failure = defaultKeyringLocked(300) ? FtpSecretStore::Failure::Locked
                                                 : FtpSecretStore::Failure::NoAnswer;
            const QString text = *failure == FtpSecretStore::Failure::Locked
                                     ? kLockedText
                                     : QStringLiteral("The secret store did not answer in time.");
            HeldBack::instance().set(*failure, text);
            if (errorText)
                *errorText = text;
            return false;
        }
        if (m_job->error() != QKeychain::NoError) {
            const bool locked = defaultKeyringLocked(2000);
            *failure = locked                                       ? FtpSecretStore::Failure::Locked
                       : m_job->error() == QKeychain::EntryNotFound ? FtpSecretStore::Failure::NotFound
                                                                    : FtpSecretStore::Failure::Refused;
            const QString text = locked ? kLockedText : m_job->errorString();
            if (*failure != FtpSecretStore::Failure::NotFound)
                HeldBack::instance().set(*failure, text);
            if (errorText)
                *errorText = text;
            return false;
        }
        return true;
    }

private:
    JobType *m_job;
    bool m_answered = false;
};

} // namespace

void FtpSecretStore::retry()
{
    HeldBack::instance().clear();
}

bool FtpSecretStore::isHeldBack(Failure *failure, QString *errorText)
{
    return HeldBack::instance().get(failure, errorText);
}

bool FtpSecretStore::hasNoDefaultKeyring()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kSecretsName, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> alias = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    return alias.isValid() && alias.value().path() == QLatin1String("/");
}

bool FtpSecretStore::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kSecretsName)) {
        everRunning = true;
        return true;
    }
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    const bool canStart = activatable.isValid() && activatable.value().contains(kSecretsName);
    startedOnDemand = canStart && !everRunning;
    return canStart;
}

bool FtpSecretStore::wasStartedOnDemand()
{
    return startedOnDemand;
}

bool FtpSecretStore::write(const QString &key, const QString &secret, QString *errorText, Failure *failure)
{
    if (isHeldBack(failure, errorText))
        return false;
    JobHolder<QKeychain::WritePasswordJob> job(key);
    job->setTextData(secret);
    return job.run(errorText, failure);
}

bool FtpSecretStore::read(const QString &key, QString *secret, QString *errorText, Failure *failure)
{
    if (isHeldBack(failure, errorText))
        return false;
    JobHolder<QKeychain::ReadPasswordJob> job(key);
    if (!job.run(errorText, failure))
        return false;
    *secret = job->textData();
    return true;
}

bool FtpSecretStore::remove(const QString &key, QString *errorText, Failure *failure)
{
    if (isHeldBack(failure, errorText))
        return false;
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

#include "FtpSecretStore.moc"
