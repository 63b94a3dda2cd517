#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>

class QString;
class QVariant;

// The indented text of a JSON object, byte for byte what QJsonDocument::toJson(Indented) writes, in
// a fraction of its time: the document files of large projects are written at every screen switch.
QByteArray indentedJsonText(const QJsonObject &object);

// Writes the text indentedJsonText() gives straight from the values, without a QJsonObject in
// between. The caller gives each object's members in the order a QJsonObject keeps them (by key);
// a member out of that order (a warning) or with a key that does not sort as plain ASCII is noted,
// so the caller can fall back to building the object.
class JsonTextWriter
{
public:
    JsonTextWriter();

    // The text so far; complete after the outermost object has ended.
    QByteArray takeText();
    // False once a member came out of key order (or a key was not plain ASCII).
    bool isInKeyOrder() const { return m_inKeyOrder; }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The member whose value comes next; key is UTF-8.
    void key(QByteArrayView key);
    void value(const QString &text);
    void value(bool flag);
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    // Any value as QJsonValue::fromVariant() turns it into JSON.
    void variantValue(const QVariant &value);

private:
    struct Level
    {
        bool array = false;
        bool empty = true;
        QByteArrayView lastKey;
    };

    void beforeValue();
    void endLevel(char close);

    QByteArray m_text;
    QList<Level> m_levels;
    bool m_inKeyOrder = true;
};
