#include "model/PropertyObject.h"

#include <QDebug>
#include <QJsonValue>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

int colorComponent(const QString &part)
{
    return qBound(0, part.toInt(), 255);
}

} // namespace

QColor colorFromRgbaString(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('#'))) {
        // QColor reads #rgb, #rrggbb and #aarrggbb.
        const QColor color(trimmed);
        return color.isValid() ? color : QColor();
    }

    QString body = trimmed;
    bool opaqueForm = false;
    if (body.startsWith(QLatin1String("rgba("), Qt::CaseInsensitive)) {
        body.remove(0, 5);
    } else if (body.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive)) {
        body.remove(0, 4);
        opaqueForm = true;
    }
    body.remove(QLatin1Char(')'));
    body = body.simplified().remove(QLatin1Char(' '));

    const QStringList parts = body.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != (opaqueForm ? 3 : 4))
        return QColor();

    QColor color(colorComponent(parts.at(0)), colorComponent(parts.at(1)), colorComponent(parts.at(2)));
    if (!opaqueForm)
        color.setAlphaF(qBound(0.0f, parts.at(3).toFloat(), 1.0f));
    return color;
}

QString colorToRgbaString(const QColor &color)
{
    // QColor keeps 16-bit alpha, so a read fraction such as 0.07 comes back a hair below it;
    // the half-hundredth nudge gives the written text back, while 8-bit alphas (whose hundredths
    // are never within 0.019 of the next step) still floor as before.
    const int hundredths = int(std::floor(color.alphaF() * 100.0 + 0.005));
    const QString alpha = QString::number(hundredths / 100.0, 'f', 2);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

QString extractBodyContent(const QString &html)
{
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*?)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = body.match(html);
    if (!match.hasMatch())
        return html;
    const QString inner = match.captured(1).trimmed();
    return inner.isEmpty() ? html : inner;
}

QString derivedBodyHtml(const QString &richText)
{
    QString result = extractBodyContent(richText);
    result.replace(QLatin1String("<ul style=\""), QLatin1String("<ul style=\"list-style-type: disc; "));
    return result;
}

QString richTextDocument(const QString &plainText, bool centered)
{
    static const QString templateText = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" />"
        "<style type=\"text/css\">\n"
        "p, li { white-space: pre-wrap; }\n"
        "hr { height: 1px; border-width: 0; }\n"
        "li.unchecked::marker { content: \"\\2610\"; }\n"
        "li.checked::marker { content: \"\\2612\"; }\n"
        "</style></head><body style=\" font-family:'Segoe UI'; font-size:9pt; font-weight:400; "
        "font-style:normal;\">\n"
        "<p %1 style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
        "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:700;\">%2</span></p>"
        "</body></html>");
    // One arg() call fills both places, so a "%1" inside the text stays as typed.
    return templateText.arg(centered ? QStringLiteral("align=\"center\"") : QString(),
                            plainText.toHtmlEscaped());
}

PropertyObject::PropertyObject(QStringList colorKeys, QString derivedKey)
    : m_colorKeys(std::move(colorKeys)), m_derivedKey(std::move(derivedKey))
{}

QStringList PropertyObject::propertyKeys() const
{
    QStringList keys;
    const QList<QByteArray> names = dynamicPropertyNames();
    keys.reserve(names.size());
    for (const QByteArray &name : names)
        keys.append(QString::fromUtf8(name));
    return keys;
}

void PropertyObject::writeProperties(QJsonObject &target) const
{
    // A JSON object keeps its keys sorted; inserting them in that order always appends, where the
    // order of creation moves the object's contents at nearly every insert.
    QList<QByteArray> names = dynamicPropertyNames();
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : std::as_const(names)) {
        const QString key = QString::fromUtf8(name);
        const QVariant value = property(name.constData());
        if (m_colorKeys.contains(key))
            target.insert(key, colorToRgbaString(value.value<QColor>()));
        else
            target.insert(key, QJsonValue::fromVariant(value));
    }
}

void PropertyObject::readProperties(const QJsonObject &source)
{
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        const QString &key = it.key();
        if (!m_derivedKey.isEmpty() && key == m_derivedKey)
            continue;
        const QByteArray name = key.toUtf8();
        if (m_colorKeys.contains(key)) {
            const QColor color = colorFromRgbaString(it.value().toString());
            if (color.isValid())
                setProperty(name.constData(), color);
            else
                qWarning() << "Unreadable colour kept at its previous value:" << key;
            continue;
        }
        setProperty(name.constData(), it.value().toVariant());
    }
}

void PropertyObject::copyPropertiesFrom(const PropertyObject &other)
{
    for (const QByteArray &name : dynamicPropertyNames())
        setProperty(name.constData(), QVariant());
    for (const QByteArray &name : other.dynamicPropertyNames())
        setProperty(name.constData(), other.property(name.constData()));
}
