#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

// The order of texts a and b by their bytes, the order of a read QJsonObject's keys: below 0 when a
// comes first, 0 when they are the same. Written out because keys sharing long prefixes are compared
// at every member read.
inline int jsonKeyCompare(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char *const left = a.data();
    const char *const right = b.data();
    qsizetype i = 0;
    for (; i + 8 <= common; i += 8) {
        quint64 x;
        quint64 y;
        memcpy(&x, left + i, 8);
        memcpy(&y, right + i, 8);
        if (x != y)
            return qFromBigEndian(x) < qFromBigEndian(y) ? -1 : 1;
    }
    for (; i < common; ++i) {
        if (left[i] != right[i])
            return uchar(left[i]) < uchar(right[i]) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

inline bool jsonKeyLess(QByteArrayView a, QByteArrayView b)
{
    return jsonKeyCompare(a, b) < 0;
}

// One value of a JsonTree. An object holds its members as a QJsonObject read by Qt holds them: in
// the order of their keys' UTF-8 bytes, one member per key (the last of a repeated key).
class JsonNode
{
public:
    enum class Type : quint8 { Null, Bool, Integer, Double, String, Array, Object };

    Type type() const { return m_type; }
    bool isObject() const { return m_type == Type::Object; }
    bool isArray() const { return m_type == Type::Array; }

    // The text of a string; empty for every other type, as QJsonValue::toString().
    const QString &toString() const
    {
        if (m_type == Type::String && m_plainSize > 0 && m_string.isNull())
            m_string = QString::fromLatin1(m_plain, m_plainSize);
        return m_string;
    }
    // The text of a string written as plain ASCII without escapes, as it stands in the document,
    // without making a QString of it; null for any other string or type.
    QLatin1StringView plainText() const
    {
        return m_type == Type::String && m_plainSize > 0 ? QLatin1StringView(m_plain, m_plainSize)
                                                         : QLatin1StringView();
    }
    // As QJsonValue::toVariant() gives it.
    QVariant toVariant() const;
    QJsonValue toJsonValue() const;

    // The elements of an array, the values of an object's members.
    const std::vector<JsonNode> &values() const { return m_values; }
    // The keys of an object's members, beside values().
    const std::vector<QByteArrayView> &keys() const { return m_keys; }
    // The member's value; null when there is none or this is no object.
    const JsonNode *member(QByteArrayView key) const;
    // The member's value if it is an object, else an empty object, as QJsonValue::toObject().
    const JsonNode &object(QByteArrayView key) const;
    static const JsonNode &emptyObject();

private:
    friend class JsonTree;
    friend class JsonTreeBuilder;
    friend class JsonTreeParser;

    Type m_type = Type::Null;
    bool m_flag = false;
    // The length of m_plain; 0 when the string's text is in m_string.
    quint32 m_plainSize = 0;
    union {
        qint64 m_integer = 0;
        double m_double;
        // A plain ASCII string in the document text: most strings of a project file are read only
        // once, into a model value, or are colours that never need a QString.
        const char *m_plain;
    };
    mutable QString m_string;
    std::vector<JsonNode> m_values;
    std::vector<QByteArrayView> m_keys;
};

// A JSON document read for building model objects from it, in a fraction of the time of
// QJsonDocument::fromJson(): the document files of large projects are opened with every edit.
class JsonTree
{
public:
    JsonTree() = default;
    JsonTree(const JsonTree &) = delete;
    JsonTree &operator=(const JsonTree &) = delete;
    JsonTree(JsonTree &&) = default;
    JsonTree &operator=(JsonTree &&) = default;

    // Reads text whose top level is an object. False for anything the fast reader does not take
    // (any error, and rare forms such as a byte order mark or numbers beyond 2^53): read those with
    // QJsonDocument, which also names the error.
    bool parse(const QByteArray &text);
    // The same tree from an object Qt has read.
    static JsonTree fromJsonObject(const QJsonObject &object);

    const JsonNode &root() const { return m_root; }

private:
    friend class JsonTreeParser;

    QByteArray m_text;
    // Keys that are not found as they are in m_text: decoded escapes, or keys of a QJsonObject.
    std::deque<QByteArray> m_keys;
    JsonNode m_root;
};
