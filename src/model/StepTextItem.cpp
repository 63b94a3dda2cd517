/*
 * Holds one text item's keys in a PropertyObject, reads and writes them as project JSON, and
 * provides defaults for label, rich text, font, size and colour. The base is given
 * "text.item.font.color" as its only colour key and "text.item.text" as the derived key. Both
 * save() overloads first rebuild "text.item.text" from the rich text with derivedBodyHtml, so the
 * stored body follows the last edit of the caption.
 */
#include "model/StepTextItem.h"

#include "model/JsonTree.h"

namespace {

const PropertyDefaults &textItemDefaults()
{
    // The values a new item starts with. "text.item.order" has no entry here, so a fresh item's
    // order is whatever the base gives for that key until setOrder() runs.
    static const PropertyDefaults defaults{
        {TextItemKey::label, QStringLiteral("Text Field")},  {TextItemKey::richText, QString()},
        {TextItemKey::font, QStringLiteral("Montserrat")},   {TextItemKey::fontSize, 12},
        {TextItemKey::fontColor, QVariant(QColor(0, 0, 0))},
    };
    return defaults;
}

const QStringList &textItemColorKeys()
{
    static const QStringList keys{QString::fromLatin1(TextItemKey::fontColor)};
    return keys;
}

const QString &derivedTextKey()
{
    static const QString key = QString::fromLatin1(TextItemKey::text);
    return key;
}

} // namespace

StepTextItem::StepTextItem(QObject *parent) : PropertyObject(textItemColorKeys(), derivedTextKey())
{
    setParent(parent);
    initProperties(textItemDefaults());
}

// The temporary JsonTree lives until the delegated constructor returns, so the root node stays
// valid while it is read.
StepTextItem::StepTextItem(const QJsonObject &object, QObject *parent)
    : StepTextItem(JsonTree::fromJsonObject(object).root(), parent)
{}

StepTextItem::StepTextItem(const JsonNode &object, QObject *parent)
    : PropertyObject(textItemColorKeys(), derivedTextKey())
{
    setParent(parent);
    initProperties(textItemDefaults(), &object);
}

bool StepTextItem::load(const QJsonObject &object)
{
    readProperties(object);
    return true;
}

bool StepTextItem::save(QJsonObject &object)
{
    // Rewrites the derived key on the object itself before writing it, which is why save() is not
    // const.
    setProperty(TextItemKey::text, derivedBodyHtml(property(TextItemKey::richText).toString()));
    writeProperties(object);
    return true;
}

void StepTextItem::save(JsonTextWriter &writer)
{
    // Same derivation as the QJsonObject overload, so both outputs carry the same body.
    setProperty(TextItemKey::text, derivedBodyHtml(property(TextItemKey::richText).toString()));
    writeProperties(writer);
}

void StepTextItem::setText(const QString &text, bool centered)
{
    setProperty(TextItemKey::richText, richTextDocument(text, centered));
}

void StepTextItem::setFont(const QString &family)
{
    setProperty(TextItemKey::font, family);
}

void StepTextItem::setFontColor(const QColor &color)
{
    setProperty(TextItemKey::fontColor, color);
}

QString StepTextItem::richText() const
{
    return property(TextItemKey::richText).toString();
}

QString StepTextItem::font() const
{
    return property(TextItemKey::font).toString();
}

QColor StepTextItem::fontColor() const
{
    return colorProperty(TextItemKey::fontColor);
}

int StepTextItem::fontSize() const
{
    // QVariant::toInt gives 0 when the stored value is not a number.
    return property(TextItemKey::fontSize).toInt();
}

int StepTextItem::order() const
{
    return property(TextItemKey::order).toInt();
}

void StepTextItem::setOrder(int order)
{
    setProperty(TextItemKey::order, order);
}

void StepTextItem::setFontSize(int size)
{
    setProperty(TextItemKey::fontSize, size);
}

QString StepTextItem::label() const
{
    return property(TextItemKey::label).toString();
}

void StepTextItem::setLabel(const QString &label)
{
    setProperty(TextItemKey::label, label);
}
