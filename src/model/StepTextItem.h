#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

// One rich-text block of a step's box, or one field of a lead form (its caption and the name under
// which the published form sends the value).
class StepTextItem : public PropertyObject
{
    Q_OBJECT

public:
    explicit StepTextItem(QObject *parent = nullptr);
    // Built from a saved item: the same as constructing and load(), faster.
    explicit StepTextItem(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepTextItem(const JsonNode &object, QObject *parent = nullptr);

    bool load(const QJsonObject &object);
    // Writes every key into object itself, with "text.item.text" recomputed from the rich text.
    bool save(QJsonObject &object);
    // The same object written as text.
    void save(JsonTextWriter &writer);

    // "text.item.text.internal" becomes one bold paragraph holding text.
    void setText(const QString &text, bool centered);
    // The rich text ("text.item.text.internal").
    QString richText() const;
    QString font() const;
    void setFont(const QString &family);
    QColor fontColor() const;
    void setFontColor(const QColor &color);
    int fontSize() const;

    // "text.item.order": the place in its list, counted from 1.
    int order() const;
    void setOrder(int order);
};
