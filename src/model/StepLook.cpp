/*
 * Copies look values from a widget theme into a step, from the document's stored defaults into a
 * new step, and from a step back into those defaults. Most copies go through copyValue. It reads a
 * key with settingValue, converts the value to the kind the target key holds, and writes it with
 * setSettingValue only when the conversion gives a valid value; otherwise the target keeps its
 * own. Each call spells out its key list, so a key left out of a list is not copied. The functions
 * share no state, and each checks the parts it touches.
 */
#include "model/StepLook.h"

#include "model/Document.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "model/WidgetThemeSettings.h"

#include <QColor>
#include <QDebug>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace {

// The form a target key is written in; converted() picks its conversion rule from it.
enum class Kind { Integer, Bool, Text, Colour };

// One row of a copy list, used where the source's key name differs from the target's: read from,
// write to, as kind.
struct KeyCopy
{
    const char *from;
    const char *to;
    Kind kind;
};

// The value in the kind the target key holds; an invalid variant when there is none to be had, so a
// missing or unreadable value never turns into 0, false, "" or an invalid colour.
QVariant converted(const QVariant &value, Kind kind)
{
    if (!value.isValid())
        return QVariant();
    switch (kind) {
    case Kind::Integer: {
        // toInt reports success through ok, so "12" gives 12 while "wide" gives no value instead
        // of 0.
        bool ok = false;
        const int number = value.toInt(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    case Kind::Bool:
        if (value.typeId() == QMetaType::Bool)
            return value;
        // Strings are refused even though QVariant can convert them, so a stored "false" or any
        // other text never becomes a bool. Numbers convert: 0 to false, anything else to true.
        if (value.canConvert<bool>() && value.typeId() != QMetaType::QString)
            return QVariant(value.toBool());
        return QVariant();
    case Kind::Text:
        // Anything QVariant can render as text passes, numbers included: 12 becomes "12".
        return value.canConvert<QString>() ? QVariant(value.toString()) : QVariant();
    case Kind::Colour: {
        // A QColor is taken as is. Anything else is read as text and parsed by
        // colorFromRgbaString, and an unparsable result gives no value rather than an invalid
        // colour.
        const QColor colour = value.typeId() == QMetaType::QColor ? value.value<QColor>()
                                                                  : colorFromRgbaString(value.toString());
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    }
    // Reached only if kind holds a value outside the enum.
    return QVariant();
}

// Reads from on source, converts it and writes it to to on target. When conversion gives nothing,
// target is left untouched, so a theme or default set that lacks a key leaves the step's own value
// in place.
void copyValue(const QObject &source, const QByteArray &from, QObject *target, const QByteArray &to,
               Kind kind)
{
    const QVariant value = converted(settingValue(&source, from.constData()), kind);
    if (value.isValid())
        setSettingValue(target, to.constData(), value);
}

void copyKeys(const QObject &source, QObject *target, std::initializer_list<KeyCopy> keys)
{
    // Each row is applied on its own, so one unreadable key does not stop the rest.
    for (const KeyCopy &key : keys)
        copyValue(source, key.from, target, key.to, key.kind);
}

// The same key on both sides.
void copySameKeys(const QObject &source, QObject *target,
                  std::initializer_list<std::pair<const char *, Kind>> keys)
{
    for (const auto &key : keys)
        copyValue(source, key.first, target, key.first, key.second);
}

// The keys a back or close icon carries; a null on either side copies nothing.
// copyDocumentDefaults and storeStepLookAsDefaults both use it, so both directions move the same
// five keys.
void copyFixedButton(const StepFlowFixedButton *source, StepFlowFixedButton *target)
{
    if (!source || !target)
        return;
    copySameKeys(*source, target,
                 {{FlowButtonKey::active, Kind::Bool},
                  {FlowButtonKey::actionClick, Kind::Text},
                  {FlowButtonKey::actionUrl, Kind::Text},
                  {FlowButtonKey::color, Kind::Colour},
                  {FlowButtonKey::backgroundColor, Kind::Colour}});
}

} // namespace

void applyWidgetThemeMedia(const WidgetThemeSettings &theme, StepAction *step)
{
    // Needs a step with a box. The key names come from the theme's media table for the step's
    // widget, and with no table nothing is written.
    if (!step || !step->box())
        return;
    const MediaThemeKeys *keys = WidgetThemeSettings::mediaKeys(step->widget());
    if (!keys)
        return;
    StepBoxProperties *box = step->box();
    copyValue(theme, keys->boxWidth, box, BoxKey::width, Kind::Text);
    copyValue(theme, keys->width, box, BoxKey::mediaWidth, Kind::Text);
    copyValue(theme, keys->frameCorners, box, BoxKey::mediaCornerRadius, Kind::Integer);
    copyValue(theme, keys->frameStrokeWeight, box, BoxKey::mediaStrokeSize, Kind::Integer);

    // The stroke opacity is read straight from the theme's property rather than through copyValue.
    // It becomes the alpha of the box's media stroke colour instead of a key of its own.
    const QVariant opacity = converted(theme.property(keys->frameStrokeOpacity), Kind::Integer);
    if (opacity.isValid()) {
        // The existing stroke keeps its RGB; an invalid one starts from (255, 255, 255).
        QColor stroke = box->property(BoxKey::mediaStrokeColor).value<QColor>();
        if (!stroke.isValid())
            stroke = QColor(255, 255, 255);
        // Clamps the opacity to 0–100 and scales it to 0–255 with integer arithmetic: 50 gives
        // 50*255/100 = 127, 150 is clamped to 100 and gives 255, and -5 gives 0.
        stroke.setAlpha(qBound(0, opacity.toInt(), 100) * 255 / 100);
        box->setProperty(BoxKey::mediaStrokeColor, stroke);
    }
}

void applyWidgetTheme(const WidgetThemeSettings &theme, StepAction *step)
{
    // Each part is handled only when the step has it. Box and text-item keys match the theme's by
    // name, while the background, buttons and input fields are mapped from theme keys of their
    // own.
    if (!step)
        return;
    if (StepBoxProperties *box = step->box()) {
        copySameKeys(theme, box,
                     {{BoxKey::cornerRadius, Kind::Integer},
                      {BoxKey::styleFillColor, Kind::Colour},
                      {BoxKey::styleStrokeColor, Kind::Colour},
                      {BoxKey::styleStrokeSize, Kind::Integer},
                      {BoxKey::dropShadow, Kind::Bool},
                      {BoxKey::dropShadowColor, Kind::Colour},
                      {BoxKey::progressBar, Kind::Bool},
                      {BoxKey::progressBarType, Kind::Text},
                      {BoxKey::progressBarColorComplete, Kind::Colour},
                      {BoxKey::progressBarColorIncomplete, Kind::Colour}});
        // Inside the box branch, so a step with a box but no media table still gets the other box
        // keys and the pulse colour.
        applyWidgetThemeMedia(theme, step);
        copySameKeys(theme, box, {{BoxKey::pulseColor, Kind::Colour}});
    }
    if (StepBackgroundProperties *background = step->background()) {
        // Only the highlight fill colour comes from the theme; the background's other keys keep
        // the step's values.
        copyValue(theme, ThemeKey::backgroundHighlight, background, BackgroundKey::highlightFillColor,
                  Kind::Colour);
        // Writes the theme's highlight colour to the debug output; the step is not touched here.
        qDebug() << "Theme highlight colour:"
                 << theme.property(ThemeKey::backgroundHighlight).value<QColor>();
    }
    if (StepFlowProperties *flow = step->flow()) {
        // Every custom button gets the same font and three colours; font size, caption and actions
        // stay the step's own.
        for (StepFlowCustomButton *button : flow->customButtons()) {
            copyKeys(theme, button,
                     {{ThemeKey::flowFont, FlowButtonKey::font, Kind::Text},
                      {ThemeKey::flowFontColor, FlowButtonKey::fontColor, Kind::Colour},
                      {ThemeKey::flowFillColor, FlowButtonKey::fillColor, Kind::Colour},
                      {ThemeKey::flowStrokeColor, FlowButtonKey::strokeColor, Kind::Colour}});
        }
    }
    if (StepInputFieldProperties *fields = step->inputFieldSettings()) {
        copyKeys(theme, fields,
                 {{ThemeKey::inputFillColor, InputFieldKey::fillColor, Kind::Colour},
                  {ThemeKey::inputStrokeColor, InputFieldKey::strokeColor, Kind::Colour},
                  {ThemeKey::inputInsideColor, InputFieldKey::insideColor, Kind::Colour}});
    }
    // Text items take font, size and colour from the theme under the same keys.
    for (StepTextItem *item : step->textItems()) {
        copySameKeys(theme, item,
                     {{TextItemKey::font, Kind::Text},
                      {TextItemKey::fontSize, Kind::Integer},
                      {TextItemKey::fontColor, Kind::Colour}});
    }
    // Input-field items take only the font, from the theme's input font key.
    for (StepTextItem *item : step->inputFieldItems())
        copyValue(theme, ThemeKey::inputFont, item, TextItemKey::font, Kind::Text);
}

bool copyDocumentDefaults(const Document &document, StepAction *step)
{
    const StepBoxProperties *lastBox = document.lastBox();
    const StepBackgroundProperties *lastBackground = document.lastBackground();
    const StepFlowProperties *lastFlow = document.lastFlow();
    const StepInputFieldProperties *lastFields = document.lastInputField();
    // Every object is checked before any key is copied, so a false return leaves the step
    // unchanged. Custom buttons themselves are not copied, only their alignment.
    if (!step || !lastBox || !lastBackground || !lastFlow || !lastFields || !document.lastTextItem() ||
        !step->box() || !step->background() || !step->flow() || !step->inputFieldSettings())
        return false;

    // Unlike storeStepLookAsDefaults, this list includes the media keys (width, corners, stroke,
    // autoplay, loop), so a new step also takes the stored media look.
    copySameKeys(*lastBox, step->box(),
                 {{BoxKey::width, Kind::Text},
                  {BoxKey::height, Kind::Text},
                  {BoxKey::cornerRadius, Kind::Integer},
                  {BoxKey::arrow, Kind::Bool},
                  {BoxKey::arrowPosition, Kind::Text},
                  {BoxKey::arrowAlignment, Kind::Text},
                  {BoxKey::styleFillColor, Kind::Colour},
                  {BoxKey::styleStrokeColor, Kind::Colour},
                  {BoxKey::styleStrokeSize, Kind::Integer},
                  {BoxKey::dropShadow, Kind::Bool},
                  {BoxKey::dropShadowX, Kind::Integer},
                  {BoxKey::dropShadowY, Kind::Integer},
                  {BoxKey::dropShadowBlur, Kind::Integer},
                  {BoxKey::dropShadowColor, Kind::Colour},
                  {BoxKey::progressBar, Kind::Bool},
                  {BoxKey::progressBarType, Kind::Text},
                  {BoxKey::progressBarSteps, Kind::Integer},
                  {BoxKey::progressBarCurrentStep, Kind::Integer},
                  {BoxKey::progressBarPosition, Kind::Text},
                  {BoxKey::progressBarColorComplete, Kind::Colour},
                  {BoxKey::progressBarColorIncomplete, Kind::Colour},
                  {BoxKey::progressBarAlignment, Kind::Text},
                  {BoxKey::mediaWidth, Kind::Text},
                  {BoxKey::mediaCornerRadius, Kind::Integer},
                  {BoxKey::mediaStrokeColor, Kind::Colour},
                  {BoxKey::mediaStrokeSize, Kind::Integer},
                  {BoxKey::mediaAutoplay, Kind::Bool},
                  {BoxKey::mediaLoop, Kind::Bool},
                  {BoxKey::pulse, Kind::Bool},
                  {BoxKey::pulseColor, Kind::Colour}});

    copySameKeys(*lastBackground, step->background(),
                 {{BackgroundKey::enabled, Kind::Bool},
                  {BackgroundKey::highlight, Kind::Bool},
                  {BackgroundKey::color, Kind::Colour},
                  {BackgroundKey::blur, Kind::Integer},
                  {BackgroundKey::opacity, Kind::Integer},
                  {BackgroundKey::highlightFillColor, Kind::Colour},
                  {BackgroundKey::highlightStrokeColor, Kind::Colour},
                  {BackgroundKey::highlightStrokeSize, Kind::Integer}});

    StepFlowProperties *flow = step->flow();
    // Alignment and both active flags go through StepFlowProperties' own setters; the icons'
    // remaining keys follow in copyFixedButton.
    flow->setCustomButtonsAlignment(lastFlow->customButtonsAlignment());
    flow->setBackActive(lastFlow->isBackActive());
    flow->setCloseActive(lastFlow->isCloseActive());
    copyFixedButton(lastFlow->backButton(), flow->backButton());
    copyFixedButton(lastFlow->closeButton(), flow->closeButton());

    copySameKeys(*lastFields, step->inputFieldSettings(),
                 {{InputFieldKey::fillColor, Kind::Colour},
                  {InputFieldKey::strokeColor, Kind::Colour},
                  {InputFieldKey::insideColor, Kind::Colour}});
    return true;
}

void storeStepLookAsDefaults(const StepAction &step, Document *document)
{
    // Each part is copied only when both the step and the document have it. Some parts can
    // therefore be stored while others are skipped, and nothing is returned to say which.
    if (!document)
        return;
    if (step.box() && document->lastBox()) {
        // The same box keys as copyDocumentDefaults minus the media ones, in another order. The
        // order has no effect, since each key is written once.
        copySameKeys(*step.box(), document->lastBox(),
                     {{BoxKey::arrowPosition, Kind::Text},
                      {BoxKey::arrowAlignment, Kind::Text},
                      {BoxKey::width, Kind::Text},
                      {BoxKey::height, Kind::Text},
                      {BoxKey::cornerRadius, Kind::Integer},
                      {BoxKey::styleStrokeSize, Kind::Integer},
                      {BoxKey::arrow, Kind::Bool},
                      {BoxKey::pulse, Kind::Bool},
                      {BoxKey::dropShadow, Kind::Bool},
                      {BoxKey::progressBar, Kind::Bool},
                      {BoxKey::styleFillColor, Kind::Colour},
                      {BoxKey::styleStrokeColor, Kind::Colour},
                      {BoxKey::dropShadowX, Kind::Integer},
                      {BoxKey::dropShadowY, Kind::Integer},
                      {BoxKey::dropShadowBlur, Kind::Integer},
                      {BoxKey::dropShadowColor, Kind::Colour},
                      {BoxKey::progressBarColorComplete, Kind::Colour},
                      {BoxKey::progressBarColorIncomplete, Kind::Colour},
                      {BoxKey::progressBarSteps, Kind::Integer},
                      {BoxKey::progressBarCurrentStep, Kind::Integer},
                      {BoxKey::progressBarPosition, Kind::Text},
                      {BoxKey::progressBarAlignment, Kind::Text},
                      {BoxKey::progressBarType, Kind::Text},
                      {BoxKey::pulseColor, Kind::Colour}});
    }
    if (step.background() && document->lastBackground()) {
        copySameKeys(*step.background(), document->lastBackground(),
                     {{BackgroundKey::color, Kind::Colour},
                      {BackgroundKey::opacity, Kind::Integer},
                      {BackgroundKey::highlightFillColor, Kind::Colour},
                      {BackgroundKey::highlightStrokeColor, Kind::Colour},
                      {BackgroundKey::highlightStrokeSize, Kind::Integer},
                      {BackgroundKey::blur, Kind::Integer},
                      {BackgroundKey::enabled, Kind::Bool},
                      {BackgroundKey::highlight, Kind::Bool}});
    }
    // The first text item supplies the step's text look; a step with no text items leaves the
    // stored text look as it was.
    if (document->lastTextItem() && !step.textItems().isEmpty()) {
        copySameKeys(*step.textItems().first(), document->lastTextItem(),
                     {{TextItemKey::font, Kind::Text},
                      {TextItemKey::fontSize, Kind::Integer},
                      {TextItemKey::fontColor, Kind::Colour}});
    }
    // Likewise, the first custom button supplies the stored button font and colours. They go into
    // the document's lastButton, a separate object from lastFlow.
    if (document->lastButton() && step.flow() && !step.flow()->customButtons().isEmpty()) {
        copySameKeys(*step.flow()->customButtons().first(), document->lastButton(),
                     {{FlowButtonKey::font, Kind::Text},
                      {FlowButtonKey::fontColor, Kind::Colour},
                      {FlowButtonKey::fillColor, Kind::Colour},
                      {FlowButtonKey::strokeColor, Kind::Colour}});
    }
    // Only the back and close icons' keys are stored here; lastFlow's custom-button alignment and
    // active flags are set by no separate call.
    if (step.flow() && document->lastFlow()) {
        copyFixedButton(step.flow()->backButton(), document->lastFlow()->backButton());
        copyFixedButton(step.flow()->closeButton(), document->lastFlow()->closeButton());
    }
    if (step.inputFieldSettings() && document->lastInputField()) {
        copySameKeys(*step.inputFieldSettings(), document->lastInputField(),
                     {{InputFieldKey::fillColor, Kind::Colour},
                      {InputFieldKey::strokeColor, Kind::Colour},
                      {InputFieldKey::insideColor, Kind::Colour}});
    }
}
