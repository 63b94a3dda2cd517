/*
 * Builds the Box page's six sections in the order of the Section enumeration and wires every
 * control to the edit context. Show buttons toggle their section only while a step is open. The
 * four switches go through switchClicked. Each frame's change goes through writeBox with its box
 * key and a flag saying whether the change drops the theme. updateBoxSettings refills the frames
 * from the step the context holds, then shows or hides rows by the step's widget kind. No step is
 * kept here: every slot reads m_context->step() at the moment it runs.
 */
#include "editor/BoxPage.h"

#include "editor/panels/StepEditContext.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "ui_EditorView.h"

#include <QDebug>
#include <QPointer>
#include <QSignalBlocker>

namespace {

// True only for the exact, case-sensitive kinds "tooltip" and "walkthrough". These kinds get the
// arrow and pulse rows, and the style frame hides its opacity rows for them.
bool pointsAtElement(const QString &widget)
{
    return widget == QLatin1String("tooltip") || widget == QLatin1String("walkthrough");
}

} // namespace

BoxPage::BoxPage(Ui::EditorViewClass *ui, StepEditContext *context, QObject *parent)
    : QObject(parent), m_ui(ui), m_context(context)
{
    // In the order of the Section enumeration.
    m_sections.addSection(
        {ui->widgetColin_shape, ui->ui_btnShowShape, ui->ui_labelShape, nullptr, ui->shapePropertiesFrame});
    m_sections.addSection(
        {ui->widgetColin_style, ui->ui_btnShowStyle, ui->ui_labelStyle, nullptr, ui->stylePropertiesFrame});
    m_sections.addSection({ui->widgetColin_arrow, ui->ui_btnShowArrow, ui->ui_labelArrow, ui->ui_arrow,
                           ui->arrowPropertiesFrame});
    m_sections.addSection({ui->widgetColin_shadow, ui->ui_btnShowDropShadow, ui->ui_labelDropShadow,
                           ui->ui_dropShadow, ui->dropShadowFrame});
    m_sections.addSection({ui->widgetColin_pulse, ui->ui_btnShowPulse, ui->ui_labelPulse, ui->ui_pulse,
                           ui->pulsePropertiesFrame});
    m_sections.addSection({ui->widgetColin_progress, ui->ui_btnShowProgressBar, ui->ui_labelProgressbar,
                           ui->ui_progressBar, ui->progressPropertiesFrame});

    // Each lambda captures its own index by value. The step check happens at click time, so a
    // click with no step open does nothing.
    for (int i = 0; i < m_sections.count(); ++i) {
        connect(m_sections.section(i).showButton, &QPushButton::clicked, this, [this, i] {
            // Nothing to show without a step.
            if (m_context->step())
                m_sections.toggleSection(i);
        });
    }
    // Only the drop-shadow and progress-bar switches reset the theme; the arrow and pulse switches
    // keep it.
    connect(ui->ui_arrow, &QPushButton::clicked, this,
            [this] { switchClicked(Arrow, BoxKey::arrow, false); });
    connect(ui->ui_dropShadow, &QPushButton::clicked, this,
            [this] { switchClicked(DropShadow, BoxKey::dropShadow, true); });
    connect(ui->ui_pulse, &QPushButton::clicked, this,
            [this] { switchClicked(Pulse, BoxKey::pulse, false); });
    connect(ui->ui_progressBar, &QPushButton::clicked, this,
            [this] { switchClicked(ProgressBar, BoxKey::progressBar, true); });

    // The frames stay connected: their fills block their signals and the context refuses writes
    // while a fill runs, so each user change reaches its slot exactly once and a fill never does.
    auto *arrow = ui->arrowPropertiesFrame;
    connect(arrow, &ArrowFrameProperties::positionChanged, this,
            [this](const QString &v) { writeBox(BoxKey::arrowPosition, v, false); });
    connect(arrow, &ArrowFrameProperties::alignmentChanged, this,
            [this](const QString &v) { writeBox(BoxKey::arrowAlignment, v, false); });

    auto *shadow = ui->dropShadowFrame;
    // Every colour write passes true, so picking any colour here leaves the theme.
    connect(shadow, &DropShadowPropertiesFrame::colorChanged, this,
            [this](const QColor &v) { writeBox(BoxKey::dropShadowColor, v, true); });
    connect(shadow, &DropShadowPropertiesFrame::dropShadowXChanged, this,
            [this](int v) { writeBox(BoxKey::dropShadowX, v, false); });
    connect(shadow, &DropShadowPropertiesFrame::dropShadowYChanged, this,
            [this](int v) { writeBox(BoxKey::dropShadowY, v, false); });
    connect(shadow, &DropShadowPropertiesFrame::dropShadowBlurChanged, this,
            [this](int v) { writeBox(BoxKey::dropShadowBlur, v, false); });

    auto *progress = ui->progressPropertiesFrame;
    connect(progress, &ProgressBarFrameProperties::colorCompleteChanged, this,
            [this](const QColor &v) { writeBox(BoxKey::progressBarColorComplete, v, true); });
    connect(progress, &ProgressBarFrameProperties::colorIncompleteChanged, this,
            [this](const QColor &v) { writeBox(BoxKey::progressBarColorIncomplete, v, true); });
    connect(progress, &ProgressBarFrameProperties::stepsChanged, this,
            [this](int v) { writeBox(BoxKey::progressBarSteps, v, false); });
    connect(progress, &ProgressBarFrameProperties::currentStepChanged, this,
            [this](int v) { writeBox(BoxKey::progressBarCurrentStep, v, false); });
    connect(progress, &ProgressBarFrameProperties::positionChanged, this,
            [this](const QString &v) { writeBox(BoxKey::progressBarPosition, v, false); });
    // The progress type is the only string property that resets the theme.
    connect(progress, &ProgressBarFrameProperties::typeChanged, this,
            [this](const QString &v) { writeBox(BoxKey::progressBarType, v, true); });
    connect(progress, &ProgressBarFrameProperties::alignmentChanged, this,
            [this](const QString &v) { writeBox(BoxKey::progressBarAlignment, v, false); });

    connect(ui->pulsePropertiesFrame, &PulseFrameProperties::colorChanged, this,
            [this](const QColor &v) { writeBox(BoxKey::pulseColor, v, true); });

    auto *shape = ui->shapePropertiesFrame;
    connect(shape, &ShapePropertiesFrame::shapeBoxWidthChanged, this,
            [this](const QString &v) { writeBox(BoxKey::width, v, false); });
    connect(shape, &ShapePropertiesFrame::shapeBoxHeightChanged, this,
            [this](const QString &v) { writeBox(BoxKey::height, v, false); });
    connect(shape, &ShapePropertiesFrame::shapeBoxRoundedCornerChanged, this,
            [this](int v) { writeBox(BoxKey::cornerRadius, v, false); });

    auto *style = ui->stylePropertiesFrame;
    connect(style, &StylePropertiesFrame::styleBoxFillColorChanged, this,
            [this](const QColor &v) { writeBox(BoxKey::styleFillColor, v, true); });
    connect(style, &StylePropertiesFrame::styleBoxStrokeColorChanged, this,
            [this](const QColor &v) { writeBox(BoxKey::styleStrokeColor, v, true); });
    // Resets the theme itself and then writes with false, which gives the same order as passing
    // true to writeBox.
    connect(style, &StylePropertiesFrame::styleStrokeWeightChanged, this, [this](int v) {
        m_context->resetThemeToUserSettings();
        writeBox(BoxKey::styleStrokeSize, v, false);
    });
    // Writes to the step, not to its box: format 0 stores false and any other value stores true.
    // The theme is left alone.
    connect(style, &StylePropertiesFrame::styleFormatChanged, this,
            [this](int format) { m_context->writeStep(StepAction::UseImageKey, format != 0); });
}

