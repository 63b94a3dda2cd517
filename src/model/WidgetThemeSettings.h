#pragma once

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

// The frame a theme gives media steps, one set of keys per media widget.
struct MediaThemeKeys
{
    const char *width;
    const char *boxWidth;
    const char *frameCorners;
    const char *frameStrokeOpacity;
    const char *frameStrokeWeight;
};

namespace ThemeKey {
inline constexpr MediaThemeKeys imageMedia{
    "box.media.image.width", "box.media.image.box.width", "box.media.image.frame.corners",
    "box.media.image.frame.stroke.opacity", "box.media.image.frame.stroke.weight"};
inline constexpr MediaThemeKeys videoMedia{
    "box.media.video.width", "box.media.video.box.width", "box.media.video.frame.corners",
    "box.media.video.frame.stroke.opacity", "box.media.video.frame.stroke.weight"};
// The theme's own keys for the highlight, the lead fields and the custom buttons. Box and text item
// keys are named as a step stores them (BoxKey, TextItemKey).
inline constexpr char backgroundHighlight[] = "background.highlight";
inline constexpr char inputFillColor[] = "input.fill.color";
inline constexpr char inputStrokeColor[] = "input.stroke.color";
inline constexpr char inputInsideColor[] = "input.inside.color";
inline constexpr char inputFont[] = "input.font";
inline constexpr char flowFont[] = "flow.font";
inline constexpr char flowFontColor[] = "flow.font.color";
inline constexpr char flowFillColor[] = "flow.fill.color";
inline constexpr char flowStrokeColor[] = "flow.stroke.color";
} // namespace ThemeKey

// One built-in look for a step: "id", "name" and one dynamic property per look key. Colours are
// opaque QColors except "background.highlight", whose alpha the themes list sets when it loads.
class WidgetThemeSettings : public QObject
{
    Q_OBJECT

public:
    explicit WidgetThemeSettings(QObject *parent = nullptr);

    // A new theme from one element of the themes file; the caller owns it.
    static WidgetThemeSettings *load(const QJsonObject &object);
    // The keys whose values are colours.
    static const QStringList &colorKeys();
    // The media frame keys of an "image" or "video" step; null for any other widget.
    static const MediaThemeKeys *mediaKeys(const QString &widget);

    int id() const { return property("id").toInt(); }
    QString name() const { return property("name").toString(); }
};

// A theme colour text: six hexadecimal digits, with or without "0x" or "#" before them. Only the
// low 24 bits count; an invalid colour when the text is not a number that fits a signed 32-bit int.
QColor themeColorFromText(const QString &text);
