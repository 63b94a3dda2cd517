#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>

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
