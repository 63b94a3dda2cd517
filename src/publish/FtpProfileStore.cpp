#include "publish/FtpProfileStore.h"

#include "FtpManager/KeptSessions.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "platform/CoreDumps.h"
#include "platform/ProductName.h"
#include "publish/FtpSecretStore.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

const QString kInfos = QStringLiteral("ftpInfos");
// Set on a profile whose password lives in the secret store; the file's "password" is then empty.
const QString kPasswordInKeyring = QStringLiteral("passwordInKeyring");
const QString kTrustedCertificate = QStringLiteral("trustedCertificateSha256");

// User names and passwords are kept compressed and Base64-encoded, as files of earlier versions have them.
QString encodeText(const QString &text)
{
    return QString::fromLatin1(qCompress(text.toUtf8()).toBase64());
}

// Earlier versions wrote Latin-1 bytes: bytes that are not UTF-8 are read as Latin-1 so those still load.
QString decodeText(const QString &stored)
{
    const QByteArray bytes = qUncompress(QByteArray::fromBase64(stored.toLatin1()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString text(const QJsonObject &object, const QString &key, const QString &fallback = QString())
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool flag(const QJsonObject &object, const QString &key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

int number(const QJsonObject &object, const QString &key, int fallback, int lowest, int highest)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    return std::clamp(value.toInt(fallback), lowest, highest);
}

FtpInfo profileFromObject(const QJsonObject &object)
{
    const FtpInfo defaults;
    FtpInfo info;
    info.useProxy = flag(object, QStringLiteral("useProxy"), defaults.useProxy);
    info.proxyHost = text(object, QStringLiteral("proxy.host"));
    info.proxyPort = number(object, QStringLiteral("proxyport"), defaults.proxyPort, 1, 65535);
    info.useLogin = flag(object, QStringLiteral("useLogin"), defaults.useLogin);
    info.userName = decodeText(text(object, QStringLiteral("username")));
    info.password = decodeText(text(object, QStringLiteral("password")));
    info.host = text(object, QStringLiteral("host"));
    info.webRoot = text(object, QStringLiteral("webroot"));
    info.initialFolder = text(object, QStringLiteral("initialdir"));
    info.port = number(object, QStringLiteral("port"), defaults.port, 1, 65535);
    info.passive = flag(object, QStringLiteral("passive"), defaults.passive);
    info.projectPath = text(object, QStringLiteral("project.path"));
    info.useSSL = flag(object, QStringLiteral("useSSL"), defaults.useSSL);
    info.explicitTLS = flag(object, QStringLiteral("explicit"), defaults.explicitTLS);
    info.threadCount = number(object, QStringLiteral("threadcount"), defaults.threadCount, 1, 4);
    info.useSFTP = flag(object, QStringLiteral("useSFTP"), defaults.useSFTP);
    info.trustedCertificateSha256 = text(object, kTrustedCertificate).toLower();
    return info;
}

QJsonObject profileToObject(const QString &id, const FtpInfo &info, bool passwordInKeyring)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("host"), info.host);
    object.insert(QStringLiteral("proxy.host"), info.proxyHost);
    object.insert(QStringLiteral("webroot"), info.webRoot);
    object.insert(QStringLiteral("initialdir"), info.initialFolder);
    object.insert(QStringLiteral("project.path"), info.projectPath);
    object.insert(QStringLiteral("port"), info.port);
    object.insert(QStringLiteral("proxyport"), info.proxyPort);
    object.insert(QStringLiteral("threadcount"), info.threadCount);
    object.insert(QStringLiteral("passive"), info.passive);
    object.insert(QStringLiteral("useLogin"), info.useLogin);
    object.insert(QStringLiteral("useProxy"), info.useProxy);
    object.insert(QStringLiteral("useSSL"), info.useSSL);
    object.insert(QStringLiteral("explicit"), info.explicitTLS);
    object.insert(QStringLiteral("useSFTP"), info.useSFTP);
    if (!info.trustedCertificateSha256.isEmpty())
        object.insert(kTrustedCertificate, info.trustedCertificateSha256);
    object.insert(QStringLiteral("username"), encodeText(info.userName));
    object.insert(QStringLiteral("password"), encodeText(passwordInKeyring ? QString() : info.password));
    if (passwordInKeyring)
        object.insert(kPasswordInKeyring, true);
    return object;
}

// What the previous file says about each profile's password.
struct StoredPasswords
{
    QSet<QString> ids;
    // Profiles whose password the file says is in the secret store.
    QSet<QString> keyringIds;
    // Passwords the file itself holds (no keyring, or written by an earlier version).
    QHash<QString, QString> inFile;
};

StoredPasswords storedPasswords(const QJsonObject &root)
{
    StoredPasswords stored;
    const QJsonArray array = root.value(kInfos).toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        const QString id = text(object, QStringLiteral("id"));
        stored.ids.insert(id);
        if (object.value(kPasswordInKeyring).toBool())
            stored.keyringIds.insert(id);
        else
            stored.inFile.insert(id, decodeText(text(object, QStringLiteral("password"))));
    }
    return stored;
}

