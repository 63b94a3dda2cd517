#pragma once

#include "model/PropertyObject.h"

#include <QDebug>
#include <QJsonObject>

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
