/*
 * Drives the editor's and the capture's web view. After each finished load it injects its scripts
 * in stages into the bridge's script world. A bridge signal confirms each stage before the next is
 * queued, and pageLoaded follows the last confirmation. The bridge stage sets up a fresh web
 * channel; highlight mode then runs the highlight and blur stages, and a capture view runs the
 * capture stage. One single-shot timer guards whichever stage is pending, and each new load
 * cancels it. The view also answers the page's prompts and pop-ups and a dead render process with
 * modal dialogs.
 */
#include "browser/WebView.h"

#include "browser/BrowserPrompt.h"
#include "browser/JavascriptObject.h"
#include "browser/PageScripts.h"
#include "browser/WebPage.h"
#include "browser/WebPopupWindow.h"
#include "model/FileHelpers.h"
#include "platform/CoreDumps.h"
#include "ui_CertificateErrorDialog.h"
#include "ui_PasswordDialog.h"

#include <QAuthenticator>
#include <QDebug>
#include <QDialog>
#include <QResizeEvent>
#include <QStyle>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

namespace {

// Applies to each stage on its own, since every runStage restarts the timer; setStageTimeout
// changes it for one view.
constexpr int defaultStageTimeoutMs = 15000;
// Shared by every view: setPopupLoadTimeout changes it for all pop-ups and hidden tab views
// created afterwards.
int popupLoadTimeoutMs = 10000;
const char scriptFolder[] = ":/scripts/Resources/Javascript/";

// Runs before the bridge stage. The policy gets a name of our own: a 'default' policy would change how
// the visited site's own scripts are treated, and a page that forbids the policy must not stop the stage.
// The name is always our own property, so that an element of the page by that name never stands in.
const char bridgePrologue[] = "window.trustedHTMLPolicy = null;\n"
                              "try {\n"
                              "if (window.trustedTypes && window.trustedTypes.createPolicy) {\n"
                              "window.trustedHTMLPolicy = window.trustedTypes.createPolicy('quillet', {\n"
                              "createHTML: string => string,\n"
                              "createScriptURL: string => string,\n"
                              "createScript: string => string\n"
                              "});\n"
                              "}\n"
                              "} catch (error) {\n"
                              "console.log('No trusted types policy: ' + error);\n"
                              "}\n"
                              "\n";

// Page loaders (RequireJS and the like) would otherwise grab the injected libraries as modules.
const char loaderGuard[] = "window._originalRequire = window.require;\n"
                           "window._originalDefine = window.define;\n"
                           "\n"
                           "window.require = undefined;\n"
                           "window.define = undefined;";

const char loaderRestore[] = "window.require = window._originalRequire;\n"
                             "window.define = window._originalDefine;";

// The editor's highlight script follows the step's element; a capture page has no follower to stop.
const char followerRemover[] = "if (typeof quilletStopFollowing === 'function') quilletStopFollowing();";

QString pageScript(const QString &name)
{
    return readTextFile(QLatin1String(scriptFolder) + name);
}

} // namespace

