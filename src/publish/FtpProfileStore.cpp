#include "publish/FtpProfileStore.h"

#include "FtpManager/KeptSessions.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "publish/FtpSecretStore.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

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

// The ids of the profiles whose password the file says is in the secret store.
QSet<QString> keyringProfileIds(const QJsonObject &root)
{
    QSet<QString> ids;
    const QJsonArray array = root.value(kInfos).toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        if (object.value(kPasswordInKeyring).toBool())
            ids.insert(text(object, QStringLiteral("id")));
    }
    return ids;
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

FtpProfileStore::FtpProfileStore(const QString &filePath) : m_filePath(filePath) {}

QString FtpProfileStore::defaultFilePath()
{
    return QDir::cleanPath(projectsFolderPath() + QStringLiteral("/ftpsettings.json"));
}

bool FtpProfileStore::load(FtpInfoHash &infos, QString *errorText) const
{
    const QString &path = m_filePath;
    const StoreReadResult read = readStoreFile(path, false);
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
    infos.clear();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        const QString id = text(object, QStringLiteral("id"));
        FtpInfo info = profileFromObject(object);
        if (object.value(kPasswordInKeyring).toBool()) {
            if (!keyringChecked) {
                keyringAvailable = FtpSecretStore::isAvailable();
                keyringChecked = true;
            }
            QString error;
            if (!keyringAvailable ||
                !FtpSecretStore::read(FtpSecretStore::passwordKey(id), &info.password, &error)) {
                qWarning().noquote() << "The password of FTP profile" << id
                                     << "could not be read from the secret store:"
                                     << (keyringAvailable ? error : QStringLiteral("no secret store"));
                info.password.clear();
                info.passwordUnread = true;
            }
        }
        infos.insert(id, info);
    }
    return true;
}

bool FtpProfileStore::save(const FtpInfoHash &infos, QString *errorText) const
{
    // A profile edited or deleted must not leave a log-in behind that a job could still take.
    KeptSessions::dropAll();
    const QString &path = m_filePath;
    // The previous file says which secrets are ours; an unreadable one is moved aside, never replaced.
    const StoreReadResult previous = readStoreFile(path, false);
    const QSet<QString> previousKeyringIds = keyringProfileIds(previous.object);
    const bool keyringAvailable = FtpSecretStore::isAvailable();

    QJsonArray array;
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        const QString &id = it.key();
        const FtpInfo &info = it.value();
        bool inKeyring = false;
        if (info.passwordUnread && info.password.isEmpty()) {
            // Its secret could not be read: neither blanked nor removed, whatever the store says now.
            inKeyring = true;
        } else if (keyringAvailable) {
            QString error;
            if (info.password.isEmpty()) {
                FtpSecretStore::remove(FtpSecretStore::passwordKey(id), &error);
            } else {
                inKeyring = FtpSecretStore::write(FtpSecretStore::passwordKey(id), info.password, &error);
                if (!inKeyring)
                    qWarning().noquote()
                        << "FTP profile" << id << "keeps its password in the settings file:" << error;
            }
        } else if (info.password.isEmpty() && previousKeyringIds.contains(id)) {
            // Its password is in a secret store that does not answer now: keep pointing there.
            inKeyring = true;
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
    if (keyringAvailable) {
        for (const QString &id : previousKeyringIds) {
            if (!infos.contains(id))
                FtpSecretStore::remove(FtpSecretStore::passwordKey(id));
        }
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
