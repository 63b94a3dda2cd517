#pragma once

#include <QDebug>
#include <QJsonObject>
#include <QObject>

#include <memory>

class ContentsStyleSettingsCTA;
class ContentsStyleSettingsContents;
class ContentsStyleSettingsOverlay;

// A named look of the published menu page: its properties "id" and "name", and three settings
// groups that the style owns and deletes with itself.
class ContentsStyle : public QObject
{
    Q_OBJECT

public:
    explicit ContentsStyle(QObject *parent = nullptr);
    ~ContentsStyle() override;

    // A new style from one element of the styles file; the caller owns it.
    static ContentsStyle *load(const QJsonObject &object);
    // Writes "id", "name" and the three groups into target.
    bool save(QJsonObject &target) const;

    int id() const { return property("id").toInt(); }
    QString name() const { return property("name").toString(); }

    ContentsStyleSettingsCTA *cta() const { return m_cta.get(); }
    ContentsStyleSettingsContents *contents() const { return m_contents.get(); }
    ContentsStyleSettingsOverlay *overlay() const { return m_overlay.get(); }

private:
    std::unique_ptr<ContentsStyleSettingsCTA> m_cta;
    std::unique_ptr<ContentsStyleSettingsContents> m_contents;
    std::unique_ptr<ContentsStyleSettingsOverlay> m_overlay;
};

// "ContentsStyle(id: …, CTA: …, CONTENTS: …, OVERLAY: …)" with each group's quoted key/value pairs.
QDebug operator<<(QDebug debug, const ContentsStyle &style);