// The bridge's signals are either relayed as the view's own or drive the stage chain; which chain
// runs is fixed by highlightMode for the view's lifetime.
WebView::WebView(bool highlightMode, QWidget *parent)
    : QWebEngineView(parent), m_bridge(new JavascriptObject(this)), m_highlightMode(highlightMode)
{
    // The bridge goes with its view.
    m_bridge->setParent(this);
    setContextMenuPolicy(Qt::NoContextMenu);

    connect(m_bridge, &JavascriptObject::elementClicked, this, &WebView::elementClicked);
    connect(m_bridge, &JavascriptObject::elementPositionChanged, this, &WebView::elementPositionChanged);
    connect(m_bridge, &JavascriptObject::htmlStringReceived, this, &WebView::onHtmlStringReceived);
    connect(m_bridge, &JavascriptObject::parserStatus, this, &WebView::parserStatus);

    connect(m_bridge, &JavascriptObject::qt_web_channel_injected_signal, this,
            &WebView::qt_web_channel_injected);
    connect(m_bridge, &JavascriptObject::capture_functions_injected_signal, this,
            &WebView::capture_functions_injected);
    connect(m_bridge, &JavascriptObject::highlight_functions_injected_signal, this,
            &WebView::highlight_functions_injected);
    connect(m_bridge, &JavascriptObject::blur_functions_injected_signal, this,
            &WebView::blur_functions_injected);
    connect(m_bridge, &JavascriptObject::ok_to_capture_image_signal, this, &WebView::ok_to_capture_image);

    // Single shot, so a stage that never confirms fires onStageTimeout once, and the chain stops
    // there.
    m_stageTimer.setSingleShot(true);
    m_stageTimer.setInterval(defaultStageTimeoutMs);
    connect(&m_stageTimer, &QTimer::timeout, this, &WebView::onStageTimeout);

    connect(this, &QWebEngineView::loadFinished, this, &WebView::onLoadingFinished);
    connect(this, &QWebEngineView::urlChanged, this,
            [](const QUrl &url) { qDebug() << "URL changed to:" << url; });
    connect(this, &QWebEngineView::loadStarted, this, [this]() {
        qDebug() << "QWebEngineView::loadStarted";
        // A new document: whatever the previous one still owed is void.
        cancelPendingStage();
        // Spotlight confirmations still owed by the old document will never arrive, so the count
        // restarts at zero; otherwise an armed image wait could block forever.
        m_unansweredSpotlightRequests = 0;
        emit pageAboutToLoad();
        emit favIconChanged(icon());
    });
    connect(this, &QWebEngineView::loadProgress, this, []() { qDebug() << "QWebEngineView::loadProgress"; });
    connect(this, &QWebEngineView::iconChanged, this, [this]() {
        qDebug() << "QWebEngineView::iconChanged";
        emit favIconChanged(icon());
    });
    connect(this, &QWebEngineView::renderProcessTerminated, this, &WebView::handleRenderProcessTerminated);
}

WebView::~WebView() = default;

void WebView::setPage(WebPage *page)
{
    // Handlers on the previous page are disconnected first, so a replaced page can no longer open
    // prompts over this view.
    if (m_webPage) {
        disconnect(m_webPage, &WebPage::createCertificateErrorDialog, this, &WebView::handleCertificateError);
        disconnect(m_webPage, &QWebEnginePage::authenticationRequired, this,
                   &WebView::handleAuthenticationRequired);
        disconnect(m_webPage, &QWebEnginePage::featurePermissionRequested, this,
                   &WebView::handleFeaturePermissionRequested);
        disconnect(m_webPage, &QWebEnginePage::proxyAuthenticationRequired, this,
                   &WebView::handleProxyAuthenticationRequired);
        disconnect(m_webPage, &QWebEnginePage::registerProtocolHandlerRequested, this,
                   &WebView::handleRegisterProtocolHandlerRequested);
        disconnect(m_webPage, &QWebEnginePage::fileSystemAccessRequested, this,
                   &WebView::handleFileSystemAccessRequested);
    }
    QWebEngineView::setPage(page);
    m_webPage = page;
    // Frame scripts go into each new page's own collection, so every page given to the view gets
    // them.
    installFrameScripts(page);
    connect(page, &WebPage::createCertificateErrorDialog, this, &WebView::handleCertificateError);
    connect(page, &QWebEnginePage::authenticationRequired, this, &WebView::handleAuthenticationRequired);
    connect(page, &QWebEnginePage::featurePermissionRequested, this,
            &WebView::handleFeaturePermissionRequested);
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            &WebView::handleProxyAuthenticationRequired);
    connect(page, &QWebEnginePage::registerProtocolHandlerRequested, this,
            &WebView::handleRegisterProtocolHandlerRequested);
    connect(page, &QWebEnginePage::fileSystemAccessRequested, this,
            &WebView::handleFileSystemAccessRequested);
}

void WebView::installFrameScripts(WebPage *page)
{
    QWebEngineScriptCollection &scripts = page->scripts();
    // Highlight mode needs only the editor's frame script, with the bridge's token; a capture view
    // needs the saver's two scripts instead.
    const QList<QWebEngineScript> wanted =
        m_highlightMode ? QList<QWebEngineScript>{PageScripts::frameScript(m_bridge->frameToken())}
                        : QList<QWebEngineScript>{PageScripts::saverHooks(), PageScripts::saverFrames()};
    for (const QWebEngineScript &script : wanted) {
        // Any script of the same name is removed before inserting, so installing again for one
        // page never leaves two copies running.
        for (const QWebEngineScript &old : scripts.find(script.name()))
            scripts.remove(old);
        scripts.insert(script);
    }
}

