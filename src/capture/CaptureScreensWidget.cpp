/*
 * Opens a project document, shows its address in a browser view, and turns each capture the user
 * asks for into a screen of that document. A capture runs through these steps: beginCapture locks
 * the controls and hands the cookies to the bridge, the document prepares the screen, and
 * startPageScripts runs getPageData in the page. The page's answer reaches
 * performJavaScriptCompleted, which writes the files on a worker thread; screenFilesWritten then
 * hands the result to screenAnswered or replacementAnswered, which adopt or discard the screen and
 * unlock the controls. m_capturing, m_currentPage, m_screenFiles and m_answeredRootStyle carry one
 * capture across these asynchronous steps. setProfile and prepareView must run before
 * setCurrentDocument, which uses the view and the bar they build.
 */
#include "capture/CaptureScreensWidget.h"

#include "browser/JavascriptObject.h"
#include "browser/PageCleaner.h"
#include "browser/WebPage.h"
#include "browser/WebView.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/ProjectScreenWidget.h"
#include "capture/ScrollMessageDialog.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "platform/ProductName.h"
#include "publish/ScreenChecks.h"
#include "widgets/HelpPage.h"
#include "widgets/MenuStyleSheets.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMenu>
#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// Application property checked after each load: when set, the scroll tip is shown once and the
// property is cleared.
const char kShowScrollMessage[] = "QUILLET_SHOW_SCROLL_MESSAGE";
constexpr int kDefaultCancelTimeoutMs = 15000;

bool isPageAnswer(const QString &html)
{
    // Empty text and the two marker words mean no page came back: "CANCEL" is also what the cancel
    // timer supplies, and "ERROR" has its reason shown by showFailedAnswer.
    return !html.isEmpty() && html != QLatin1String("ERROR") && html != QLatin1String("CANCEL");
}

} // namespace

CaptureScreensWidget::CaptureScreensWidget(QWidget *parent) : QWidget(parent)
{
    qDebug() << Q_FUNC_INFO;
    setupUi(this);
    ui_mainUrl->setReadOnly(true);
    // Shows the page's favicon at the front of the address field; it is connected to the view's
    // favIconChanged in setCurrentDocument.
    m_iconAction = new QAction(this);
    ui_mainUrl->addAction(m_iconAction, QLineEdit::LeadingPosition);
    createMenu();

    // A page that went away (reload, crash) never answers a cancel: the capture then ends by itself.
    m_cancelTimer = new QTimer(this);
    m_cancelTimer->setSingleShot(true);
    m_cancelTimer->setInterval(kDefaultCancelTimeoutMs);
    // Supplies the page's CANCEL answer itself, so performJavaScriptCompleted takes its failed
    // path and ends the capture.
    connect(m_cancelTimer, &QTimer::timeout, this, [this] {
        qWarning() << "The page did not answer the cancel; the capture ends without it";
        performJavaScriptCompleted(QStringLiteral("CANCEL"), QStringLiteral("CANCEL"),
                                   QStringLiteral("CANCEL"));
    });
    // When the worker has written a screen's files, the capture goes on here on the window's
    // thread.
    connect(&m_screenFiles, &QFutureWatcher<QString>::finished, this,
            &CaptureScreensWidget::screenFilesWritten);
}

WebView *CaptureScreensWidget::webView() const
{
    return m_webView;
}

void CaptureScreensWidget::setCancelTimeout(int milliseconds)
{
    m_cancelTimer->setInterval(milliseconds);
}

CaptureScreensWidget::~CaptureScreensWidget()
{
    qDebug() << Q_FUNC_INFO;
    // The worker writes into the capture folder, so it must finish before the folder is removed;
    // an unfinished capture also skips the save.
    if (m_capturing) {
        // The files being written go with the rest of the unfinished capture.
        m_screenFiles.waitForFinished();
        removeUnfinishedCaptureFolder();
    } else if (m_document && !m_document->save()) {
        qWarning() << "The open project was not saved on leaving:" << m_document->lastErrorText();
    }
    delete m_document;
    delete m_menu;
    // The view's page lives on a profile that its owner may delete right after us.
    delete m_webView;
}

