/*
 * The bar under the browser view shows the capture status, a cancel button, a show/hide pair for
 * the capture disc, and the floating disc itself. The disc is a child of this bar, and the event
 * filter places it again on every resize of the bar. setBusy switches between idle and capturing:
 * it shows or hides cancel, disables the disc while busy, and decides whether status texts are
 * shown or dropped. Cancel and the status setters pump the event loop so the bar repaints between
 * the caller's synchronous steps.
 */
#include "capture/CaptureBottomBarWidget.h"

#include <QCoreApplication>
#include <QEvent>

CaptureBottomBarClickWidget::CaptureBottomBarClickWidget(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
}

void CaptureBottomBarClickWidget::on_ui_capture_clicked()
{
    emit captureClicked();
}

CaptureBottomBarWidget::CaptureBottomBarWidget(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    // Status texts may quote a page (a capture's failure reason): shown as written, and selectable so
    // that the user can copy them into a report.
    ui_progressLabel->setTextFormat(Qt::PlainText);
    ui_progressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui_btnCancel->hide();
    m_clickWidget = new CaptureBottomBarClickWidget(this);
    connect(m_clickWidget, &CaptureBottomBarClickWidget::captureClicked, this,
            &CaptureBottomBarWidget::captureClicked);
    // The widget filters its own events so that eventFilter sees each of its resizes and can move
    // the disc.
    installEventFilter(this);
    ui_showCaptureButton->setChecked(true);
}

void CaptureBottomBarWidget::setWebView(QWidget *view)
{
    ui_webViewLayout->insertWidget(0, view);
}

QPushButton *CaptureBottomBarWidget::captureButton() const
{
    return m_clickWidget ? m_clickWidget->ui_capture : nullptr;
}

void CaptureBottomBarWidget::setBusy(bool busy)
{
    // Status texts are shown only while busy: after setBusy(false), setStatusText drops every text
    // until the next setBusy(true).
    m_ignoreStatus = !busy;
    ui_btnCancel->setVisible(busy);
    ui_btnCancel->setEnabled(busy);
    // The disc is disabled while busy, so a second capture cannot be asked for while one runs.
    m_clickWidget->setEnabled(!busy);
}

void CaptureBottomBarWidget::setStatusText(const QString &text, const QString &wholeText)
{
    if (!m_ignoreStatus) {
        ui_progressLabel->setText(text);
        ui_progressLabel->setToolTip(wholeText);
    }
    // processEvents runs even when the text is dropped, so the bar repaints before the caller's
    // next step.
    QCoreApplication::processEvents();
}

void CaptureBottomBarWidget::setStatusVisible(bool visible)
{
    ui_progressLabel->setVisible(visible);
}

void CaptureBottomBarWidget::startProgress()
{
    ui_progressBarAnimated->startAnimation();
}

void CaptureBottomBarWidget::stopProgress()
{
    ui_progressBarAnimated->stopAnimation();
}

void CaptureBottomBarWidget::resetCaptureButtonChoice()
{
    // Both at once: the checked button of an exclusive pair cannot be unchecked by itself, only by
    // checking its partner, which would toggle it with its signals on.
    const QSignalBlocker blockHide(ui_hideCaptureButton);
    const QSignalBlocker blockShow(ui_showCaptureButton);
    ui_showCaptureButton->setChecked(true);
    ui_hideCaptureButton->setChecked(false);
    // The toggled slots are blocked above, so on_ui_showCaptureButton_toggled never runs; the disc
    // is shown here directly instead.
    const QSignalBlocker blockWidget(m_clickWidget);
    m_clickWidget->show();
}

void CaptureBottomBarWidget::on_ui_btnCancel_clicked()
{
    ui_btnCancel->setEnabled(false);
    ui_progressLabel->setText(tr("Cancel in progress. Please wait..."));
    // From here on, statuses the page still sends are dropped, so the waiting message stays until
    // setBusy.
    m_ignoreStatus = true;
    QCoreApplication::processEvents();
    // The disabled button and the waiting text are painted before the cancel handler runs.
    emit cancelClicked();
}

void CaptureBottomBarWidget::on_ui_hideCaptureButton_toggled(bool checked)
{
    // Only the side being checked acts; the partner's unchecking toggle is ignored.
    if (checked)
        m_clickWidget->hide();
}

void CaptureBottomBarWidget::on_ui_showCaptureButton_toggled(bool checked)
{
    if (checked)
        m_clickWidget->show();
}

bool CaptureBottomBarWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Resize && m_clickWidget) {
        const bool result = QWidget::eventFilter(watched, event);
        const QRect r = rect();
        // Centred horizontally, with its lower edge on the bar's bottom row; for a bar 800 wide
        // and a disc 120 wide, x = 0 + 400 − 60 = 340.
        m_clickWidget->setGeometry(r.left() + r.width() / 2 - m_clickWidget->width() / 2,
                                   r.bottom() - m_clickWidget->height(), m_clickWidget->width(),
                                   m_clickWidget->height());
        return result;
    }
    return QWidget::eventFilter(watched, event);
}