void WebView::setPopupLoadTimeout(int milliseconds)
{
    popupLoadTimeoutMs = milliseconds;
}

int WebView::popupLoadTimeout()
{
    return popupLoadTimeoutMs;
}

void WebView::setStageTimeout(int milliseconds)
{
    m_stageTimer.setInterval(milliseconds);
}

void WebView::addCookie(const QNetworkCookie &cookie)
{
    qDebug() << Q_FUNC_INFO;
    if (m_bridge)
        m_bridge->addCookie(cookie);
}

// Calls the capture script's cancelCapture in the bridge world; before a page is installed,
// runScript drops it.
void WebView::cancelCapture()
{
    qDebug() << Q_FUNC_INFO;
    runScript(QStringLiteral("cancelCapture();"));
}

void WebView::setHighlightElement(bool enable)
{
    qDebug() << Q_FUNC_INFO << " - " << enable;
    if (m_bridge)
        m_bridge->setHighlightElement(enable);
}

void WebView::enableSpotlightElement(const QString &className, const QColor &color, double alpha, int blur)
{
    qDebug() << Q_FUNC_INFO << " - " << className << color << alpha << blur;
    if (!m_bridge)
        return;
    m_bridge->enableSpotlightElement(className, color, alpha, blur);
    update();
}

void WebView::disableSpotlightElement()
{
    qDebug() << Q_FUNC_INFO;
    if (!m_bridge)
        return;
    // Each request is confirmed once; an armed image wait takes only the answer to the last one.
    ++m_unansweredSpotlightRequests;
    m_bridge->disableSpotlightElement();
    update();
}

void WebView::clearAllMasks()
{
    qDebug() << Q_FUNC_INFO;
    if (!m_bridge)
        return;
    m_bridge->clearAllMasks();
    update();
}

void WebView::setScrollbarsForCapture(bool show)
{
    qDebug() << Q_FUNC_INFO << " - " << show;
    if (m_bridge)
        m_bridge->setScrollbarsForCapture(show);
}

// Arming only sets a flag; the grab signal comes from ok_to_capture_image once no spotlight answer
// is owed.
void WebView::startCaptureImageWait()
{
    qDebug() << Q_FUNC_INFO;
    m_imageWaitArmed = true;
}

void WebView::ok_to_capture_image()
{
    qDebug() << Q_FUNC_INFO;
    // Every confirmation pays off one outstanding request, armed or not. With two disables sent,
    // the first answer leaves one owed and emits nothing. The second brings the count to zero and,
    // if a wait is armed, emits canGrabPageImage once and disarms it.
    if (m_unansweredSpotlightRequests > 0)
        --m_unansweredSpotlightRequests;
    if (!m_imageWaitArmed || m_unansweredSpotlightRequests > 0)
        return;
    m_imageWaitArmed = false;
    emit canGrabPageImage();
}

QString WebView::elementFollowerScript(const QString &className, bool reveal)
{
    // The mark comes from a captured page: it enters the script only as a JSON string, and the highlight
    // script makes a selector of it only through CSS.escape.
    return QStringLiteral("if (typeof quilletFollowElement === 'function') quilletFollowElement(%1, %2);")
        .arg(PageScripts::stringLiteral(className),
             reveal ? QStringLiteral("true") : QStringLiteral("false"));
}

void WebView::showStepHighlightWidget(const QString &className, bool reveal)
{
    qDebug() << Q_FUNC_INFO << " - " << className << reveal;
    // The class name is kept so that a resize can run the follower again for the same element.
    m_highlightClassName = className;
    runScript(elementFollowerScript(className, reveal));
}

void WebView::scrollPageBy(int dx, int dy)
{
    // Both numbers enter the script through integer arg, so only digits and a minus sign reach it.
    runScript(QStringLiteral("window.scrollBy(%1, %2);").arg(dx).arg(dy));
}

void WebView::removeStepHighlightWidget()
{
    qDebug() << Q_FUNC_INFO;
    runScript(QLatin1String(followerRemover));
}

void WebView::clearStepHighlight()
{
    qDebug() << Q_FUNC_INFO;
    m_highlightClassName.clear();
    // The element goes too, or a resize's position report would still measure it.
    runScript(QLatin1String(followerRemover) + QStringLiteral("\nwindow.globalElement = null;"));
}

