/*
 * A push button that holds a colour in m_color, paints it over its face and mirrors it into
 * optional linked widgets: a hex label, an opacity label, an opacity line edit and an opacity
 * slider. A click opens a modal colour dialog placed next to the button, and its choice goes
 * through colorSelected, which refreshes the linked widgets and emits colorChanged. Edits in the
 * opacity edit or slider change only the alpha and emit colorChanged as well, while setColor takes
 * a model value without emitting. Linked widgets are written under signal blockers, so mirroring a
 * value does not run these handlers again.
 */
#include "widgets/ColorPushButton.h"

#include <QColorDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <cmath>

namespace {

// Spin box arrows are sized to zero so only the border images of the up and down buttons show.
const char *const colorDialogStyleSheet = R"(
QColorDialog { background-color: #1B2942; }
QLabel { color: white; font: 700 12px "Montserrat"; background: transparent; }
QSpinBox { border: none; border-radius: 0px; color: white; background-color: rgb(51, 69, 100); }
QSpinBox::up-button { width: 8px; height: 8px; border-image: url(:/Editor/Resources/Editor/spin_up_button.svg) 1; }
QSpinBox::down-button { width: 8px; height: 8px; border-image: url(:/Editor/Resources/Editor/spin_down_button.svg) 1; }
QSpinBox::up-arrow, QSpinBox::down-arrow { width: 0px; height: 0px; }
QLineEdit { border: none; color: white; background-color: #2d3f60; }
QPushButton { color: #1b2942; font: 700 12px "Montserrat"; background-color: #4d6185; }
QPushButton::hover { color: white; font: 700 12px "Montserrat"; background-color: #4d6185; }
)";

} // namespace

// Worked case: button at (100, 500) sized 80x30, dialog 300x400, available area (0, 0, 1920x800).
// Top starts at 530, but 530 + 400 passes the bottom, so top becomes 500 - 400 = 100. Left stays
// at 100 because 100 + 300 stays inside the right edge. The clamps run last, so a dialog flipped
// above or right-aligned still never starts left of or above the area.
QPoint colorDialogPosition(const QRect &button, const QSize &dialog, const QRect &available)
{
    int left = button.left();
    int top = button.top() + button.height();
    if (button.top() + button.height() + dialog.height() > available.bottom())
        top = button.top() - dialog.height();
    if (left + dialog.width() > available.right())
        left = button.left() + button.width() - dialog.width();
    if (left < available.left())
        left = available.left();
    if (top < available.top())
        top = available.top();
    return QPoint(left, top);
}

int opacityPercent(const QColor &color)
{
    // Rounded, not truncated: alpha 84 (set from 33 %) must read back as 33 %, not 32 %.
    return static_cast<int>(std::lround(double(color.alphaF()) * 100.0));
}

// 33 % gives 33 * 255 / 100 = 84.15, rounded to 84. The bound keeps percents outside 0..100 inside
// 0..255, so 120 gives 255 and a negative percent gives 0.
int alphaFromPercent(int percent)
{
    return qBound(0, static_cast<int>(std::lround(percent * 255.0 / 100.0)), 255);
}

namespace {

// The percent goes into the colour at full precision, not as an 8-bit alpha: the project file keeps
// alphas as hundredths rounded down, and 33 % held as alpha 84 would come back as 32 %.
void setOpacityPercent(QColor &color, int percent)
{
    // The percent is clamped to 0..100 before it becomes a fraction, so a slider or edit value
    // past those bounds cannot give an alpha above 1 or below 0.
    color.setAlphaF(qBound(0, percent, 100) / 100.0f);
}

} // namespace

ColorPushButton::ColorPushButton(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &ColorPushButton::showColorDialog);
}

void ColorPushButton::setColor(const QColor &color)
{
    // Rejecting emits finished, which clears m_dialog and schedules the deletion; colorSelected is
    // not emitted, so colorChanged is not emitted either.
    if (m_dialog)
        m_dialog->reject();
    m_color = color;
    updateLinkedWidgets();
    update();
}

void ColorPushButton::setHexLabel(QLabel *label)
{
    m_hexLabel = label;
}

void ColorPushButton::setOpacityLabel(QLabel *label)
{
    m_opacityLabel = label;
}

void ColorPushButton::setLinkedLabels(QLabel *hexLabel, QLabel *opacityLabel)
{
    m_hexLabel = hexLabel;
    m_opacityLabel = opacityLabel;
}

// The old slider is disconnected so it no longer drives the alpha; a null slider just unlinks.
void ColorPushButton::setOpacitySlider(QSlider *slider)
{
    if (m_opacitySlider)
        disconnect(m_opacitySlider, nullptr, this, nullptr);
    m_opacitySlider = slider;
    if (slider)
        connect(slider, &QSlider::valueChanged, this, &ColorPushButton::opacitySliderMoved);
}

void ColorPushButton::setOpacityLineEdit(QLineEdit *edit, int minimum, int maximum)
{
    if (m_opacityEdit)
        disconnect(m_opacityEdit, nullptr, this, nullptr);
    m_opacityEdit = edit;
    m_opacityMinimum = minimum;
    m_opacityMaximum = maximum;
    if (edit) {
        // The validator is owned by the edit. The same bounds also clamp the value in
        // opacityTextChanged.
        edit->setValidator(new QIntValidator(minimum, maximum, edit));
        connect(edit, &QLineEdit::textChanged, this, &ColorPushButton::opacityTextChanged);
    }
}

// The hex text is six lowercase digits for red, green and blue, without a leading sign and without
// alpha. For example, red 255, green 8 and blue 0 give "ff0800". All three opacity widgets get the
// same rounded percent.
void ColorPushButton::updateLinkedWidgets()
{
    const int percent = opacityPercent(m_color);
    if (m_hexLabel) {
        const QSignalBlocker blocker(m_hexLabel);
        m_hexLabel->setText(QStringLiteral("%1%2%3")
                                .arg(m_color.red(), 2, 16, QLatin1Char('0'))
                                .arg(m_color.green(), 2, 16, QLatin1Char('0'))
                                .arg(m_color.blue(), 2, 16, QLatin1Char('0')));
    }
    if (m_opacityLabel) {
        const QSignalBlocker blocker(m_opacityLabel);
        m_opacityLabel->setText(QStringLiteral("%1%").arg(percent));
    }
    if (m_opacityEdit) {
        const QSignalBlocker blocker(m_opacityEdit);
        m_opacityEdit->setText(QStringLiteral("%1").arg(percent));
    }
    if (m_opacitySlider) {
        const QSignalBlocker blocker(m_opacitySlider);
        m_opacitySlider->setValue(percent);
    }
}

void ColorPushButton::showColorDialog()
{
    // The dialog is parented to the button. It is deleted either by WA_DeleteOnClose or by the
    // deleteLater connected to finished.
    auto *dialog = new QColorDialog(m_color, this);
    // Kept so that setColor can reject the open dialog.
    m_dialog = dialog;
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    // Without the alpha channel at construction the dialog dropped the alpha; give the colour again.
    dialog->setCurrentColor(m_color);
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setStyleSheet(QString::fromLatin1(colorDialogStyleSheet));
    dialog->show();

    QPointer<QColorDialog> guard(dialog);
    // A zero timer runs inside the event loop that exec starts, after the dialog has been shown
    // and has its size. The guard skips the move when the dialog is already gone, and the button
    // as context drops the call if the button goes away.
    QTimer::singleShot(0, this, [this, guard]() {
        if (!guard)
            return;
        QScreen *screen = window()->screen();
        // With no screen, the dialog stays where it was shown.
        if (!screen)
            return;
        // The button's rectangle in global coordinates, matching the screen's available geometry.
        const QRect buttonRect(mapToGlobal(QPoint(0, 0)), size());
        guard->move(colorDialogPosition(buttonRect, guard->size(), screen->availableGeometry()));
    });

    // The choice is made: what its write refills is no reason to close the dialog.
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor &color) {
        m_dialog.clear();
        colorSelected(color);
    });
    // Any close, accepted or rejected, forgets the dialog.
    connect(dialog, &QDialog::finished, this, [this]() { m_dialog.clear(); });
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    // Blocks in a modal loop until the dialog finishes. The handlers above run inside it.
    dialog->exec();
}

