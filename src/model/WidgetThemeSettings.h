#pragma once

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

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

    int id() const { return property("id").toInt(); }
    QString name() const { return property("name").toString(); }
};

// A theme colour text: six hexadecimal digits, with or without "0x" or "#" before them. Only the
// low 24 bits count; an invalid colour when the text is not a number that fits a signed 32-bit int.
QColor themeColorFromText(const QString &text);
