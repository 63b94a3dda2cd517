#include "model/StepTextItem.h"

#include "model/JsonTree.h"

namespace {

const char *const TextKey = "text.item.text.internal";
const char *const DerivedTextKey = "text.item.text";
const char *const FontColorKey = "text.item.font.color";
const char *const FontKey = "text.item.font";
const char *const FontSizeKey = "text.item.font.size";

} // namespace

namespace {

const PropertyDefaults &textItemDefaults()
{
    static const PropertyDefaults defaults{
        {"text.item.label", QStringLiteral("Text Field")}, {TextKey, QString()},
        {FontKey, QStringLiteral("Montserrat")},           {FontSizeKey, 12},
        {FontColorKey, QVariant(QColor(0, 0, 0))},
    };
    return defaults;
}

const QStringList &textItemColorKeys()
{
    static const QStringList keys{QString::fromLatin1(FontColorKey)};
    return keys;
}

const QString &derivedTextKey()
{
    static const QString key = QString::fromLatin1(DerivedTextKey);
    return key;
}

} // namespace

StepTextItem::StepTextItem(QObject *parent) : PropertyObject(textItemColorKeys(), derivedTextKey())
{
    setParent(parent);
    initProperties(textItemDefaults());
}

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
    setProperty(DerivedTextKey, derivedBodyHtml(property(TextKey).toString()));
    writeProperties(object);
    return true;
}

void StepTextItem::save(JsonTextWriter &writer)
{
    setProperty(DerivedTextKey, derivedBodyHtml(property(TextKey).toString()));
    writeProperties(writer);
}

void StepTextItem::setText(const QString &text, bool centered)
{
    setProperty(TextKey, richTextDocument(text, centered));
}

void StepTextItem::setFont(const QString &family)
{
    setProperty(FontKey, family);
}

void StepTextItem::setFontColor(const QColor &color)
{
    setProperty(FontColorKey, color);
}

QString StepTextItem::richText() const
{
    return property(TextKey).toString();
}

QString StepTextItem::font() const
{
    return property(FontKey).toString();
}

QColor StepTextItem::fontColor() const
{
    return colorProperty(FontColorKey);
}

int StepTextItem::fontSize() const
{
    return property(FontSizeKey).toInt();
}

int StepTextItem::order() const
{
    return property("text.item.order").toInt();
}

void StepTextItem::setOrder(int order)
{
    setProperty("text.item.order", order);
}