// The key is one of the BoxKey constants; the value travels as a QVariant whatever its type.
void BoxPage::writeBox(const char *key, const QVariant &value, bool resetsTheme)
{
    // The theme goes first: the write lets events run (the preview), and by its end another step may
    // be open. Also without a step: what was picked is no longer the theme's look.
    if (resetsTheme)
        m_context->resetThemeToUserSettings();
    m_context->writeBox(key, value);
}

// section both picks the switch and is handed to featureSwitched; key names the box property the
// switch stands for.
void BoxPage::switchClicked(Section section, const char *key, bool resetsTheme)
{
    // A QPointer, so a step deleted while the write lets events run reads as null below instead of
    // dangling.
    const QPointer<StepAction> step(m_context->step());
    if (!step || !step->box())
        return;
    const PropertySection &s = m_sections.section(section);
    if (resetsTheme)
        m_context->resetThemeToUserSettings();
    // By now the click has already flipped the switch, so its checked state is the new value being
    // asked for.
    m_context->writeBox(key, s.toggle->isChecked());
    // The write let events run: a step opened meanwhile has filled the page with its own values.
    if (!step || step != m_context->step())
        return;
    // The switch shows what the step now holds.
    {
        const QSignalBlocker blocker(s.toggle);
        // The switch is set from what the box holds after the write, so a refused or changed write
        // shows the stored value. The blocker keeps this setChecked from calling switchClicked
        // again.
        s.toggle->setChecked(step->box()->property(key).toBool());
    }
    // Runs only once the switch agrees with the stored value.
    m_sections.featureSwitched(section);
}

