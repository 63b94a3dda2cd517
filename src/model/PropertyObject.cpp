/*
 * Converts colours between QColor and the "rgba(r,g,b,a)" text this program writes, takes the
 * inner part of rich-text HTML, and builds a one-paragraph rich-text document. PropertyObject
 * keeps settings in a table: one value slot per key of a shared PropertyDefaults, found by
 * position, plus a list of extra keys. PropertyDefaults keeps its names in the order given and a
 * second index sorted in JSON key order. That index gives binary-search look-ups and lets reading
 * and writing walk defaults and JSON members side by side in one pass. initProperties() binds the
 * defaults once, on an object that has none yet; setValue() stores and then sends a change event,
 * and event() moves any stray QObject dynamic property into the table.
 */
#include "model/PropertyObject.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QJsonValue>
#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

// Text that is not a number gives 0, and the result is clamped, so "300" gives 255 and "-4" gives
// 0.
int colorComponent(const QString &part)
{
    return qBound(0, part.toInt(), 255);
}

uint codeOf(QChar c)
{
    return c.unicode();
}

// Through uchar, so bytes above 127 compare as positive codes, the same as the QChar overload
// gives.
uint codeOf(char c)
{
    return uchar(c);
}

// Reads the form this program writes, "rgba(r,g,b,a)" with 1-3 digit components and a plain
// decimal alpha; false for anything else, which the general reader then takes.
template <typename Char> bool readWrittenRgba(const Char *pos, const Char *const end, QColor *color)
{
    static constexpr char prefix[] = "rgba(";
    // Texts under 12 characters are refused before any scan.
    if (end - pos < 12)
        return false;
    for (int i = 0; i < 5; ++i) {
        if (codeOf(pos[i]) != uchar(prefix[i]))
            return false;
    }
    pos += 5;
    int components[3];
    for (int &component : components) {
        int value = 0;
        int digits = 0;
        // At most four digits are read, so a long run of digits cannot overflow value; a fourth
        // digit is then refused below. "12a," fails because pos stops at 'a', not ','.
        for (; pos < end && digits < 4 && codeOf(*pos) >= '0' && codeOf(*pos) <= '9'; ++pos, ++digits)
            value = value * 10 + int(codeOf(*pos) - '0');
        if (digits == 0 || digits > 3 || pos == end || codeOf(*pos) != ',')
            return false;
        // Three digits still reach 999; "rgba(999,..." keeps 255.
        component = qMin(value, 255);
        ++pos;
    }
    char alpha[16];
    int length = 0;
    bool point = false;
    // The alpha is copied into a local buffer for from_chars: digits and at most one point, never
    // first, so "0.5" passes and ".5" fails; "1." fails below.
    for (; pos < end && codeOf(*pos) != ')'; ++pos) {
        const uint c = codeOf(*pos);
        if (c == '.' && !point && length > 0) {
            point = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
        // More than 16 alpha characters are refused rather than overrun the buffer.
        if (length == int(sizeof alpha))
            return false;
        alpha[length++] = char(c);
    }
    // The ')' must be the very last character: "rgba(1,2,3,0.5) " with a trailing blank fails here
    // and goes to the general reader, which trims.
    if (pos + 1 != end || length == 0 || alpha[length - 1] == '.')
        return false;
    double value = 0;
    // from_chars reads "0.5" the same whatever the locale.
    if (std::from_chars(alpha, alpha + length, value).ec != std::errc())
        return false;
    *color = QColor(components[0], components[1], components[2]);
    // An alpha above 1 is clamped: "rgba(0,0,0,7)" gives an opaque colour.
    color->setAlphaF(qBound(0.0f, float(value), 1.0f));
    return true;
}

} // namespace

