#include "model/JsonText.h"

#include "model/JsonTree.h"

#include <QCborValue>
#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

char *writeUnicodeEscape(char *out, char16_t unit)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = hexDigit((unit >> 12) & 0xf);
    *out++ = hexDigit((unit >> 8) & 0xf);
    *out++ = hexDigit((unit >> 4) & 0xf);
    *out++ = hexDigit(unit & 0xf);
    return out;
}

// Room for bytes more at the end of out, to be written through a pointer: appending byte by byte
// costs more than the escaping itself.
char *growBy(QByteArray &out, qsizetype bytes)
{
    const qsizetype size = out.size();
    if (out.capacity() < size + bytes)
        out.reserve(qMax(size + bytes, 2 * out.capacity()));
    out.resize(size + bytes);
    return out.data() + size;
}

// The escaping of Qt's own writer: quotes, backslashes and control characters escaped, everything
// else as UTF-8, a lone surrogate as a \u escape.
#ifdef __SSE2__
// Whether the eight units at src are plain ASCII that needs no escape: 0x20 to 0x7f, no quote, no
// backslash. (Compared as signed: units from 0x8000 up count as below 0x20.)
bool eightPlainUnits(const char16_t *src, __m128i *units)
{
    *units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(*units, _mm_set1_epi16(0x20)),
                                                      _mm_cmpgt_epi16(*units, _mm_set1_epi16(0x7f))),
                                         _mm_or_si128(_mm_cmpeq_epi16(*units, _mm_set1_epi16('"')),
                                                      _mm_cmpeq_epi16(*units, _mm_set1_epi16('\\'))));
    return _mm_movemask_epi8(special) == 0;
}
#endif

// The escaping of Qt's own writer: quotes, backslashes and control characters escaped, everything
// else as UTF-8, a lone surrogate as a \u escape.
void appendString(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    // Six bytes are the most one UTF-16 unit can take (an escape).
    char *const begin = growBy(out, 2 + 6 * text.size());
    char *dst = begin;
    *dst++ = '"';
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    while (src != end) {
#ifdef __SSE2__
        // Most text is plain ASCII: eight units at a time while it is.
        __m128i units;
        while (end - src >= 8 && eightPlainUnits(src, &units)) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(units, units));
            src += 8;
            dst += 8;
        }
#endif
        // The rest one unit at a time, up to eight before looking for a plain run again.
        const char16_t *const stop = src + std::min<qsizetype>(8, end - src);
        while (src < stop) {
            const char16_t unit = *src++;
            if (unit < 0x80) {
                if (unit >= 0x20 && unit != '"' && unit != '\\') {
                    *dst++ = char(unit);
                    continue;
                }
                *dst++ = '\\';
                switch (unit) {
                case '"':
                    *dst++ = '"';
                    break;
                case '\\':
                    *dst++ = '\\';
                    break;
                case 0x8:
                    *dst++ = 'b';
                    break;
                case 0xc:
                    *dst++ = 'f';
                    break;
                case 0xa:
                    *dst++ = 'n';
                    break;
                case 0xd:
                    *dst++ = 'r';
                    break;
                case 0x9:
                    *dst++ = 't';
                    break;
                default:
                    *dst++ = 'u';
                    *dst++ = '0';
                    *dst++ = '0';
                    *dst++ = hexDigit(unit >> 4);
                    *dst++ = hexDigit(unit & 0xf);
                }
            } else if (unit < 0x800) {
                *dst++ = char(0xc0 | (unit >> 6));
                *dst++ = char(0x80 | (unit & 0x3f));
            } else if (unit < 0xd800 || unit > 0xdfff) {
                *dst++ = char(0xe0 | (unit >> 12));
                *dst++ = char(0x80 | ((unit >> 6) & 0x3f));
                *dst++ = char(0x80 | (unit & 0x3f));
            } else if (unit < 0xdc00 && src != end && *src >= 0xdc00 && *src <= 0xdfff) {
                const uint code = 0x10000 + ((uint(unit) - 0xd800) << 10) + (uint(*src++) - 0xdc00);
                *dst++ = char(0xf0 | (code >> 18));
                *dst++ = char(0x80 | ((code >> 12) & 0x3f));
                *dst++ = char(0x80 | ((code >> 6) & 0x3f));
                *dst++ = char(0x80 | (code & 0x3f));
            } else {
                dst = writeUnicodeEscape(dst, unit);
            }
        }
    }
    *dst++ = '"';
    out.resize(start + (dst - begin));
}

void appendIndent(QByteArray &out, int indent)
{
    memset(growBy(out, 4 * indent), ' ', size_t(4 * indent));
}

void appendValue(QByteArray &out, const QJsonValue &value, int indent);

void appendObject(QByteArray &out, const QJsonObject &object, int indent)
{
    out.append("{\n", 2);
    for (auto it = object.constBegin(); it != object.constEnd();) {
        appendIndent(out, indent + 1);
        appendString(out, it.key());
        out.append(": ", 2);
        appendValue(out, it.value(), indent + 1);
        ++it;
        out.append(it == object.constEnd() ? "\n" : ",\n");
    }
    appendIndent(out, indent);
    out.append('}');
}

