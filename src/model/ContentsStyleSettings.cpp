#include "model/ContentsStyleSettings.h"

#include <QColor>

namespace {

const QString montserrat = QStringLiteral("Montserrat");

template <typename Settings> Settings *loadSettings(const QJsonObject &object)
{
    qDebug() << Q_FUNC_INFO;
    auto *settings = new Settings;
    settings->readProperties(object);
    return settings;
}

} // namespace

ContentsStyleSettings::ContentsStyleSettings(QString jsonKey, QStringList colorKeys, QObject *parent)
    : PropertyObject(std::move(colorKeys)), m_jsonKey(std::move(jsonKey))
{
    setParent(parent);
}

bool ContentsStyleSettings::save(QJsonObject &parent) const
{
    qDebug() << Q_FUNC_INFO << m_jsonKey;
    QJsonObject object;
    writeProperties(object);
    parent.insert(m_jsonKey, object);
    return true;
}

QString ContentsStyleSettings::debugPairs() const
{
    QString text;
    QDebug debug(&text);
    debug.nospace();
    for (const QString &key : propertyKeys()) {
        const QVariant value = property(key.toUtf8().constData());
        const QString valueText =
            colorKeys().contains(key) ? colorToRgbaString(value.value<QColor>()) : value.toString();
        debug << key << ": " << valueText << "; ";
    }
    return text;
}

ContentsStyleSettingsCTA::ContentsStyleSettingsCTA(QObject *parent)
    : ContentsStyleSettings(QStringLiteral("cta"),
                            {QStringLiteral("background.color"), QStringLiteral("text.color"),
                             QStringLiteral("circle.background.color"), QStringLiteral("circle.text.color")},
                            parent)
{
    setProperty("background.color", QColor(38, 55, 85));
    setProperty("text.color", QColor(255, 255, 255));
    setProperty("text.font", montserrat);
    setProperty("circle.background.color", QColor(255, 255, 255));
    setProperty("circle.text.color", QColor(38, 55, 85));
    setProperty("circle.text.font", montserrat);
    setProperty("corner.radius", 10);
    setProperty("position", QStringLiteral("BottomLeft"));
}

ContentsStyleSettingsCTA *ContentsStyleSettingsCTA::load(const QJsonObject &object)
{
    return loadSettings<ContentsStyleSettingsCTA>(object);
}

ContentsStyleSettingsContents::ContentsStyleSettingsContents(QObject *parent)
    : ContentsStyleSettings(
          QStringLiteral("contents"),
          {QStringLiteral("background.color"), QStringLiteral("title.color"),
           QStringLiteral("strapline.color"), QStringLiteral("selection.background.color"),
           QStringLiteral("selection.circle.background.color"), QStringLiteral("selection.circle.text.color"),
           QStringLiteral("group.title.color"), QStringLiteral("group.strapline.color"),
           QStringLiteral("unselected.circle.background.color"),
           QStringLiteral("unselected.circle.text.color"), QStringLiteral("percentage.loader.color")},
          parent)
{
    const QColor ink(29, 35, 46);
    const QColor pale(219, 226, 237);
    setProperty("background.color", QColor(255, 255, 255));
    setProperty("title.color", ink);
    setProperty("title.font", montserrat);
    setProperty("strapline.color", ink);
    setProperty("strapline.font", montserrat);
    setProperty("selection.background.color", pale);
    setProperty("selection.circle.background.color", QColor(27, 41, 66));
    setProperty("selection.circle.text.color", QColor(255, 255, 255));
    setProperty("circle.font", montserrat);
    setProperty("group.title.color", ink);
    setProperty("group.title.font", montserrat);
    setProperty("group.strapline.color", ink);
    setProperty("group.strapline.font", montserrat);
    setProperty("unselected.circle.background.color", pale);
    setProperty("unselected.circle.text.color", ink);
    setProperty("percentage.loader.color", QColor(27, 44, 66));
}

ContentsStyleSettingsContents *ContentsStyleSettingsContents::load(const QJsonObject &object)
{
    return loadSettings<ContentsStyleSettingsContents>(object);
}

ContentsStyleSettingsOverlay::ContentsStyleSettingsOverlay(QObject *parent)
    : ContentsStyleSettings(QStringLiteral("overlay"), {QStringLiteral("background.color")}, parent)
{
    setProperty("background.color", QColor(32, 37, 51, 179));
}

ContentsStyleSettingsOverlay *ContentsStyleSettingsOverlay::load(const QJsonObject &object)
{
    return loadSettings<ContentsStyleSettingsOverlay>(object);
}

QDebug operator<<(QDebug debug, const ContentsStyleSettingsCTA &settings)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "ContentsStyleSettingsCTA(" << settings.debugPairs() << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ContentsStyleSettingsContents &settings)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "ContentsStyleSettingsContents(" << settings.debugPairs() << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const ContentsStyleSettingsOverlay &settings)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "ContentsStyleSettingsOverlay(" << settings.debugPairs() << ')';
    return debug;
}

void ctaSettingsDebug(const ContentsStyleSettingsCTA *settings)
{
    if (settings)
        qDebug() << *settings;
}

void contentsSettingsDebug(const ContentsStyleSettingsContents *settings)
{
    if (settings)
        qDebug() << *settings;
}

void overlaySettingsDebug(const ContentsStyleSettingsOverlay *settings)
{
    if (settings)
        qDebug() << *settings;
}
