/*
 * Shows a short text bubble over its parent widget and fades it in and out by animating a float
 * property that drives the window opacity. show() places the window centred above the parent's
 * bottom edge and runs a 150 ms fade from 0 to 1, while hideAnimation() runs a 1000 ms fade from 1
 * to 0. Both directions reuse one animation object. Its finished signal always reaches hide(),
 * which hides the window only once the opacity is zero, so the end of a fade-in leaves the bubble
 * visible.
 */
#include "editor/PopupOverlayWidget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

PopupOverlayWidget::PopupOverlayWidget(QWidget *parent) : QWidget(parent)
{
    // A stay-on-top tool window sits above the editor, and WA_ShowWithoutActivating keeps showing
    // it from taking focus away from the editor.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("QLabel { color : white; margin-top: 6px;margin-bottom: 6px;"
                                          "margin-left: 10px;margin-right: 10px; }"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_label, 0, 0);

    // Animates the popupOpacity property, so every animation step passes through setPopupOpacity
    // and reaches the window opacity.
    m_animation = new QPropertyAnimation(this, "popupOpacity", this);
    connect(m_animation, &QPropertyAnimation::finished, this, &PopupOverlayWidget::hide);
}

void PopupOverlayWidget::setPopupOpacity(float opacity)
{
    // hide() tests this stored value, not the window opacity.
    m_popupOpacity = opacity;
    setWindowOpacity(opacity);
}

QString PopupOverlayWidget::text() const
{
    return m_label->text();
}

void PopupOverlayWidget::setPopupText(const QString &text)
{
    m_label->setText(text);
    // Resizes the window to the new text, so show() centres the current size.
    adjustSize();
}

void PopupOverlayWidget::show()
{
    // Starting transparent avoids a frame at full opacity before the animation's first step, and
    // stopping first cuts off a running fade-out before it is reconfigured.
    setWindowOpacity(0.0);
    m_animation->stop();
    m_animation->setDuration(150);
    m_animation->setStartValue(0.0f);
    m_animation->setEndValue(1.0f);

    if (QWidget *owner = parentWidget()) {
        // Example: an owner 400 px wide at global x 100 and a bubble 120 px wide give x = 100 +
        // 399 / 2 - 60 = 239. The bubble's bottom ends 36 px above the owner's last row. Without a
        // parent widget the geometry is left as it is.
        const QPoint bottomLeft = owner->mapToGlobal(QPoint(0, owner->height() - 1));
        const int x = bottomLeft.x() + (owner->width() - 1) / 2 - width() / 2;
        const int y = bottomLeft.y() - height() - 36;
        setGeometry(x, y, width(), height());
    }
    QWidget::show();
    m_animation->start();
}

void PopupOverlayWidget::hideAnimation()
{
    m_animation->stop();
    m_animation->setDuration(1000);
    m_animation->setStartValue(1.0f);
    m_animation->setEndValue(0.0f);
    m_animation->start();
}

void PopupOverlayWidget::hide()
{
    // The exact comparison holds because a fade-out's last step sets its end value 0.0f, while a
    // fade-in ends at 1.0f.
    if (m_popupOpacity == 0.0f)
        QWidget::hide();
}

void PopupOverlayWidget::waitForHideAnimation(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Returns once the end value is 0, which is when a fade-out has been configured, not when it
    // has finished. Before any fade the end value is an invalid variant that converts to 0, so the
    // call returns at once.
    while (m_animation->endValue().toFloat() != 0.0f && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void PopupOverlayWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 180));
    // The 5 px inset keeps the antialiased rounded edge inside the translucent window, and alpha
    // 180 gives the partly transparent black.
    painter.drawRoundedRect(QRectF(5, 5, width() - 10, height() - 10), 10, 10, Qt::AbsoluteSize);
}
