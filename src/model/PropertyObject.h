#pragma once

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

class JsonNode;
class JsonTextWriter;

// Colour text of step and style data: "rgba(r,g,b,a)" with a as a two-decimal fraction.
// Also reads "#rrggbb", "#aarrggbb", "rgb(r,g,b)" and "RGBA(" in any letter case; an invalid
// QColor means the text could not be read.
QColor colorFromRgbaString(const QString &text);
QString colorToRgbaString(const QColor &color);

// The trimmed inner HTML of the first body element, or the input itself when there is none.
QString extractBodyContent(const QString &html);

// What the published player shows for a rich-text document: its body, lists with disc markers.
QString derivedBodyHtml(const QString &richText);

// A default rich-text document of one bold paragraph holding the (escaped) plain text.
QString richTextDocument(const QString &plainText, bool centered);

// The keys a property object starts with and their default values, in the order they are made.
class PropertyDefaults
{
public:
    PropertyDefaults(std::initializer_list<std::pair<const char *, QVariant>> entries);

    qsizetype size() const { return m_names.size(); }
    const QByteArray &name(qsizetype index) const { return m_names.at(index); }
    const QVariant &value(qsizetype index) const { return m_values.at(index); }
    // The names in byte order: the n-th is name(sortedIndex(n)).
    const QByteArray &sortedName(qsizetype n) const { return m_names.at(m_sortedIndexes.at(n)); }
    qsizetype sortedIndex(qsizetype n) const { return m_sortedIndexes.at(n); }

private:
    QList<QByteArray> m_names;
    QList<QVariant> m_values;
    QList<qsizetype> m_sortedIndexes;
};

// A model object that keeps its settings as dynamic properties named by their JSON keys.
// Subclasses set their keys with defaults in the constructor and name their colour keys,
// which are stored as QColor and written as colour text.
class PropertyObject : public QObject
{
    Q_OBJECT

public:
    explicit PropertyObject(QStringList colorKeys = {}, QString derivedKey = {});

    // Every dynamic property into target; keys this class does not define are kept too.
    void writeProperties(QJsonObject &target) const;
    // The same keys and values as one JSON object written as text.
    void writeProperties(JsonTextWriter &writer) const;
    // Every key of source into a property; a colour text that cannot be read keeps the old value.
    void readProperties(const QJsonObject &source);
    // Replaces this object's properties by copies of every property of other.
    void copyPropertiesFrom(const PropertyObject &other);

    QStringList propertyKeys() const;
    const QStringList &colorKeys() const { return m_colorKeys; }

protected:
    // Makes every key of defaults in its order. With a source, a key it holds gets the value
    // readProperties() would give it and its other keys follow, as after construction and
    // readProperties(), at half the cost: a loaded project sets every key only once.
    void initProperties(const PropertyDefaults &defaults, const JsonNode *source = nullptr);

private:
    // The property value of a JSON value for key; false for an unreadable colour text.
    template <typename Key>
    bool propertyValue(const Key &key, const QJsonValue &value, QVariant *result) const;
    template <typename Key> bool propertyValue(const Key &key, const JsonNode &value, QVariant *result) const;

    QStringList m_colorKeys;
    QString m_derivedKey;
};
