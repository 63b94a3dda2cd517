/*
 * Builds a content style from one object of the styles file and writes it back. The id and name
 * live as dynamic QObject properties, and each of the three settings groups is read from and saved
 * to the member named by its key namespace's object constant. A new style starts with
 * default-built groups, which load() replaces with groups read from the file; the debug operator
 * prints the id and each group's pairs.
 */
#include "model/ContentsStyle.h"

#include "model/ContentsStyleSettings.h"

#include <QJsonValue>

ContentsStyle::ContentsStyle(QObject *parent)
    : QObject(parent), m_cta(std::make_unique<ContentsStyleSettingsCTA>()),
      m_contents(std::make_unique<ContentsStyleSettingsContents>()),
      m_overlay(std::make_unique<ContentsStyleSettingsOverlay>())
{}

ContentsStyle::~ContentsStyle() = default;

ContentsStyle *ContentsStyle::load(const QJsonObject &object)
{
    auto *style = new ContentsStyle;
    // toInt() gives 0 for a missing, fractional or non-numeric id.
    style->setProperty("id", object.value(QStringLiteral("id")).toInt());
    style->setProperty("name", object.value(QStringLiteral("name")).toString());
    // A missing or non-object member gives an empty object, so the group keeps the values its
    // constructor set.
    style->m_cta.reset(
        ContentsStyleSettingsCTA::load(object.value(QLatin1String(CtaStyleKey::object)).toObject()));
    style->m_contents.reset(ContentsStyleSettingsContents::load(
        object.value(QLatin1String(ContentsStyleKey::object)).toObject()));
    style->m_overlay.reset(
        ContentsStyleSettingsOverlay::load(object.value(QLatin1String(OverlayStyleKey::object)).toObject()));
    return style;
}

// Always returns true; each group inserts its own object beside id and name, replacing a member of
// the same key.
bool ContentsStyle::save(QJsonObject &target) const
{
    target.insert(QStringLiteral("id"), id());
    target.insert(QStringLiteral("name"), name());
    m_cta->save(target);
    m_contents->save(target);
    m_overlay->save(target);
    return true;
}

QDebug operator<<(QDebug debug, const ContentsStyle &style)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "ContentsStyle(id: " << style.id() << ", CTA: " << style.cta()->debugPairs()
                              << ", CONTENTS: " << style.contents()->debugPairs()
                              << ", OVERLAY: " << style.overlay()->debugPairs() << ')';
    return debug;
}