void WebView::resizeEvent(QResizeEvent *event)
{
    qDebug() << Q_FUNC_INFO;
    QWebEngineView::resizeEvent(event);
    // Runs the follower again for the stored class, so the highlight is measured anew at the new
    // size.
    if (!m_highlightClassName.isEmpty())
        showStepHighlightWidget(m_highlightClassName);
    emit pageResized();
    // Only the editor's highlight script defines the handler; a capture page has none.
    runScript(
        QStringLiteral("if (typeof onHighlightScrollHandler === 'function') onHighlightScrollHandler();"));
}

QWebEngineView *WebView::createWindow(QWebEnginePage::WebWindowType type)
{
    qDebug() << Q_FUNC_INFO << " - " << type;
    switch (type) {
    case QWebEnginePage::WebDialog: {
        // The pop-up is centred from this view's top-left corner in screen coordinates and its
        // size, and it shares this page's profile.
        auto *popup = new WebPopupWindow(mapToGlobal(QPoint(0, 0)), size(), page()->profile());
        // The pop-up has no parent, but its page must not outlive the profile that its opener's owner
        // holds: it closes with the view that opened it.
        connect(this, &QObject::destroyed, popup, [popup]() { delete popup; });
        popup->closeUnlessShownWithin(popupLoadTimeoutMs);
        return popup->view();
    }
    case QWebEnginePage::WebBrowserTab: {
        qDebug() << "Create a temporary QWebEngineView to grab the requested URL.";
        // The new tab's address is loaded here instead; the hidden view only catches it.
        auto *temporaryView = new QWebEngineView();
        // The hidden page shares this page's profile.
        auto *temporaryPage = new QWebEnginePage(page()->profile(), temporaryView);
        temporaryView->setPage(temporaryPage);
        // The tab's address is loaded in this view, and the hidden view is queued for deletion
        // once it has named it.
        connect(temporaryPage, &QWebEnginePage::urlChanged, this, [this, temporaryView](const QUrl &url) {
            qDebug() << "temporary QWebEnginePage::urlChanged";
            load(url);
            temporaryView->deleteLater();
        });
        // A tab that never names an address (window.open('')) would otherwise keep its hidden view forever;
        // it also goes with this view.
        QTimer::singleShot(popupLoadTimeoutMs, temporaryView, &QObject::deleteLater);
        connect(this, &QObject::destroyed, temporaryView, [temporaryView]() { delete temporaryView; });
        return temporaryView;
    }
    default:
        // Any other window type gets no view, so the page's request opens nothing.
        return nullptr;
    }
}

void WebView::onLoadingFinished(bool success)
{
    Q_UNUSED(success)
    qDebug() << "onLoadingFinished started";
    emit favIconChanged(icon());
    // The injection is queued rather than run inside the loadFinished handler. With injectScripts
    // clear, the page counts as loaded at once, with no stage.
    if (injectScripts)
        QMetaObject::invokeMethod(this, "injectQtWebChannelJavaScript", Qt::QueuedConnection);
    else
        emit pageLoaded();
    qDebug() << "onLoadingFinished finished";
}

void WebView::runScript(const QString &script)
{
    // Before an owner installed its page there is no document to run anything in.
    if (m_webPage)
        m_webPage->runJavaScript(script, JavascriptObject::scriptWorld);
}

// Only one stage waits at a time: starting one replaces whatever was pending and restarts the
// timer.
void WebView::runStage(Stage stage, const QStringList &parts)
{
    m_pendingStage = stage;
    m_stageTimer.start();
    // A stage's pieces go as one script joined by newlines, so the guard, the libraries and the
    // restore run in order in a single evaluation.
    runScript(parts.join(QLatin1Char('\n')));
}

bool WebView::confirmStage(Stage stage)
{
    // A confirmation for a stage that no longer waits (timed out, or its document was left) is stale.
    if (m_pendingStage != stage)
        return false;
    m_pendingStage = Stage::None;
    m_stageTimer.stop();
    return true;
}

// Used when a new load starts: the stage is forgotten and its timer stopped, so no timeout fires
// for the old document.
void WebView::cancelPendingStage()
{
    m_pendingStage = Stage::None;
    m_stageTimer.stop();
}

