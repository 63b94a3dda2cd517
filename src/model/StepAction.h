#pragma once

#include "model/PropertyObject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class QDateTime;
class StepBackgroundProperties;
class StepBoxProperties;
class StepFlowCustomButton;
class StepFlowProperties;
class StepInputFieldProperties;
class StepTextItem;

// One step of a demo on a captured screen. Its own settings are the "step." keys; it owns its box,
// background, flow, input-field colours, text items and input-field items.
class StepAction : public PropertyObject
{
    Q_OBJECT

public:
    // "step.order": the step's number over all screens of its document, counted from 1. Set when
    // the step is put on a screen; whoever rewrites it emits orderChanged().
    static constexpr const char *OrderKey = "step.order";
    // The other keys of a step's "settings", as a project file stores them.
    static constexpr const char *WidgetKey = "step.widget";
    static constexpr const char *ClassIdKey = "step.class.id";
    static constexpr const char *ClassNameKey = "step.class.name";
    static constexpr const char *UseImageKey = "step.use.image";
    static constexpr const char *ImageFileKey = "step.image.file";
    static constexpr const char *ImageWidthKey = "step.image.width";
    static constexpr const char *ImageHeightKey = "step.image.height";
    static constexpr const char *HotspotXKey = "step.hotspot.x";
    static constexpr const char *HotspotYKey = "step.hotspot.y";
    static constexpr const char *HotspotWidthKey = "step.hotspot.width";
    static constexpr const char *HotspotHeightKey = "step.hotspot.height";
    static constexpr const char *ThemeIdKey = "step.theme.id";
    // The members of a step object beside "box", "background", "input.field.settings" and the flow's.
    static constexpr const char *SettingsKey = "settings";
    static constexpr const char *TextItemsKey = "text.items";
    static constexpr const char *InputFieldItemsKey = "input.field.items";

    explicit StepAction(QObject *parent = nullptr);
    ~StepAction() override;

    // The class that marks a picked element of a captured page: "quilletClass", the screen's number,
    // "-" and the element's number, as in "quilletClass12-3".
    static bool isElementClassName(const QString &className);
    // The first run of digits in className as int (0 when too long for one); -1 when it has none.
    static int classNumber(const QString &className);
    // The name the editor gives a step image: the capture time as "yyyyMMdd_HHmmss_zzz" and ".jpg".
    static QString imageFileName(const QDateTime &time);
    static bool isImageFileName(const QString &fileName);

    // Builds a step from one element of a screen's "actions"; the caller owns it. A class name that
    // marks no element and an image name that is not a plain file name are not taken over.
    static StepAction *load(const QJsonObject &object);
    static StepAction *load(const JsonNode &object);
    // Appends the step's object to steps.
    bool save(QJsonArray &steps);
    // Writes the same object as text, as the next element of the array the writer is in.
    void save(JsonTextWriter &writer);
    // A deep copy: every key, every property group and every item and button; the caller owns it.
    StepAction *clone() const;

    void setWidget(const QString &widget);
    QString widget() const;
    void setClass(int id, const QString &className);
    // "step.order" as int, 0 while the step has none.
    int order() const;
    // The class of the element the step points at; empty when it points at none.
    QString className() const;
    // The theme the step's look came from; -1 ("User Settings") when none.
    int themeId() const;
    void setThemeId(int themeId);
    // True when the step shows an image of its element instead of the live page.
    bool usesImage() const;
    // The name of the step's image file in its screen's folder; empty when it has none.
    QString imageFile() const;
    // A lead form whose Submit has no http or https address: the visitor's details can never be sent.
    // False for other steps and for a form without a Submit button.
    bool submitsNowhere() const;
    // Whether a lead form's details can be sent to `address`: an http or https address with a host. The
    // editor's hint and the check before publishing both ask this.
    static bool isSubmitAddress(const QString &address);

    // The first text item of a new tooltip, walkthrough, text or lead step; font, size and colour
    // come from model when one is given.
    void addDefaultTextItem(const StepTextItem *model = nullptr);
    void addCustomButton(const QString &label, const QString &action,
                         const StepFlowCustomButton *model = nullptr);
    void addInputFieldItem(const StepTextItem *model = nullptr);
    // Each deletes the first entry with that order and closes the gap behind it.
    void removeTextItem(int order);
    void removeInputFieldItem(int order);
    void removeCustomButton(int order);

    StepBoxProperties *box() const { return m_box; }
    StepBackgroundProperties *background() const { return m_background; }
    StepFlowProperties *flow() const { return m_flow; }
    StepInputFieldProperties *inputFieldSettings() const { return m_inputFieldSettings; }
    // The lists the editor appends its own items to; the step owns every item in them.
    QList<StepTextItem *> &textItems() { return m_textItems; }
    const QList<StepTextItem *> &textItems() const { return m_textItems; }
    QList<StepTextItem *> &inputFieldItems() { return m_inputFieldItems; }
    const QList<StepTextItem *> &inputFieldItems() const { return m_inputFieldItems; }

signals:
    // Emitted by the code that rewrote "step.order", never by the step itself.
    void orderChanged();

private:
    // A step read from its saved object in one pass (see load()).
    explicit StepAction(const JsonNode &object);

    StepBoxProperties *m_box = nullptr;
    StepBackgroundProperties *m_background = nullptr;
    StepFlowProperties *m_flow = nullptr;
    QList<StepTextItem *> m_textItems;
    QList<StepTextItem *> m_inputFieldItems;
    StepInputFieldProperties *m_inputFieldSettings = nullptr;
};

// Sort order of text and input-field items: by "text.item.order".
bool stepTextItemOrderLessThan(const StepTextItem *first, const StepTextItem *second);