QColor colorFromRgbaString(const QString &text)
{
    QColor written;
    // The fast path takes the exact written form without allocating.
    if (readWrittenRgba(text.constData(), text.constData() + text.size(), &written))
        return written;

    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('#'))) {
        // QColor reads #rgb, #rrggbb and #aarrggbb.
        const QColor color(trimmed);
        return color.isValid() ? color : QColor();
    }

    // Prefixes are matched without case, and a trimmed text with no prefix is read as the
    // four-part form. "rgb(1, 2, 3)" becomes "1,2,3": three parts, opaque. "rgba(1,2,3)" has three
    // parts where four are needed and gives an invalid QColor.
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

    // Parts that are not numbers become 0; an unreadable alpha also becomes 0, which is fully
    // transparent.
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
    // Digits are collected lowest first and then emitted in reverse; the four-slot buffer is
    // enough, since components are 0..255 and the whole alpha part is 0 or 1.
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
    // The longest text, "rgba(255,255,255,1.00)", has 22 characters, well inside the 32-byte
    // buffer.
    memcpy(out, "rgba(", 5);
    out += 5;
    appendNumber(color.red());
    *out++ = ',';
    appendNumber(color.green());
    *out++ = ',';
    appendNumber(color.blue());
    *out++ = ',';
    // Hundredths 100 give "1.00", 7 give "0.07". An 8-bit alpha of 128 (0.50196) gives
    // floor(50.196 + 0.005) = 50, that is "0.50".
    appendNumber(hundredths / 100);
    *out++ = '.';
    *out++ = char('0' + hundredths % 100 / 10);
    *out++ = char('0' + hundredths % 10);
    *out++ = ')';
    // The text is ASCII only, so the Latin-1 conversion is exact.
    return QString::fromLatin1(text, out - text);
}

QString extractBodyContent(const QString &html)
{
    // Searched by hand, as the pattern <body[^>]*>(.*?)</body> would match: this runs for every
    // caption at every save. Only the first "<body" can start a match, since a later one has no
    // other '>' and "</body>" after it.
    const qsizetype open = html.indexOf(QLatin1String("<body"));
    // Each missing part returns the input unchanged, as does an empty body below. "<body
    // style=x><p>A</p></body>" gives "<p>A</p>".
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
    // The disc style is put in front of every list style written as '<ul style="'; a bare "<ul>"
    // is left untouched.
    result.replace(QLatin1String("<ul style=\""), QLatin1String("<ul style=\"list-style-type: disc; "));
    return result;
}

QString richTextDocument(const QString &plainText, bool centered)
{
    // Built once and shared by every call. Escaping keeps markup in the text as text: "a<b" is
    // written as "a&lt;b".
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

namespace {

bool byteLess(QByteArrayView a, QByteArrayView b)
{
    // The one ordering used for JSON keys; the sorted defaults rely on it to line up with object
    // members in initProperties().
    return jsonKeyLess(a, b);
}

} // namespace

// m_sortedIndexes holds positions into m_names in key order; names and values keep the order
// given, so position i means the same key in every object that uses these defaults.
PropertyDefaults::PropertyDefaults(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    m_names.reserve(qsizetype(entries.size()));
    m_values.reserve(qsizetype(entries.size()));
    m_colors.reserve(qsizetype(entries.size()));
    for (const auto &[name, value] : entries) {
        m_sortedIndexes.append(m_names.size());
        m_names.append(QByteArray(name));
        m_values.append(value);
        m_colors.append(value.typeId() == QMetaType::QColor);
    }
    std::sort(m_sortedIndexes.begin(), m_sortedIndexes.end(),
              [this](qsizetype a, qsizetype b) { return byteLess(m_names.at(a), m_names.at(b)); });
}

// A lower-bound binary search over the sorted positions that returns the original position, or -1.
// With names "b","a", sorted positions are [1,0]; looking up "b", middle 1 finds "b", so high
// becomes 1; middle 0 finds "a" < "b", so low becomes 1; the match gives position 0.
qsizetype PropertyDefaults::indexOf(QByteArrayView name) const
{
    qsizetype low = 0;
    qsizetype high = m_sortedIndexes.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        const QByteArray &candidate = sortedName(middle);
        if (byteLess(candidate, name))
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_sortedIndexes.size() && QByteArrayView(sortedName(low)) == name)
        return sortedIndex(low);
    return -1;
}

