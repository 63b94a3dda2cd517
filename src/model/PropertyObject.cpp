#include "model/PropertyObject.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include <QDebug>
#include <QJsonValue>
#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

int colorComponent(const QString &part)
{
    return qBound(0, part.toInt(), 255);
}

// Reads the form this program writes, "rgba(r,g,b,a)" with 1-3 digit components and a plain
// decimal alpha; false for anything else, which the general reader then takes.
bool readWrittenRgba(const QString &text, QColor *color)
{
    const QChar *pos = text.constData();
    const QChar *const end = pos + text.size();
    if (end - pos < 12 || QStringView(pos, 5) != QLatin1String("rgba("))
        return false;
    pos += 5;
    int components[3];
    for (int &component : components) {
        int value = 0;
        int digits = 0;
        for (; pos < end && digits < 4 && pos->unicode() >= '0' && pos->unicode() <= '9'; ++pos, ++digits)
            value = value * 10 + (pos->unicode() - '0');
        if (digits == 0 || digits > 3 || pos == end || *pos != QLatin1Char(','))
            return false;
        component = qMin(value, 255);
        ++pos;
    }
    char alpha[16];
    int length = 0;
    bool point = false;
    for (; pos < end && *pos != QLatin1Char(')'); ++pos) {
        const char16_t c = pos->unicode();
        if (c == '.' && !point && length > 0) {
            point = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
        if (length == int(sizeof alpha))
            return false;
        alpha[length++] = char(c);
    }
    if (pos + 1 != end || length == 0 || alpha[length - 1] == '.')
        return false;
    double value = 0;
    if (std::from_chars(alpha, alpha + length, value).ec != std::errc())
        return false;
    *color = QColor(components[0], components[1], components[2]);
    color->setAlphaF(qBound(0.0f, float(value), 1.0f));
    return true;
}

} // namespace

QColor colorFromRgbaString(const QString &text)
{
    QColor written;
    if (readWrittenRgba(text, &written))
        return written;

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
    const int hundredths = qBound(0, int(std::floor(color.alphaF() * 100.0 + 0.005)), 100);
    // Written by hand: this runs for every colour of every step at each save.
    char text[32];
    char *out = text;
    const auto appendNumber = [&out](int value) {
        char digits[4];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0)
            *out++ = digits[--count];
    };
    memcpy(out, "rgba(", 5);
    out += 5;
    appendNumber(color.red());
    *out++ = ',';
    appendNumber(color.green());
    *out++ = ',';
    appendNumber(color.blue());
    *out++ = ',';
    appendNumber(hundredths / 100);
    *out++ = '.';
    *out++ = char('0' + hundredths % 100 / 10);
    *out++ = char('0' + hundredths % 10);
    *out++ = ')';
    return QString::fromLatin1(text, out - text);
}

QString extractBodyContent(const QString &html)
{
    // Searched by hand, as the pattern <body[^>]*>(.*?)</body> would match: this runs for every
    // caption at every save. Only the first "<body" can start a match, since a later one has no
    // other '>' and "</body>" after it.
    const qsizetype open = html.indexOf(QLatin1String("<body"));
    if (open < 0)
        return html;
    const qsizetype start = html.indexOf(QLatin1Char('>'), open + 5);
    if (start < 0)
        return html;
    const qsizetype end = html.indexOf(QLatin1String("</body>"), start + 1);
    if (end < 0)
        return html;
    const QString inner = QStringView(html).sliced(start + 1, end - start - 1).trimmed().toString();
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

PropertyDefaults::PropertyDefaults(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    m_names.reserve(qsizetype(entries.size()));
    m_values.reserve(qsizetype(entries.size()));
    for (const auto &[name, value] : entries) {
        m_sortedIndexes.append(m_names.size());
        m_names.append(QByteArray(name));
        m_values.append(value);
    }
    std::sort(m_sortedIndexes.begin(), m_sortedIndexes.end(),
              [this](qsizetype a, qsizetype b) { return m_names.at(a) < m_names.at(b); });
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

void PropertyObject::writeProperties(JsonTextWriter &writer) const
{
    QList<QByteArray> names = dynamicPropertyNames();
    std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
        return std::string_view(a.constData(), size_t(a.size())) <
               std::string_view(b.constData(), size_t(b.size()));
    });
    writer.beginObject();
    for (const QByteArray &name : std::as_const(names)) {
        writer.key(name);
        const QVariant value = property(name.constData());
        if (m_colorKeys.contains(QLatin1StringView(name)))
            writer.value(colorToRgbaString(value.value<QColor>()));
        else
            writer.variantValue(value);
    }
    writer.endObject();
}