void CaptureScreensWidget::createMenu()
{
    // The menu has no parent; the destructor deletes it.
    m_menu = new QMenu;
    m_menu->setStyleSheet(menuStyleSheet);
    QAction *done = m_menu->addAction(tr("Done"));
    QAction *help = m_menu->addAction(tr("Help"));
    m_menu->addSeparator();
    QAction *exit = m_menu->addAction(tr("Exit"));
    exit->setShortcut(QKeySequence(QStringLiteral("ALT+F4")));
    connect(done, &QAction::triggered, this, &CaptureScreensWidget::on_ui_doneCapture_clicked);
    connect(help, &QAction::triggered, this, &CaptureScreensWidget::openHelpPage);
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit);
    ui_btnMenu->setMenu(m_menu);
}

void CaptureScreensWidget::setProfile(QWebEngineProfile *profile)
{
    // Setting the same profile again would connect its cookie handlers a second time.
    if (m_profile == profile)
        return;
    // The old profile's store stops feeding this widget's cookie list.
    if (m_profile)
        disconnect(m_profile->cookieStore(), nullptr, this, nullptr);
    m_profile = profile;
    if (!m_profile)
        return;
    // Connected once, with this page as context, so the handlers die with the page.
    connect(m_profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
            &CaptureScreensWidget::rememberCookie);
    connect(m_profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this,
            &CaptureScreensWidget::forgetCookie);
}

void CaptureScreensWidget::rememberCookie(const QNetworkCookie &cookie)
{
    qDebug() << "Adding cookie";
    for (QNetworkCookie &held : m_cookies) {
        if (held.hasSameIdentifier(cookie)) {
            held = cookie;
            return;
        }
    }
    m_cookies.append(cookie);
}

void CaptureScreensWidget::forgetCookie(const QNetworkCookie &cookie)
{
    // Only the value that went away: an overwrite may report the new value before the old one's removal.
    m_cookies.removeIf([&cookie](const QNetworkCookie &held) {
        // If the store reports the new value of a cookie and then the removal of the old one, the
        // entry already holds the new value, so nothing is removed.
        return held.hasSameIdentifier(cookie) && held.value() == cookie.value();
    });
}

void CaptureScreensWidget::prepareView()
{
    if (m_webView) {
        disconnect(ui_browserBack, nullptr, m_webView, nullptr);
        disconnect(ui_browserForward, nullptr, m_webView, nullptr);
        disconnect(ui_browserRefresh, nullptr, m_webView, nullptr);
        disconnect(m_webView, nullptr, this, nullptr);
        disconnect(m_webView, nullptr, m_iconAction, nullptr);
        delete m_webView;
    }
    // The new view starts with injection off and no load signals connected; setCurrentDocument
    // connects them and turns injection on.
    m_webView = new WebView(false);
    connect(ui_browserBack, &QPushButton::clicked, m_webView, &QWebEngineView::back);
    connect(ui_browserForward, &QPushButton::clicked, m_webView, &QWebEngineView::forward);
    connect(ui_browserRefresh, &QPushButton::clicked, m_webView, &QWebEngineView::reload);
    connect(m_webView, &QWebEngineView::loadFinished, this, &CaptureScreensWidget::updateHistoryButtons);
    // The address field shows the page on display, wherever the user browsed to.
    connect(m_webView, &QWebEngineView::urlChanged, this, [this](const QUrl &url) {
        if (url.isEmpty())
            return;
        ui_mainUrl->setText(url.toDisplayString());
        ui_mainUrl->setCursorPosition(0);
    });

    // The view sits inside the bar's layout, so the bar is rebuilt along with it.
    if (m_bottomBar) {
        disconnect(m_bottomBar, nullptr, this, nullptr);
        ui_webViewLayout->removeWidget(m_bottomBar);
        delete m_bottomBar;
    }
    m_bottomBar = new CaptureBottomBarWidget;
    m_bottomBar->setWebView(m_webView);
    ui_webViewLayout->insertWidget(0, m_bottomBar);
    connect(m_bottomBar, &CaptureBottomBarWidget::captureClicked, this, &CaptureScreensWidget::on_show_flash);
    connect(m_bottomBar, &CaptureBottomBarWidget::cancelClicked, this,
            &CaptureScreensWidget::on_cancel_capture);
    // The new bar starts idle, with an empty, hidden status.
    m_bottomBar->stopProgress();
    m_bottomBar->setStatusVisible(false);
    m_bottomBar->setStatusText(QString());

    // The page is built on m_profile, so setProfile must have run first; its pageAboutToLoad
    // reaches this widget even before a project is opened.
    auto *page = new WebPage(m_profile, m_webView);
    connect(page, &WebPage::pageAboutToLoad, this, &CaptureScreensWidget::pageAboutToLoad);
    m_webView->setPage(page);
    m_webView->injectScripts = false;
}