// Unlike setColor, this emits colorChanged. The colour keeps the alpha chosen in the dialog.
void ColorPushButton::colorSelected(const QColor &color)
{
    m_color = color;
    updateLinkedWidgets();
    update();
    Q_EMIT colorChanged(m_color);
}

void ColorPushButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    QColor opaque = m_color;
    // Alpha is forced to 255 so a transparent colour still shows its hue on the button. The
    // painter's default pen outlines the rectangle.
    opaque.setAlpha(255);
    painter.setBrush(opaque);
    painter.drawRect(event->rect());
}

// Text that is not a number, such as the empty text while typing, changes nothing. A number past
// the bounds is clamped and written back; for example, 150 with a maximum of 100 is shown as 100.
void ColorPushButton::opacityTextChanged(const QString &text)
{
    bool isNumber = false;
    const int typed = text.toInt(&isNumber, 10);
    if (!isNumber)
        return;
    const int percent = qBound(m_opacityMinimum, typed, m_opacityMaximum);
    {
        const QSignalBlocker blocker(m_opacityEdit);
        m_opacityEdit->setText(QStringLiteral("%1").arg(percent));
    }
    setOpacityPercent(m_color, percent);
    if (m_opacitySlider) {
        // Blocked so that opacitySliderMoved does not set the alpha a second time.
        const QSignalBlocker blocker(m_opacitySlider);
        m_opacitySlider->setValue(percent);
    }
    Q_EMIT colorChanged(m_color);
}

void ColorPushButton::opacitySliderMoved(int value)
{
    // The slider value goes in unclamped; setOpacityPercent bounds it to 0..100.
    setOpacityPercent(m_color, value);
    if (m_opacityLabel)
        m_opacityLabel->setText(QStringLiteral("%1%").arg(value));
    if (m_opacityEdit) {
        // Blocked so that opacityTextChanged does not run for this mirrored text.
        const QSignalBlocker blocker(m_opacityEdit);
        m_opacityEdit->setText(QStringLiteral("%1").arg(value));
    }
    Q_EMIT colorChanged(m_color);
}