void appendArray(QByteArray &out, const QJsonArray &array, int indent)
{
    out.append("[\n", 2);
    for (auto it = array.constBegin(); it != array.constEnd();) {
        appendIndent(out, indent + 1);
        appendValue(out, *it, indent + 1);
        ++it;
        out.append(it == array.constEnd() ? "\n" : ",\n");
    }
    appendIndent(out, indent);
    out.append(']');
}

void appendNumber(QByteArray &out, const QJsonValue &value)
{
    // A JSON value keeps whole numbers apart from doubles, and Qt writes the two differently
    // (1000000 and 1e+06); the CBOR form tells which one this is.
    const QCborValue cbor = QCborValue::fromJsonValue(value);
    if (cbor.isInteger()) {
        out.append(QByteArray::number(cbor.toInteger()));
        return;
    }
    const double number = value.toDouble();
    if (std::isfinite(number))
        out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
    else
        out.append("null", 4);
}

void appendValue(QByteArray &out, const QJsonValue &value, int indent)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null", 4);
        break;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double:
        appendNumber(out, value);
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray(), indent);
        break;
    case QJsonValue::Object:
        appendObject(out, value.toObject(), indent);
        break;
    }
}

} // namespace

QByteArray indentedJsonText(const QJsonObject &object)
{
    QByteArray out;
    out.reserve(1 << 16);
    appendObject(out, object, 0);
    out.append('\n');
    return out;
}

JsonTextWriter::JsonTextWriter()
{
    m_text.reserve(1 << 16);
}

QByteArray JsonTextWriter::takeText()
{
    if (m_levels.isEmpty())
        m_text.append('\n');
    return std::exchange(m_text, QByteArray());
}

void JsonTextWriter::beforeValue()
{
    if (m_levels.isEmpty())
        return;
    Level &level = m_levels.last();
    if (!level.array)
        return; // key() wrote the member's start
    m_text.append(level.empty ? "\n" : ",\n", level.empty ? 1 : 2);
    level.empty = false;
    appendIndent(m_text, int(m_levels.size()));
}

void JsonTextWriter::beginObject()
{
    beforeValue();
    m_text.append('{');
    m_levels.append(Level{false, true, {}});
}

void JsonTextWriter::beginArray()
{
    beforeValue();
    m_text.append('[');
    m_levels.append(Level{true, true, {}});
}

void JsonTextWriter::endLevel(char close)
{
    m_levels.removeLast();
    // Qt writes an empty object or array with its line break and indented end as well.
    m_text.append('\n');
    appendIndent(m_text, int(m_levels.size()));
    m_text.append(close);
}

void JsonTextWriter::endObject()
{
    endLevel('}');
}

void JsonTextWriter::endArray()
{
    endLevel(']');
}

void JsonTextWriter::key(QByteArrayView key)
{
    Level &level = m_levels.last();
    bool plain = true;
    for (const char c : key)
        plain = plain && uchar(c) >= 0x20 && uchar(c) < 0x80 && c != '"' && c != '\\';
    // Byte order is a QJsonObject's key order only for plain ASCII keys.
    if (!plain) {
        m_inKeyOrder = false;
    } else if (!level.empty && !jsonKeyLess(level.lastKey, key)) {
        m_inKeyOrder = false;
        qWarning() << "JSON member out of key order:" << key.toByteArray();
    }
    const bool first = level.empty;
    level.lastKey = key;
    level.empty = false;
    const int indent = 4 * int(m_levels.size());
    if (!plain) {
        m_text.append(first ? "\n" : ",\n", first ? 1 : 2);
        appendIndent(m_text, int(m_levels.size()));
        appendString(m_text, QString::fromUtf8(key));
        m_text.append(": ", 2);
        return;
    }
    // One piece of room for the separator, the indent, the quoted key and ": ".
    char *out = growBy(m_text, (first ? 1 : 2) + indent + key.size() + 4);
    if (!first)
        *out++ = ',';
    *out++ = '\n';
    memset(out, ' ', size_t(indent));
    out += indent;
    *out++ = '"';
    memcpy(out, key.data(), size_t(key.size()));
    out += key.size();
    memcpy(out, "\": ", 3);
}

void JsonTextWriter::value(const QString &text)
{
    beforeValue();
    appendString(m_text, text);
}

void JsonTextWriter::value(bool flag)
{
    beforeValue();
    m_text.append(flag ? QByteArrayView("true") : QByteArrayView("false"));
}

void JsonTextWriter::value(qint64 number)
{
    beforeValue();
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    m_text.append(digits, result.ptr - digits);
}

void JsonTextWriter::variantValue(const QVariant &value)
{
    // The common types read in place, without a copy out of the variant.
    switch (value.typeId()) {
    case QMetaType::Bool:
        this->value(*static_cast<const bool *>(value.constData()));
        return;
    case QMetaType::Int:
        this->value(qint64(*static_cast<const int *>(value.constData())));
        return;
    case QMetaType::LongLong:
        this->value(qint64(*static_cast<const qlonglong *>(value.constData())));
        return;
    case QMetaType::QString:
        this->value(*static_cast<const QString *>(value.constData()));
        return;
    default:
        break;
    }
    beforeValue();
    appendValue(m_text, QJsonValue::fromVariant(value), int(m_levels.size()));
}
