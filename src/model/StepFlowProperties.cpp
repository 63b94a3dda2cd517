/*
 * Models a step's navigation controls: a back icon, a close icon and an ordered list of custom
 * buttons, each a PropertyObject seeded from its own defaults table. StepFlowProperties holds all
 * of them through raw pointers created without a QObject parent, so its destructor deletes them
 * explicitly. Loading builds the buttons from a JSON node and forces the icons' click actions to
 * "previous" and "complete". Saving first stamps the shared alignment onto each custom button and
 * recomputes its "text" from the caption, then writes through either a QJsonObject or a
 * JsonTextWriter. Custom buttons carry an "order" number that removeCustomButton() and
 * reorderCustomButtons() renumber.
 */
#include "model/StepFlowProperties.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include <QColor>
#include <QJsonArray>

namespace {

// Keys as QStrings for the QJsonObject calls in load() and save(); the JsonNode and writer paths
// use the FlowKey names directly.
const QString BackKey = QLatin1String(FlowKey::backIcon);
const QString CloseKey = QLatin1String(FlowKey::closeIcon);
const QString CustomButtonsKey = QLatin1String(FlowKey::customButtons);
const QString CustomButtonsAlignmentKey = QLatin1String(FlowKey::customButtonsAlignment);
// Used for a new flow, for a saved flow without an alignment member, and as each custom button's
// default alignment.
const QString DefaultAlignment = QStringLiteral("center");

// Defaults shared by both icons. For the icons held by StepFlowProperties, the constructor and
// loadButtons() replace this click action with "previous" or "complete", so NextAction only holds
// until then.
const PropertyDefaults &fixedButtonDefaults()
{
    static const PropertyDefaults defaults{
        {FlowButtonKey::active, false},
        {FlowButtonKey::actionClick, QString::fromLatin1(StepFlowCustomButton::NextAction)},
        {FlowButtonKey::actionUrl, QString()},
        {FlowButtonKey::color, QVariant(QColor(0, 0, 0))},
        {FlowButtonKey::backgroundColor, QVariant(QColor(255, 255, 255, 0))},
    };
    return defaults;
}

const QStringList &fixedButtonColorKeys()
{
    static const QStringList keys{QString::fromLatin1(FlowButtonKey::color),
                                  QString::fromLatin1(FlowButtonKey::backgroundColor)};
    return keys;
}

// The caption's default needs the translated word, so it is filled in by the constructor.
const PropertyDefaults &customButtonDefaults()
{
    static const PropertyDefaults defaults{
        {FlowButtonKey::label, QStringLiteral("Button")},
        {FlowButtonKey::caption, QString()},
        {FlowButtonKey::font, QStringLiteral("Montserrat")},
        {FlowButtonKey::fontSize, 12},
        {FlowButtonKey::fontColor, QVariant(QColor(255, 255, 255))},
        {FlowButtonKey::alignment, DefaultAlignment},
        {FlowButtonKey::fillColor, QVariant(QColor(0xFE, 0x63, 0x45))},
        {FlowButtonKey::strokeColor, QVariant(QColor(255, 255, 255))},
        {FlowButtonKey::actionClick, QString::fromLatin1(StepFlowCustomButton::NextAction)},
        {FlowButtonKey::actionUrl, QString()},
    };
    return defaults;
}

// The key that save() recomputes from the caption before each write; it is handed to the base
// alongside the colour keys.
const QString &derivedCaptionKey()
{
    static const QString key = QString::fromLatin1(FlowButtonKey::text);
    return key;
}

const QStringList &customButtonColorKeys()
{
    static const QStringList keys{QString::fromLatin1(FlowButtonKey::fontColor),
                                  QString::fromLatin1(FlowButtonKey::fillColor),
                                  QString::fromLatin1(FlowButtonKey::strokeColor)};
    return keys;
}

} // namespace

StepFlowFixedButton::StepFlowFixedButton(QObject *parent) : PropertyObject(fixedButtonColorKeys())
{
    setParent(parent);
    initProperties(fixedButtonDefaults());
}

StepFlowFixedButton::StepFlowFixedButton(const QJsonObject &object, QObject *parent)
    : StepFlowFixedButton(JsonTree::fromJsonObject(object).root(), parent)
{}

