#pragma once

#include "model/PropertyObject.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// The keys of a step's buttons, as a project file stores them: a custom button's own object and the
// "icon.back" and "icon.close" objects share the action and colour keys.
namespace FlowButtonKey {
inline constexpr char label[] = "label";
// The rich-text caption the editor edits; "text" is its body, derived when saving.
inline constexpr char caption[] = "text.internal";
inline constexpr char text[] = "text";
inline constexpr char order[] = "order";
inline constexpr char alignment[] = "alignment";
inline constexpr char font[] = "font";
inline constexpr char fontSize[] = "font.size";
inline constexpr char fontColor[] = "font.color";
inline constexpr char fillColor[] = "fill.color";
inline constexpr char strokeColor[] = "stroke.color";
// "action.step" is the target of a jump: a "step.order" that the document's numbering rewrites
// whenever steps move.
inline constexpr char actionClick[] = "action.click";
inline constexpr char actionStep[] = "action.step";
inline constexpr char actionUrl[] = "action.url";
// Only the back and close icons have these.
inline constexpr char active[] = "active";
inline constexpr char color[] = "color";
inline constexpr char backgroundColor[] = "background.color";
} // namespace FlowButtonKey

// The members a step object (or a document's "flow" object) keeps its buttons in.
namespace FlowKey {
inline constexpr char object[] = "flow";
inline constexpr char backIcon[] = "icon.back";
inline constexpr char closeIcon[] = "icon.close";
inline constexpr char customButtons[] = "custom.buttons";
inline constexpr char customButtonsAlignment[] = "custom.buttons.alignment";
} // namespace FlowKey

// The back or the close icon button at the top of a step's box.
class StepFlowFixedButton : public PropertyObject
{
    Q_OBJECT

public:
    explicit StepFlowFixedButton(QObject *parent = nullptr);
    // Built from a saved button: the same as constructing and load(), faster.
    explicit StepFlowFixedButton(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepFlowFixedButton(const JsonNode &object, QObject *parent = nullptr);

    bool load(const QJsonObject &object);
    // Stores every key as an object under key in parent ("icon.back" or "icon.close").
    bool save(QJsonObject &parent, const QString &key) const;

    void setActionClick(const QString &action);
    void setActionUrl(const QString &url);
    // The icon's colour and the colour behind it.
    QColor color() const;
    QColor backgroundColor() const;
    bool isActive() const;
    void setActive(bool active);
};

// A button with a rich-text caption that moves the viewer on: next, previous, a jump to a step,
// an address, the group menu or the submission of a lead form.
class StepFlowCustomButton : public PropertyObject
{
    Q_OBJECT

public:
    // Action words of "action.click": a jump to another step, and the default.
    static constexpr const char *StepJumpAction = "step";
    static constexpr const char *NextAction = "next";

    explicit StepFlowCustomButton(QObject *parent = nullptr);
    // Built from a saved button: the same as constructing and load(), faster.
    explicit StepFlowCustomButton(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepFlowCustomButton(const JsonNode &object, QObject *parent = nullptr);

    bool load(const QJsonObject &object);
    // Writes every key into object itself, with "text" recomputed from "text.internal".
    bool save(QJsonObject &object);
    // The same object written as text.
    void save(JsonTextWriter &writer);

    // "text.internal" becomes one bold paragraph holding text.
    void setText(const QString &text, bool centered);
    // The rich-text caption ("text.internal").
    QString caption() const;
    QString font() const;
    int fontSize() const;
    QColor fontColor() const;
    QColor fillColor() const;
    QColor strokeColor() const;

    // "order": the place among the step's custom buttons, counted from 1.
    int order() const;
    void setOrder(int order);

    // True when "action.click" is "step"; its target is "action.step", a "step.order".
    bool jumpsToStep() const;
    int jumpTarget() const;
    void setJumpTarget(int stepOrder);
};

// How the viewer moves on from a step: back and close buttons, the custom buttons and their
// shared alignment. Owns every button it holds.
class StepFlowProperties : public QObject
{
    Q_OBJECT

public:
    explicit StepFlowProperties(QObject *parent = nullptr);
    // Built from a saved step or "flow" object: the same as constructing and load(), faster.
    explicit StepFlowProperties(const QJsonObject &object, QObject *parent = nullptr);
    explicit StepFlowProperties(const JsonNode &object, QObject *parent = nullptr);
    ~StepFlowProperties() override;

    // Reads "icon.back", "icon.close", "custom.buttons" and "custom.buttons.alignment" of object
    // (a step object or a document's "flow" object).
    bool load(const QJsonObject &object);
    // Writes those four members into object itself.
    bool save(QJsonObject &object);
    // Writes the same four members into the object the writer is in; they sort between "box" and
    // "input.field.items" of a step object.
    void save(JsonTextWriter &writer);

    // Replaces every button and the alignment by deep copies of other's.
    void copyFrom(const StepFlowProperties &other);

    StepFlowFixedButton *backButton() const { return m_backButton; }
    StepFlowFixedButton *closeButton() const { return m_closeButton; }
    const QList<StepFlowCustomButton *> &customButtons() const { return m_customButtons; }

    // Takes ownership; null is ignored. Sets no key: the caller numbers the button.
    void addCustomButton(StepFlowCustomButton *button);
    // Deletes the first button with that "order" and closes the gap behind it.
    void removeCustomButton(int order);
    // Puts the buttons in the sequence of the given "order" values (unnamed ones keep their sequence
    // after them) and numbers them from 1 again.
    void reorderCustomButtons(const QList<int> &orders);

    QString customButtonsAlignment() const { return m_customButtonsAlignment; }
    void setCustomButtonsAlignment(const QString &alignment);

    void setBackActive(bool active);
    void setCloseActive(bool active);
    bool isBackActive() const;
    bool isCloseActive() const;

private:
    void loadButtons(const JsonNode &object);
    void deleteCustomButtons();

    StepFlowFixedButton *m_backButton = nullptr;
    StepFlowFixedButton *m_closeButton = nullptr;
    QList<StepFlowCustomButton *> m_customButtons;
    QString m_customButtonsAlignment;
};