void WebView::onStageTimeout()
{
    // The array is indexed by the stage's value, so its order must follow the values of the Stage
    // enum.
    static const char *const names[] = {"", "bridge", "capture", "highlight", "blur"};
    const QString stage = QLatin1String(names[static_cast<int>(m_pendingStage)]);
    // Clearing the stage makes any late confirmation stale, so confirmStage refuses it and the
    // chain stops here.
    m_pendingStage = Stage::None;
    qWarning() << "The page did not confirm the" << stage << "scripts in time; the page is not ready";
    emit scriptInjectionFailed(stage);
}

void WebView::injectQtWebChannelJavaScript()
{
    qDebug() << "injectQtWebChannel called";
    if (!m_webPage)
        return;

    // One channel per load; the previous one is of no further use.
    QPointer<QWebChannel> previous = m_channel;
    // The channel is parented to the page and so goes with it; the previous channel is deleted on
    // a later turn, only after the new one is installed.
    m_channel = new QWebChannel(m_webPage);
    m_channel->registerObject(QLatin1String(JavascriptObject::channelName), m_bridge);
    // The channel lives in the bridge's script world, the same world that runScript uses, so the
    // injected scripts can reach it.
    m_webPage->setWebChannel(m_channel, JavascriptObject::scriptWorld);
    if (previous)
        previous->deleteLater();

    // Order matters. The prologue and the loader guard run first. jQuery is then kept privately as
    // qtInternal.jQuery by noConflict(true), which leaves the page's own jQuery and $ as they
    // were. qwebchannel.js and its enabler follow, and last the page's require and define come
    // back.
    const QStringList parts{QLatin1String(bridgePrologue) + QLatin1String(loaderGuard),
                            pageScript(QStringLiteral("jquery-3.7.1.min.js")),
                            QStringLiteral("var qtInternal = { 'jQuery': jQuery.noConflict(true) }; "),
                            readTextFile(QStringLiteral(":/qtwebchannel/qwebchannel.js")),
                            pageScript(QStringLiteral("enable_qtwebchannel.js")),
                            QLatin1String(loaderRestore)};
    runStage(Stage::Bridge, parts);
}

void WebView::injectCaptureJavaScript()
{
    qDebug() << Q_FUNC_INFO << "called";
    // The same guard and restore surround the saver, the cleaner, the selector helpers and the
    // capture script.
    runStage(Stage::Capture, {QLatin1String(loaderGuard), pageScript(QStringLiteral("single-file.js")),
                              pageScript(QStringLiteral("page-cleaner.js")),
                              pageScript(QStringLiteral("quillet-selectors.js")),
                              pageScript(QStringLiteral("quillet.js")), QLatin1String(loaderRestore)});
}

void WebView::injectHighlightJavaScript()
{
    qDebug() << "injectHighlightJavaScript called";
    // The screen's declared shadow roots are attached, and the nesting its page's scripts built is put
    // back (the saver's own script for that does not run here), before anything measures the page.
    runStage(Stage::Highlight,
             {QLatin1String(loaderGuard), PageScripts::frameTokenStatement(m_bridge->frameToken()),
              pageScript(QStringLiteral("quillet-shadow-roots.js")),
              QStringLiteral("quilletRepairNesting(document);"),
              QStringLiteral("quilletAttachDeclaredRoots(document);"),
              QStringLiteral("quilletRestoreScrollPositions(document);"),
              QStringLiteral("quilletShowModalDialogs(document);"),
              pageScript(QStringLiteral("highlight_element.js")), QLatin1String(loaderRestore)});
}

void WebView::injectBlurJavaScript()
{
    qDebug() << "injectBlurJavaScript called";
    runStage(Stage::Blur, {QLatin1String(loaderGuard), pageScript(QStringLiteral("add_color_blur.js")),
                           QLatin1String(loaderRestore)});
}

void WebView::qt_web_channel_injected()
{
    qDebug() << Q_FUNC_INFO;
    if (!confirmStage(Stage::Bridge))
        return;
    // The next stage is queued rather than called, so it starts after this confirmation's handler
    // returns; highlight mode decides which stage follows.
    QMetaObject::invokeMethod(this, m_highlightMode ? "injectHighlightJavaScript" : "injectCaptureJavaScript",
                              Qt::QueuedConnection);
}

