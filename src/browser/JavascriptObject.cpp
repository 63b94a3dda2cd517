/*
 * Carries calls between the program and the page's scripts over the web channel: most page calls
 * are logged and re-emitted as signals, and most program calls become signals for the page side.
 * Captured HTML arrives whole, or as slices and repeats gathered in three texts until
 * receiveHtmlEnd. Between beginCapture and endCapture, startDownload builds one DownloadManager
 * per request with the capture's FetchRules and network manager. Each answer is written back into
 * the page as a call to resolveDownloadFetchQt or rejectDownloadFetchQt in the program's script
 * world.
 */
#include "browser/JavascriptObject.h"

#include "browser/BrowserRules.h"
#include "browser/DownloadManager.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <iterator>
#include <utility>

namespace {

// Sixteen bytes from the system's random source, as 32 hex digits.
QString randomToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

} // namespace

JavascriptObject::JavascriptObject(QWidget *view)
    : QObject(nullptr), m_view(view), m_frameToken(randomToken())
{}

JavascriptObject::~JavascriptObject()
{
    // Downloads go first, while the network manager they were given still exists. The child list
    // deletes in order of creation, so the manager made in beginCapture would go before them.
    // Entries already deleted are null, and deleting null does nothing.
    for (const auto &download : std::as_const(m_downloads))
        delete download.data();
    delete m_network;
}

void JavascriptObject::addCookie(const QNetworkCookie &cookie)
{
    // Keeps the first cookie of each name, domain and path: a later one with the same identifier
    // but another value is dropped, unlike setCookies, which replaces all of them.
    for (const auto &held : std::as_const(m_cookies)) {
        if (held.hasSameIdentifier(cookie))
            return;
    }
    m_cookies.append(cookie);
}

void JavascriptObject::clearAllMasks()
{
    emit clearAllMasksSignal();
}

void JavascriptObject::disableSpotlightElement()
{
    emit disableSpotlightElementSignal();
}

void JavascriptObject::enableSpotlightElement(const QString &className, const QColor &color, double alpha,
                                              int blur)
{
    emit enableSpotlightElementSignal(className, color.red(), color.green(), color.blue(), alpha, blur);
}

void JavascriptObject::setHighlightElement(bool enable)
{
    if (enable)
        emit enableHighlightSignal();
    else
        emit disableHighlightSignal();
}

void JavascriptObject::setScrollbarsForCapture(bool enable)
{
    if (enable)
        emit enableScrollbarsForCaptureSignal();
    else
        emit disableScrollbarsForCaptureSignal();
}

void JavascriptObject::beginCapture()
{
    // A second beginCapture while one runs keeps that capture's state, its manager included.
    if (m_captureRunning)
        return;
    m_captureRunning = true;
    // Slices left by a capture that never ended belong to no new one.
    for (QString &part : m_htmlParts)
        part.clear();
    m_htmlPartsBroken = false;
    m_unfetched.clear();
    m_leftOutObjects = 0;
    m_unreachable = std::make_shared<QSet<QHostAddress>>();
    // With no web view the page address stays empty, which makes every fetch cross-site for
    // cookies.
    auto *view = qobject_cast<QWebEngineView *>(m_view.data());
    m_capturedPage = view ? view->url() : QUrl();
    m_network = new QNetworkAccessManager(this);
}

void JavascriptObject::endCapture()
{
    // Cleared before the aborts, so the rejections they raise find no capture running and are not
    // added to the unfetched list.
    m_captureRunning = false;
    // The loop walks a copy taken before the list is emptied; downloads already deleted show as
    // null and are skipped.
    const auto downloads = m_downloads;
    m_downloads.clear();
    for (const auto &download : downloads) {
        if (download)
            download->abort(QStringLiteral("Capture canceled"));
    }
    // The aborted replies are gone from it; its connections go with it.
    if (m_network) {
        m_network->deleteLater();
        m_network = nullptr;
    }
}

QString JavascriptObject::escapeForJavaScript(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 16);
    // Example: a'b followed by a newline becomes a\'b\n, so neither the quote nor the line break
    // can end the string.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '"':
            escaped += QLatin1String("\\\"");
            break;
        case '\'':
            escaped += QLatin1String("\\'");
            break;
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        // Line and paragraph separators end a script string too.
        case 0x2028:
            escaped += QLatin1String("\\u2028");
            break;
        case 0x2029:
            escaped += QLatin1String("\\u2029");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString JavascriptObject::quilletClassFrom(const QString &classAttribute)
{
    // Splitting on single spaces leaves empty parts for repeated spaces, which never match; for "x
    // quilletClass2 quilletClass7" the answer is "quilletClass2".
    const QStringList parts = classAttribute.split(QLatin1Char(' '));
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1String("quilletClass")))
            return part;
    }
    return {};
}