PropertyObject::PropertyObject(QStringList colorKeys, QString derivedKey)
    : m_colorKeys(std::move(colorKeys)), m_derivedKey(std::move(derivedKey))
{}

// A non-negative index is a default's position; otherwise the key is looked up by name in the
// colour-key list.
bool PropertyObject::isColorKey(qsizetype index, QByteArrayView key) const
{
    if (index >= 0)
        return m_defaults->isColor(index);
    // Colour keys are ASCII: a key outside it, taken as Latin-1, matches none either way.
    return m_colorKeys.contains(QLatin1StringView(key.data(), key.size()));
}

// Default keys come from the table, extras are searched one by one, and an unknown key gives an
// invalid QVariant.
QVariant PropertyObject::value(QByteArrayView key) const
{
    const qsizetype index = defaultIndex(key);
    if (index >= 0)
        return m_values.at(index);
    for (const Extra &extra : m_extras) {
        if (QByteArrayView(extra.key) == key)
            return extra.value;
    }
    return {};
}

// A default key keeps its slot even when set invalid, and propertyKeys() then leaves it out. An
// extra set invalid is removed, and an invalid value for an unknown key adds nothing.
void PropertyObject::storeValue(QByteArrayView key, const QVariant &value)
{
    const qsizetype index = defaultIndex(key);
    if (index >= 0) {
        m_values[index] = value;
        return;
    }
    for (qsizetype i = 0; i < m_extras.size(); ++i) {
        if (QByteArrayView(m_extras.at(i).key) == key) {
            if (value.isValid())
                m_extras[i].value = value;
            else
                m_extras.removeAt(i);
            return;
        }
    }
    if (value.isValid())
        m_extras.append({key.toByteArray(), value});
}

// The event is sent synchronously after the store, so handlers read the new value; event() finds
// no QObject property for it and leaves the table alone.
void PropertyObject::setValue(QByteArrayView key, const QVariant &value)
{
    storeValue(key, value);
    QDynamicPropertyChangeEvent event(key.toByteArray());
    QCoreApplication::sendEvent(this, &event);
}

bool PropertyObject::event(QEvent *event)
{
    // A setting written through a plain QObject pointer lands as a dynamic property, where nothing
    // reads it: take it into the table and say so, the caller is to be mended.
    if (event->type() == QEvent::DynamicPropertyChange) {
        // Clearing the stray property sends another change event of its own, which finds no value
        // and stops there.
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        const QVariant stray = QObject::property(name.constData());
        if (stray.isValid()) {
            qWarning() << "A setting was written as a QObject property:" << name;
            QObject::setProperty(name.constData(), QVariant());
            storeValue(name, stray);
        }
    }
    return QObject::event(event);
}

// A stored QColor is returned as it is; anything else is read as colour text and gives an invalid
// QColor when unreadable.
QColor PropertyObject::colorProperty(const char *key) const
{
    const QVariant stored = property(key);
    if (stored.metaType().id() == QMetaType::QColor)
        return stored.value<QColor>();
    return colorFromRgbaString(stored.toString());
}

// Valid default keys come in the defaults' given order, then extras in the order they were added;
// the list is not sorted.
QStringList PropertyObject::propertyKeys() const
{
    QStringList keys;
    keys.reserve(m_values.size() + m_extras.size());
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        if (m_values.at(i).isValid())
            keys.append(QString::fromUtf8(m_defaults->name(i)));
    }
    for (const Extra &extra : m_extras)
        keys.append(QString::fromUtf8(extra.key));
    return keys;
}

namespace {

// One key of a property object, for writing in key order.
struct KeyValue
{
    // Points into a key owned by an Extra or by the defaults, so it is only valid while the object
    // stays unchanged.
    QByteArrayView key;
    const QVariant *value;
    bool color;
};

} // namespace

