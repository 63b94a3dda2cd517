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
// A key whose default is a QColor is a colour key: stored as QColor, written as colour text.
class PropertyDefaults
{
public:
    PropertyDefaults(std::initializer_list<std::pair<const char *, QVariant>> entries);

    qsizetype size() const { return m_names.size(); }
    const QByteArray &name(qsizetype index) const { return m_names.at(index); }
    const QVariant &value(qsizetype index) const { return m_values.at(index); }
    bool isColor(qsizetype index) const { return m_colors.at(index); }
    // The names in byte order: the n-th is name(sortedIndex(n)).
    const QByteArray &sortedName(qsizetype n) const { return m_names.at(m_sortedIndexes.at(n)); }
    qsizetype sortedIndex(qsizetype n) const { return m_sortedIndexes.at(n); }
    // The index of name; -1 when it is not one of these keys.
    qsizetype indexOf(QByteArrayView name) const;

private:
    QList<QByteArray> m_names;
    QList<QVariant> m_values;
    QList<bool> m_colors;
    QList<qsizetype> m_sortedIndexes;
};

// A model object that keeps its settings by their JSON keys: the keys its class defines in a table
// beside the class's PropertyDefaults, any other key (from another version's files, or of a class
// without defaults) in a short list in the order it was made. Colour keys are stored as QColor and
// written as colour text.
//
// The settings are not QObject dynamic properties (those made opening a large project slow):
// property() and setProperty() below hide QObject's, so code holding a PropertyObject or a subclass
// reaches the table. Code holding only a QObject pointer must not read settings through it.
class PropertyObject : public QObject
{
    Q_OBJECT

public:
    explicit PropertyObject(QStringList colorKeys = {}, QString derivedKey = {});

    // The value of key; an invalid QVariant when this object has no such key.
    QVariant property(const char *key) const { return value(QByteArrayView(key)); }
    QVariant value(QByteArrayView key) const;
    // Sets key, appending it to the keys when it is new; an invalid value removes it. Watchers see
    // a QEvent::DynamicPropertyChange, as for a QObject property.
    void setProperty(const char *key, const QVariant &value) { setValue(QByteArrayView(key), value); }
    void setValue(QByteArrayView key, const QVariant &value);

    // Every key into target; keys this class does not define are kept too.
    void writeProperties(QJsonObject &target) const;
    // The same keys and values as one JSON object written as text.
    void writeProperties(JsonTextWriter &writer) const;
    // Every key of source into a property; a colour text that cannot be read keeps the old value.
    void readProperties(const QJsonObject &source);
    // Replaces this object's keys and values by copies of other's.
    void copyPropertiesFrom(const PropertyObject &other);

    // The keys this object has: the class's keys in their order, then the others as they were made.
    QStringList propertyKeys() const;
    const QStringList &colorKeys() const { return m_colorKeys; }

protected:
    // A colour key's value, read from colour text when it holds text; invalid when it cannot be read.
    QColor colorProperty(const char *key) const;

    // Makes every key of defaults in its order; called once, before any other key is set. With a
    // source, a key it holds gets the value readProperties() would give it, and its other keys follow.
    void initProperties(const PropertyDefaults &defaults, const JsonNode *source = nullptr);

    bool event(QEvent *event) override;

private:
    struct Extra
    {
        QByteArray key;
        QVariant value;
    };

    qsizetype defaultIndex(QByteArrayView key) const { return m_defaults ? m_defaults->indexOf(key) : -1; }
    bool isColorKey(qsizetype index, QByteArrayView key) const;
    void storeValue(QByteArrayView key, const QVariant &value);
    // The property value of a JSON value for a colour key or not; false for an unreadable colour text.
    template <typename Json>
    static bool propertyValue(bool color, QByteArrayView key, const Json &value, QVariant *result);

    const PropertyDefaults *m_defaults = nullptr;
    // Beside m_defaults' keys; an invalid value marks a key this object does not have.
    QList<QVariant> m_values;
    QList<Extra> m_extras;
    QStringList m_colorKeys;
    QString m_derivedKey;
};

// For code that holds settings objects of either kind (a PropertyObject, or a plain QObject whose
// settings are dynamic properties, such as a widget theme): the value of key, and setting it.
QVariant settingValue(const QObject *object, const char *key);
void setSettingValue(QObject *object, const char *key, const QVariant &value);
