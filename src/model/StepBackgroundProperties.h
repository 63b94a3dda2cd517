#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>

// What surrounds a step's box on the captured page: the darkened, blurred backdrop with its cut-out
// for the element, and the highlight rectangle over the element.
class StepBackgroundProperties : public PropertyObject
{
    Q_OBJECT

public:
    explicit StepBackgroundProperties(QObject *parent = nullptr);
    // Built from a saved "background" object: the same as constructing and load(), faster.
    explicit StepBackgroundProperties(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepBackgroundProperties(const JsonNode &object, QObject *parent = nullptr);

    // Reads the "background" object itself; the backdrop's alpha then follows "background.opacity".
    bool load(const QJsonObject &object);
    // Stores every key as an object under "background" in parent.
    bool save(QJsonObject &parent) const;

    void setColor(const QColor &color);
    void setOpacity(int percent);
    void setBlur(int blur);

    bool isBackgroundEnabled() const;
    bool isHighlightEnabled() const;

private:
    void applyOpacity();
};
