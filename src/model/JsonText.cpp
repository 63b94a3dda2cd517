#include "model/JsonText.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    const char escape[6] = {'\\',
                            'u',
                            hexDigit((unit >> 12) & 0xf),
                            hexDigit((unit >> 8) & 0xf),
                            hexDigit((unit >> 4) & 0xf),
                            hexDigit(unit & 0xf)};
    out.append(escape, 6);
}

// The escaping of Qt's own writer: quotes, backslashes and control characters escaped, everything
// else as UTF-8, a lone surrogate as a \u escape.
void appendString(QByteArray &out, const QString &text)
{
    out.append('"');
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = src + text.size();
    while (src != end) {
        const char16_t unit = *src++;
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != '"' && unit != '\\') {
                out.append(char(unit));
                continue;
            }
            out.append('\\');
            switch (unit) {
            case '"':
                out.append('"');
                break;
            case '\\':
                out.append('\\');
                break;
            case 0x8:
                out.append('b');
                break;
            case 0xc:
                out.append('f');
                break;
            case 0xa:
                out.append('n');
                break;
            case 0xd:
                out.append('r');
                break;
            case 0x9:
                out.append('t');
                break;
            default:
                out.append("u00", 3);
                out.append(hexDigit(unit >> 4));
                out.append(hexDigit(unit & 0xf));
            }
        } else if (unit < 0x800) {
            out.append(char(0xc0 | (unit >> 6)));
            out.append(char(0x80 | (unit & 0x3f)));
        } else if (unit < 0xd800 || unit > 0xdfff) {
            out.append(char(0xe0 | (unit >> 12)));
            out.append(char(0x80 | ((unit >> 6) & 0x3f)));
            out.append(char(0x80 | (unit & 0x3f)));
        } else if (unit < 0xdc00 && src != end && *src >= 0xdc00 && *src <= 0xdfff) {
            const uint code = 0x10000 + ((uint(unit) - 0xd800) << 10) + (uint(*src++) - 0xdc00);
            out.append(char(0xf0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3f)));
            out.append(char(0x80 | ((code >> 6) & 0x3f)));
            out.append(char(0x80 | (code & 0x3f)));
        } else {
            appendUnicodeEscape(out, unit);
        }
    }
    out.append('"');
}

void appendIndent(QByteArray &out, int indent)
{
    out.append(qsizetype(4 * indent), ' ');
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
