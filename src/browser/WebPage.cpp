/*
 * Decides for the page which navigations go ahead. acceptNavigationRequest weighs each one against
 * the only-document address and the linksAllowed switch, and turns refused link clicks into
 * internalLinkClicked reports. Certificate errors are deferred and passed on, a turn later, to
 * whoever shows the dialog. Client certificate requests are answered here through a modal chooser
 * parented to the view's window, and console messages go to the debug log.
 */
#include "browser/WebPage.h"

#include "browser/BrowserPrompt.h"
#include "ui_ClientCertificateDialog.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QListWidget>
#include <QMetaEnum>
#include <QStyle>
#include <QTimer>
#include <QWebEngineView>

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::selectClientCertificate, this, &WebPage::handleSelectClientCertificate);
    connect(this, &QWebEnginePage::certificateError, this, &WebPage::handleCertificateError);
}

QString WebPage::internalLinkText(const QUrl &url)
{
    const QString text = url.toString();
    // For an address ending in ?INTERNAL_QUILLET_LINK=7 this yields INTERNAL_QUILLET_LINK=7; an
    // address without the mark comes back whole.
    const int mark = text.indexOf(QLatin1String(internalLinkMark));
    return mark >= 0 ? text.mid(mark) : text;
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int lineNumber,
                                       const QString &sourceID)
{
    qDebug() << "JAVASCRIPT: " << message << " at line " << lineNumber << " in " << sourceID;
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    qDebug() << Q_FUNC_INFO;
    qDebug() << "Navigation request to: " << url
             << "\nType: " << QMetaEnum::fromType<NavigationType>().valueToKey(type)
             << "\nIs main frame: " << isMainFrame;

    // Fragments are dropped on both sides, so a jump to an anchor in the same document still
    // counts as staying; sub-frame navigations never leave the document.
    const bool leavesDocument =
        isMainFrame && !m_onlyDocument.isEmpty() &&
        url.adjusted(QUrl::RemoveFragment) != m_onlyDocument.adjusted(QUrl::RemoveFragment);
    if (leavesDocument)
        qDebug() << "The page stays on its document; refused:"
                 << url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);

    switch (type) {
    // A click refused for any reason (links closed, the address leaves the document, or a receiver
    // closed links during pageAboutToLoad) ends as an internalLinkClicked report and no
    // navigation.
    case NavigationTypeLinkClicked:
        if (linksAllowed && !leavesDocument) {
            emit pageAboutToLoad();
            // A receiver may have closed the links while it handled the signal.
            if (linksAllowed)
                return true;
        }
        emit internalLinkClicked(internalLinkText(url));
        return false;
    case NavigationTypeReload:
        if (leavesDocument)
            return false;
        emit pageAboutToLoad();
        return true;
    // Every other type goes ahead unless it leaves the only document, and it sends no
    // pageAboutToLoad.
    default:
        return !leavesDocument;
    }
}

void WebPage::setOnlyDocument(const QUrl &url)
{
    m_onlyDocument = url;
}

void WebPage::handleCertificateError(QWebEngineCertificateError error)
{
    // The load waits for the user; the dialog opens on a later turn, outside the engine's call.
    error.defer();
    // The lambda holds its own copy of the error, so the receiver can still accept or reject the
    // deferred load after this handler has returned.
    QTimer::singleShot(0, this, [this, error]() { emit createCertificateErrorDialog(error); });
}

void WebPage::handleSelectClientCertificate(QWebEngineClientCertificateSelection selection)
{
    const QList<QSslCertificate> certificates = selection.certificates();
    qDebug() << Q_FUNC_INFO << "offered:" << certificates.size();
    QWidget *parent = nullptr;
    // A page shown in no view has no window, and the dialog then opens without a parent.
    if (QWebEngineView *view = QWebEngineView::forPage(this))
        parent = view->window();
    const int chosen = chooseClientCertificate(parent, selection.host().host(), certificates);
    // -1 from the chooser, for Cancel or an empty list, answers the request with no certificate
    // rather than leaving it open.
    if (chosen < 0)
        selection.selectNone();
    else
        selection.select(certificates.at(chosen));
}

int WebPage::chooseClientCertificate(QWidget *parent, const QString &host,
                                     const QList<QSslCertificate> &certificates)
{
    // Nothing to offer: continue without a certificate instead of asking an empty question.
    if (certificates.isEmpty())
        return -1;

    QDialog dialog(parent);
    dialog.setModal(true);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    Ui::ClientCertificateDialogClass form;
    form.setupUi(&dialog);
    dialog.setWindowTitle(tr("Client Certificate"));
    form.m_iconLabel->setText(QString());
    // A parentless dialog takes the application's style for its question icon.
    QStyle *style = parent ? parent->style() : QApplication::style();
    form.m_iconLabel->setPixmap(style->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    form.m_infoLabel->setText(
        tr("%1 asks for a certificate to identify you. Choose one, or Cancel to continue without one.")
            .arg(host));
    for (const QSslCertificate &certificate : certificates) {
        const QString subject = certificate.subjectDisplayName();
        const QString issuer = certificate.issuerDisplayName();
        form.m_certificateList->addItem(
            tr("%1 (issued by %2, valid until %3)")
                .arg(subject, issuer, certificate.expiryDate().date().toString(Qt::ISODate)));
    }
    // The first certificate starts selected, so OK without a click picks it.
    form.m_certificateList->setCurrentRow(0);

    if (BrowserPrompt::execDialog(&dialog) != QDialog::Accepted)
        return -1;
    const int row = form.m_certificateList->currentRow();
    // The row is checked against the list, so a cleared selection maps to -1 rather than to an
    // index out of range.
    return row >= 0 && row < certificates.size() ? row : -1;
}
