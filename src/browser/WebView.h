#pragma once

#include <QIcon>
#include <QNetworkCookie>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineView>

class JavascriptObject;
class QAuthenticator;
class QWebChannel;
class WebPage;

// The program's embedded browser. After every finished load it can inject the page scripts in stages
// that the page confirms one by one (bridge, then capture; or bridge, highlight, blur) and reports the
// page as loaded when the last stage is confirmed.
class WebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit WebView(bool highlightMode, QWidget *parent = nullptr);
    ~WebView() override;

    // When set, every finished load starts the injection; when clear, it emits pageLoaded at once.
    bool injectScripts = false;

    bool highlightMode() const { return m_highlightMode; }
    JavascriptObject *bridge() const { return m_bridge; }

    // Installs the page and routes its prompts to this view.
    void setPage(WebPage *page);

    // Time a pop-up or new tab has to show itself or name its address before its hidden view is deleted;
    // 10 s unless a test shortens it.
    static void setPopupLoadTimeout(int milliseconds);
    static int popupLoadTimeout();

    // Time a stage may take until the page confirms it; 15 s unless a test shortens it.
    void setStageTimeout(int milliseconds);
    int stageTimeout() const { return m_stageTimer.interval(); }

    void addCookie(const QNetworkCookie &cookie);
    void cancelCapture();
    void setHighlightElement(bool enable);
    void enableSpotlightElement(const QString &className, const QColor &color, double alpha, int blur);
    void disableSpotlightElement();
    void setScrollbarsForCapture(bool show);
    // Arms one canGrabPageImage for the page's confirmation that spotlight and blur are gone, given
    // to the last request to remove them (earlier requests' confirmations do not count).
    void startCaptureImageWait();

    // The script that follows the element with that class on scrolling (its class JSON-encoded); with
    // `reveal`, the element is brought into view first.
    static QString elementFollowerScript(const QString &className, bool reveal = false);
    // Scrolls the page's window by that many CSS pixels, as far as it goes.
    void scrollPageBy(int dx, int dy);

public slots:
    void clearAllMasks();
    // Follows the element; with `reveal`, each part of the page that scrolls it, then the page itself,
    // scrolls it into view first.
    void showStepHighlightWidget(const QString &className, bool reveal = false);
    // Stops the follower; the class stays stored, so the next resize follows it again.
    void removeStepHighlightWidget();
    // Stops the follower and forgets the element and its class: nothing is followed until the next
    // showStepHighlightWidget.
    void clearStepHighlight();

signals:
    void pageAboutToLoad();
    void favIconChanged(const QIcon &icon);
    void pageLoaded();
    void elementClicked(const QString &className, const QString &link, const QRect &rect);
    void elementPositionChanged(int x, int y, int width, int height);
    void onHtmlStringReceived(const QString &html, const QString &uploadHtml, const QString &htmlStyleTag);
    void parserStatus(const QString &status);
    void pageResized();
    void canGrabPageImage();
    // A stage was not confirmed in time, so this load will not report pageLoaded; the owner can offer
    // a reload. stage is "bridge", "capture", "highlight" or "blur".
    void scriptInjectionFailed(const QString &stage);

protected:
    void resizeEvent(QResizeEvent *event) override;
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;

private slots:
    void onLoadingFinished(bool success);
    void injectQtWebChannelJavaScript();
    void injectCaptureJavaScript();
    void injectHighlightJavaScript();
    void injectBlurJavaScript();
    void qt_web_channel_injected();
    void capture_functions_injected();
    void highlight_functions_injected();
    void blur_functions_injected();
    void ok_to_capture_image();

    void handleCertificateError(QWebEngineCertificateError error);
    void handleAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *authenticator);
    void handleProxyAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *authenticator,
                                           const QString &proxyHost);
    void handleFeaturePermissionRequested(const QUrl &securityOrigin, QWebEnginePage::Feature feature);
    void handleRegisterProtocolHandlerRequested(QWebEngineRegisterProtocolHandlerRequest request);
    void handleFileSystemAccessRequested(QWebEngineFileSystemAccessRequest request);
    void handleRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);

private:
    enum class Stage { None, Bridge, Capture, Highlight, Blur };

    // The scripts the engine runs in every frame: the page saver's helpers in capture mode, the frame
    // script in highlight mode.
    void installFrameScripts(WebPage *page);
    void runStage(Stage stage, const QStringList &parts);
    // True when the page confirmed the stage that is waiting; ends that wait.
    bool confirmStage(Stage stage);
    void onStageTimeout();
    void cancelPendingStage();
    void runScript(const QString &script);
    bool askForCredentials(const QString &info, QAuthenticator *authenticator);

    JavascriptObject *m_bridge;
    bool m_highlightMode;
    QString m_highlightClassName;
    QPointer<WebPage> m_webPage;
    QPointer<QWebChannel> m_channel;
    Stage m_pendingStage = Stage::None;
    QTimer m_stageTimer;
    bool m_imageWaitArmed = false;
    // Requests to drop spotlight and blur that the page has not confirmed yet (this page load).
    int m_unansweredSpotlightRequests = 0;
};