StepFlowFixedButton::StepFlowFixedButton(const JsonNode &object, QObject *parent)
    : PropertyObject(fixedButtonColorKeys())
{
    setParent(parent);
    initProperties(fixedButtonDefaults(), &object);
}

bool StepFlowFixedButton::load(const QJsonObject &object)
{
    readProperties(object);
    return true;
}

// Unlike a custom button, a fixed button nests its properties under the key the caller names,
// replacing any member of that name.
bool StepFlowFixedButton::save(QJsonObject &parent, const QString &key) const
{
    QJsonObject object;
    writeProperties(object);
    parent.insert(key, object);
    return true;
}

void StepFlowFixedButton::setActionClick(const QString &action)
{
    setProperty(FlowButtonKey::actionClick, action);
}

void StepFlowFixedButton::setActionUrl(const QString &url)
{
    setProperty(FlowButtonKey::actionUrl, url);
}

QColor StepFlowFixedButton::color() const
{
    return colorProperty(FlowButtonKey::color);
}

QColor StepFlowFixedButton::backgroundColor() const
{
    return colorProperty(FlowButtonKey::backgroundColor);
}

bool StepFlowFixedButton::isActive() const
{
    return property(FlowButtonKey::active).toBool();
}

void StepFlowFixedButton::setActive(bool active)
{
    setProperty(FlowButtonKey::active, active);
}

StepFlowCustomButton::StepFlowCustomButton(QObject *parent)
    : PropertyObject(customButtonColorKeys(), derivedCaptionKey())
{
    setParent(parent);
    initProperties(customButtonDefaults());
    // A static table cannot hold the translated word, so the default caption is set after the
    // defaults. The true argument is the centred flag that setText() passes on.
    setProperty(FlowButtonKey::caption, richTextDocument(tr("Next"), true));
}

StepFlowCustomButton::StepFlowCustomButton(const QJsonObject &object, QObject *parent)
    : StepFlowCustomButton(JsonTree::fromJsonObject(object).root(), parent)
{}

StepFlowCustomButton::StepFlowCustomButton(const JsonNode &object, QObject *parent)
    : PropertyObject(customButtonColorKeys(), derivedCaptionKey())
{
    setParent(parent);
    initProperties(customButtonDefaults(), &object);
    // Only a missing caption gets the default; a saved caption is kept even when it is empty.
    if (!object.member(FlowButtonKey::caption))
        setProperty(FlowButtonKey::caption, richTextDocument(tr("Next"), true));
}

bool StepFlowCustomButton::load(const QJsonObject &object)
{
    readProperties(object);
    return true;
}

// Not const because it first refreshes "text" from the caption through derivedBodyHtml(), so the
// written text matches the current caption. The properties go straight into object, which the
// caller then places in its array.
bool StepFlowCustomButton::save(QJsonObject &object)
{
    setProperty(FlowButtonKey::text, derivedBodyHtml(property(FlowButtonKey::caption).toString()));
    writeProperties(object);
    return true;
}

void StepFlowCustomButton::save(JsonTextWriter &writer)
{
    // Same refresh as the QJsonObject path, so both outputs carry a "text" matching the caption.
    setProperty(FlowButtonKey::text, derivedBodyHtml(property(FlowButtonKey::caption).toString()));
    writeProperties(writer);
}

void StepFlowCustomButton::setText(const QString &text, bool centered)
{
    setProperty(FlowButtonKey::caption, richTextDocument(text, centered));
}

QString StepFlowCustomButton::caption() const
{
    return property(FlowButtonKey::caption).toString();
}

QString StepFlowCustomButton::font() const
{
    return property(FlowButtonKey::font).toString();
}

int StepFlowCustomButton::fontSize() const
{
    return property(FlowButtonKey::fontSize).toInt();
}

QColor StepFlowCustomButton::fontColor() const
{
    return colorProperty(FlowButtonKey::fontColor);
}

QColor StepFlowCustomButton::fillColor() const
{
    return colorProperty(FlowButtonKey::fillColor);
}

QColor StepFlowCustomButton::strokeColor() const
{
    return colorProperty(FlowButtonKey::strokeColor);
}