void WebView::capture_functions_injected()
{
    qDebug() << Q_FUNC_INFO;
    // A capture view is ready after its capture stage; a stale confirmation emits nothing.
    if (confirmStage(Stage::Capture))
        emit pageLoaded();
}

void WebView::highlight_functions_injected()
{
    qDebug() << Q_FUNC_INFO;
    if (confirmStage(Stage::Highlight))
        QMetaObject::invokeMethod(this, "injectBlurJavaScript", Qt::QueuedConnection);
}

void WebView::blur_functions_injected()
{
    qDebug() << Q_FUNC_INFO;
    if (confirmStage(Stage::Blur))
        emit pageLoaded();
}

// Prompts ------------------------------------------------------------------------------------------

namespace {

// Shared set-up for the prompt dialogs: modal, no help button, and a 32-pixel standard icon in the
// parent window's style, or the dialog's own style when it has none.
void preparePromptDialog(QDialog &dialog, QLabel *iconLabel, QStyle::StandardPixmap icon)
{
    dialog.setModal(true);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QWidget *window = dialog.parentWidget();
    QStyle *style = window ? window->style() : dialog.style();
    iconLabel->setText(QString());
    iconLabel->setPixmap(style->standardIcon(icon, nullptr, window).pixmap(32, 32));
}

} // namespace

// Runs when the page passes on its deferred error, a turn after the engine's call.
void WebView::handleCertificateError(QWebEngineCertificateError error)
{
    qDebug() << Q_FUNC_INFO << error.type() << "overridable:" << error.isOverridable();
    QDialog dialog(window());
    Ui::CertificateErrorDialogClass form;
    form.setupUi(&dialog);
    preparePromptDialog(dialog, form.m_iconLabel, QStyle::SP_MessageBoxWarning);
    dialog.setWindowTitle(tr("Certificate Error"));
    form.m_errorLabel->setText(error.description());

    if (!error.isOverridable()) {
        // The engine would not let the page through anyway: say so instead of offering a choice.
        form.m_infoLabel->setText(
            tr("This certificate error cannot be overridden, so the page cannot be opened."));
        form.buttonBox->setStandardButtons(QDialogButtonBox::Close);
        BrowserPrompt::execDialog(&dialog);
        // The dialog only informs here; the error is rejected whatever the user presses.
        error.rejectCertificate();
        return;
    }

    // Accepting the dialog overrides the certificate, and closing it any other way rejects it;
    // either call settles the deferred load.
    if (BrowserPrompt::execDialog(&dialog) == QDialog::Accepted)
        error.acceptCertificate();
    else
        error.rejectCertificate();
}

// Returns true only when the dialog was accepted and both fields were copied into the
// authenticator.
bool WebView::askForCredentials(const QString &info, QAuthenticator *authenticator)
{
    QDialog dialog(window());
    Ui::PasswordDialogClass form;
    form.setupUi(&dialog);
    preparePromptDialog(dialog, form.m_iconLabel, QStyle::SP_MessageBoxQuestion);
    form.m_infoLabel->setText(info);
    form.m_infoLabel->setWordWrap(true);
    // What the user types is held from the first key on.
    keepSecretsOutOfCoreDumps();

    if (BrowserPrompt::execDialog(&dialog) != QDialog::Accepted) {
        // An empty authenticator cancels the request.
        *authenticator = QAuthenticator();
        return false;
    }
    // An accepted dialog with empty fields still sends an empty user name and password.
    authenticator->setUser(form.m_userNameLineEdit->text());
    authenticator->setPassword(form.m_passwordLineEdit->text());
    return true;
}

void WebView::handleAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *authenticator)
{
    qDebug() << Q_FUNC_INFO;
    // Both values come from the server: escaped for the label, and filled in one step so that a realm
    // holding "%2" stays as it is.
    const QString info =
        tr("Enter username and password for \"%1\" at %2")
            .arg(authenticator->realm().toHtmlEscaped(), requestUrl.toString().toHtmlEscaped());
    askForCredentials(info, authenticator);
}

void WebView::handleProxyAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *authenticator,
                                                const QString &proxyHost)
{
    Q_UNUSED(requestUrl)
    qDebug() << Q_FUNC_INFO;
    // The proxy host is escaped for the label as well; the request address is not shown.
    askForCredentials(tr("Connect to proxy \"%1\" using:").arg(proxyHost.toHtmlEscaped()), authenticator);
}