void CaptureScreensWidget::setSingleCaptureMode(bool on)
{
    m_singleCaptureMode = on;
}

void CaptureScreensWidget::setReplacePageNumber(int number)
{
    m_replacePageNumber = number;
}

void CaptureScreensWidget::setCurrentDocument(int id)
{
    qDebug() << Q_FUNC_INFO << id;
    // A running capture works on m_document and m_currentPage, so neither is replaced while it
    // runs.
    if (m_capturing) {
        qWarning() << "A capture is running; the project stays open";
        return;
    }
    m_projectId = id;
    ui_frameDemos->hide();
    ui_listCaptures->clear();

    // m_currentPage pointed into the old document, so it is cleared together with it.
    delete m_document;
    m_currentPage = nullptr;
    m_document = Project::instance()->openDocument(id);
    // Unreadable notices take priority; otherwise an error is shown only when the project exists,
    // so an id that names no project fails without a message.
    if (!m_document) {
        const QStringList notices = Project::instance()->takeUnreadableNotices();
        if (!notices.isEmpty())
            tellUser(notices.join(QLatin1Char('\n')));
        else if (Project::instance()->item(id))
            tellUser(tr("The project could not be opened: %1").arg(Project::instance()->lastErrorText()));
        return;
    }

    // Each call disconnects before it connects, so every slot stays connected to the view once,
    // however many projects are opened.
    disconnect(m_webView, &WebView::pageAboutToLoad, this, &CaptureScreensWidget::pageAboutToLoad);
    disconnect(m_webView, &WebView::pageLoaded, this, &CaptureScreensWidget::pageLoaded);
    disconnect(m_webView, &WebView::scriptInjectionFailed, this, &CaptureScreensWidget::offerReload);
    disconnect(m_webView, &WebView::favIconChanged, m_iconAction, &QAction::setIcon);

    // Before the events are processed: a capture request among them must see the new project as loading.
    m_pageLoading = true;
    // The capture button stays off until pageLoaded, which enables it again.
    m_bottomBar->captureButton()->setEnabled(false);
    m_bottomBar->resetCaptureButtonChoice();
    QCoreApplication::processEvents();

    const QString address = m_document->property(Document::UrlKey).toString();
    ui_mainUrl->setText(address);
    ui_mainUrl->setCursorPosition(0);
    ui_projectWidget->setProjectName(m_document->name());
    ui_projectWidget->setCapturesCount(m_document->pageCount());

    connect(m_webView, &WebView::pageAboutToLoad, this, &CaptureScreensWidget::pageAboutToLoad);
    connect(m_webView, &WebView::pageLoaded, this, &CaptureScreensWidget::pageLoaded);
    connect(m_webView, &WebView::scriptInjectionFailed, this, &CaptureScreensWidget::offerReload);
    connect(m_webView, &WebView::favIconChanged, m_iconAction, &QAction::setIcon);

    // With injection on, pageLoaded arrives only after every script stage has been confirmed, or
    // never if a stage times out (offerReload then asks the user).
    m_webView->injectScripts = true;
    m_navigating = true;
    m_webView->load(QUrl(address));

    // pageLoaded clears the history once more after the project's address has loaded, so Back
    // cannot return to pages visited before this project.
    m_clearHistoryOnLoad = true;
    qDebug() << "Clearing browser history...";
    m_webView->history()->clear();
    updateHistoryButtons();

    // fillScreenList reads m_singleCaptureMode and m_replacePageNumber, so those two must be set
    // before this call.
    fillScreenList();
    updateCapturesCount();
}

