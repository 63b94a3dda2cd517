#include "model/StepFlowProperties.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"

#include <QColor>
#include <QJsonArray>

namespace {

const char *const CaptionKey = "text.internal";
const char *const DerivedCaptionKey = "text";
const char *const OrderKey = "order";
const char *const AlignmentKey = "alignment";
const char *const ColorKey = "color";
const char *const BackgroundColorKey = "background.color";
const char *const FontKey = "font";
const char *const FontSizeKey = "font.size";
const char *const FontColorKey = "font.color";
const char *const FillColorKey = "fill.color";
const char *const StrokeColorKey = "stroke.color";

const QString BackKey = QStringLiteral("icon.back");
const QString CloseKey = QStringLiteral("icon.close");
const QString CustomButtonsKey = QStringLiteral("custom.buttons");
const QString CustomButtonsAlignmentKey = QStringLiteral("custom.buttons.alignment");
const QString DefaultAlignment = QStringLiteral("center");

const PropertyDefaults &fixedButtonDefaults()
{
    static const PropertyDefaults defaults{
        {"active", false},
        {StepFlowCustomButton::ActionClickKey, QString::fromLatin1(StepFlowCustomButton::NextAction)},
        {"action.url", QString()},
        {ColorKey, QVariant(QColor(0, 0, 0))},
        {BackgroundColorKey, QVariant(QColor(255, 255, 255, 0))},
    };
    return defaults;
}

const QStringList &fixedButtonColorKeys()
{
    static const QStringList keys{QString::fromLatin1(ColorKey), QString::fromLatin1(BackgroundColorKey)};
    return keys;
}

// The caption's default needs the translated word, so it is filled in by the constructor.
const PropertyDefaults &customButtonDefaults()
{
    static const PropertyDefaults defaults{
        {"label", QStringLiteral("Button")},
        {CaptionKey, QString()},
        {FontKey, QStringLiteral("Montserrat")},
        {FontSizeKey, 12},
        {FontColorKey, QVariant(QColor(255, 255, 255))},
        {AlignmentKey, DefaultAlignment},
        {FillColorKey, QVariant(QColor(0xFE, 0x63, 0x45))},
        {StrokeColorKey, QVariant(QColor(255, 255, 255))},
        {StepFlowCustomButton::ActionClickKey, QString::fromLatin1(StepFlowCustomButton::NextAction)},
        {"action.url", QString()},
    };
    return defaults;
}

const QString &derivedCaptionKey()
{
    static const QString key = QString::fromLatin1(DerivedCaptionKey);
    return key;
}

const QStringList &customButtonColorKeys()
{
    static const QStringList keys{QString::fromLatin1(FontColorKey), QString::fromLatin1(FillColorKey),
                                  QString::fromLatin1(StrokeColorKey)};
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

bool StepFlowFixedButton::save(QJsonObject &parent, const QString &key) const
{
    QJsonObject object;
    writeProperties(object);
    parent.insert(key, object);
    return true;
}

void StepFlowFixedButton::setActionClick(const QString &action)
{
    setProperty(StepFlowCustomButton::ActionClickKey, action);
}

void StepFlowFixedButton::setActionUrl(const QString &url)
{
    setProperty("action.url", url);
}

QColor StepFlowFixedButton::color() const
{
    return colorProperty(ColorKey);
}

QColor StepFlowFixedButton::backgroundColor() const
{
    return colorProperty(BackgroundColorKey);
}

bool StepFlowFixedButton::isActive() const
{
    return property("active").toBool();
}

void StepFlowFixedButton::setActive(bool active)
{
    setProperty("active", active);
}

StepFlowCustomButton::StepFlowCustomButton(QObject *parent)
    : PropertyObject(customButtonColorKeys(), derivedCaptionKey())
{
    setParent(parent);
    initProperties(customButtonDefaults());
    setProperty(CaptionKey, richTextDocument(tr("Next"), true));
}

StepFlowCustomButton::StepFlowCustomButton(const QJsonObject &object, QObject *parent)
    : StepFlowCustomButton(JsonTree::fromJsonObject(object).root(), parent)
{}

StepFlowCustomButton::StepFlowCustomButton(const JsonNode &object, QObject *parent)
    : PropertyObject(customButtonColorKeys(), derivedCaptionKey())
{
    setParent(parent);
    initProperties(customButtonDefaults(), &object);
    if (!object.member(CaptionKey))
        setProperty(CaptionKey, richTextDocument(tr("Next"), true));
}

bool StepFlowCustomButton::load(const QJsonObject &object)
{
    readProperties(object);
    return true;
}

bool StepFlowCustomButton::save(QJsonObject &object)
{
    setProperty(DerivedCaptionKey, derivedBodyHtml(property(CaptionKey).toString()));
    writeProperties(object);
    return true;
}

void StepFlowCustomButton::save(JsonTextWriter &writer)
{
    setProperty(DerivedCaptionKey, derivedBodyHtml(property(CaptionKey).toString()));
    writeProperties(writer);
}

void StepFlowCustomButton::setText(const QString &text, bool centered)
{
    setProperty(CaptionKey, richTextDocument(text, centered));
}

QString StepFlowCustomButton::caption() const
{
    return property(CaptionKey).toString();
}

QString StepFlowCustomButton::font() const
{
    return property(FontKey).toString();
}

int StepFlowCustomButton::fontSize() const
{
    return property(FontSizeKey).toInt();
}

QColor StepFlowCustomButton::fontColor() const
{
    return colorProperty(FontColorKey);
}

QColor StepFlowCustomButton::fillColor() const
{
    return colorProperty(FillColorKey);
}

QColor StepFlowCustomButton::strokeColor() const
{
    return colorProperty(StrokeColorKey);
}

int StepFlowCustomButton::order() const
{
    return property(OrderKey).toInt();
}

void StepFlowCustomButton::setOrder(int order)
{
    setProperty(OrderKey, order);
}

bool StepFlowCustomButton::jumpsToStep() const
{
    return property(ActionClickKey).toString() == QLatin1String(StepJumpAction);
}

int StepFlowCustomButton::jumpTarget() const
{
    return property(ActionStepKey).toInt();
}

void StepFlowCustomButton::setJumpTarget(int stepOrder)
{
    setProperty(ActionStepKey, stepOrder);
}

StepFlowProperties::StepFlowProperties(QObject *parent)
    : QObject(parent), m_backButton(new StepFlowFixedButton), m_closeButton(new StepFlowFixedButton),
      m_customButtonsAlignment(DefaultAlignment)
{
    m_backButton->setActionClick(QStringLiteral("previous"));
    m_closeButton->setActionClick(QStringLiteral("complete"));
}

StepFlowProperties::~StepFlowProperties()
{
    deleteCustomButtons();
    delete m_closeButton;
    delete m_backButton;
}

StepFlowProperties::StepFlowProperties(const QJsonObject &object, QObject *parent)
    : StepFlowProperties(JsonTree::fromJsonObject(object).root(), parent)
{}

StepFlowProperties::StepFlowProperties(const JsonNode &object, QObject *parent)
    : QObject(parent), m_backButton(new StepFlowFixedButton(object.object("icon.back"))),
      m_closeButton(new StepFlowFixedButton(object.object("icon.close")))
{
    loadButtons(object);
}

bool StepFlowProperties::load(const QJsonObject &object)
{
    m_closeButton->load(object.value(CloseKey).toObject());
    m_backButton->load(object.value(BackKey).toObject());
    loadButtons(JsonTree::fromJsonObject(object).root());
    return true;
}

void StepFlowProperties::loadButtons(const JsonNode &object)
{
    // The icons' actions are fixed by their place; only their address is the user's.
    m_backButton->setActionClick(QStringLiteral("previous"));
    m_closeButton->setActionClick(QStringLiteral("complete"));

    if (const JsonNode *buttons = object.member("custom.buttons"); buttons && buttons->isArray()) {
        for (const JsonNode &value : buttons->values()) {
            if (value.isObject())
                m_customButtons.append(new StepFlowCustomButton(value));
        }
    }

    const JsonNode *alignment = object.member("custom.buttons.alignment");
    m_customButtonsAlignment = alignment ? alignment->toString() : DefaultAlignment;
}

bool StepFlowProperties::save(QJsonObject &object)
{
    m_closeButton->save(object, CloseKey);
    m_backButton->save(object, BackKey);

    QJsonArray buttons;
    for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
        button->setProperty(AlignmentKey, m_customButtonsAlignment);
        QJsonObject buttonObject;
        button->save(buttonObject);
        buttons.append(buttonObject);
    }
    object.insert(CustomButtonsKey, buttons);
    object.insert(CustomButtonsAlignmentKey, m_customButtonsAlignment);
    return true;
}

void StepFlowProperties::save(JsonTextWriter &writer)
{
    writer.key("custom.buttons");
    writer.beginArray();
    for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
        button->setProperty(AlignmentKey, m_customButtonsAlignment);
        button->save(writer);
    }
    writer.endArray();
    writer.key("custom.buttons.alignment");
    writer.value(m_customButtonsAlignment);
    writer.key("icon.back");
    m_backButton->writeProperties(writer);
    writer.key("icon.close");
    m_closeButton->writeProperties(writer);
}

void StepFlowProperties::copyFrom(const StepFlowProperties &other)
{
    if (&other == this)
        return;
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
    if (!button)
        return;
    m_customButtons.append(button);
}

void StepFlowProperties::removeCustomButton(int order)
{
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
    for (int order : orders) {
        for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
            if (button->order() == order && !ordered.contains(button)) {
                ordered.append(button);
                break;
            }
        }
    }
    for (StepFlowCustomButton *button : std::as_const(m_customButtons)) {
        if (!ordered.contains(button))
            ordered.append(button);
    }
    m_customButtons = ordered;
    for (int i = 0; i < m_customButtons.size(); ++i)
        m_customButtons.at(i)->setOrder(i + 1);
}

void StepFlowProperties::setCustomButtonsAlignment(const QString &alignment)
{
    m_customButtonsAlignment = alignment;
    for (StepFlowCustomButton *button : std::as_const(m_customButtons))
        button->setProperty(AlignmentKey, alignment);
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
    qDeleteAll(m_customButtons);
    m_customButtons.clear();
}
