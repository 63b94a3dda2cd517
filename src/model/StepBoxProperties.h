#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

// The look of a step's box: size, corners, arrow, fill and outline, drop shadow, progress bar,
// media frame and pulse.
class StepBoxProperties : public PropertyObject
{
    Q_OBJECT

public:
    explicit StepBoxProperties(QObject *parent = nullptr);
    // Built from a saved "box" object: the same as constructing and load(), faster.
    explicit StepBoxProperties(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepBoxProperties(const JsonNode &object, QObject *parent = nullptr);

    // Reads the "box" object itself.
    bool load(const QJsonObject &object);
    // Stores every key as an object under "box" in parent.
    bool save(QJsonObject &parent) const;

    // The number in front of the first blank of "box.width"; 0 when that is no integer.
    int widthValue() const;

    void setWidth(const QString &width);
    void setHeight(const QString &height);
    void setCornerRadius(int radius);
    void setArrowEnabled(bool enabled);
    void setArrowPosition(const QString &position);
    void setArrowAlignment(const QString &alignment);
    void setFillColor(const QColor &color);
    void setStrokeColor(const QColor &color);
    void setStrokeSize(int size);
    void setDropShadowEnabled(bool enabled);
    void setDropShadowX(int x);
    void setDropShadowY(int y);
    void setDropShadowBlur(int blur);
    void setDropShadowColor(const QColor &color);
    void setProgressBarEnabled(bool enabled);
    void setProgressBarType(const QString &type);
    void setProgressBarSteps(int steps);
    void setProgressBarCurrentStep(int step);
    void setProgressBarPosition(const QString &position);
    void setProgressBarAlignment(const QString &alignment);
    void setProgressBarColorComplete(const QColor &color);
    void setProgressBarColorIncomplete(const QColor &color);
    void setPulseEnabled(bool enabled);
    void setPulseColor(const QColor &color);

    bool isArrowEnabled() const;
    bool isDropShadowEnabled() const;
    bool isProgressBarEnabled() const;
    bool isPulseEnabled() const;
    // "box.drop.shadow.color" as a colour, converted when it holds colour text; invalid when it cannot be.
    QColor dropShadowColor() const;
};