void JavascriptObject::onElementClicked(const QString &s1, const QString &s2, int x, int y, int cx, int cy)
{
    qDebug() << "JavascriptObject::onElementClicked(QString, QString, int, int, int, int)" << s1 << s2 << x
             << y << cx << cy;
    emit elementClicked(quilletClassFrom(s1), s2, QRect(x, y, cx, cy));
}

void JavascriptObject::updateElementPosition(int x, int y, int width, int height)
{
    qDebug() << "JavascriptObject::updateElementPosition(int, int, int, int)" << x << y << width << height;
    emit elementPositionChanged(x, y, width, height);
}

void JavascriptObject::receiveHtml(const QString &html, const QString &uploadHtml,
                                   const QString &htmlStyleTag)
{
    qDebug() << "JavascriptObject::receiveHtml(QString, QString, QString)";
    emit htmlStringReceived(html, uploadHtml, htmlStyleTag);
}

void JavascriptObject::reportLeftOutObjects(int count)
{
    // Outside a capture the count is ignored, and a negative count is stored as 0.
    if (m_captureRunning)
        m_leftOutObjects = qMax(0, count);
}

void JavascriptObject::receiveHtmlPart(int index, const QString &part)
{
    // A bad index drops the slice and marks the whole round broken, so receiveHtmlEnd answers
    // "ERROR" rather than a text with a gap.
    if (index < 0 || index >= int(std::size(m_htmlParts))) {
        m_htmlPartsBroken = true;
        return;
    }
    m_htmlParts[index] += part;
}

void JavascriptObject::receiveHtmlRepeat(int index, int sourceIndex, int start, int length)
{
    const int texts = int(std::size(m_htmlParts));
    // The end is summed in 64 bits, so a large start plus length cannot overflow int. Example:
    // with text 0 holding 100 characters, (1, 0, 10, 50) appends characters 10 to 59 to text 1,
    // while (1, 0, 60, 50) marks the round broken.
    if (index < 0 || index >= texts || sourceIndex < 0 || sourceIndex >= texts || index == sourceIndex ||
        start < 0 || length < 0 || qint64(start) + length > m_htmlParts[sourceIndex].size()) {
        m_htmlPartsBroken = true;
        return;
    }
    m_htmlParts[index] += QStringView(m_htmlParts[sourceIndex]).mid(start, length);
}

void JavascriptObject::receiveHtmlEnd()
{
    qDebug() << "JavascriptObject::receiveHtmlEnd()" << m_htmlParts[0].size() << m_htmlParts[1].size()
             << m_htmlPartsBroken;
    // Each text is emptied as it is taken and the broken flag is reset, so the next round starts
    // clean.
    QString html = std::exchange(m_htmlParts[0], QString());
    QString uploadHtml = std::exchange(m_htmlParts[1], QString());
    QString htmlStyleTag = std::exchange(m_htmlParts[2], QString());
    if (std::exchange(m_htmlPartsBroken, false))
        html = uploadHtml = htmlStyleTag = QStringLiteral("ERROR");
    emit htmlStringReceived(html, uploadHtml, htmlStyleTag);
}

void JavascriptObject::postExecutionAction(const QString &message)
{
    emit parserStatus(message);
}

