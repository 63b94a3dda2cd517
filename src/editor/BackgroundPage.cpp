/*
 * Connects the editor's background and highlight controls to the open step. Each control change is
 * written through StepEditContext and announced by backdropChanged or highlightChanged.
 * updateBackgroundSettings fills the controls from the step with their signals blocked. A write
 * can let events run and open another step meanwhile, so handlers that do more than one thing keep
 * a QPointer to the step and stop if it is no longer current. Sections fold open only when the
 * step has a background.
 */
#include "editor/BackgroundPage.h"

#include "editor/panels/StepEditContext.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "ui_EditorView.h"
#include "widgets/ColorPushButton.h"

#include <QPointer>
#include <QSignalBlocker>

#include <memory>
#include <vector>

BackgroundPage::BackgroundPage(Ui::EditorViewClass *ui, StepEditContext *context, QObject *parent)
    : QObject(parent), m_ui(ui), m_context(context)
{
    // The order sections are added in is the index that the show buttons below and switchClicked's
    // Section value look up.
    m_sections.addSection({ui->widgetColin_background, ui->ui_btnShowBackground, ui->ui_labelBackground,
                           ui->ui_background, ui->ui_frameBackgroundProperties});
    m_sections.addSection({ui->widgetColin_highlight, ui->ui_btnShowHighlight, ui->ui_labelHighlight,
                           ui->ui_highlight, ui->ui_frameHighlightProperties});
    for (int i = 0; i < m_sections.count(); ++i) {
        // i is captured by value, so each button folds its own section; without a background on
        // the step the click does nothing.
        connect(m_sections.section(i).showButton, &QPushButton::clicked, this, [this, i] {
            if (hasBackground())
                m_sections.toggleSection(i);
        });
    }
    connect(ui->ui_background, &QPushButton::clicked, this,
            [this] { switchClicked(Background, BackgroundKey::enabled); });
    connect(ui->ui_highlight, &QPushButton::clicked, this,
            [this] { switchClicked(Highlight, BackgroundKey::highlight); });

    connect(ui->ui_backgroundColor, &ColorPushButton::colorChanged, this,
            &BackgroundPage::backgroundColorChanged);
    connect(ui->ui_backgroundOpacity, &QSlider::valueChanged, this,
            &BackgroundPage::backgroundOpacityChanged);
    connect(ui->ui_backgroundBlur, &QSlider::valueChanged, this, &BackgroundPage::backgroundBlurChanged);
    connect(ui->ui_editBackgroundBlur, &QLineEdit::textChanged, this,
            &BackgroundPage::backgroundBlurTextChanged);

    connect(ui->ui_highlightFillColor, &ColorPushButton::colorChanged, this, [this](const QColor &color) {
        // Before the write, which lets events run (another step may be open by its end).
        m_context->resetThemeToUserSettings();
        m_context->writeBackground(BackgroundKey::highlightFillColor, color);
        emit highlightChanged();
    });
    connect(ui->ui_highlightStrokeColor, &ColorPushButton::colorChanged, this, [this](const QColor &color) {
        m_context->writeBackground(BackgroundKey::highlightStrokeColor, color);
        emit highlightChanged();
    });
    connect(ui->ui_highlightStrokeSize, &QSpinBox::valueChanged, this, [this](int size) {
        m_context->writeBackground(BackgroundKey::highlightStrokeSize, size);
        emit highlightChanged();
    });
}

bool BackgroundPage::hasBackground() const
{
    return m_context->step() && m_context->step()->background();
}

void BackgroundPage::backgroundColorChanged(const QColor &color)
{
    const QPointer<StepAction> step(m_context->step());
    m_context->writeBackground(BackgroundKey::color, color);
    // The opacity setting follows the colour's alpha, rounded so that the percent the user set
    // is the percent stored; on the same step only, as the write let events run.
    if (step == m_context->step())
        m_context->writeBackground(BackgroundKey::opacity, opacityPercent(color));
    emit backdropChanged();
}

void BackgroundPage::backgroundOpacityChanged()
{
    m_context->writeBackground(BackgroundKey::opacity, m_ui->ui_backgroundOpacity->value());
    updateBackgroundLabelOpacity();
    emit backdropChanged();
}

void BackgroundPage::backgroundBlurChanged()
{
    m_context->writeBackground(BackgroundKey::blur, m_ui->ui_backgroundBlur->value());
    updateBackgroundLabelBlur();
    emit backdropChanged();
}

