#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>

// The keys of a lead step's field colours, as a project file stores them under "input.field.settings".
namespace InputFieldKey {
// The member holding them in a step and in a document's last settings.
inline constexpr char object[] = "input.field.settings";
inline constexpr char fillColor[] = "fill.color";
inline constexpr char strokeColor[] = "stroke.color";
inline constexpr char insideColor[] = "inside.color";
} // namespace InputFieldKey

// The colours that all input fields of a lead step share.
class StepInputFieldProperties : public PropertyObject
{
    Q_OBJECT

public:
    explicit StepInputFieldProperties(QObject *parent = nullptr);
    // Built from a saved object: the same as constructing and load(), faster.
    explicit StepInputFieldProperties(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepInputFieldProperties(const JsonNode &object, QObject *parent = nullptr);

    // Reads the "input.field.settings" object itself.
    bool load(const QJsonObject &object);
    // Stores the colours as an object under "input.field.settings" in parent.
    bool save(QJsonObject &parent) const;

    QColor fillColor() const;
    QColor strokeColor() const;
    // The colour of the text typed into a field.
    QColor insideColor() const;
};
