#pragma once

#include "browser/WebView.h"
#include "ui_CaptureScreensWidget.h"

#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <QWidget>

class CaptureBottomBarWidget;
class Document;
class DocumentPage;
class QAction;
class QMenu;
class QTimer;
class QWebEngineProfile;

// The page on which the user turns web pages into screens of a project: the project's screens on the
// left, the browser with its capture button on the right. A visit starts with setCurrentDocument and
// ends with Done, which saves the project and emits doneCaptureClicked.
class CaptureScreensWidget : public QWidget, public Ui::CaptureScreensWidgetClass
{
    Q_OBJECT

public:
    explicit CaptureScreensWidget(QWidget *parent = nullptr);
    ~CaptureScreensWidget() override;

    void setProfile(QWebEngineProfile *profile);
    void prepareView();
    void setSingleCaptureMode(bool on);
    void setReplacePageNumber(int number);
    void setCurrentDocument(int id);

    static QImage pageThumbnail(QObject *screen);
    static int pageNumberOf(QObject *screen);
    static void setPageRootStyle(QObject *screen, const QString &style);
    void updateCapturesCount();
    static void openHelpPage();

    WebView *webView() const;
    CaptureBottomBarWidget *bottomBar() const { return m_bottomBar; }
    Document *document() const { return m_document; }
    bool isCapturing() const { return m_capturing; }

    // How long a cancelled capture waits for the page's answer before it ends without one; 15 s
    // unless a test shortens it.
    void setCancelTimeout(int milliseconds);

signals:
    void doneCaptureClicked(int projectId);

public:
    // Not slots: their names would make the form's auto-connection look for controls that do not exist.
    void on_ui_capture_clicked();
    void on_show_flash();
    void on_cancel_capture();

public slots:
    void pageLoaded();
    void pageAboutToLoad();
    void offerReload();
    void on_ui_doneCapture_clicked();
    void proceedToNextCapture();
    void performJavaScriptCompleted(const QString &html, const QString &uploadHtml,
                                    const QString &htmlStyleTag);
    void parseJavascriptStatus(const QString &status);

private:
    // Records the stored page of a screen the capture just wrote as clean for publication.
    void rememberCleanScreen(int number);
    void createMenu();
    void on_ui_capture_single_clicked();
    void screenFilesWritten();
    // The rest of a capture once the page answered: pageAnswer when it sent a page, whose files were then
    // written, or not (filesError).
    void screenAnswered(bool pageAnswer, const QString &filesError);
    void replacementAnswered(bool pageAnswer, const QString &filesError, const QString &rootStyle);
    void fillScreenList();
    void updateHistoryButtons();
    // Disables every control that could start work or leave the page, before anything else happens.
    void setCapturing(bool capturing);
    // The first steps of both kinds of capture; false (after telling the user) while the page loads.
    bool beginCapture(const QString &firstStatus);
    // Ends a capture that never reached the page scripts.
    void abandonCapture();
    void endCapture();
    QImage grabThumbnail() const;
    void handOverCookies();
    void startPageScripts(int number);
    // Status line and progress after an answer that wrote nothing.
    void showFailedAnswer(const QString &html, const QString &reason);
    void rememberCookie(const QNetworkCookie &cookie);
    void forgetCookie(const QNetworkCookie &cookie);
    void tellUser(const QString &text);
    // After a screen was written: says which of the page's resources it lacks, if any.
    void tellOfUnfetchedResources(const QStringList &addresses);
    void tellOfLeftOutObjects(int count);
    void removeUnfinishedCaptureFolder();

    QPointer<WebView> m_webView;
    QWebEngineProfile *m_profile = nullptr;
    Document *m_document = nullptr;
    DocumentPage *m_currentPage = nullptr;
    CaptureBottomBarWidget *m_bottomBar = nullptr;
    QList<QNetworkCookie> m_cookies;
    int m_projectId = -1;
    bool m_pageLoading = true;
    bool m_clearHistoryOnLoad = true;
    bool m_singleCaptureMode = false;
    int m_replacePageNumber = -1;
    QAction *m_iconAction = nullptr;
    QMenu *m_menu = nullptr;
    bool m_capturing = false;
    // Between the start of a load and its pageLoaded: the capture button stays off.
    bool m_navigating = false;
    QImage m_replacementThumbnail;
    // Resources the screen just written lacks, told once its capture has ended.
    QStringList m_unfetchedInScreen;
    QTimer *m_cancelTimer = nullptr;
    // The answered page's files being written; its error text, null when they were.
    QFutureWatcher<QString> m_screenFiles;
    QString m_answeredRootStyle;
};