// Calls write(key, value, color) for every key this object has, in byte order of the keys.
template <typename Write>
static void forEachInKeyOrder(const PropertyDefaults *defaults, const QList<QVariant> &values,
                              const QVarLengthArray<KeyValue, 4> &extras, Write write)
{
    // A merge: defaults are walked in sorted order, and the sorted extras that come before each
    // default's name are written ahead of it. Defaults "a","c" and extra "b" give a, b, c; invalid
    // defaults are skipped.
    qsizetype next = 0;
    const qsizetype count = defaults ? defaults->size() : 0;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype index = defaults->sortedIndex(n);
        const QVariant &value = values.at(index);
        if (!value.isValid())
            continue;
        const QByteArray &name = defaults->name(index);
        for (; next < extras.size() && byteLess(extras.at(next).key, name); ++next)
            write(extras.at(next).key, *extras.at(next).value, extras.at(next).color);
        write(QByteArrayView(name), value, defaults->isColor(index));
    }
    for (; next < extras.size(); ++next)
        write(extras.at(next).key, *extras.at(next).value, extras.at(next).color);
}

void PropertyObject::writeProperties(QJsonObject &target) const
{
    // Extras are sorted here and their colour flag comes from the name list, since they have no
    // default position.
    QVarLengthArray<KeyValue, 4> extras;
    for (const Extra &extra : m_extras)
        extras.append({extra.key, &extra.value, isColorKey(-1, extra.key)});
    std::sort(extras.begin(), extras.end(),
              [](const KeyValue &a, const KeyValue &b) { return byteLess(a.key, b.key); });
    // A JSON object keeps its keys sorted; inserting them in that order always appends.
    forEachInKeyOrder(m_defaults, m_values, extras,
                      [&target](QByteArrayView key, const QVariant &value, bool color) {
                          const QString name = QString::fromUtf8(key);
                          // Colours are written as rgba text, everything else through
                          // QJsonValue::fromVariant.
                          if (color)
                              target.insert(name, colorToRgbaString(value.value<QColor>()));
                          else
                              target.insert(name, QJsonValue::fromVariant(value));
                      });
}

void PropertyObject::writeProperties(JsonTextWriter &writer) const
{
    QVarLengthArray<KeyValue, 4> extras;
    for (const Extra &extra : m_extras)
        extras.append({extra.key, &extra.value, isColorKey(-1, extra.key)});
    std::sort(extras.begin(), extras.end(),
              [](const KeyValue &a, const KeyValue &b) { return byteLess(a.key, b.key); });
    writer.beginObject();
    forEachInKeyOrder(m_defaults, m_values, extras,
                      [&writer](QByteArrayView key, const QVariant &value, bool color) {
                          writer.key(key);
                          if (color)
                              writer.value(colorToRgbaString(value.value<QColor>()));
                          else
                              writer.variantValue(value);
                      });
    writer.endObject();
}

template <typename Json>
bool PropertyObject::propertyValue(bool color, QByteArrayView key, const Json &value, QVariant *result)
{
    // Only colours can fail. On failure result is left untouched, so callers keep the earlier
    // value.
    if (!color) {
        *result = value.toVariant();
        return true;
    }
    QColor parsed;
    bool read = false;
    if constexpr (std::is_same_v<Json, JsonNode>) {
        // Colours as this program writes them are read from the document text without a QString.
        const QLatin1StringView plain = value.plainText();
        // When plainText() returns a null view, or the fast reader refuses the text, toString()
        // and the general reader are used instead.
        read = !plain.isNull() && readWrittenRgba(plain.data(), plain.data() + plain.size(), &parsed);
    }
    if (!read)
        parsed = colorFromRgbaString(value.toString());
    if (!parsed.isValid()) {
        qWarning() << "Unreadable colour kept at its previous value:" << QString::fromUtf8(key);
        return false;
    }
    *result = parsed;
    return true;
}

void PropertyObject::readProperties(const QJsonObject &source)
{
    QVariant value;
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        const QString key = it.key();
        // The derived key is never read back from the source.
        if (!m_derivedKey.isEmpty() && key == m_derivedKey)
            continue;
        const QByteArray name = key.toUtf8();
        // Each key goes through setValue(), so every one sends a change event; an unreadable
        // colour leaves the previous value.
        if (propertyValue(isColorKey(defaultIndex(name), name), name, it.value(), &value))
            setValue(name, value);
    }
}