int StepFlowCustomButton::order() const
{
    // customButtonDefaults() has no entry for this key; removeCustomButton() and
    // reorderCustomButtons() renumber it through setOrder().
    return property(FlowButtonKey::order).toInt();
}

void StepFlowCustomButton::setOrder(int order)
{
    setProperty(FlowButtonKey::order, order);
}

bool StepFlowCustomButton::jumpsToStep() const
{
    // True only when the click action equals StepJumpAction exactly; jumpTarget() then holds the
    // step's order number.
    return property(FlowButtonKey::actionClick).toString() == QLatin1String(StepJumpAction);
}

int StepFlowCustomButton::jumpTarget() const
{
    return property(FlowButtonKey::actionStep).toInt();
}

void StepFlowCustomButton::setJumpTarget(int stepOrder)
{
    setProperty(FlowButtonKey::actionStep, stepOrder);
}

StepFlowProperties::StepFlowProperties(QObject *parent)
    : QObject(parent), m_backButton(new StepFlowFixedButton), m_closeButton(new StepFlowFixedButton),
      m_customButtonsAlignment(DefaultAlignment)
{
    // The icons' click actions depend only on their place, so they are set here instead of in the
    // shared fixed-button defaults.
    m_backButton->setActionClick(QStringLiteral("previous"));
    m_closeButton->setActionClick(QStringLiteral("complete"));
}

StepFlowProperties::~StepFlowProperties()
{
    // None of the buttons has a QObject parent, so QObject's destructor would not delete them;
    // each is deleted here, custom buttons first.
    deleteCustomButtons();
    delete m_closeButton;
    delete m_backButton;
}

StepFlowProperties::StepFlowProperties(const QJsonObject &object, QObject *parent)
    : StepFlowProperties(JsonTree::fromJsonObject(object).root(), parent)
{}

StepFlowProperties::StepFlowProperties(const JsonNode &object, QObject *parent)
    : QObject(parent), m_backButton(new StepFlowFixedButton(object.object(FlowKey::backIcon))),
      m_closeButton(new StepFlowFixedButton(object.object(FlowKey::closeIcon)))
{
    // The icons were already built from their members in the initializer list. loadButtons() then
    // forces their actions and reads the custom list and alignment, which stays empty until that
    // call.
    loadButtons(object);
}

bool StepFlowProperties::load(const QJsonObject &object)
{
    // A missing icon member yields an empty QJsonObject through toObject(), and that empty object
    // is passed to load() as is.
    m_closeButton->load(object.value(CloseKey).toObject());
    m_backButton->load(object.value(BackKey).toObject());
    // The custom buttons are read from a JsonTree built from the same object, and each one is
    // appended after the buttons already held.
    loadButtons(JsonTree::fromJsonObject(object).root());
    return true;
}

void StepFlowProperties::loadButtons(const JsonNode &object)
{
    // The icons' actions are fixed by their place; only their address is the user's.
    m_backButton->setActionClick(QStringLiteral("previous"));
    m_closeButton->setActionClick(QStringLiteral("complete"));

    // A missing member, or one that is not an array, adds nothing. Entries that are not objects
    // are skipped, so an array of an object, a number and an object yields two buttons in array
    // order.
    if (const JsonNode *buttons = object.member(FlowKey::customButtons); buttons && buttons->isArray()) {
        for (const JsonNode &value : buttons->values()) {
            if (value.isObject())
                m_customButtons.append(new StepFlowCustomButton(value));
        }
    }

    const JsonNode *alignment = object.member(FlowKey::customButtonsAlignment);
    // An absent alignment falls back to "center"; a present one is taken as its node's text.
    m_customButtonsAlignment = alignment ? alignment->toString() : DefaultAlignment;
}

bool StepFlowProperties::save(QJsonObject &object)
{
    m_closeButton->save(object, CloseKey);
    m_backButton->save(object, BackKey);

    QJsonArray buttons;
    for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
        // Stamping before each write means a button added after the last
        // setCustomButtonsAlignment() still saves the list's alignment.
        button->setProperty(FlowButtonKey::alignment, m_customButtonsAlignment);
        QJsonObject buttonObject;
        button->save(buttonObject);
        buttons.append(buttonObject);
    }
    // The array and the alignment replace any members of those names already in object.
    object.insert(CustomButtonsKey, buttons);
    object.insert(CustomButtonsAlignmentKey, m_customButtonsAlignment);
    return true;
}

