#pragma once

#include "model/PropertyObject.h"

#include <QDebug>
#include <QJsonObject>

// The keys of a content style's groups, as a style file stores them; "object" is the group's member
// in the style object.
namespace CtaStyleKey {
inline constexpr char object[] = "cta";
inline constexpr char backgroundColor[] = "background.color";
inline constexpr char textColor[] = "text.color";
inline constexpr char textFont[] = "text.font";
inline constexpr char circleBackgroundColor[] = "circle.background.color";
inline constexpr char circleTextColor[] = "circle.text.color";
inline constexpr char circleTextFont[] = "circle.text.font";
inline constexpr char cornerRadius[] = "corner.radius";
inline constexpr char position[] = "position";
} // namespace CtaStyleKey

namespace ContentsStyleKey {
inline constexpr char object[] = "contents";
inline constexpr char backgroundColor[] = "background.color";
inline constexpr char titleColor[] = "title.color";
inline constexpr char titleFont[] = "title.font";
inline constexpr char straplineColor[] = "strapline.color";
inline constexpr char straplineFont[] = "strapline.font";
inline constexpr char selectionBackgroundColor[] = "selection.background.color";
inline constexpr char selectionCircleBackgroundColor[] = "selection.circle.background.color";
inline constexpr char selectionCircleTextColor[] = "selection.circle.text.color";
inline constexpr char circleFont[] = "circle.font";
inline constexpr char groupTitleColor[] = "group.title.color";
inline constexpr char groupTitleFont[] = "group.title.font";
inline constexpr char groupStraplineColor[] = "group.strapline.color";
inline constexpr char groupStraplineFont[] = "group.strapline.font";
inline constexpr char unselectedCircleBackgroundColor[] = "unselected.circle.background.color";
inline constexpr char unselectedCircleTextColor[] = "unselected.circle.text.color";
inline constexpr char percentageLoaderColor[] = "percentage.loader.color";
} // namespace ContentsStyleKey

namespace OverlayStyleKey {
inline constexpr char object[] = "overlay";
inline constexpr char backgroundColor[] = "background.color";
} // namespace OverlayStyleKey

// One settings group of a content style, stored in the style object under its own key.
// Colours are QColor properties written as rgba text; every other key keeps its JSON value.
class ContentsStyleSettings : public PropertyObject
{
    Q_OBJECT

public:
    // Builds this group's object and stores it in parent under jsonKey(), replacing what was there.
    bool save(QJsonObject &parent) const;
    const QString &jsonKey() const { return m_jsonKey; }
    // "key": "value"; pairs in property order, colours as rgba text.
    QString debugPairs() const;

protected:
    ContentsStyleSettings(QString jsonKey, QStringList colorKeys, QObject *parent);

private:
    QString m_jsonKey;
};

// The floating button of the published menu page that opens the menu panel.
class ContentsStyleSettingsCTA : public ContentsStyleSettings
{
    Q_OBJECT

public:
    explicit ContentsStyleSettingsCTA(QObject *parent = nullptr);
    static ContentsStyleSettingsCTA *load(const QJsonObject &object);
};

// The menu panel that lists the projects of a published group.
class ContentsStyleSettingsContents : public ContentsStyleSettings
{
    Q_OBJECT

public:
    explicit ContentsStyleSettingsContents(QObject *parent = nullptr);
    static ContentsStyleSettingsContents *load(const QJsonObject &object);
};

// The overlay behind the open menu panel.
class ContentsStyleSettingsOverlay : public ContentsStyleSettings
{
    Q_OBJECT

public:
    explicit ContentsStyleSettingsOverlay(QObject *parent = nullptr);
    static ContentsStyleSettingsOverlay *load(const QJsonObject &object);
};

QDebug operator<<(QDebug debug, const ContentsStyleSettingsCTA &settings);
QDebug operator<<(QDebug debug, const ContentsStyleSettingsContents &settings);
QDebug operator<<(QDebug debug, const ContentsStyleSettingsOverlay &settings);

// One debug line with the group's keys and values; nothing when settings is null.
void ctaSettingsDebug(const ContentsStyleSettingsCTA *settings);
void contentsSettingsDebug(const ContentsStyleSettingsContents *settings);
void overlaySettingsDebug(const ContentsStyleSettingsOverlay *settings);