// What this run knows of the keyring, for every store on every thread: the password the keyring last gave
// or took for a profile (an unchanged one is not sent again), and passwords it did not take, held here
// until it does or the program ends, since they must not go into the file.
class SessionSecrets
{
public:
    static SessionSecrets &instance()
    {
        static SessionSecrets secrets;
        return secrets;
    }

    std::optional<QString> held(const QString &id)
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_held.constFind(id);
        return it == m_held.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    void hold(const QString &id, const QString &password)
    {
        QMutexLocker locker(&m_mutex);
        m_held.insert(id, password);
        m_inKeyring.remove(id);
        m_runOnly.remove(id);
    }
    // A password the user typed for this run only, in place of the keyring's: never stored.
    void holdForRun(const QString &id, const QString &password)
    {
        QMutexLocker locker(&m_mutex);
        m_held.insert(id, password);
        m_inKeyring.remove(id);
        m_runOnly.insert(id, password);
    }
    bool isForRunOnly(const QString &id, const QString &password)
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_runOnly.constFind(id);
        return it != m_runOnly.cend() && *it == password;
    }
    void setInKeyring(const QString &id, const QString &password)
    {
        QMutexLocker locker(&m_mutex);
        m_inKeyring.insert(id, password);
        m_held.remove(id);
        m_runOnly.remove(id);
    }
    bool isInKeyring(const QString &id, const QString &password)
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_inKeyring.constFind(id);
        return it != m_inKeyring.cend() && *it == password;
    }
    void forget(const QString &id)
    {
        QMutexLocker locker(&m_mutex);
        m_held.remove(id);
        m_inKeyring.remove(id);
        m_runOnly.remove(id);
    }

private:
    QMutex m_mutex;
    QHash<QString, QString> m_inKeyring;
    QHash<QString, QString> m_held;
    QHash<QString, QString> m_runOnly;
};

// Where the passwords are is said once a run, at the first save that puts one in the file.
std::atomic<bool> toldPasswordsInFile{false};

QString keyringProblemText(FtpSecretStore::Failure failure, const QString &error)
{
    if (failure == FtpSecretStore::Failure::NoAnswer)
        return FtpProfileStore::tr("the keyring did not answer");
    if (failure == FtpSecretStore::Failure::Locked)
        return FtpProfileStore::tr("the keyring is locked and refused them");
    return FtpProfileStore::tr("the keyring refused them (%1)").arg(error);
}

// What the user hears of passwords the keyring did not take: what happened, and what they can do.
QString heldPasswordsText(FtpSecretStore::Failure failure, const QString &problem, const QStringList &ids)
{
    const QString list = QLocale().createSeparatedList(ids);
    if (failure == FtpSecretStore::Failure::NoAnswer) {
        // The request stays with the keyring: it may still store them when it wakes up.
        return FtpProfileStore::tr(
                   "The passwords of these FTP profiles are not stored yet, because the keyring "
                   "did not answer: %1. The keyring may still store them once it answers; "
                   "until then %2 keeps them until it closes, and not in a file. If the keyring "
                   "is locked, unlock it, then save the profile again.")
            .arg(list, kProductName);
    }
    if (FtpSecretStore::hasNoDefaultKeyring()) {
        const QString started =
            FtpSecretStore::wasStartedOnDemand()
                ? FtpProfileStore::tr("The keyring service is installed but was not running; it was started "
                                      "for this, but it has")
                : FtpProfileStore::tr("The keyring service has");
        return FtpProfileStore::tr(
                   "The passwords of these FTP profiles were not stored: %1. %2 no default "
                   "keyring to keep passwords in, and no way to ask you to create one. %3 "
                   "keeps the passwords until it closes, and not in a file. To keep them, log "
                   "in to a desktop session that unlocks your keyring, or create a default "
                   "keyring with your desktop's password manager (such as Passwords and "
                   "Keys), then save the profile again.")
            .arg(list, started, kProductName);
    }
    return FtpProfileStore::tr(
               "The passwords of these FTP profiles were not stored, because %1: %2. %3 keeps "
               "them until it closes, and not in a file. Unlock the keyring, then save the "
               "profile again.")
        .arg(problem, list, kProductName);
}

} // namespace