// With no step the method returns at once and the page keeps whatever it showed before.
void BoxPage::updateBoxSettings()
{
    StepAction *step = m_context->step();
    if (!step)
        return;
    // The scope lasts to the end of the method, so it also covers mediaStepFilled, whose receiver
    // runs within this call.
    const StepEditContext::FillScope filling(m_context);
    StepBoxProperties *box = step->box();
    const QString widget = step->widget();

    m_ui->stackedWidgetBox->setCurrentWidget(m_ui->pageBox);
    ShapePropertiesFrame::fillSizesComboBox(m_ui->ui_boxMediaWidth, false);

    // Frames and switches are refilled only when the step has a box.
    if (box) {
        // Blocked for the whole block so the setChecked calls below do not reach switchClicked;
        // the blockers end at the closing brace.
        const QSignalBlocker arrow(m_ui->ui_arrow);
        const QSignalBlocker shadow(m_ui->ui_dropShadow);
        const QSignalBlocker progress(m_ui->ui_progressBar);
        const QSignalBlocker pulse(m_ui->ui_pulse);
        m_ui->arrowPropertiesFrame->updateSettings(box);
        m_ui->dropShadowFrame->updateSettings(box);
        m_ui->progressPropertiesFrame->updateSettings(box);
        m_ui->shapePropertiesFrame->updateSettings(box);
        m_ui->stylePropertiesFrame->updateSettings(step, box);
        m_ui->pulsePropertiesFrame->updateSettings(box);
        m_ui->stylePropertiesFrame->setOpacityRowsVisible(!pointsAtElement(widget));

        m_ui->ui_arrow->setChecked(box->isArrowEnabled());
        m_ui->ui_dropShadow->setChecked(box->isDropShadowEnabled());
        m_ui->ui_progressBar->setChecked(box->isProgressBarEnabled());
        m_ui->ui_pulse->setChecked(box->isPulseEnabled());
    }
    // Runs with or without a box, leaving Shape as the only open section.
    m_sections.resetSections(Shape);

    m_ui->arrowProperties->setVisible(pointsAtElement(widget));
    m_ui->pulseProperties->setVisible(pointsAtElement(widget));
    // Only "image" and "video" count as media; "lead" has its own selector instead.
    const bool media = widget == QLatin1String("image") || widget == QLatin1String("video");
    m_ui->frameBoxSelector->setVisible(media);
    m_ui->frameBoxSelectorLead->setVisible(widget == QLatin1String("lead"));
    // The text stack returns to its text page for every step, media or not.
    m_ui->stackedWidgetText->setCurrentWidget(m_ui->pageText);
    if (media) {
        m_ui->stackedWidgetBox->setCurrentWidget(m_ui->pageMedia);
        // Asks the two switches to repaint after the page change.
        m_ui->ui_dropShadow->update();
        m_ui->ui_progressBar->update();
        emit mediaStepFilled();
    }
}
