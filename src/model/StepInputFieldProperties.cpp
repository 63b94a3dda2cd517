/*
 * Gives the lead-step field colours their defaults, reads them from a saved object and writes them
 * back under "input.field.settings". All three keys are colours. The defaults table and the
 * colour-key list are each built once in a function-local static and handed to PropertyObject,
 * which holds the values.
 */
#include "model/StepInputFieldProperties.h"

#include "model/JsonTree.h"

#include <QColor>

namespace {

const PropertyDefaults &inputFieldDefaults()
{
    static const PropertyDefaults defaults{
        {InputFieldKey::fillColor, QVariant(QColor(0xE6, 0xEE, 0xF2))},
        {InputFieldKey::strokeColor, QVariant(QColor(255, 255, 255))},
        {InputFieldKey::insideColor, QVariant(QColor(0x11, 0x11, 0x11))},
    };
    return defaults;
}

const QStringList &inputFieldColorKeys()
{
    static const QStringList keys{QString::fromLatin1(InputFieldKey::fillColor),
                                  QString::fromLatin1(InputFieldKey::strokeColor),
                                  QString::fromLatin1(InputFieldKey::insideColor)};
    return keys;
}

} // namespace

// Constructs the base with the colour-key list, then sets the parent and fills in the defaults.
StepInputFieldProperties::StepInputFieldProperties(QObject *parent) : PropertyObject(inputFieldColorKeys())
{
    setParent(parent);
    initProperties(inputFieldDefaults());
}

// The temporary JsonTree lives until the delegated constructor returns, so the root node stays
// valid while it is read.
StepInputFieldProperties::StepInputFieldProperties(const QJsonObject &object, QObject *parent)
    : StepInputFieldProperties(JsonTree::fromJsonObject(object).root(), parent)
{}

StepInputFieldProperties::StepInputFieldProperties(const JsonNode &object, QObject *parent)
    : PropertyObject(inputFieldColorKeys())
{
    setParent(parent);
    // The same defaults, with the saved node also handed to initProperties.
    initProperties(inputFieldDefaults(), &object);
}

bool StepInputFieldProperties::load(const QJsonObject &object)
{
    // Always reports success. object must be the inner settings object itself, while save() writes
    // one level down, under "input.field.settings" in parent.
    readProperties(object);
    return true;
}

bool StepInputFieldProperties::save(QJsonObject &parent) const
{
    QJsonObject object;
    writeProperties(object);
    // QJsonObject::insert replaces any earlier "input.field.settings" member of parent.
    parent.insert(QLatin1String(InputFieldKey::object), object);
    return true;
}

QColor StepInputFieldProperties::fillColor() const
{
    return colorProperty(InputFieldKey::fillColor);
}

QColor StepInputFieldProperties::strokeColor() const
{
    return colorProperty(InputFieldKey::strokeColor);
}

QColor StepInputFieldProperties::insideColor() const
{
    return colorProperty(InputFieldKey::insideColor);
}