void JavascriptObject::startDownload(const QString &url, int nID)
{
    // Tolerant parsing accepts some malformed address text instead of rejecting it.
    const QUrl address = QUrl(url, QUrl::TolerantMode);
    qDebug() << "JavascriptObject::startDownload(QString, int)"
             << address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment) << nID;

    // Each download gets its own copy of the rules, with the cookies as they are now; only the
    // unreachable set is shared across the capture.
    FetchRules rules;
    rules.pageUrl = m_capturedPage;
    rules.cookies = m_cookies;
    rules.deadlineMs = m_downloadTimeoutMs;
    rules.maximumBytes = m_maximumResourceBytes;
    rules.unreachable = m_unreachable;
    auto *download = new DownloadManager(nID, m_network, rules, this);
    // Before the rejection reaches the page: only failures of the running capture are its own.
    connect(download, &DownloadManager::downloadRejected, this, [this, download, address] {
        // Resources the server says it lacks are not counted, nor are rejections that arrive after
        // the capture ended.
        if (!m_captureRunning || download->serverHasNone())
            return;
        // The saver may ask for one resource more than once; it is missing once.
        const QString shown =
            address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        if (!m_unfetched.contains(shown))
            m_unfetched << shown;
    });
    // Either answer deletes the download later, and its pointer in m_downloads then turns null.
    connect(download, &DownloadManager::downloadRejected, download, &QObject::deleteLater);
    connect(download, &DownloadManager::downloadAccepted, download, &QObject::deleteLater);
    connect(download, &DownloadManager::downloadRejected, this, &JavascriptObject::downloadRejected);
    connect(download, &DownloadManager::downloadAccepted, this, &JavascriptObject::downloadAccepted);

    // The bridge fetches with the user's cookies, so it serves only the page saver of a capture that
    // the user started, and only web addresses.
    if (!m_captureRunning) {
        // The abort answers the page with a rejection through the connections above. During a
        // capture, a non-web address is also added to the unfetched list.
        download->abort(QStringLiteral("No capture is running"));
    } else if (!isWebAddress(address)) {
        download->abort(QStringLiteral("Only http and https addresses are fetched"));
    } else {
        // Pointers of downloads already deleted are pruned, so the list does not grow with every
        // fetch of the capture.
        m_downloads.removeAll(nullptr);
        m_downloads.append(download);
        download->downloadAsBase64Async(address);
    }
    qDebug() << "JavascriptObject::startDownload(QString, int) exit";
}

void JavascriptObject::ok_to_capture_image()
{
    qDebug() << "JavascriptObject::ok_to_capture_image()";
    emit ok_to_capture_image_signal();
}

void JavascriptObject::qt_web_channel_injected()
{
    qDebug() << "JavascriptObject::qt_web_channel_injected()";
    emit qt_web_channel_injected_signal();
}

void JavascriptObject::capture_functions_injected()
{
    qDebug() << "JavascriptObject::capture_functions_injected()";
    emit capture_functions_injected_signal();
}

void JavascriptObject::highlight_functions_injected()
{
    qDebug() << "JavascriptObject::highlight_functions_injected()";
    emit highlight_functions_injected_signal();
}

void JavascriptObject::blur_functions_injected()
{
    qDebug() << "JavascriptObject::blur_functions_injected()";
    emit blur_functions_injected_signal();
}

void JavascriptObject::onUrlDetected(const QString &s1, const QString &s2)
{
    qDebug() << "JavascriptObject::onUrlDetected(QString, QString)" << s1 << s2;
}

void JavascriptObject::onLinkClicked(const QString &s1, const QString &s2)
{
    qDebug() << "JavascriptObject::onLinkClicked(QString, QString)" << s1 << s2;
}

void JavascriptObject::onProcessingCompleted()
{
    qDebug() << "JavascriptObject::onProcessingCompleted()";
}

void JavascriptObject::downloadRejected(int nID, const QString &errorText)
{
    qDebug() << "JavascriptObject::downloadRejected(int, QString)" << nID << errorText;
    // The error text is escaped into a single-quoted argument, and nID goes in as a number.
    runInPage(QStringLiteral("rejectDownloadFetchQt(%1, '%2');")
                  .arg(QString::number(nID), escapeForJavaScript(errorText)));
}

void JavascriptObject::downloadAccepted(int nID, const QString &base64Body, int statusCode,
                                        const QByteArray &headers)
{
    // Bodies and headers may carry cookies and private content: the trace gets their sizes only.
    qDebug() << "JavascriptObject::downloadAccepted(int, QString, int, QByteArray)" << nID << statusCode
             << base64Body.size();
    // Base64 is checked so that nothing but its own alphabet reaches the script text.
    static const QRegularExpression base64Text(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    // An empty body also matches. A failing body is rejected straight from this slot, so it is not
    // added to the unfetched list, which listens only to the download's own signal.
    if (!base64Text.match(base64Body).hasMatch()) {
        downloadRejected(nID, QStringLiteral("Invalid download body"));
        return;
    }
    // The body goes in unescaped, which the alphabet check above allows. The header bytes are read
    // as UTF-8 and escaped.
    runInPage(QStringLiteral("resolveDownloadFetchQt(%1, '%2', %3, '%4');")
                  .arg(QString::number(nID), base64Body, QString::number(statusCode),
                       escapeForJavaScript(QString::fromUtf8(headers))));
}

void JavascriptObject::runInPage(const QString &statement)
{
    auto *view = qobject_cast<QWebEngineView *>(m_view.data());
    // Without a web view or a page the statement is dropped. Otherwise it runs in scriptWorld, the
    // world of the program's scripts.
    if (!view || !view->page())
        return;
    view->page()->runJavaScript(statement, scriptWorld);
}
