#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEnginePage>

class QWebEngineProfile;
class QWidget;

// The page of every WebView: decides which navigations go ahead, blocks link clicks on request, hands
// certificate errors to the view and logs the page's console.
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    WebPage(QWebEngineProfile *profile, QObject *parent);

    // When clear, link clicks are refused and reported by internalLinkClicked.
    bool linksAllowed = true;

    // When set, the main frame shows only this document: every navigation of it to another address
    // (a page's refresh, say) is refused. Empty lets the main frame go anywhere.
    void setOnlyDocument(const QUrl &url);

    // Mark that the editor's captured pages put into addresses of their own links.
    static constexpr const char *internalLinkMark = "INTERNAL_QUILLET_LINK";
    // The text a refused link click reports: from the mark on when the address holds it, else all of it.
    static QString internalLinkText(const QUrl &url);

    // Asks the user which certificate to send to host; -1 for none (Cancel, or nothing offered).
    static int chooseClientCertificate(QWidget *parent, const QString &host,
                                       const QList<QSslCertificate> &certificates);

signals:
    void createCertificateErrorDialog(QWebEngineCertificateError error);
    void internalLinkClicked(QString link);
    void pageAboutToLoad();

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    QUrl m_onlyDocument;

private slots:
    void handleCertificateError(QWebEngineCertificateError error);
    void handleSelectClientCertificate(QWebEngineClientCertificateSelection selection);
};
