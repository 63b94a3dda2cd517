#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkCookie>
#include <QSet>
#include <QUrl>

#include <memory>

// What the page saver's fetches of one capture obey: the browser's own rules for the captured page.
struct FetchRules
{
    static constexpr int defaultDeadlineMs = 30000;
    static constexpr qint64 defaultMaximumBytes = 32 * 1024 * 1024;
    static constexpr int defaultConnectTimeoutMs = 3000;

    QUrl pageUrl;                  // the captured page: its site and its network decide what is sent where
    QList<QNetworkCookie> cookies; // the browser's cookies at the start of the capture
    int deadlineMs = defaultDeadlineMs; // whole fetch, redirects included, from its start
    qint64 maximumBytes = defaultMaximumBytes;
    // How long a connection to an address may take while the host has more addresses to try; the last
    // one has what is left of the deadline.
    int connectTimeoutMs = defaultConnectTimeoutMs;
    // Addresses that could not be connected to during this capture, shared by its fetches: they are
    // tried last, so that one dead address of a host costs the wait once, not once per resource.
    std::shared_ptr<QSet<QHostAddress>> unreachable;

    // The Cookie header the browser would send with a sub-resource request for url: by domain, path,
    // secure flag and expiry, and for a request to another site only cookies marked SameSite=None.
    QByteArray cookieHeaderFor(const QUrl &url) const;

    // Same site: the same registrable domain (eTLD+1 by the public suffix list), or the same IP address.
    static bool isSameSite(const QUrl &a, const QUrl &b);
    // Loopback, private-use, link-local, shared and unspecified addresses, in IPv4 and IPv6.
    static bool isPrivateAddress(const QHostAddress &address);
};
