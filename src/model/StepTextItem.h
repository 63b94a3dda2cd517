#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

// The keys of a text item and of a lead form's field, as a project file stores them.
namespace TextItemKey {
inline constexpr char label[] = "text.item.label";
// The rich text the editor edits; "text.item.text" is its body, derived when saving.
inline constexpr char richText[] = "text.item.text.internal";
inline constexpr char text[] = "text.item.text";
inline constexpr char font[] = "text.item.font";
inline constexpr char fontSize[] = "text.item.font.size";
inline constexpr char fontColor[] = "text.item.font.color";
inline constexpr char order[] = "text.item.order";
// The look a new item takes over from the document's last one.
inline constexpr const char *look[] = {font, fontSize, fontColor};
} // namespace TextItemKey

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
    void setFontSize(int size);
    QString label() const;
    void setLabel(const QString &label);

    // "text.item.order": the place in its list, counted from 1.
    int order() const;
    void setOrder(int order);
};
