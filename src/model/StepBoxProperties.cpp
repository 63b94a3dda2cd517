/*
 * Keeps a step box's look as keyed properties on the PropertyObject base. Construction hands
 * initProperties a shared table of defaults, together with a saved node when there is one. Each
 * accessor then reads or writes one key by its BoxKey name. load() and save() move the whole set
 * to and from JSON, and save() nests it under "box" in the parent. Getters convert the stored
 * QVariant on each call. The size, progress-bar and media-stroke getters clamp what they return to
 * the editor's ranges, while the stored value stays as it was.
 */
#include "model/StepBoxProperties.h"

#include "model/JsonTree.h"

#include <QVariant>

#include <algorithm>

namespace {

// Builds the opaque colour first, then sets alpha as a fraction from 0 to 1. The drop shadow
// default (0, 0, 0, 0.3f) is therefore black at 30 percent opacity.
QColor colorWithAlpha(int red, int green, int blue, float alpha)
{
    QColor color(red, green, blue);
    color.setAlphaF(alpha);
    return color;
}

// One table, built on first use and shared by every instance; each pair is a BoxKey name and the
// value a new box starts with. Sizes are text with a unit ("180 px") or "auto", and are turned
// into numbers only by sizeValue().
const PropertyDefaults &boxDefaults()
{
    static const PropertyDefaults defaults{
        {BoxKey::width, QStringLiteral("180 px")},
        {BoxKey::height, QStringLiteral("auto")},
        {BoxKey::cornerRadius, 10},
        {BoxKey::arrow, true},
        {BoxKey::arrowPosition, QStringLiteral("top")},
        {BoxKey::arrowAlignment, QStringLiteral("center")},
        {BoxKey::styleFillColor, QVariant(QColor(255, 255, 255))},
        {BoxKey::styleStrokeColor, QVariant(QColor(255, 255, 255))},
        {BoxKey::styleStrokeSize, 0},
        {BoxKey::dropShadow, true},
        {BoxKey::dropShadowX, 0},
        {BoxKey::dropShadowY, 0},
        {BoxKey::dropShadowBlur, 6},
        {BoxKey::dropShadowColor, QVariant(colorWithAlpha(0, 0, 0, 0.3f))},
        {BoxKey::progressBar, false},
        {BoxKey::progressBarType, QStringLiteral("bar")},
        {BoxKey::progressBarSteps, 1},
        {BoxKey::progressBarCurrentStep, 1},
        {BoxKey::progressBarPosition, QStringLiteral("bottom")},
        {BoxKey::progressBarColorComplete, QVariant(QColor(0x60, 0xFE, 0x53))},
        {BoxKey::progressBarColorIncomplete, QVariant(QColor(0xBE, 0xB6, 0xB6))},
        {BoxKey::progressBarAlignment, QStringLiteral("right")},
        {BoxKey::mediaType, QStringLiteral("file")},
        {BoxKey::mediaWidth, QStringLiteral("180 px")},
        {BoxKey::mediaCornerRadius, 4},
        {BoxKey::mediaFile, QString()},
        {BoxKey::mediaUrl, QString()},
        {BoxKey::mediaStrokeColor, QVariant(QColor(255, 255, 255))},
        {BoxKey::mediaStrokeSize, 3},
        {BoxKey::mediaAutoplay, false},
        {BoxKey::mediaLoop, false},
        {BoxKey::pulse, true},
        {BoxKey::pulseColor, QVariant(QColor(0x60, 0x89, 0xF7))},
    };
    return defaults;
}

// These are the seven keys whose defaults above are QColor values, handed to the PropertyObject
// base by both constructors. The getters below read six of them through colorProperty(); the drop
// shadow colour is read by dropShadowColor() itself.
const QStringList &boxColorKeys()
{
    static const QStringList keys{QString::fromLatin1(BoxKey::styleFillColor),
                                  QString::fromLatin1(BoxKey::styleStrokeColor),
                                  QString::fromLatin1(BoxKey::dropShadowColor),
                                  QString::fromLatin1(BoxKey::progressBarColorComplete),
                                  QString::fromLatin1(BoxKey::progressBarColorIncomplete),
                                  QString::fromLatin1(BoxKey::mediaStrokeColor),
                                  QString::fromLatin1(BoxKey::pulseColor)};
    return keys;
}

} // namespace

// The base constructor here takes only the colour keys, so the QObject parent is set afterwards,
// before the defaults are applied.
StepBoxProperties::StepBoxProperties(QObject *parent) : PropertyObject(boxColorKeys())
{
    setParent(parent);
    initProperties(boxDefaults());
}

// Wraps the QJsonObject in a temporary JsonTree and delegates to the JsonNode constructor. The
// tree lasts until the delegated constructor returns.
StepBoxProperties::StepBoxProperties(const QJsonObject &object, QObject *parent)
    : StepBoxProperties(JsonTree::fromJsonObject(object).root(), parent)
{}