void CaptureScreensWidget::fillScreenList()
{
    ui_listCaptures->clear();
    const QList<DocumentPage *> &pages = m_document->pages();
    for (int i = 1; i <= pages.size(); ++i) {
        DocumentPage *screen = pages.at(i - 1);
        // Page numbers start at 1. When replacing page 2 of 3, row 2 gets the selected style and
        // rows 1 and 3 are greyed.
        const bool replaced = m_singleCaptureMode && i == m_replacePageNumber;
        const bool grey = m_singleCaptureMode && !replaced;
        auto *row = new ProjectScreenWidget(grey, pageThumbnail(screen), screen->name(), this);
        if (replaced)
            row->setSelectedStyle();
        else if (grey)
            row->setUnselectedStyle();
        auto *item = new QListWidgetItem(ui_listCaptures);
        // No flags, so the rows can be neither selected nor clicked.
        item->setFlags(Qt::NoItemFlags);
        item->setSizeHint(row->sizeHint());
        ui_listCaptures->setItemWidget(item, row);
    }
}

void CaptureScreensWidget::updateHistoryButtons()
{
    // A load that finishes during a capture must not give back what the capture took away.
    if (!m_webView || m_capturing)
        return;
    ui_browserBack->setEnabled(m_webView->history()->canGoBack());
    ui_browserForward->setEnabled(m_webView->history()->canGoForward());
}

QImage CaptureScreensWidget::pageThumbnail(QObject *screen)
{
    const QVariant value = screen->property(DocumentPage::ThumbnailKey);
    // A missing property, or one that is not an image, gives a null image.
    if (!value.isValid())
        return QImage();
    if (value.canConvert<QImage>())
        return value.value<QImage>();
    return QImage();
}

int CaptureScreensWidget::pageNumberOf(QObject *screen)
{
    // A page without a number property gives 0.
    return screen->property(DocumentPage::NumberKey).toInt();
}

void CaptureScreensWidget::setPageRootStyle(QObject *screen, const QString &style)
{
    screen->setProperty(DocumentPage::RootStyleKey, style);
}

void CaptureScreensWidget::updateCapturesCount()
{
    // With no document open, the count shown is 0.
    ui_capturesNumber->setText(QString::number(m_document ? m_document->pageCount() : 0));
}

void CaptureScreensWidget::openHelpPage()
{
    ::openHelpPage();
}

void CaptureScreensWidget::pageAboutToLoad()
{
    qDebug() << Q_FUNC_INFO;
    // m_navigating keeps the capture button off, even through setCapturing(false), until
    // pageLoaded.
    m_navigating = true;
    if (m_bottomBar)
        m_bottomBar->captureButton()->setEnabled(false);
    QCoreApplication::processEvents();
}

void CaptureScreensWidget::offerReload()
{
    // Without its scripts the page cannot be captured; say so rather than leave the button dead.
    const auto answer = MessageBox::question(
        this, kProductName,
        tr("The page could not be prepared for capturing. Do you want to load it again?"));
    if (answer == QMessageBox::Yes && m_webView)
        m_webView->reload();
}

void CaptureScreensWidget::pageLoaded()
{
    qDebug() << Q_FUNC_INFO;
    m_navigating = false;
    // The button stays off while a capture runs; setCapturing(false) turns it on again later.
    m_bottomBar->captureButton()->setEnabled(!m_capturing);
    if (m_clearHistoryOnLoad) {
        qDebug() << "Clearing browser history...";
        m_webView->history()->clear();
        updateHistoryButtons();
        m_clearHistoryOnLoad = false;
    }
    QCoreApplication::processEvents();
    // Cleared only after the events are processed, so a capture request handled among them still
    // gets the please-wait message from beginCapture.
    m_pageLoading = false;

    if (qApp->property(kShowScrollMessage).toBool()) {
        // The tip is shown only once, half a second after the load.
        qApp->setProperty(kShowScrollMessage, false);
        QTimer::singleShot(500, this, [this] {
            // Modal to the window without a nested event loop of its own.
            auto *tip = new ScrollMessageDialog(this);
            tip->setAttribute(Qt::WA_DeleteOnClose);
            tip->setWindowModality(Qt::WindowModal);
            tip->open();
        });
    }
}

void CaptureScreensWidget::on_show_flash()
{
    qDebug() << Q_FUNC_INFO;
    // The disc's click; ignored while no project is open or while a capture runs.
    if (m_document && !m_capturing)
        on_ui_capture_clicked();
}

