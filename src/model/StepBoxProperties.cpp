#include "model/StepBoxProperties.h"

#include <QVariant>

StepBoxProperties::StepBoxProperties(QObject *parent)
    : PropertyObject({QStringLiteral("box.style.fill.color"), QStringLiteral("box.style.stroke.color"),
                      QStringLiteral("box.drop.shadow.color"),
                      QStringLiteral("box.progressbar.color.complete"),
                      QStringLiteral("box.progressbar.color.incomplete"),
                      QStringLiteral("box.media.stroke.color"), QStringLiteral("box.pulse.color")})
{
    setParent(parent);
    const QColor white(255, 255, 255);
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.3f);

    setProperty("box.width", QStringLiteral("180 px"));
    setProperty("box.height", QStringLiteral("auto"));
    setProperty("box.corner.radius", 10);
    setProperty("box.arrow", true);
    setProperty("box.arrow.position", QStringLiteral("top"));
    setProperty("box.arrow.alignment", QStringLiteral("center"));
    setProperty("box.style.fill.color", white);
    setProperty("box.style.stroke.color", white);
    setProperty("box.style.stroke.size", 0);
    setProperty("box.drop.shadow", true);
    setProperty("box.drop.shadow.x", 0);
    setProperty("box.drop.shadow.y", 0);
    setProperty("box.drop.shadow.blur", 6);
    setProperty("box.drop.shadow.color", shadow);
    setProperty("box.progressbar", false);
    setProperty("box.progressbar.type", QStringLiteral("bar"));
    setProperty("box.progressbar.steps", 1);
    setProperty("box.progressbar.current.step", 1);
    setProperty("box.progressbar.position", QStringLiteral("bottom"));
    setProperty("box.progressbar.color.complete", QColor(0x60, 0xFE, 0x53));
    setProperty("box.progressbar.color.incomplete", QColor(0xBE, 0xB6, 0xB6));
    setProperty("box.progressbar.alignment", QStringLiteral("right"));
    setProperty("box.media.type", QStringLiteral("file"));
    setProperty("box.media.width", QStringLiteral("180 px"));
    setProperty("box.media.corner.radius", 4);
    setProperty("box.media.file", QString());
    setProperty("box.media.url", QString());
    setProperty("box.media.stroke.color", white);
    setProperty("box.media.stroke.size", 3);
    setProperty("box.media.autoplay", false);
    setProperty("box.media.loop", false);
    setProperty("box.pulse", true);
    setProperty("box.pulse.color", QColor(0x60, 0x89, 0xF7));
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