StepBoxProperties::StepBoxProperties(const JsonNode &object, QObject *parent) : PropertyObject(boxColorKeys())
{
    setParent(parent);
    initProperties(boxDefaults(), &object);
}

bool StepBoxProperties::load(const QJsonObject &object)
{
    // Always reports success; whatever readProperties makes of missing or odd members is not
    // checked here.
    readProperties(object);
    return true;
}

bool StepBoxProperties::save(QJsonObject &parent) const
{
    // A fresh object receives every property and then replaces any existing "box" member of parent
    // as a whole, so keys from an older save do not survive next to the new ones.
    QJsonObject object;
    writeProperties(object);
    parent.insert(QLatin1String(BoxKey::object), object);
    return true;
}

namespace {

// The number in front of the first blank, held to the size fields' range; none when it is no integer.
std::optional<int> sizeValue(const QVariant &value)
{
    // Takes the text before the first blank. "180 px" gives 180, "50 px" is raised to 100, and
    // "1000" (no blank) is lowered to 400. "auto", an empty value or one starting with a blank
    // fails toInt and yields none.
    bool ok = false;
    const int number = value.toString().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::clamp(number, StepBoxProperties::MinSize, StepBoxProperties::MaxSize);
}

} // namespace

int StepBoxProperties::widthValue() const
{
    // A width that is no number becomes 0, which lies below MinSize, so a caller can tell it from
    // any real width.
    return sizeValue(property(BoxKey::width)).value_or(0);
}

std::optional<int> StepBoxProperties::heightValue() const
{
    return sizeValue(property(BoxKey::height));
}

std::optional<int> StepBoxProperties::mediaWidthValue() const
{
    return sizeValue(property(BoxKey::mediaWidth));
}

// Each setter passes its value straight to setProperty() under its key; no range is applied here,
// since the ranges live in the getters further down.
void StepBoxProperties::setWidth(const QString &width)
{
    setProperty(BoxKey::width, width);
}

void StepBoxProperties::setHeight(const QString &height)
{
    setProperty(BoxKey::height, height);
}

void StepBoxProperties::setCornerRadius(int radius)
{
    setProperty(BoxKey::cornerRadius, radius);
}

void StepBoxProperties::setArrowEnabled(bool enabled)
{
    setProperty(BoxKey::arrow, enabled);
}

void StepBoxProperties::setArrowPosition(const QString &position)
{
    setProperty(BoxKey::arrowPosition, position);
}

void StepBoxProperties::setArrowAlignment(const QString &alignment)
{
    setProperty(BoxKey::arrowAlignment, alignment);
}

void StepBoxProperties::setFillColor(const QColor &color)
{
    setProperty(BoxKey::styleFillColor, color);
}

void StepBoxProperties::setStrokeColor(const QColor &color)
{
    setProperty(BoxKey::styleStrokeColor, color);
}

void StepBoxProperties::setStrokeSize(int size)
{
    setProperty(BoxKey::styleStrokeSize, size);
}

void StepBoxProperties::setDropShadowEnabled(bool enabled)
{
    setProperty(BoxKey::dropShadow, enabled);
}

void StepBoxProperties::setDropShadowX(int x)
{
    setProperty(BoxKey::dropShadowX, x);
}

void StepBoxProperties::setDropShadowY(int y)
{
    setProperty(BoxKey::dropShadowY, y);
}

void StepBoxProperties::setDropShadowBlur(int blur)
{
    setProperty(BoxKey::dropShadowBlur, blur);
}

void StepBoxProperties::setDropShadowColor(const QColor &color)
{
    setProperty(BoxKey::dropShadowColor, color);
}

void StepBoxProperties::setProgressBarEnabled(bool enabled)
{
    setProperty(BoxKey::progressBar, enabled);
}

void StepBoxProperties::setProgressBarType(const QString &type)
{
    setProperty(BoxKey::progressBarType, type);
}

void StepBoxProperties::setProgressBarSteps(int steps)
{
    setProperty(BoxKey::progressBarSteps, steps);
}

void StepBoxProperties::setProgressBarCurrentStep(int step)
{
    setProperty(BoxKey::progressBarCurrentStep, step);
}

void StepBoxProperties::setProgressBarPosition(const QString &position)
{
    setProperty(BoxKey::progressBarPosition, position);
}

void StepBoxProperties::setProgressBarAlignment(const QString &alignment)
{
    setProperty(BoxKey::progressBarAlignment, alignment);
}

void StepBoxProperties::setProgressBarColorComplete(const QColor &color)
{
    setProperty(BoxKey::progressBarColorComplete, color);
}

void StepBoxProperties::setProgressBarColorIncomplete(const QColor &color)
{
    setProperty(BoxKey::progressBarColorIncomplete, color);
}

