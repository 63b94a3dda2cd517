/*
 * Decides, for the page saver's fetches, which cookies go with a request, whether two addresses
 * are on the same site and whether an address is on a private network. Same-site checks reduce
 * each host to its registrable domain by the public suffix list, which is loaded once per process.
 * Cookies are matched by a throwaway cookie jar and then filtered by site.
 */
#include "browser/FetchRules.h"

#include <QNetworkCookieJar>

#include <libpsl.h>

namespace {

const psl_ctx_t *publicSuffixes()
{
    // The system's list when it is installed, else the copy built into the library.
    static const psl_ctx_t *context = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return context;
}

// Lowercases the host first, and an IP address is its own site. Without a suffix list the last two
// labels are kept, so "a.b.example.com" gives "example.com" and "example.com" stays as it is.
QByteArray registrableDomain(const QString &host)
{
    const QByteArray name = host.toLower().toUtf8();
    if (!QHostAddress(host).isNull())
        return name;
    if (const psl_ctx_t *context = publicSuffixes()) {
        if (const char *domain = psl_registrable_domain(context, name.constData()))
            return QByteArray(domain);
        return name; // a public suffix itself, or a single label such as "localhost"
    }
    const QList<QByteArray> labels = name.split('.');
    return labels.size() <= 2 ? name : labels.mid(labels.size() - 2).join('.');
}

} // namespace

QByteArray FetchRules::cookieHeaderFor(const QUrl &url) const
{
    // A jar built on each call from the capture's cookies does the domain, path, secure and expiry
    // matching. A later cookie with the same name, domain and path replaces an earlier one.
    QNetworkCookieJar jar;
    for (const QNetworkCookie &cookie : cookies)
        jar.insertCookie(cookie);
    const bool crossSite = !isSameSite(pageUrl, url);
    QList<QByteArray> parts;
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(url)) {
        // Browsers treat a cookie without SameSite as Lax: neither goes to another site's sub-resources.
        if (crossSite && cookie.sameSitePolicy() != QNetworkCookie::SameSite::None)
            continue;
        parts.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    }
    return parts.join("; ");
}

bool FetchRules::isSameSite(const QUrl &a, const QUrl &b)
{
    // A page with no host is never same-site, so then only SameSite=None cookies are sent.
    return !a.host().isEmpty() &&
           registrableDomain(a.host(QUrl::FullyEncoded)) == registrableDomain(b.host(QUrl::FullyEncoded));
}

bool FetchRules::isPrivateAddress(const QHostAddress &address)
{
    bool mapped = false;
    // The flag is set for IPv4 addresses and for IPv4-mapped IPv6 ones, so both are checked
    // against the same IPv4 ranges.
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped) {
        static const QList<QPair<QHostAddress, int>> ranges = {
            QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),
            QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
            QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
            QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
            QHostAddress::parseSubnet(QStringLiteral("255.255.255.255/32"))};
        const QHostAddress v4(ipv4);
        for (const auto &range : ranges) {
            if (v4.isInSubnet(range))
                return true;
        }
        return false;
    }
    // An address that did not parse is null and counts as private here.
    return address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() ||
           address.isSiteLocal() || address == QHostAddress::AnyIPv6 || address.isNull();
}