QString FtpProfileStore::unreadPasswordsText(const FtpInfoHash &infos)
{
    QStringList ids;
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        if (it->passwordUnread && it->password.isEmpty())
            ids << it.key();
    }
    if (ids.isEmpty())
        return QString();
    ids.sort();
    return tr("The keyring could not be read (it may be locked), so these FTP profiles have no password "
              "for now: %1. Their passwords stay in the keyring as they were; unlock the keyring, or type a "
              "password again.")
        .arg(QLocale().createSeparatedList(ids));
}

QString FtpProfileStore::unreadPasswordReason()
{
    FtpSecretStore::Failure failure = FtpSecretStore::Failure::None;
    QString error;
    if (FtpSecretStore::isHeldBack(&failure, &error)) {
        // Which of the two: a keyring that kept silent, or one that refused (locked, or for its own reason).
        if (failure == FtpSecretStore::Failure::NoAnswer)
            return tr("the keyring did not answer");
        if (failure == FtpSecretStore::Failure::Locked)
            return tr("the keyring is locked and refused to give it");
        return tr("the keyring refused to give it (%1)").arg(error);
    }
    if (!FtpSecretStore::isAvailable())
        return tr("it is kept in a keyring, and no keyring is running");
    return tr("the keyring did not give it (it may be locked)");
}

void FtpProfileStore::usePasswordForThisRun(const QString &id, const QString &password)
{
    keepSecretsOutOfCoreDumps();
    SessionSecrets::instance().holdForRun(id, password);
}

FtpProfileStore::FtpProfileStore(const QString &filePath) : m_filePath(filePath) {}

QString FtpProfileStore::defaultFilePath()
{
    return QDir::cleanPath(projectsFolderPath() + QStringLiteral("/ftpsettings.json"));
}

bool FtpProfileStore::load(FtpInfoHash &infos, QString *errorText) const
{
    const QString &path = m_filePath;
    const StoreReadResult read = readStoreFile(path, false, StoreFileLimit::kProfiles);
    if (read.status == StoreReadStatus::Missing) {
        // No profile saved yet: nothing to tell the user about.
        qWarning() << "Couldn't open settings file.";
        return false;
    }
    if (read.status == StoreReadStatus::Unreadable) {
        if (errorText)
            *errorText = read.errorText;
        return false;
    }
    const QJsonArray array = read.object.value(kInfos).toArray();
    if (array.isEmpty())
        return false;

    bool keyringChecked = false;
    bool keyringAvailable = false;
    // A keyring that did not answer is not asked again for the other profiles of this load.
    bool keyringStalled = false;
    const auto readFromKeyring = [&](const QString &id, FtpInfo &info) {
        if (!keyringChecked) {
            keyringAvailable = FtpSecretStore::isAvailable();
            keyringChecked = true;
        }
        QString error =
            keyringAvailable ? QStringLiteral("it did not answer before") : QStringLiteral("no secret store");
        FtpSecretStore::Failure failure = FtpSecretStore::Failure::None;
        if (keyringAvailable && !keyringStalled &&
            FtpSecretStore::read(FtpSecretStore::passwordKey(id), &info.password, &error, &failure)) {
            SessionSecrets::instance().setInKeyring(id, info.password);
            return;
        }
        qWarning().noquote() << "The password of FTP profile" << id
                             << "could not be read from the secret store:" << error;
        keyringStalled = keyringStalled || failure == FtpSecretStore::Failure::NoAnswer;
        info.password.clear();
        info.passwordUnread = true;
    };

    infos.clear();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        const QString id = text(object, QStringLiteral("id"));
        FtpInfo info = profileFromObject(object);
        if (object.value(kPasswordInKeyring).toBool()) {
            // A password the keyring did not take earlier in this run is newer than what it holds.
            if (const std::optional<QString> held = SessionSecrets::instance().held(id))
                info.password = *held;
            else
                readFromKeyring(id, info);
        }
        if (!info.password.isEmpty())
            keepSecretsOutOfCoreDumps();
        infos.insert(id, info);
    }
    return true;
}