void WebView::handleFeaturePermissionRequested(const QUrl &securityOrigin, QWebEnginePage::Feature feature)
{
    qDebug() << Q_FUNC_INFO << " - " << feature;
    QString question;
    // Only the listed features get a question; any other feature leaves the question empty and is
    // denied without asking.
    switch (feature) {
    case QWebEnginePage::Notifications:
        question = tr("Allow %1 to show notification on your desktop?");
        break;
    case QWebEnginePage::Geolocation:
        question = tr("Allow %1 to access your location information?");
        break;
    case QWebEnginePage::MediaAudioCapture:
        question = tr("Allow %1 to access your microphone?");
        break;
    case QWebEnginePage::MediaVideoCapture:
        question = tr("Allow %1 to access your webcam?");
        break;
    case QWebEnginePage::MediaAudioVideoCapture:
        question = tr("Allow %1 to access your microphone and webcam?");
        break;
    case QWebEnginePage::MouseLock:
        question = tr("Allow %1 to lock your mouse cursor?");
        break;
    case QWebEnginePage::DesktopVideoCapture:
        question = tr("Allow %1 to capture video of your desktop?");
        break;
    case QWebEnginePage::DesktopAudioVideoCapture:
        question = tr("Allow %1 to capture audio and video of your desktop?");
        break;
    default:
        break;
    }

    // The permission is set on the view's current page, whose signal setPage connected.
    QWebEnginePage *requestingPage = page();
    if (!question.isEmpty() &&
        BrowserPrompt::question(window(), tr("Permission Request"),
                                question.arg(securityOrigin.host(QUrl::FullyDecoded))) == QMessageBox::Yes) {
        requestingPage->setFeaturePermission(securityOrigin, feature,
                                             QWebEnginePage::PermissionGrantedByUser);
        return;
    }
    // No, a closed box, or an unlisted feature all end in a denial, so every request gets one
    // reply.
    requestingPage->setFeaturePermission(securityOrigin, feature, QWebEnginePage::PermissionDeniedByUser);
}

void WebView::handleRegisterProtocolHandlerRequested(QWebEngineRegisterProtocolHandlerRequest request)
{
    qDebug() << Q_FUNC_INFO;
    const QString question =
        tr("Allow %1 to open all %2 links?").arg(request.origin().host(QUrl::FullyDecoded), request.scheme());
    if (BrowserPrompt::question(window(), tr("Permission Request"), question) == QMessageBox::Yes)
        request.accept();
    else
        request.reject();
}

void WebView::handleFileSystemAccessRequested(QWebEngineFileSystemAccessRequest request)
{
    qDebug() << Q_FUNC_INFO;
    QString access;
    // Only a pure read or a pure write is named; any combination of flags reads as read and write.
    switch (request.accessFlags()) {
    case QWebEngineFileSystemAccessRequest::Read:
        access = tr("read");
        break;
    case QWebEngineFileSystemAccessRequest::Write:
        access = tr("write");
        break;
    default:
        access = tr("read and write");
        break;
    }
    const QString question =
        tr("Give %1 %2 access to %3?")
            .arg(request.origin().host(QUrl::FullyDecoded), access, request.filePath().toString());
    if (BrowserPrompt::question(window(), tr("File system access reques"), question) == QMessageBox::Yes)
        request.accept();
    else
        request.reject();
}

void WebView::handleRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status,
                                            int exitCode)
{
    qDebug() << "QWebEngineView::renderProcessTerminated";
    QString title;
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        title = tr("Render process normal exit");
        break;
    case QWebEnginePage::AbnormalTerminationStatus:
        title = tr("Render process abnormal exit");
        break;
    case QWebEnginePage::CrashedTerminationStatus:
        title = tr("Render process crashed");
        break;
    case QWebEnginePage::KilledTerminationStatus:
        title = tr("Render process killed");
        break;
    }
    // The exit code goes into the question whatever the status; the reload is queued, so it runs
    // after this handler returns.
    const QString text =
        tr("Render process exited with code: %1\nDo you want to reload the page ?").arg(exitCode);
    if (BrowserPrompt::question(window(), title, text) == QMessageBox::Yes)
        QTimer::singleShot(0, this, [this]() { reload(); });
}
