/*
 * Turns an FTP profile into the place a publication reaches, builds a demo's public start address
 * from a web root and a name, and finds the stored profile that still reaches the place a demo was
 * last published to. profileFor rebuilds the recorded place from the profile as it stands now with
 * placeOf and compares the two through samePlace, so a change of host, port, protocol, user or
 * folder refuses the profile. A demo with no recorded place falls back on the profile it names,
 * but only when publishedAddress of that profile's web root gives the demo's stored address again.
 * Each refusal returns nullopt and leaves the user's reason in `problem`.
 */
#include "publish/PublicationRecord.h"

#include "model/Project.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

namespace PublicationRecord {

namespace {

// Translations are looked up in the "PublicationRecord" context: a namespace has no Q_OBJECT class
// to lend one.
QString tr(const char *text)
{
    return QCoreApplication::translate("PublicationRecord", text);
}

// SFTP is checked first, so a profile with both flags set is recorded as "sftp"; with neither flag
// it is plain "ftp".
QString protocolOf(const FtpInfo &profile)
{
    if (profile.useSFTP)
        return QStringLiteral("sftp");
    return profile.useSSL ? QStringLiteral("ftps") : QStringLiteral("ftp");
}

// The profile id is not compared, only where the profile leads. Hosts compare case-insensitively,
// and folders compare only after folderBelowLogin on both sides, so only the form it yields
// matters.
bool samePlace(const Document::PublishedPlace &a, const Document::PublishedPlace &b)
{
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && a.port == b.port && a.protocol == b.protocol &&
           a.user == b.user && FtpInfo::folderBelowLogin(a.folder) == FtpInfo::folderBelowLogin(b.folder);
}

QString describe(const Document::PublishedPlace &place)
{
    const QString folder = FtpInfo::folderBelowLogin(place.folder);
    return QStringLiteral("%1://%2:%3/%4").arg(place.protocol, place.host).arg(place.port).arg(folder);
}

} // namespace

// The host is trimmed so that stray spaces in a profile do not make it another place. The user is
// recorded only when the profile logs in, so an anonymous profile records an empty user whatever
// name it holds.
Document::PublishedPlace placeOf(const QString &profileId, const FtpInfo &profile)
{
    Document::PublishedPlace place;
    place.profileId = profileId;
    place.host = profile.host.trimmed();
    place.port = profile.port;
    place.protocol = protocolOf(profile);
    place.user = profile.useLogin ? profile.userName : QString();
    place.folder = profile.projectFolder();
    return place;
}

QString publishedAddress(const QString &webRoot, const QString &name)
{
    // Strict parsing refuses a root with characters no address may hold. The checks run on the
    // parsed root, but the address returned is built from the trimmed text as typed.
    const QUrl root(webRoot.trimmed(), QUrl::StrictMode);
    const QString scheme = root.scheme().toLower();
    if (!root.isValid() || root.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // The name must pass the library's own rule before it becomes a path segment; otherwise the
    // result is empty.
    if (!Project::isValidItemName(name))
        return QString();
    QString address = webRoot.trimmed();
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral("/index.html");
}

QString unknownPlaceText(const QString &folder)
{
    return tr("It is not known where the project was published: the folder \"%1\" on the server holds no "
              "published project (no \"crc.json\").")
        .arg(folder);
}

std::optional<FtpInfo> profileFor(const Document &document, const QString &folderName,
                                  const FtpInfoHash &profiles, QString *profileId, QString *problem,
                                  bool *unrecorded)
{
    const Document::PublishedPlace recorded = document.publishedPlace();
    // `unrecorded` is optional, but `profileId` and `problem` are written without a check, so
    // callers must always pass them.
    if (unrecorded)
        *unrecorded = recorded.isEmpty();
    if (recorded.isEmpty()) {
        *profileId = document.ftpProfileId();
        const auto found = profiles.constFind(*profileId);
        // An empty id never matches a profile, even if the hash held an entry under an empty key.
        if (profileId->isEmpty() || found == profiles.constEnd()) {
            *problem = tr("The project's FTP profile no longer exists.");
            return std::nullopt;
        }
        // A web address that merely begins the stored one says nothing of the folder: the profile may
        // have moved, and its folder of that name may be another demo's. Compared as addresses, since
        // earlier versions stored the name without percent-encoding.
        const QString address = publishedAddress(found->webRoot, folderName);
        // An empty address, from an unusable web root or name, always refuses the fallback.
        if (address.isEmpty() || QUrl(address) != QUrl(document.publishedAddress())) {
            *problem = tr("It is not known where the project was published: its FTP profile \"%1\" does not "
                          "serve its address %2 now.")
                           .arg(*profileId, document.publishedAddress());
            return std::nullopt;
        }
        qInfo().noquote() << "The project does not record where it was published; its profile" << *profileId
                          << "still serves its address: the command goes there if a publication is there.";
        return *found;
    }
    *profileId = recorded.profileId;
    const auto found = profiles.constFind(recorded.profileId);
    if (found == profiles.constEnd()) {
        *problem = tr("The FTP profile \"%1\" that the project was published with no longer exists.")
                       .arg(recorded.profileId);
        return std::nullopt;
    }
    // The comparison uses the profile as it is now; the message shows the place as it was
    // recorded.
    if (!samePlace(placeOf(recorded.profileId, *found), recorded)) {
        *problem = tr("The FTP profile \"%1\" has changed since the project was published with it, to %2.")
                       .arg(recorded.profileId, describe(recorded));
        return std::nullopt;
    }
    return *found;
}

} // namespace PublicationRecord