template <typename Key>
bool PropertyObject::propertyValue(const Key &key, const QJsonValue &value, QVariant *result) const
{
    if (!m_colorKeys.contains(key)) {
        *result = value.toVariant();
        return true;
    }
    const QColor color = colorFromRgbaString(value.toString());
    if (!color.isValid()) {
        qWarning() << "Unreadable colour kept at its previous value:" << QString(key);
        return false;
    }
    *result = color;
    return true;
}

template <typename Key>
bool PropertyObject::propertyValue(const Key &key, const JsonNode &value, QVariant *result) const
{
    if (!m_colorKeys.contains(key)) {
        *result = value.toVariant();
        return true;
    }
    const QColor color = colorFromRgbaString(value.toString());
    if (!color.isValid()) {
        qWarning() << "Unreadable colour kept at its previous value:" << QString(key);
        return false;
    }
    *result = color;
    return true;
}

void PropertyObject::readProperties(const QJsonObject &source)
{
    QVariant value;
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        const QString key = it.key();
        if (!m_derivedKey.isEmpty() && key == m_derivedKey)
            continue;
        if (propertyValue(key, it.value(), &value))
            setProperty(key.toUtf8().constData(), value);
    }
}

void PropertyObject::initProperties(const PropertyDefaults &defaults, const JsonNode *source)
{
    if (!source) {
        for (qsizetype i = 0; i < defaults.size(); ++i)
            setProperty(defaults.name(i).constData(), defaults.value(i));
        return;
    }
    // An object's members come in key order, so one walk beside the sorted defaults pairs them up,
    // where a look-up per default would search the object again for every key. (The defaults are
    // ASCII, so byte order and the members' order agree on where each default goes.)
    const std::vector<QByteArrayView> &keys = source->keys();
    const std::vector<JsonNode> &values = source->values();
    QVarLengthArray<const JsonNode *, 40> found(defaults.size());
    std::fill(found.begin(), found.end(), nullptr);
    QVarLengthArray<std::pair<QByteArrayView, const JsonNode *>, 8> others;
    qsizetype next = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const QByteArrayView key = keys[i];
        while (next < defaults.size() && QByteArrayView(defaults.sortedName(next)) < key)
            ++next;
        if (next < defaults.size() && QByteArrayView(defaults.sortedName(next)) == key)
            found[defaults.sortedIndex(next++)] = &values[i];
        else if (m_derivedKey.isEmpty() || m_derivedKey != QString::fromUtf8(key.data(), key.size()))
            others.append({key, &values[i]});
    }

    QVariant value;
    for (qsizetype i = 0; i < defaults.size(); ++i) {
        const QByteArray &name = defaults.name(i);
        if (!found[i] || !propertyValue(QLatin1StringView(name), *found[i], &value))
            value = defaults.value(i);
        setProperty(name.constData(), value);
    }
    // Keys the defaults do not name follow in the source's order, as readProperties() adds them.
    for (const auto &[key, json] : others) {
        if (propertyValue(QString::fromUtf8(key), *json, &value))
            setProperty(key.toByteArray().constData(), value);
    }
}

void PropertyObject::copyPropertiesFrom(const PropertyObject &other)
{
    for (const QByteArray &name : dynamicPropertyNames())
        setProperty(name.constData(), QVariant());
    for (const QByteArray &name : other.dynamicPropertyNames())
        setProperty(name.constData(), other.property(name.constData()));
}
