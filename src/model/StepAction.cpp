/*
 * Reads, checks, writes and copies one demo step. load() builds the step through the private
 * constructor, which hands "settings", "box", "background" and "input.field.settings" to their own
 * property groups and the whole object to the flow. It then drops a class name or image name the
 * editor could not have written, turns off arrow and pulse for steps not anchored to an element,
 * and reads both item lists sorted by order. save() writes the same pieces back into a QJsonObject
 * or as text through a JsonTextWriter, and clone() copies every group and item into a fresh step.
 * The remove methods close the order gap behind a deleted entry.
 */
#include "model/StepAction.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// The defaults for every "step." key except "step.order", which has none. A class id or theme id
// of -1 means none.
const PropertyDefaults &stepDefaults()
{
    static const PropertyDefaults defaults{
        {StepAction::ClassIdKey, -1},          {StepAction::ClassNameKey, QString()},
        {StepAction::WidgetKey, QString()},    {StepAction::UseImageKey, false},
        {StepAction::ImageFileKey, QString()}, {StepAction::ImageWidthKey, 0},
        {StepAction::ImageHeightKey, 0},       {StepAction::HotspotXKey, 0.0},
        {StepAction::HotspotYKey, 0.0},        {StepAction::HotspotWidthKey, 0.0},
        {StepAction::HotspotHeightKey, 0.0},   {StepAction::ThemeIdKey, -1},
    };
    return defaults;
}

// Tooltip and walkthrough are the widgets tied to a page element. load() turns off arrow and pulse
// for every other widget.
bool isAnchoredWidget(const QString &widget)
{
    return widget == QLatin1String("tooltip") || widget == QLatin1String("walkthrough");
}

// The widgets for which addDefaultTextItem() creates a first text item. Any other widget gets
// none.
bool hasDefaultTextItem(const QString &widget)
{
    return isAnchoredWidget(widget) || widget == QLatin1String("text") || widget == QLatin1String("lead");
}

// A missing member or a non-array leaves the list as it was, and elements that are not objects are
// skipped. The sort covers the whole list, including any items it already held. The step owns
// every item created here.
void readItems(const JsonNode *array, QList<StepTextItem *> &items)
{
    if (!array || !array->isArray())
        return;
    for (const JsonNode &value : array->values()) {
        if (value.isObject())
            items.append(new StepTextItem(value));
    }
    std::sort(items.begin(), items.end(), stepTextItemOrderLessThan);
}

// Each item fills its own object, and the objects keep the list's order in the array.
QJsonArray writeItems(const QList<StepTextItem *> &items)
{
    QJsonArray array;
    for (StepTextItem *item : items) {
        QJsonObject object;
        item->save(object);
        array.append(object);
    }
    return array;
}

// Writes the same array as text. Each item's save(writer) emits one element of it.
void writeItems(JsonTextWriter &writer, const QList<StepTextItem *> &items)
{
    writer.beginArray();
    for (StepTextItem *item : items)
        item->save(writer);
    writer.endArray();
}

// Appends fresh copies after whatever target already holds. clone() passes the empty lists of a
// new step, so the copy ends up with exactly the source's items.
void copyItems(const QList<StepTextItem *> &source, QList<StepTextItem *> &target)
{
    for (const StepTextItem *item : source) {
        auto *copy = new StepTextItem;
        copy->copyPropertiesFrom(*item);
        target.append(copy);
    }
}

// Only font family, size and colour come from the model. The item keeps its own text, label and
// order.
void copyTextItemFont(const StepTextItem *model, StepTextItem *item)
{
    item->setFont(model->font());
    item->setFontSize(model->fontSize());
    item->setFontColor(model->property(TextItemKey::fontColor).value<QColor>());
}

// Deletes only the first item with that order, then moves every higher order down by one. For
// example, orders 1, 2, 3 with 2 removed become 1, 2. When no item has that order, the higher
// orders still move down.
void removeItemByOrder(QList<StepTextItem *> &items, int order)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i)->order() == order) {
            delete items.takeAt(i);
            break;
        }
    }
    for (StepTextItem *item : std::as_const(items)) {
        if (item->order() > order)
            item->setOrder(item->order() - 1);
    }
}

} // namespace

// A strict less-than on order. std::sort is not stable, so items with equal orders end up in no
// fixed relative order.
bool stepTextItemOrderLessThan(const StepTextItem *first, const StepTextItem *second)
{
    return first->order() < second->order();
}

// A new step: default settings and empty property groups, with no items and no buttons.
StepAction::StepAction(QObject *parent)
{
    setParent(parent);
    initProperties(stepDefaults());
    m_box = new StepBoxProperties;
    m_background = new StepBackgroundProperties;
    m_flow = new StepFlowProperties;
    m_inputFieldSettings = new StepInputFieldProperties;
}

// The flow gets the whole step object because its members sit directly in it. The other groups
// each get their own member object.
StepAction::StepAction(const JsonNode &object)
{
    initProperties(stepDefaults(), &object.object(SettingsKey));
    m_box = new StepBoxProperties(object.object(BoxKey::object));
    m_background = new StepBackgroundProperties(object.object(BackgroundKey::object));
    m_flow = new StepFlowProperties(object);
    m_inputFieldSettings = new StepInputFieldProperties(object.object(InputFieldKey::object));
}