void CaptureScreensWidget::setCapturing(bool capturing)
{
    m_capturing = capturing;
    // A control about to be turned off would hand its focus on to the next one, the web view, which
    // gives it to the page's first link and scrolls that into view before the capture records where
    // the page was. The page itself takes the focus instead; the page in the view keeps it where it is.
    QWidget *focused = QApplication::focusWidget();
    if (capturing && focused && isAncestorOf(focused) && focused != m_webView &&
        !(m_webView && m_webView->isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
    // Done, the menu, refresh, back and forward could leave the page or the project during a
    // capture, so they are off while it runs.
    ui_doneCapture->setEnabled(!capturing);
    ui_btnMenu->setEnabled(!capturing);
    ui_browserRefresh->setEnabled(!capturing);
    if (capturing) {
        ui_browserBack->setEnabled(false);
        ui_browserForward->setEnabled(false);
    } else {
        updateHistoryButtons();
    }
    if (m_bottomBar)
        m_bottomBar->captureButton()->setEnabled(!capturing && !m_navigating);
    if (m_webView) {
        // Disabling the view stops the user from interacting with the page while it is being
        // saved.
        m_webView->setEnabled(!capturing);
        // The page may fetch through the bridge only while a capture the user started runs.
        if (capturing)
            m_webView->bridge()->beginCapture();
        else
            m_webView->bridge()->endCapture();
    }
    if (!capturing)
        m_cancelTimer->stop();
}

void CaptureScreensWidget::endCapture()
{
    if (m_webView) {
        // startPageScripts connects both signals again for each capture, so they must be cut here
        // or the next capture would get every answer twice.
        disconnect(m_webView, &WebView::parserStatus, this, &CaptureScreensWidget::parseJavascriptStatus);
        disconnect(m_webView, &WebView::onHtmlStringReceived, this,
                   &CaptureScreensWidget::performJavaScriptCompleted);
    }
    setCapturing(false);
    m_bottomBar->setBusy(false);
}

QImage CaptureScreensWidget::grabThumbnail() const
{
    // The view is rendered over a white image of its own size, so transparent areas of the page
    // come out white.
    QImage image(m_webView->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    m_webView->render(&image, QPoint(0, 0));
    return image;
}

void CaptureScreensWidget::handOverCookies()
{
    // The whole list each time: a value changed or a cookie removed since the last capture must not linger.
    m_webView->bridge()->setCookies(m_cookies);
}

void CaptureScreensWidget::startPageScripts(int number)
{
    // Connected before the script runs, so no status or answer from the page is missed.
    connect(m_webView, &WebView::parserStatus, this, &CaptureScreensWidget::parseJavascriptStatus);
    connect(m_webView, &WebView::onHtmlStringReceived, this,
            &CaptureScreensWidget::performJavaScriptCompleted);
    // The screen number goes to the page: screen 4 runs "getPageData(4);" in the bridge's script
    // world.
    m_webView->page()->runJavaScript(QStringLiteral("getPageData(%1);").arg(number),
                                     JavascriptObject::scriptWorld);
    m_bottomBar->setStatusText(tr("Running scripts..."));
    QCoreApplication::processEvents();
}

bool CaptureScreensWidget::beginCapture(const QString &firstStatus)
{
    // A capture before pageLoaded would find the page without its scripts, so it is refused with a
    // message.
    if (m_pageLoading) {
        MessageBox::information(this, kProductName,
                                tr("Please wait, we're preparing everything so you can capture your page."));
        return false;
    }
    setCapturing(true);
    m_bottomBar->startProgress();
    m_bottomBar->setStatusVisible(true);
    m_bottomBar->setStatusText(firstStatus);
    QCoreApplication::processEvents();
    // Cookies are handed over after the controls are locked, just before the page is asked for its
    // data.
    handOverCookies();
    return true;
}

void CaptureScreensWidget::abandonCapture()
{
    // Used before setBusy(true) and before the page scripts are connected, so only the progress,
    // the status and the lock are undone.
    m_bottomBar->stopProgress();
    m_bottomBar->setStatusVisible(false);
    setCapturing(false);
}

void CaptureScreensWidget::on_ui_capture_clicked()
{
    qDebug() << Q_FUNC_INFO;
    if (m_capturing || !m_document)
        return;
    if (m_singleCaptureMode) {
        on_ui_capture_single_clicked();
        return;
    }
    if (!beginCapture(tr("Saving Webpage.Please wait...")))
        return;

    // The new page's number is taken below as the page count after createPage.
    DocumentPage *screen = m_document->createPage();
    if (!screen) {
        abandonCapture();
        return;
    }
    m_bottomBar->setStatusText(tr("Saving page thumbnail..."));
    QCoreApplication::processEvents();
    // Stored on the page; pageThumbnail reads it back for the row in the list.
    screen->setProperty(DocumentPage::ThumbnailKey, grabThumbnail());
    m_currentPage = screen;

    m_bottomBar->setBusy(true);
    m_bottomBar->setStatusText(tr("Initializing..."));
    QCoreApplication::processEvents();

    const int number = m_document->pageCount();
    // On failure the page just created is removed, and endCapture also returns the bar from busy.
    if (!m_document->beginScreenCapture(number)) {
        const QString error = m_document->lastErrorText();
        m_document->removePage(number);
        m_currentPage = nullptr;
        m_bottomBar->stopProgress();
        m_bottomBar->setStatusVisible(false);
        endCapture();
        tellUser(tr("The screen could not be prepared: %1").arg(error));
        return;
    }
    startPageScripts(number);
}

void CaptureScreensWidget::on_ui_capture_single_clicked()
{
    if (!m_document)
        return;
    if (!beginCapture(tr("Replacing Webpage.Please wait...")))
        return;

    // The screen keeps its steps and files until the new capture has been written completely.
    m_currentPage = m_document->page(m_replacePageNumber);
    // A missing page or a failed preparation gives up quietly, before the bar has turned busy.
    if (!m_currentPage || !m_document->beginScreenCapture(m_replacePageNumber)) {
        m_currentPage = nullptr;
        abandonCapture();
        return;
    }
    m_bottomBar->setStatusText(tr("Saving page thumbnail..."));
    QCoreApplication::processEvents();
    m_replacementThumbnail = grabThumbnail();

    m_bottomBar->setBusy(true);
    m_bottomBar->setStatusText(tr("Initializing..."));
    QCoreApplication::processEvents();
    startPageScripts(m_replacePageNumber);
}

void CaptureScreensWidget::parseJavascriptStatus(const QString &status)
{
    qDebug() << Q_FUNC_INFO << status;
    // The page's progress text; the bar drops it unless it is busy.
    m_bottomBar->setStatusText(status);
    QCoreApplication::processEvents();
}

void CaptureScreensWidget::showFailedAnswer(const QString &html, const QString &reason)
{
    if (html == QLatin1String("ERROR")) {
        // The page's answer carries the reason in its last text; an answer that lost its way on the
        // bridge carries only the word itself. A long reason is cut short, the bar is narrow: the whole
        // of it shows on hover.
        constexpr int kShownReasonLength = 80;
        QString text = tr("ERROR CAPTURING PAGE!");
        QString whole = text;
        const QString why = reason.simplified();
        if (!why.isEmpty() && why != QLatin1String("ERROR")) {
            whole += QLatin1Char('\n') + why;
            text +=
                QLatin1Char('\n') +
                (why.size() > kShownReasonLength ? why.left(kShownReasonLength - 1) + QChar(0x2026) : why);
        }
        m_bottomBar->setStatusText(text, whole);
    } else {
        // A cancelled or empty answer hides the status instead of showing an error.
        m_bottomBar->setStatusVisible(false);
    }
    m_bottomBar->stopProgress();
}

void CaptureScreensWidget::tellUser(const QString &text)
{
    MessageBox::warning(this, kProductName, text);
}

void CaptureScreensWidget::tellOfUnfetchedResources(const QStringList &addresses)
{
    if (addresses.isEmpty())
        return;
    constexpr int shown = 3;
    // With 5 addresses, the first 3 are listed, then "and 2 more".
    QStringList lines = addresses.mid(0, shown);
    if (addresses.size() > shown)
        lines << tr("and %n more", nullptr, int(addresses.size()) - shown);
    tellUser(tr("The screen was saved, but %n of the page's resources could not be fetched and are "
                "missing from it:",
                nullptr, int(addresses.size())) +
             QStringLiteral("\n") + lines.join(QLatin1Char('\n')));
}

void CaptureScreensWidget::tellOfLeftOutObjects(int count)
{
    if (count <= 0)
        return;
    // Shown in the bar rather than a dialog; setStatusVisible keeps it visible after the capture
    // ends.
    m_bottomBar->setStatusText(tr("The screen was saved without %n of the page's embedded objects: "
                                  "plugin content does not show in screens.",
                                  nullptr, count));
    m_bottomBar->setStatusVisible(true);
}

void CaptureScreensWidget::performJavaScriptCompleted(const QString &html, const QString &uploadHtml,
                                                      const QString &htmlStyleTag)
{
    // The texts are the page itself: only their sizes go to the log.
    qDebug() << Q_FUNC_INFO << html.size() << uploadHtml.size();
    // Ignored when no capture runs or when files are already being written, for example a cancel
    // timeout that fires after the page has answered.
    if (!m_capturing || !m_currentPage || m_screenFiles.isRunning())
        return;
    // This is the answer: a cancel that is still waiting must not end the capture a second time.
    m_cancelTimer->stop();
    // One answer per capture: later signals of the same run are not ours.
    disconnect(m_webView, &WebView::onHtmlStringReceived, this,
               &CaptureScreensWidget::performJavaScriptCompleted);
    if (!isPageAnswer(html)) {
        // On a failed answer the third text is the page's reason, not a style.
        showFailedAnswer(html, htmlStyleTag);
        screenAnswered(false, QString());
        return;
    }
    // Converting and writing a page of many megabytes is no work for the window's thread; the capture
    // goes on once the files are on disk.
    m_answeredRootStyle = htmlStyleTag;
    const int number = m_singleCaptureMode ? m_replacePageNumber : pageNumberOf(m_currentPage);
    const QString folder = m_document->captureFolderPath(number);
    // The lambda holds its own copies of the texts; it returns a null string on success and the
    // error text otherwise.
    m_screenFiles.setFuture(QtConcurrent::run([folder, html, uploadHtml] {
        QString error;
        return Document::writeCaptureFolder(folder, html, uploadHtml, &error) ? QString() : error;
    }));
}

void CaptureScreensWidget::screenFilesWritten()
{
    // The result is read first; it is ignored if the capture has ended meanwhile.
    const QString error = m_screenFiles.result();
    if (!m_capturing || !m_currentPage)
        return;
    screenAnswered(true, error);
}

void CaptureScreensWidget::screenAnswered(bool pageAnswer, const QString &filesError)
{
    // Taken and cleared, so the style cannot reach a later capture.
    const QString rootStyle = std::exchange(m_answeredRootStyle, QString());
    if (m_singleCaptureMode) {
        replacementAnswered(pageAnswer, filesError, rootStyle);
        return;
    }
    const int number = pageNumberOf(m_currentPage);
    bool written = false;
    QString error = filesError;
    m_unfetchedInScreen.clear();
    if (pageAnswer) {
        // A file error skips adopting, and the screen is dropped below.
        if (error.isNull()) {
            written = m_document->adoptCapturedScreen(number, rootStyle);
            if (!written)
                error = m_document->lastErrorText();
        }
        if (written) {
            m_unfetchedInScreen = m_webView->bridge()->unfetchedResources();
            rememberCleanScreen(number);
        }
        m_bottomBar->setStatusVisible(false);
        m_bottomBar->stopProgress();
        if (written)
            tellOfLeftOutObjects(m_webView->bridge()->leftOutObjects());
        // Kept at once, so a crash before Done loses no screen.
        if (written && !m_document->save())
            tellUser(tr("The project could not be saved: %1").arg(m_document->lastErrorText()));
    }

    // A screen that was not kept is removed again; with m_currentPage null, proceedToNextCapture
    // adds no row. A cancel or an error from the page brings no message box.
    if (!written) {
        m_document->discardScreenCapture(number);
        m_document->removePage(number);
        m_currentPage = nullptr;
        if (pageAnswer)
            tellUser(tr("The page could not be saved as a screen: %1").arg(error));
    }
    // Runs from the event loop after this handler has returned.
    QMetaObject::invokeMethod(this, &CaptureScreensWidget::proceedToNextCapture, Qt::QueuedConnection);
}

void CaptureScreensWidget::rememberCleanScreen(int number)
{
    // The page was cleaned before it was saved: publishing it need not clean it once more. Reading and
    // summing a page of many megabytes is no work for the window's thread.
    const DocumentPage *screen = m_document->page(number);
    const QString folder = screen ? screen->folderPath(m_document->folderPath()) : QString();
    if (!folder.isEmpty())
        ScreenChecks::rememberCapturedPageLater(folder + QStringLiteral("/index_to_upload.html"),
                                                PageCleaner::identity());
}

// Adds a row only for a kept screen, unlocks the controls, and only then reports the unfetched
// resources.
void CaptureScreensWidget::proceedToNextCapture()
{
    qDebug() << Q_FUNC_INFO;
    if (m_currentPage) {
        auto *row = new ProjectScreenWidget(false, pageThumbnail(m_currentPage), m_currentPage->name(), this);
        auto *item = new QListWidgetItem(ui_listCaptures);
        item->setFlags(Qt::NoItemFlags);
        item->setSizeHint(row->sizeHint());
        ui_listCaptures->setItemWidget(item, row);
        ui_projectWidget->setCapturesCount(m_document->pageCount());
        updateCapturesCount();
    }
    endCapture();
    tellOfUnfetchedResources(std::exchange(m_unfetchedInScreen, QStringList()));
}

void CaptureScreensWidget::replacementAnswered(bool pageAnswer, const QString &filesError,
                                               const QString &rootStyle)
{
    QString errorText = filesError;
    QStringList unfetched;
    bool written = false;
    if (pageAnswer) {
        // The old screen gives way only once the new files are complete on disk.
        if (errorText.isNull()) {
            // Only when the files were written without error.
            written = m_document->adoptReplacementScreen(m_replacePageNumber, rootStyle);
            if (!written)
                errorText = m_document->lastErrorText();
        }
        if (written) {
            unfetched = m_webView->bridge()->unfetchedResources();
            rememberCleanScreen(m_replacePageNumber);
            m_document->page(m_replacePageNumber)
                ->setProperty(DocumentPage::ThumbnailKey, m_replacementThumbnail);
            if (!m_document->save())
                tellUser(tr("The project could not be saved: %1").arg(m_document->lastErrorText()));
        }
        m_bottomBar->setStatusVisible(false);
        m_bottomBar->stopProgress();
    }
    // Called whatever the outcome, adopted or not.
    m_document->discardScreenCapture(m_replacePageNumber);
    if (!written && pageAnswer)
        tellUser(tr("The page could not be saved as a screen: %1").arg(errorText));

    m_currentPage = nullptr;
    m_replacementThumbnail = QImage();
    endCapture();
    tellOfUnfetchedResources(unfetched);
    // A replacement visit holds one capture, whatever its outcome.
    QMetaObject::invokeMethod(this, &CaptureScreensWidget::on_ui_doneCapture_clicked, Qt::QueuedConnection);
}

void CaptureScreensWidget::on_cancel_capture()
{
    qDebug() << Q_FUNC_INFO;
    // Once the page has answered, its files are being written: nothing is left to cancel.
    if (!m_capturing || !m_webView || m_screenFiles.isRunning())
        return;
    m_webView->cancelCapture();
    // If the page never answers, the timer ends the capture with a CANCEL answer of its own.
    m_cancelTimer->start();
}

void CaptureScreensWidget::removeUnfinishedCaptureFolder()
{
    if (!m_document)
        return;
    // A replacement always discards its capture; a new page does so only while the page has no
    // folder of its own.
    if (m_singleCaptureMode)
        m_document->discardScreenCapture(m_replacePageNumber);
    else if (m_currentPage && m_currentPage->folder().isEmpty())
        m_document->discardScreenCapture(pageNumberOf(m_currentPage));
}

void CaptureScreensWidget::on_ui_doneCapture_clicked()
{
    qDebug() << Q_FUNC_INFO;
    // Ignored during a capture; without a project, leaving is reported at once.
    if (m_capturing)
        return;
    if (!m_document) {
        emit doneCaptureClicked(m_projectId);
        return;
    }

    QProgressDialog progress(tr("Preparing pages. Please wait..."), tr("Cancel"), 0, m_document->pageCount(),
                             this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint);
    // No cancel button: the dialog only steps through the pages, one step per page, and cannot be
    // stopped.
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    QCoreApplication::processEvents();
    for (int i = 1; i <= m_document->pageCount(); ++i) {
        progress.setValue(i);
        QCoreApplication::processEvents();
    }
    // Leaving is reported even when the save fails; the user sees the error first.
    if (!m_document->save())
        tellUser(tr("The project could not be saved: %1").arg(m_document->lastErrorText()));
    progress.close();
    emit doneCaptureClicked(m_projectId);
}