void StepBoxProperties::setPulseEnabled(bool enabled)
{
    setProperty(BoxKey::pulse, enabled);
}

void StepBoxProperties::setPulseColor(const QColor &color)
{
    setProperty(BoxKey::pulseColor, color);
}

// The getters convert the stored QVariant on every call, so a value of another type read from a
// file still comes back as a bool, int or string.
bool StepBoxProperties::isArrowEnabled() const
{
    return property(BoxKey::arrow).toBool();
}

bool StepBoxProperties::isDropShadowEnabled() const
{
    return property(BoxKey::dropShadow).toBool();
}

bool StepBoxProperties::isProgressBarEnabled() const
{
    return property(BoxKey::progressBar).toBool();
}

bool StepBoxProperties::isPulseEnabled() const
{
    return property(BoxKey::pulse).toBool();
}

QString StepBoxProperties::width() const
{
    return property(BoxKey::width).toString();
}

QString StepBoxProperties::height() const
{
    return property(BoxKey::height).toString();
}

QString StepBoxProperties::arrowPosition() const
{
    return property(BoxKey::arrowPosition).toString();
}

QString StepBoxProperties::arrowAlignment() const
{
    return property(BoxKey::arrowAlignment).toString();
}

int StepBoxProperties::cornerRadius() const
{
    return property(BoxKey::cornerRadius).toInt();
}

QColor StepBoxProperties::fillColor() const
{
    return colorProperty(BoxKey::styleFillColor);
}

QColor StepBoxProperties::strokeColor() const
{
    return colorProperty(BoxKey::styleStrokeColor);
}

int StepBoxProperties::strokeSize() const
{
    return property(BoxKey::styleStrokeSize).toInt();
}

int StepBoxProperties::dropShadowX() const
{
    return property(BoxKey::dropShadowX).toInt();
}

int StepBoxProperties::dropShadowY() const
{
    return property(BoxKey::dropShadowY).toInt();
}

int StepBoxProperties::dropShadowBlur() const
{
    return property(BoxKey::dropShadowBlur).toInt();
}

QString StepBoxProperties::progressBarType() const
{
    return property(BoxKey::progressBarType).toString();
}

int StepBoxProperties::progressBarSteps() const
{
    // Only the returned number is clamped: a stored 150 reads as 99 and -3 as 0, and toInt() turns
    // text that is no number into 0. The stored property keeps its value until a setter replaces
    // it.
    return std::clamp(property(BoxKey::progressBarSteps).toInt(), 0, MaxProgressSteps);
}

int StepBoxProperties::progressBarCurrentStep() const
{
    // Clamped to the same range independently of progressBarSteps(); the two values are not
    // compared here.
    return std::clamp(property(BoxKey::progressBarCurrentStep).toInt(), 0, MaxProgressSteps);
}

QString StepBoxProperties::progressBarPosition() const
{
    return property(BoxKey::progressBarPosition).toString();
}

QString StepBoxProperties::progressBarAlignment() const
{
    return property(BoxKey::progressBarAlignment).toString();
}

QColor StepBoxProperties::progressBarColorComplete() const
{
    return colorProperty(BoxKey::progressBarColorComplete);
}

QColor StepBoxProperties::progressBarColorIncomplete() const
{
    return colorProperty(BoxKey::progressBarColorIncomplete);
}

QString StepBoxProperties::mediaType() const
{
    return property(BoxKey::mediaType).toString();
}

QString StepBoxProperties::mediaWidth() const
{
    return property(BoxKey::mediaWidth).toString();
}

QString StepBoxProperties::mediaFile() const
{
    return property(BoxKey::mediaFile).toString();
}

int StepBoxProperties::mediaCornerRadius() const
{
    return property(BoxKey::mediaCornerRadius).toInt();
}

int StepBoxProperties::mediaStrokeSize() const
{
    // Same pattern as the progress getters: a stored 120 reads as 99, and a negative size as 0.
    return std::clamp(property(BoxKey::mediaStrokeSize).toInt(), 0, MaxMediaStrokeSize);
}

QColor StepBoxProperties::mediaStrokeColor() const
{
    return colorProperty(BoxKey::mediaStrokeColor);
}

QColor StepBoxProperties::pulseColor() const
{
    return colorProperty(BoxKey::pulseColor);
}

QColor StepBoxProperties::dropShadowColor() const
{
    const QVariant value = property(BoxKey::dropShadowColor);
    // Unlike the other colour getters, this one checks the stored type itself. A QColor comes back
    // as is and text goes through colorFromRgbaString(). Any other type, or no value, gives an
    // invalid QColor that the caller can test with isValid().
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>();
    if (value.typeId() == QMetaType::QString)
        return colorFromRgbaString(value.toString());
    return QColor();
}