// Frees every item and group the step owns. Pointers returned by box(), flow() or the item lists
// are dangling afterwards.
StepAction::~StepAction()
{
    qDeleteAll(m_inputFieldItems);
    qDeleteAll(m_textItems);
    delete m_inputFieldSettings;
    delete m_flow;
    delete m_background;
    delete m_box;
}

// The match is anchored at both ends, so "quilletClass12" without "-" and a number fails, and so
// does anything with extra characters around it.
bool StepAction::isElementClassName(const QString &className)
{
    static const QRegularExpression pattern(QStringLiteral("^quilletClass[0-9]+-[0-9]+$"));
    return pattern.match(className).hasMatch();
}

// For an element class name this is the screen's number, not the element's: "quilletClass12-3"
// gives 12.
int StepAction::classNumber(const QString &className)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(className);
    return match.hasMatch() ? match.captured().toInt() : -1;
}

// Milliseconds are written as three digits, so two captures in the same second get different names
// unless they share the millisecond.
QString StepAction::imageFileName(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + QStringLiteral(".jpg");
}

// Accepts only the shape imageFileName() writes: 8 digits, "_", 6 digits, "_", 3 digits and a
// lowercase ".jpg".
bool StepAction::isImageFileName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8}_[0-9]{6}_[0-9]{3}\\.jpg$"));
    return pattern.match(fileName).hasMatch();
}