void PropertyObject::initProperties(const PropertyDefaults &defaults, const JsonNode *source)
{
    // Binding happens once per object, before it holds any values.
    Q_ASSERT(!m_defaults && m_extras.isEmpty());
    m_defaults = &defaults;
    // Without a source, every default value is copied.
    if (!source) {
        m_values.reserve(defaults.size());
        for (qsizetype i = 0; i < defaults.size(); ++i)
            m_values.append(defaults.value(i));
        return;
    }
    m_values.resize(defaults.size());
    // An object's members come in key order, so one walk beside the sorted defaults pairs them up,
    // where a look-up per default would search the object again for every key. (The defaults are
    // ASCII, so byte order and the members' order agree on where each default goes.)
    const std::vector<QByteArrayView> &keys = source->keys();
    const std::vector<JsonNode> &values = source->values();
    // found is indexed by the defaults' original positions; up to 40 defaults need no heap.
    QVarLengthArray<const JsonNode *, 40> found(defaults.size());
    std::fill(found.begin(), found.end(), nullptr);
    QVarLengthArray<std::pair<QByteArrayView, const JsonNode *>, 8> others;
    qsizetype next = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const QByteArrayView key = keys[i];
        int order = -1;
        // Defaults ordered before the key are skipped. With sorted defaults "a","c","d" and keys
        // "b","c": "b" passes "a", meets "c" with order > 0 and becomes an extra; "c" then
        // matches.
        while (next < defaults.size() && (order = jsonKeyCompare(defaults.sortedName(next), key)) < 0)
            ++next;
        if (next < defaults.size() && order == 0)
            found[defaults.sortedIndex(next++)] = &values[i];
        else if (m_derivedKey.isEmpty() || m_derivedKey != QLatin1StringView(key.data(), key.size()))
            others.append({key, &values[i]});
    }

    for (qsizetype i = 0; i < defaults.size(); ++i) {
        // A default missing from the source, or one whose colour is unreadable, takes its default
        // value.
        if (!found[i] || !propertyValue(defaults.isColor(i), defaults.name(i), *found[i], &m_values[i]))
            m_values[i] = defaults.value(i);
    }
    // Keys the defaults do not name follow in the source's order, as readProperties() adds them.
    QVariant value;
    // Extras are appended directly, sending no change events.
    for (const auto &[key, json] : others) {
        if (propertyValue(isColorKey(-1, key), key, *json, &value))
            m_extras.append({key.toByteArray(), value});
    }
}

// With the same defaults, values and extras are copied whole. Otherwise each valid value is stored
// by name, and names these defaults lack become extras. Neither path sends change events.
void PropertyObject::copyPropertiesFrom(const PropertyObject &other)
{
    if (m_defaults == other.m_defaults) {
        m_values = other.m_values;
        m_extras = other.m_extras;
        return;
    }
    for (QVariant &value : m_values)
        value = QVariant();
    m_extras.clear();
    for (qsizetype i = 0; i < other.m_values.size(); ++i) {
        if (other.m_values.at(i).isValid())
            storeValue(other.m_defaults->name(i), other.m_values.at(i));
    }
    for (const Extra &extra : other.m_extras)
        storeValue(extra.key, extra.value);
}

// A PropertyObject is read through its own property(); a null object gives an invalid QVariant.
QVariant settingValue(const QObject *object, const char *key)
{
    if (const auto *settings = qobject_cast<const PropertyObject *>(object))
        return settings->property(key);
    return object ? object->property(key) : QVariant();
}

void setSettingValue(QObject *object, const char *key, const QVariant &value)
{
    // Writing to a null object does nothing.
    if (auto *settings = qobject_cast<PropertyObject *>(object))
        settings->setProperty(key, value);
    else if (object)
        object->setProperty(key, value);
}
