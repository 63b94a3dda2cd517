/*
 * Builds the pop-up as a read-only address field above a WebView whose window follows its page.
 * Title, address and icon track the view, and a close request closes the window. The window stays
 * hidden until the page's first geometry request places and shows it. closeUnlessShownWithin
 * deletes it if that request never comes.
 */
#include "browser/WebPopupWindow.h"

#include "browser/WebPage.h"
#include "browser/WebView.h"

#include <QAction>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

WebPopupWindow::WebPopupWindow(const QPoint &origin, const QSize &hostSize, QWebEngineProfile *profile)
    : QWidget(nullptr), m_addressField(new QLineEdit(this)), m_iconAction(new QAction(this)),
      m_view(new WebView(false, this)), m_origin(origin), m_hostSize(hostSize)
{
    // Closing deletes the window, and with it its view and the page parented to that view.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_addressField);
    layout->addWidget(m_view);

    auto *page = new WebPage(profile, m_view);
    m_view->setPage(page);
    m_view->setFocus();

    m_addressField->setReadOnly(true);
    m_addressField->addAction(m_iconAction, QLineEdit::LeadingPosition);

    connect(m_view, &WebView::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_view, &WebView::urlChanged, this,
            [this](const QUrl &url) { m_addressField->setText(url.toDisplayString()); });
    connect(m_view, &WebView::favIconChanged, m_iconAction, &QAction::setIcon);
    connect(page, &WebPage::geometryChangeRequested, this, &WebPopupWindow::handleGeometryChangeRequested);
    connect(page, &WebPage::windowCloseRequested, this, &QWidget::close);
}

void WebPopupWindow::closeUnlessShownWithin(int milliseconds)
{
    QTimer::singleShot(milliseconds, this, [this]() {
        if (!m_shown)
            deleteLater();
    });
}

void WebPopupWindow::handleGeometryChangeRequested(const QRect &geometry)
{
    // Marking it shown here is what keeps the timer of closeUnlessShownWithin from deleting it.
    m_shown = true;
    // The requested rectangle counts the window frame, so the frame margins come off when a native
    // window exists. The position is then replaced by centring over the host: a 400-wide page over
    // an 800-wide host lands 200 pixels in from its left edge.
    if (QWindow *window = windowHandle())
        setGeometry(geometry.marginsRemoved(window->frameMargins()));
    else
        setGeometry(geometry);
    // Integer division truncates toward zero, as the placement asks.
    move(m_origin.x() + (m_hostSize.width() - geometry.width()) / 2,
         m_origin.y() + (m_hostSize.height() - geometry.height()) / 2);
    show();
    m_view->setFocus();
}