void StepFlowProperties::save(JsonTextWriter &writer)
{
    // Writes four keys into an object the caller has already opened, in this order: custom
    // buttons, alignment, back icon, close icon.
    writer.key(FlowKey::customButtons);
    writer.beginArray();
    for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
        button->setProperty(FlowButtonKey::alignment, m_customButtonsAlignment);
        button->save(writer);
    }
    writer.endArray();
    writer.key(FlowKey::customButtonsAlignment);
    writer.value(m_customButtonsAlignment);
    writer.key(FlowKey::backIcon);
    m_backButton->writeProperties(writer);
    writer.key(FlowKey::closeIcon);
    m_closeButton->writeProperties(writer);
}

void StepFlowProperties::copyFrom(const StepFlowProperties &other)
{
    // Copying from itself would delete the custom buttons before reading them and leave the list
    // empty, so this case returns early.
    if (&other == this)
        return;
    // The icons keep their own objects and take over the other flow's properties, while custom
    // buttons are rebuilt as new objects, so the two flows share no button.
    m_backButton->copyPropertiesFrom(*other.m_backButton);
    m_closeButton->copyPropertiesFrom(*other.m_closeButton);
    deleteCustomButtons();
    for (const StepFlowCustomButton *source : other.m_customButtons) {
        auto *button = new StepFlowCustomButton;
        button->copyPropertiesFrom(*source);
        m_customButtons.append(button);
    }
    m_customButtonsAlignment = other.m_customButtonsAlignment;
}

void StepFlowProperties::addCustomButton(StepFlowCustomButton *button)
{
    // A null pointer is ignored. Any other button is owned from here on, since the destructor
    // deletes every button in the list.
    if (!button)
        return;
    m_customButtons.append(button);
}

void StepFlowProperties::removeCustomButton(int order)
{
    // Deletes only the first button with that order, then moves every higher number down by one:
    // orders 1, 2, 3 with 2 removed leave 1, 2. If no button has that order, the higher numbers
    // still move down.
    for (int i = 0; i < m_customButtons.size(); ++i) {
        if (m_customButtons.at(i)->order() == order) {
            delete m_customButtons.takeAt(i);
            break;
        }
    }
    for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
        if (button->order() > order)
            button->setOrder(button->order() - 1);
    }
}

void StepFlowProperties::reorderCustomButtons(const QList<int> &orders)
{
    QList<StepFlowCustomButton *> ordered;
    // For each requested order, takes the first button with that number not yet taken; numbers
    // that match no button are skipped.
    for (int order : orders) {
        for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
            if (button->order() == order && !ordered.contains(button)) {
                ordered.append(button);
                break;
            }
        }
    }
    // Buttons not named in orders follow the named ones in their previous relative order, so no
    // button is dropped.
    for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
        if (!ordered.contains(button))
            ordered.append(button);
    }
    m_customButtons = ordered;
    // Renumbers from 1 by position: buttons 1, 2, 3 with orders {3, 1} become the sequence 3, 1,
    // 2, which is then numbered 1, 2, 3.
    for (int i = 0; i < m_customButtons.size(); ++i)
        m_customButtons.at(i)->setOrder(i + 1);
}

void StepFlowProperties::setCustomButtonsAlignment(const QString &alignment)
{
    // Stamps the existing buttons at once; a button added later gets the alignment only when
    // save() stamps it.
    m_customButtonsAlignment = alignment;
    for (StepFlowCustomButton *button : std::as_const(m_customButtons))
        button->setProperty(FlowButtonKey::alignment, alignment);
}

void StepFlowProperties::setBackActive(bool active)
{
    m_backButton->setActive(active);
}

void StepFlowProperties::setCloseActive(bool active)
{
    m_closeButton->setActive(active);
}

bool StepFlowProperties::isBackActive() const
{
    return m_backButton->isActive();
}

bool StepFlowProperties::isCloseActive() const
{
    return m_closeButton->isActive();
}

void StepFlowProperties::deleteCustomButtons()
{
    // Clears after deleting so the list keeps no dangling pointers; copyFrom() refills it right
    // after calling this.
    qDeleteAll(m_customButtons);
    m_customButtons.clear();
}