void BackgroundPage::backgroundBlurTextChanged(const QString &text)
{
    bool isNumber = false;
    // A non-number, such as an empty field mid-edit, is ignored. Numbers are clamped, so "25"
    // becomes 10 and is written back to both controls before it is stored.
    const int typed = text.toInt(&isNumber, 10);
    if (!isNumber)
        return;
    const int blur = qBound(0, typed, 10);
    {
        // Both controls are blocked so neither echoes back here or into backgroundBlurChanged; the
        // single call at the end stores the value once.
        const QSignalBlocker blocker(m_ui->ui_editBackgroundBlur);
        m_ui->ui_editBackgroundBlur->setText(QString::number(blur));
    }
    {
        const QSignalBlocker blocker(m_ui->ui_backgroundBlur);
        m_ui->ui_backgroundBlur->setValue(blur);
    }
    backgroundBlurChanged();
}

void BackgroundPage::updateBackgroundLabelOpacity()
{
    // With no background on the step there is nothing to mirror.
    if (!hasBackground())
        return;
    const QSignalBlocker blocker(m_ui->ui_editBackgroundOpacity);
    m_ui->ui_editBackgroundOpacity->setText(QString::number(m_ui->ui_backgroundOpacity->value()));
}

void BackgroundPage::updateBackgroundLabelBlur()
{
    if (!hasBackground())
        return;
    const QSignalBlocker blocker(m_ui->ui_editBackgroundBlur);
    m_ui->ui_editBackgroundBlur->setText(QString::number(m_ui->ui_backgroundBlur->value()));
}

void BackgroundPage::switchClicked(Section section, const char *key)
{
    if (!hasBackground())
        return;
    const QPointer<StepAction> step(m_context->step());
    const PropertySection &s = m_sections.section(section);
    // The toggle's state is written as it is; the re-read below then shows what the step actually
    // holds.
    m_context->writeBackground(key, s.toggle->isChecked());
    // The write let events run: a step opened meanwhile has filled the page with its own values.
    if (!step || step != m_context->step())
        return;
    {
        const QSignalBlocker blocker(s.toggle);
        // The toggle shows the stored value, without emitting its own signals.
        s.toggle->setChecked(step->background()->property(key).toBool());
    }
    m_sections.featureSwitched(section);
    if (section == Background)
        emit backdropChanged();
    else
        emit highlightChanged();
}

void BackgroundPage::updateBackgroundSettings()
{
    if (!hasBackground())
        return;
    const StepEditContext::FillScope filling(m_context);
    StepAction *step = m_context->step();
    const StepBackgroundProperties *background = step->background();
    const QString widget = step->widget();
    // Only tooltip and walkthrough steps point at an element, so only they show the highlight
    // frame; other widgets show the empty-space frame instead.
    const bool pointsAtElement = widget == QLatin1String("tooltip") || widget == QLatin1String("walkthrough");
    m_ui->frameBackHighlight->setVisible(pointsAtElement);
    m_ui->frameAdjustEmptySpace->setVisible(!pointsAtElement);

    // Every filled control stays blocked until the method ends, so loading a step writes nothing
    // back and emits no change.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject *control : std::initializer_list<QObject *>{
             m_ui->ui_background, m_ui->ui_backgroundOpacity, m_ui->ui_backgroundBlur, m_ui->ui_highlight,
             m_ui->ui_backgroundColor, m_ui->ui_highlightFillColor, m_ui->ui_highlightFillOpacity,
             m_ui->ui_highlightStrokeColor, m_ui->ui_highlightStrokeOpacity, m_ui->ui_highlightStrokeSize,
             m_ui->ui_editBackgroundBlur})
        blockers.push_back(std::make_unique<QSignalBlocker>(control));

    m_ui->ui_background->setChecked(background->isBackgroundEnabled());
    m_ui->ui_highlight->setChecked(background->isHighlightEnabled());

    m_ui->ui_backgroundColor->setColor(background->property(BackgroundKey::color).value<QColor>());
    m_ui->ui_backgroundOpacity->setValue(background->opacity());
    m_ui->ui_backgroundBlur->setValue(background->blur());

    const QColor fill = background->property(BackgroundKey::highlightFillColor).value<QColor>();
    m_ui->ui_highlightFillColor->setColor(fill);
    // The opacity sliders are derived from the colours' alpha rather than read from a setting of
    // their own.
    m_ui->ui_highlightFillOpacity->setValue(opacityPercent(fill));
    const QColor stroke = background->property(BackgroundKey::highlightStrokeColor).value<QColor>();
    m_ui->ui_highlightStrokeColor->setColor(stroke);
    m_ui->ui_highlightStrokeOpacity->setValue(opacityPercent(stroke));
    m_ui->ui_highlightStrokeSize->setValue(background->highlightStrokeSize());

    // The text fields are refreshed from the sliders just set.
    updateBackgroundLabelOpacity();
    updateBackgroundLabelBlur();
    m_sections.resetSections();
}