namespace {

// A name inside the screen folder: no folder part, nothing that leads out of it.
bool isPlainFileName(const QString &name)
{
    // Only the exact names "." and ".." are refused, so a name such as "a..b" passes. load() tests
    // only non-empty names.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

// Converts the object into a JsonTree and reads it through the JsonNode overload.
StepAction *StepAction::load(const QJsonObject &object)
{
    return load(JsonTree::fromJsonObject(object).root());
}

// The step has no parent, and the caller must delete it.
StepAction *StepAction::load(const JsonNode &object)
{
    auto *step = new StepAction(object);
    // Both go into page scripts, published pages and file paths: what the editor could not have
    // written is dropped, and the step is then shown as one without an element or image.
    const QString className = step->className();
    // setClass(-1, empty) puts both keys back to their defaults, so the step reads as one that
    // points at no element.
    if (!className.isEmpty() && !isElementClassName(className)) {
        qWarning() << "A step's element class is not one the editor writes; it is dropped.";
        step->setClass(-1, QString());
    }
    const QString imageFile = step->imageFile();
    if (!imageFile.isEmpty() && !isPlainFileName(imageFile)) {
        qWarning() << "A step's image name leads out of its screen folder; it is dropped.";
        step->setProperty(ImageFileKey, QString());
    }

    // Only steps anchored to an element can point at it or mark it.
    if (!isAnchoredWidget(step->widget())) {
        step->m_box->setArrowEnabled(false);
        step->m_box->setPulseEnabled(false);
    }
    // An automatic width is not offered any more; such steps open with the default width.
    if (step->m_box->width().contains(QLatin1String("auto")))
        step->m_box->setWidth(QStringLiteral("180 px"));

    // The lists of a freshly built step start empty, so they hold just the saved items, sorted by
    // order.
    readItems(object.member(TextItemsKey), step->m_textItems);
    readItems(object.member(InputFieldItemsKey), step->m_inputFieldItems);
    return step;
}

// Returns true in every case. The QJsonObject sorts its members by key, so the order of the
// inserts does not matter.
bool StepAction::save(QJsonArray &steps)
{
    qDebug() << Q_FUNC_INFO;
    QJsonObject settings;
    writeProperties(settings);
    QJsonObject object;
    object.insert(QLatin1String(SettingsKey), settings);

    m_box->save(object);
    m_background->save(object);
    m_flow->save(object);
    m_inputFieldSettings->save(object);
    object.insert(QLatin1String(TextItemsKey), writeItems(m_textItems));
    object.insert(QLatin1String(InputFieldItemsKey), writeItems(m_inputFieldItems));

    steps.append(object);
    return true;
}

void StepAction::save(JsonTextWriter &writer)
{
    // Members in key order, as a QJsonObject keeps them.
    writer.beginObject();
    writer.key(BackgroundKey::object);
    m_background->writeProperties(writer);
    writer.key(BoxKey::object);
    m_box->writeProperties(writer);
    // The flow writes its members itself, keys included, with no key() here, because they belong
    // directly to the step object.
    m_flow->save(writer);
    writer.key(InputFieldItemsKey);
    writeItems(writer, m_inputFieldItems);
    writer.key(InputFieldKey::object);
    m_inputFieldSettings->writeProperties(writer);
    writer.key(SettingsKey);
    writeProperties(writer);
    writer.key(TextItemsKey);
    writeItems(writer, m_textItems);
    writer.endObject();
}

// The copy has no parent. Its groups start at defaults and its lists start empty before each copy
// fills them.
StepAction *StepAction::clone() const
{
    auto *copy = new StepAction;
    copy->copyPropertiesFrom(*this);
    copy->m_box->copyPropertiesFrom(*m_box);
    copy->m_background->copyPropertiesFrom(*m_background);
    copy->m_flow->copyFrom(*m_flow);
    copy->m_inputFieldSettings->copyPropertiesFrom(*m_inputFieldSettings);
    copyItems(m_textItems, copy->m_textItems);
    copyItems(m_inputFieldItems, copy->m_inputFieldItems);
    return copy;
}

void StepAction::setWidget(const QString &widget)
{
    setProperty(WidgetKey, widget);
}

QString StepAction::widget() const
{
    return property(WidgetKey).toString();
}

void StepAction::setClass(int id, const QString &className)
{
    setProperty(ClassIdKey, id);
    setProperty(ClassNameKey, className);
}

int StepAction::order() const
{
    return property(OrderKey).toInt();
}

QString StepAction::className() const
{
    return property(ClassNameKey).toString();
}

int StepAction::themeId() const
{
    return property(ThemeIdKey).toInt();
}

void StepAction::setThemeId(int themeId)
{
    setProperty(ThemeIdKey, themeId);
}

bool StepAction::usesImage() const
{
    return property(UseImageKey).toBool();
}

QString StepAction::imageFile() const
{
    return property(ImageFileKey).toString();
}

// Only a lead step with a flow can submit at all. Every other step answers false.
bool StepAction::submitsNowhere() const
{
    if (widget() != QLatin1String("lead") || !m_flow)
        return false;
    // The player sends the form to the address of the first button that submits, whichever is pressed.
    for (const StepFlowCustomButton *button : m_flow->customButtons()) {
        if (button->property(FlowButtonKey::actionClick).toString() != QLatin1String("submit"))
            continue;
        // Only the first submitting button is checked. A button using mailto, or with no host,
        // makes this true even when a later submitting button has a valid address.
        return !isSubmitAddress(button->property(FlowButtonKey::actionUrl).toString());
    }
    return false;
}

bool StepAction::isSubmitAddress(const QString &address)
{
    // The address is trimmed first, and StrictMode refuses malformed input. A non-web scheme such
    // as ftp, or an address without a host, gives false.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Returns without adding anything for other widgets. The order is set to 1 whatever the list
// already holds.
void StepAction::addDefaultTextItem(const StepTextItem *model)
{
    const QString type = widget();
    if (!hasDefaultTextItem(type))
        return;

    auto *item = new StepTextItem;
    item->setLabel(QStringLiteral("Text Field"));
    item->setText(tr("Add some text here"), true);
    item->setFont(QStringLiteral("Montserrat"));
    item->setFontSize(10);
    // A lead step gets pure black text and every other step a dark grey. A model replaces this
    // colour together with the font and size.
    item->setFontColor(type == QLatin1String("lead") ? QColor(0, 0, 0) : QColor(0x27, 0x27, 0x27));
    item->setOrder(1);
    if (model)
        copyTextItemFont(model, item);
    m_textItems.append(item);
}

// With no flow, no button is created. The model passes on font, size, font colour, alignment, fill
// and stroke, but not the label or action.
void StepAction::addCustomButton(const QString &label, const QString &action,
                                 const StepFlowCustomButton *model)
{
    if (!m_flow)
        return;

    auto *button = new StepFlowCustomButton;
    button->setText(label, true);
    button->setProperty(FlowButtonKey::actionClick, action);
    m_flow->addCustomButton(button);
    // The button is added before its order is set, so the count includes it: the first button gets
    // order 1.
    button->setOrder(int(m_flow->customButtons().size()));

    if (model) {
        button->setProperty(FlowButtonKey::font, model->font());
        button->setProperty(FlowButtonKey::fontSize, model->fontSize());
        button->setProperty(FlowButtonKey::fontColor,
                            model->property(FlowButtonKey::fontColor).value<QColor>());
        button->setProperty(FlowButtonKey::alignment, model->property(FlowButtonKey::alignment).toString());
        button->setProperty(FlowButtonKey::fillColor,
                            model->property(FlowButtonKey::fillColor).value<QColor>());
        button->setProperty(FlowButtonKey::strokeColor,
                            model->property(FlowButtonKey::strokeColor).value<QColor>());
    }
}

void StepAction::addInputFieldItem(const StepTextItem *model)
{
    auto *item = new StepTextItem;
    // The item is appended before its order is set, so the first input-field item gets order 1 and
    // each later one the new list size.
    m_inputFieldItems.append(item);
    item->setText(tr("Title"), false);
    item->setOrder(int(m_inputFieldItems.size()));
    item->setFontColor(QColor(0, 0, 0));
    item->setFontSize(10);
    if (model)
        copyTextItemFont(model, item);
}

void StepAction::removeTextItem(int order)
{
    removeItemByOrder(m_textItems, order);
}

void StepAction::removeInputFieldItem(int order)
{
    removeItemByOrder(m_inputFieldItems, order);
}

// Removing a button and renumbering the rest is left to the flow. Without a flow nothing happens.
void StepAction::removeCustomButton(int order)
{
    if (m_flow)
        m_flow->removeCustomButton(order);
}
