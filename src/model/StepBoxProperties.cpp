#include "model/StepBoxProperties.h"

#include "model/JsonTree.h"

#include <QVariant>

namespace {

QColor colorWithAlpha(int red, int green, int blue, float alpha)
{
    QColor color(red, green, blue);
    color.setAlphaF(alpha);
    return color;
}

const PropertyDefaults &boxDefaults()
{
    static const PropertyDefaults defaults{
        {"box.width", QStringLiteral("180 px")},
        {"box.height", QStringLiteral("auto")},
        {"box.corner.radius", 10},
        {"box.arrow", true},
        {"box.arrow.position", QStringLiteral("top")},
        {"box.arrow.alignment", QStringLiteral("center")},
        {"box.style.fill.color", QVariant(QColor(255, 255, 255))},
        {"box.style.stroke.color", QVariant(QColor(255, 255, 255))},
        {"box.style.stroke.size", 0},
        {"box.drop.shadow", true},
        {"box.drop.shadow.x", 0},
        {"box.drop.shadow.y", 0},
        {"box.drop.shadow.blur", 6},
        {"box.drop.shadow.color", QVariant(colorWithAlpha(0, 0, 0, 0.3f))},
        {"box.progressbar", false},
        {"box.progressbar.type", QStringLiteral("bar")},
        {"box.progressbar.steps", 1},
        {"box.progressbar.current.step", 1},
        {"box.progressbar.position", QStringLiteral("bottom")},
        {"box.progressbar.color.complete", QVariant(QColor(0x60, 0xFE, 0x53))},
        {"box.progressbar.color.incomplete", QVariant(QColor(0xBE, 0xB6, 0xB6))},
        {"box.progressbar.alignment", QStringLiteral("right")},
        {"box.media.type", QStringLiteral("file")},
        {"box.media.width", QStringLiteral("180 px")},
        {"box.media.corner.radius", 4},
        {"box.media.file", QString()},
        {"box.media.url", QString()},
        {"box.media.stroke.color", QVariant(QColor(255, 255, 255))},
        {"box.media.stroke.size", 3},
        {"box.media.autoplay", false},
        {"box.media.loop", false},
        {"box.pulse", true},
        {"box.pulse.color", QVariant(QColor(0x60, 0x89, 0xF7))},
    };
    return defaults;
}

const QStringList &boxColorKeys()
{
    static const QStringList keys{QStringLiteral("box.style.fill.color"),
                                  QStringLiteral("box.style.stroke.color"),
                                  QStringLiteral("box.drop.shadow.color"),
                                  QStringLiteral("box.progressbar.color.complete"),
                                  QStringLiteral("box.progressbar.color.incomplete"),
                                  QStringLiteral("box.media.stroke.color"),
                                  QStringLiteral("box.pulse.color")};
    return keys;
}

} // namespace

StepBoxProperties::StepBoxProperties(QObject *parent) : PropertyObject(boxColorKeys())
{
    setParent(parent);
    initProperties(boxDefaults());
}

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
    readProperties(object);
    return true;
}

bool StepBoxProperties::save(QJsonObject &parent) const
{
    QJsonObject object;
    writeProperties(object);
    parent.insert(QStringLiteral("box"), object);
    return true;
}

int StepBoxProperties::widthValue() const
{
    return property("box.width").toString().section(QLatin1Char(' '), 0, 0).toInt();
}

void StepBoxProperties::setWidth(const QString &width)
{
    setProperty("box.width", width);
}

void StepBoxProperties::setHeight(const QString &height)
{
    setProperty("box.height", height);
}

void StepBoxProperties::setCornerRadius(int radius)
{
    setProperty("box.corner.radius", radius);
}

void StepBoxProperties::setArrowEnabled(bool enabled)
{
    setProperty("box.arrow", enabled);
}

void StepBoxProperties::setArrowPosition(const QString &position)
{
    setProperty("box.arrow.position", position);
}

void StepBoxProperties::setArrowAlignment(const QString &alignment)
{
    setProperty("box.arrow.alignment", alignment);
}

void StepBoxProperties::setFillColor(const QColor &color)
{
    setProperty("box.style.fill.color", color);
}

void StepBoxProperties::setStrokeColor(const QColor &color)
{
    setProperty("box.style.stroke.color", color);
}

void StepBoxProperties::setStrokeSize(int size)
{
    setProperty("box.style.stroke.size", size);
}

void StepBoxProperties::setDropShadowEnabled(bool enabled)
{
    setProperty("box.drop.shadow", enabled);
}

void StepBoxProperties::setDropShadowX(int x)
{
    setProperty("box.drop.shadow.x", x);
}

void StepBoxProperties::setDropShadowY(int y)
{
    setProperty("box.drop.shadow.y", y);
}

void StepBoxProperties::setDropShadowBlur(int blur)
{
    setProperty("box.drop.shadow.blur", blur);
}

void StepBoxProperties::setDropShadowColor(const QColor &color)
{
    setProperty("box.drop.shadow.color", color);
}

void StepBoxProperties::setProgressBarEnabled(bool enabled)
{
    setProperty("box.progressbar", enabled);
}

void StepBoxProperties::setProgressBarType(const QString &type)
{
    setProperty("box.progressbar.type", type);
}

void StepBoxProperties::setProgressBarSteps(int steps)
{
    setProperty("box.progressbar.steps", steps);
}

void StepBoxProperties::setProgressBarCurrentStep(int step)
{
    setProperty("box.progressbar.current.step", step);
}

void StepBoxProperties::setProgressBarPosition(const QString &position)
{
    setProperty("box.progressbar.position", position);
}

void StepBoxProperties::setProgressBarAlignment(const QString &alignment)
{
    setProperty("box.progressbar.alignment", alignment);
}

void StepBoxProperties::setProgressBarColorComplete(const QColor &color)
{
    setProperty("box.progressbar.color.complete", color);
}

void StepBoxProperties::setProgressBarColorIncomplete(const QColor &color)
{
    setProperty("box.progressbar.color.incomplete", color);
}

void StepBoxProperties::setPulseEnabled(bool enabled)
{
    setProperty("box.pulse", enabled);
}

void StepBoxProperties::setPulseColor(const QColor &color)
{
    setProperty("box.pulse.color", color);
}

bool StepBoxProperties::isArrowEnabled() const
{
    return property("box.arrow").toBool();
}

bool StepBoxProperties::isDropShadowEnabled() const
{
    return property("box.drop.shadow").toBool();
}

bool StepBoxProperties::isProgressBarEnabled() const
{
    return property("box.progressbar").toBool();
}

bool StepBoxProperties::isPulseEnabled() const
{
    return property("box.pulse").toBool();
}

QColor StepBoxProperties::dropShadowColor() const
{
    const QVariant value = property("box.drop.shadow.color");
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>();
    if (value.typeId() == QMetaType::QString)
        return colorFromRgbaString(value.toString());
    return QColor();
}