bool FtpProfileStore::save(const FtpInfoHash &infos, QString *errorText, QString *noticeText) const
{
    // A profile edited or deleted must not leave a log-in behind that a job could still take.
    KeptSessions::dropAll();
    for (const FtpInfo &info : infos) {
        if (!info.password.isEmpty())
            keepSecretsOutOfCoreDumps();
    }
    // Saving is the user's doing: a keyring that refused or kept silent before is asked again, once.
    FtpSecretStore::retry();
    SessionSecrets &session = SessionSecrets::instance();
    const QString &path = m_filePath;
    // The previous file says which secrets are ours; an unreadable one is moved aside, never replaced.
    const StoredPasswords previous =
        storedPasswords(readStoreFile(path, false, StoreFileLimit::kProfiles).object);
    const bool keyringAvailable = FtpSecretStore::isAvailable();
    // The first refusal or silence of the keyring answers for the rest of this save: one wait at most.
    QString keyringProblem;
    FtpSecretStore::Failure keyringFailure = FtpSecretStore::Failure::None;
    QStringList heldIds;
    bool passwordInFile = false;

    QJsonArray array;
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        const QString &id = it.key();
        const FtpInfo &info = it.value();
        bool inKeyring = false;
        QString error;
        FtpSecretStore::Failure failure = FtpSecretStore::Failure::None;
        if ((info.passwordUnread && info.password.isEmpty()) ||
            (previous.keyringIds.contains(id) && session.isForRunOnly(id, info.password))) {
            // Its secret could not be read: neither blanked nor removed, whatever the store says now; nor
            // replaced by what the user typed for this run only.
            inKeyring = true;
        } else if (!keyringAvailable) {
            if (info.password.isEmpty() && previous.keyringIds.contains(id)) {
                // Its password is in a secret store that does not run now: keep pointing there.
                inKeyring = true;
            } else {
                session.forget(id);
                // Worth a word when a password goes there, not when one stays where it was.
                const bool newToFile = !info.password.isEmpty() && previous.inFile.value(id) != info.password;
                passwordInFile = passwordInFile || newToFile;
            }
        } else if (info.password.isEmpty()) {
            session.forget(id);
            if (keyringProblem.isEmpty() &&
                !FtpSecretStore::remove(FtpSecretStore::passwordKey(id), &error, &failure)) {
                qWarning().noquote() << "The old password of FTP profile" << id
                                     << "stays in the secret store:" << error;
                keyringProblem = keyringProblemText(failure, error);
                keyringFailure = failure;
            }
        } else if (previous.keyringIds.contains(id) && session.isInKeyring(id, info.password)) {
            inKeyring = true;
        } else if (keyringProblem.isEmpty() &&
                   FtpSecretStore::write(FtpSecretStore::passwordKey(id), info.password, &error, &failure)) {
            session.setInKeyring(id, info.password);
            inKeyring = true;
        } else {
            if (keyringProblem.isEmpty()) {
                keyringProblem = keyringProblemText(failure, error);
                keyringFailure = failure;
            }
            qWarning().noquote() << "The password of FTP profile" << id
                                 << "did not go to the secret store:" << keyringProblem;
            if (previous.inFile.contains(id) && previous.inFile.value(id) == info.password) {
                // Already in the file (an earlier version's, or a run without a keyring): no new exposure,
                // and it moves once the keyring takes it.
            } else {
                // Never into the file: held for this run, and the file keeps pointing at the keyring.
                session.hold(id, info.password);
                heldIds << id;
                inKeyring = true;
            }
        }
        array.append(profileToObject(id, info, inKeyring));
    }

    if (!makePath(QFileInfo(path).absolutePath())) {
        if (errorText)
            *errorText = QStringLiteral("The folder of %1 cannot be created.").arg(path);
        qWarning() << "Couldn't open settings file.";
        return false;
    }
    QString error;
    if (!writeStoreFile(path, QJsonObject{{kInfos, array}}, &error,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning() << "Couldn't open settings file.";
        if (errorText)
            *errorText = error;
        return false;
    }
    // Secrets of deleted profiles go only once the file no longer names them.
    for (const QString &id : previous.ids) {
        if (infos.contains(id))
            continue;
        session.forget(id);
        if (keyringAvailable && keyringProblem.isEmpty() && previous.keyringIds.contains(id))
            FtpSecretStore::remove(FtpSecretStore::passwordKey(id));
    }

    if (noticeText) {
        QStringList notices;
        if (!heldIds.isEmpty()) {
            heldIds.sort();
            notices << heldPasswordsText(keyringFailure, keyringProblem, heldIds);
        }
        if (passwordInFile && !toldPasswordsInFile.exchange(true)) {
            notices << tr("No keyring is running, so FTP passwords are kept in %1, which only you can read.")
                           .arg(QDir::toNativeSeparators(path));
        }
        const QString unread = unreadPasswordsText(infos);
        if (!unread.isEmpty())
            notices << unread;
        *noticeText = notices.join(QStringLiteral("\n\n"));
    }
    return true;
}

bool FtpProfileStore::find(const QString &id, FtpInfo &info) const
{
    FtpInfoHash infos;
    if (!load(infos))
        return false;
    const auto it = infos.constFind(id);
    if (it == infos.cend())
        return false;
    info = it.value();
    return true;
}

bool FtpProfileStore::pinCertificate(const QString &id, const QString &host, int port, const QString &sha256,
                                     FtpInfoHash *profiles) const
{
    if (id.isEmpty() || !load(*profiles) || !profiles->contains(id))
        return false;
    FtpInfo &stored = (*profiles)[id];
    if (stored.host != host || stored.port != port)
        return false;
    stored.trustedCertificateSha256 = sha256;
    return true;
}
