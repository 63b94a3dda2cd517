/*
 * Builds step themes as QObjects whose look settings are dynamic properties. The constructor gives
 * most look keys a default, and load() starts from those defaults and lets each entry of a file
 * element's "settings" object overwrite one or add one. colorKeys() decides which settings are
 * read as colour text through themeColorFromText(); every other value is stored as it came.
 * mediaKeys() maps a widget name to its set of media frame keys.
 */
#include "model/WidgetThemeSettings.h"

#include "model/StepBoxProperties.h"
#include "model/StepTextItem.h"

#include <QDebug>
#include <QJsonValue>

WidgetThemeSettings::WidgetThemeSettings(QObject *parent) : QObject(parent)
{
    const QColor white(255, 255, 255);
    const QString montserrat = QStringLiteral("Montserrat");
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.3f);
    QColor highlight(255, 255, 255);
    highlight.setAlphaF(0.5f);

    // "box.drop.shadow" and "input.font" have no default: they exist only when a file gives them.
    setProperty(BoxKey::cornerRadius, 10);
    setProperty(BoxKey::styleFillColor, white);
    setProperty(BoxKey::styleStrokeColor, white);
    setProperty(BoxKey::styleStrokeSize, 0);
    setProperty(BoxKey::dropShadowColor, shadow);
    setProperty(BoxKey::progressBar, true);
    setProperty(BoxKey::progressBarType, QStringLiteral("bar"));
    setProperty(BoxKey::progressBarColorComplete, QColor(96, 254, 83));
    setProperty(BoxKey::progressBarColorIncomplete, QColor(190, 182, 182));
    setProperty(ThemeKey::imageMedia.width, QStringLiteral("300 px"));
    setProperty(ThemeKey::imageMedia.boxWidth, QStringLiteral("320 px"));
    setProperty(ThemeKey::imageMedia.frameCorners, 0);
    setProperty(ThemeKey::imageMedia.frameStrokeOpacity, 0);
    setProperty(ThemeKey::imageMedia.frameStrokeWeight, 0);
    setProperty(ThemeKey::videoMedia.width, QStringLiteral("370 px"));
    setProperty(ThemeKey::videoMedia.boxWidth, QStringLiteral("400 px"));
    setProperty(ThemeKey::videoMedia.frameCorners, 0);
    setProperty(ThemeKey::videoMedia.frameStrokeOpacity, 0);
    setProperty(ThemeKey::videoMedia.frameStrokeWeight, 0);
    setProperty(BoxKey::pulseColor, QColor(96, 137, 247));
    setProperty(ThemeKey::backgroundHighlight, highlight);
    setProperty(ThemeKey::inputFillColor, QColor(230, 238, 242));
    setProperty(ThemeKey::inputStrokeColor, white);
    setProperty(ThemeKey::inputInsideColor, QColor(17, 17, 17));
    setProperty(ThemeKey::flowFont, montserrat);
    setProperty(ThemeKey::flowFontColor, white);
    setProperty(ThemeKey::flowFillColor, QColor(254, 99, 69));
    setProperty(ThemeKey::flowStrokeColor, white);
    setProperty(TextItemKey::font, montserrat);
    setProperty(TextItemKey::fontSize, 12);
    setProperty(TextItemKey::fontColor, QColor(0, 0, 0));
}

const QStringList &WidgetThemeSettings::colorKeys()
{
    // Built once, on the first call. It names exactly the fourteen keys the constructor fills with
    // a QColor. A colour key added there must be added here as well, or load() would store that
    // key's file text as a plain string.
    static const QStringList keys = {
        QLatin1String(BoxKey::styleFillColor),
        QLatin1String(BoxKey::styleStrokeColor),
        QLatin1String(BoxKey::dropShadowColor),
        QLatin1String(BoxKey::progressBarColorComplete),
        QLatin1String(BoxKey::progressBarColorIncomplete),
        QLatin1String(BoxKey::pulseColor),
        QLatin1String(ThemeKey::backgroundHighlight),
        QLatin1String(ThemeKey::inputFillColor),
        QLatin1String(ThemeKey::inputStrokeColor),
        QLatin1String(ThemeKey::inputInsideColor),
        QLatin1String(ThemeKey::flowFontColor),
        QLatin1String(ThemeKey::flowFillColor),
        QLatin1String(ThemeKey::flowStrokeColor),
        QLatin1String(TextItemKey::fontColor),
    };
    return keys;
}

const MediaThemeKeys *WidgetThemeSettings::mediaKeys(const QString &widget)
{
    // Exact, case-sensitive comparison: "Image" gives null.
    if (widget == QLatin1String("image"))
        return &ThemeKey::imageMedia;
    if (widget == QLatin1String("video"))
        return &ThemeKey::videoMedia;
    return nullptr;
}

QColor themeColorFromText(const QString &text)
{
    QString digits = text;
    // The prefix check ignores case, so "0X" is stripped too. Only one prefix is removed, so
    // "0x#FFFFFF" keeps its "#" and fails to parse.
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    else if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    // Empty text, or text with a character that is not hexadecimal, lands here. The invalid QColor
    // still replaces the key's default in load().
    if (!ok)
        return QColor();
    // Example: "#FE6345" leaves "FE6345", which is 0xFE6345, giving red 254, green 99 and blue 69;
    // alpha stays at 255.
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

WidgetThemeSettings *WidgetThemeSettings::load(const QJsonObject &object)
{
    // Starting from the constructor means that any key the file leaves out keeps its default.
    auto *theme = new WidgetThemeSettings;
    // toInt() gives 0 for a missing, fractional or non-numeric id.
    theme->setProperty("id", object.value(QStringLiteral("id")).toInt());
    theme->setProperty("name", object.value(QStringLiteral("name")).toString());

    const QJsonObject settings = object.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // QStringList::contains compares with case, so a colour key spelled in another case falls
        // to the generic branch and is stored as its raw value under that other name.
        if (colorKeys().contains(it.key()))
            theme->setProperty(name.constData(), themeColorFromText(it.value().toString()));
        else
            theme->setProperty(name.constData(), it.value().toVariant());
    }
    return theme;
}
