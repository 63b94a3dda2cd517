#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineScript>

#include <memory>

#include "browser/FetchRules.h"

class DownloadManager;
class QNetworkAccessManager;
class QWidget;

// The object that page scripts reach as "quillet" (window.foo) over the page's web channel.
// It lives in the isolated script world only, so the visited site's own scripts never see it.
class JavascriptObject : public QObject
{
    Q_OBJECT

public:
    // Name under which the view registers the bridge on its web channel.
    static constexpr const char *channelName = "quillet";
    // World in which the channel, the bridge and every program script run.
    static constexpr quint32 scriptWorld = QWebEngineScript::ApplicationWorld;

    // `view` is the QWebEngineView whose current page receives the fetch answers.
    explicit JavascriptObject(QWidget *view);
    ~JavascriptObject() override;

    void addCookie(const QNetworkCookie &cookie);
    // Replaces the cookies that page fetches carry by the browser's current ones.
    void setCookies(const QList<QNetworkCookie> &cookies) { m_cookies = cookies; }
    QList<QNetworkCookie> cookies() const { return m_cookies; }

    void clearAllMasks();
    void disableSpotlightElement();
    void enableSpotlightElement(const QString &className, const QColor &color, double alpha, int blur);
    void setHighlightElement(bool enable);
    void setScrollbarsForCapture(bool enable);

    // Page fetches are served only between beginCapture() and endCapture(), for a capture the user
    // started, by the browser's rules for the page the view shows then (FetchRules), on one network
    // access manager for the whole capture. endCapture() rejects every fetch still running.
    void beginCapture();
    void endCapture();
    bool isCaptureRunning() const { return m_captureRunning; }
    // Addresses (without query and fragment) of the resources that this capture's fetches could not get,
    // each once, in the order they failed; resources that their server said it does not have are not among
    // them.
    QStringList unfetchedResources() const { return m_unfetched; }
    // How many plugin elements (objects, embeds) the page showed that this capture's screen leaves out.
    int leftOutObjects() const { return m_leftOutObjects; }
    // The manager of the running capture, or none.
    QNetworkAccessManager *captureNetwork() const { return m_network; }

    // Deadline of each page fetch, from its start; 30 s unless a test shortens it.
    void setDownloadTimeout(int milliseconds) { m_downloadTimeoutMs = milliseconds; }
    int downloadTimeout() const { return m_downloadTimeoutMs; }
    // Largest resource a page fetch accepts; larger ones are rejected.
    void setMaximumResourceSize(qint64 bytes) { m_maximumResourceBytes = bytes; }

    // Secret that the program's frame script adds to its messages, so the page tells them from forgeries.
    QString frameToken() const { return m_frameToken; }

    // Text made safe inside a single-quoted script string.
    static QString escapeForJavaScript(const QString &text);
    // The first class of a class attribute that begins with "quilletClass", or an empty text.
    static QString quilletClassFrom(const QString &classAttribute);

    Q_INVOKABLE void onElementClicked(const QString &s1, const QString &s2, int x, int y, int cx, int cy);
    Q_INVOKABLE void updateElementPosition(int x, int y, int width, int height);
    Q_INVOKABLE void receiveHtml(const QString &html, const QString &uploadHtml, const QString &htmlStyleTag);
    // The same three texts in slices (index 0, 1 or 2 says which text a slice continues), ended by
    // receiveHtmlEnd(): the bridge carries large texts far faster that way.
    Q_INVOKABLE void receiveHtmlPart(int index, const QString &part);
    // Text `index` goes on with `length` characters of text `sourceIndex` as received so far, from
    // `start` on: the upload copy repeats the captured copy's body, which so crosses the bridge once.
    Q_INVOKABLE void receiveHtmlRepeat(int index, int sourceIndex, int start, int length);
    // Hands the texts on, or "ERROR" for each if a slice or repeat named no text or range of one.
    Q_INVOKABLE void receiveHtmlEnd();
    Q_INVOKABLE void postExecutionAction(const QString &message);
    Q_INVOKABLE void startDownload(const QString &url, int nID);
    Q_INVOKABLE void ok_to_capture_image();
    Q_INVOKABLE void qt_web_channel_injected();
    Q_INVOKABLE void capture_functions_injected();
    Q_INVOKABLE void highlight_functions_injected();
    Q_INVOKABLE void blur_functions_injected();
    Q_INVOKABLE void onUrlDetected(const QString &s1, const QString &s2);
    Q_INVOKABLE void onLinkClicked(const QString &s1, const QString &s2);
    Q_INVOKABLE void onProcessingCompleted();
    Q_INVOKABLE void reportLeftOutObjects(int count);

public slots:
    void downloadRejected(int nID, const QString &errorText);
    void downloadAccepted(int nID, const QString &base64Body, int statusCode, const QByteArray &headers);

signals:
    void elementClicked(const QString &className, const QString &link, const QRect &rect);
    void enableHighlightSignal();
    void disableHighlightSignal();
    void elementPositionChanged(int x, int y, int width, int height);
    void enableSpotlightElementSignal(const QString &className, int red, int green, int blue, double alpha,
                                      int blur);
    void disableSpotlightElementSignal();
    void clearAllMasksSignal();
    void htmlStringReceived(const QString &html, const QString &uploadHtml, const QString &htmlStyleTag);
    void parserStatus(const QString &message);
    void ok_to_capture_image_signal();
    void qt_web_channel_injected_signal();
    void highlight_functions_injected_signal();
    void blur_functions_injected_signal();
    void capture_functions_injected_signal();
    void enableScrollbarsForCaptureSignal();
    void disableScrollbarsForCaptureSignal();

private:
    void runInPage(const QString &statement);

    QPointer<QWidget> m_view;
    QList<QNetworkCookie> m_cookies;
    QList<QPointer<DownloadManager>> m_downloads;
    QNetworkAccessManager *m_network = nullptr;
    QUrl m_capturedPage;
    QStringList m_unfetched;
    int m_leftOutObjects = 0;
    std::shared_ptr<QSet<QHostAddress>> m_unreachable;
    QString m_frameToken;
    QString m_htmlParts[3];
    bool m_htmlPartsBroken = false;
    bool m_captureRunning = false;
    int m_downloadTimeoutMs = FetchRules::defaultDeadlineMs;
    qint64 m_maximumResourceBytes = FetchRules::defaultMaximumBytes;
};
