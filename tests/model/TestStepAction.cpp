/*
 * Tests StepAction's reading from and writing to JSON, its three item lists, and its static checks
 * on class and image names. Helpers save a step into a one-element array and load one from a
 * hand-built object, so most checks pass through load, save or both, and a second round trip must
 * reproduce the first. Stored objects give only the keys a case needs, and everything else must
 * come out at the defaults a fresh step writes. The lists are checked for sorting on load,
 * numbering on add, renumbering on removal and deep copying by clone, and one test confirms none
 * of this emits orderChanged.
 */
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// save appends the step to an array. Any count other than one yields an empty object, so the
// caller's comparisons fail instead of reading a wrong element.
QJsonObject writtenStep(StepAction &step)
{
    QJsonArray steps;
    step.save(steps);
    return steps.size() == 1 ? steps.at(0).toObject() : QJsonObject();
}

// load returns a raw pointer that the caller owns. Holding it in a unique_ptr frees the step when
// the test ends, including when a failed comparison returns early.
std::unique_ptr<StepAction> readStep(const QJsonObject &object)
{
    return std::unique_ptr<StepAction>(StepAction::load(object));
}

// Reads the orders out so that lists can be compared by value rather than by item pointer.
QList<int> itemOrders(const QList<StepTextItem *> &items)
{
    QList<int> orders;
    for (const StepTextItem *item : items)
        orders.append(item->order());
    return orders;
}

QStringList itemLabels(const QList<StepTextItem *> &items)
{
    QStringList labels;
    for (const StepTextItem *item : items)
        labels.append(item->property("text.item.label").toString());
    return labels;
}

// The minimal stored item used throughout: just an order and a label.
QJsonObject textItemObject(int order, const QString &label)
{
    return QJsonObject{{"text.item.order", order}, {"text.item.label", label}};
}

// The rich text the step writes for a new item or button: one paragraph with zero margins around a
// bold span. With centered false the attribute slot stays empty, which leaves two blanks after <p,
// as in boldParagraph("Title", false).
QString boldParagraph(const QString &text, bool centered)
{
    return QStringLiteral(
               "<p %1 style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
               "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-weight:700;\">%2</span></p>")
        .arg(centered ? QStringLiteral("align=\"center\"") : QString(), text);
}

// A step with something in every group, every list and every kind of key.
QJsonObject fullStepObject()
{
    // The settings hold every known key plus step.order and the unknown step.later.key, so a full
    // round trip shows that both are kept. The lists are stored already in order.
    return QJsonObject{
        {"settings", QJsonObject{{"step.class.id", 7},
                                 {"step.class.name", "quilletClass1-7"},
                                 {"step.widget", "walkthrough"},
                                 {"step.use.image", true},
                                 {"step.image.file", "20260101_120000_123.jpg"},
                                 {"step.image.width", 1280},
                                 {"step.image.height", 720},
                                 {"step.hotspot.x", 0.25},
                                 {"step.hotspot.y", 0.5},
                                 {"step.hotspot.width", 0.125},
                                 {"step.hotspot.height", 0.0625},
                                 {"step.theme.id", 3},
                                 {"step.order", 4},
                                 {"step.later.key", "kept"}}},
        {"box", QJsonObject{{"box.width", "260 px"}, {"box.pulse.color", "rgba(1,2,3,0.50)"}}},
        {"background", QJsonObject{{"background.opacity", 60}, {"highlight", true}}},
        {"icon.back", QJsonObject{{"active", true}}},
        {"icon.close", QJsonObject{{"action.url", "https://example.org/done"}}},
        {"custom.buttons",
         QJsonArray{QJsonObject{{"order", 1}, {"action.click", "step"}, {"action.step", 2}},
                    QJsonObject{{"order", 2}, {"label", "Visit"}, {"action.click", "url"}}}},
        {"custom.buttons.alignment", "left"},
        {"input.field.settings", QJsonObject{{"inside.color", "rgba(40,41,42,1.00)"}}},
        {"text.items", QJsonArray{textItemObject(1, "Heading"), textItemObject(2, "Body")}},
        {"input.field.items", QJsonArray{textItemObject(1, "email")}},
    };
}

} // namespace

// Slots with a _data partner are table driven: QTest runs them once per row.
class TestStepAction : public QObject
{
    Q_OBJECT

private slots:
    void newStepIsWrittenWithDefaults();
    void roundTripsEverySetting_data();
    void roundTripsEverySetting();
    void writtenStepReadsBackUnchanged();
    void readsWithStepCorrections_data();
    void readsWithStepCorrections();
    void sortsItemsByOrder_data();
    void sortsItemsByOrder();
    void addsDefaultTextItem_data();
    void addsDefaultTextItem();
    void addsCustomButtons();
    void addsInputFieldItems();
    void removesItemsByOrder_data();
    void removesItemsByOrder();
    void cloneCopiesEveryGroupDeeply();
    void setters();
    void accessorsReadTheStoredKeys_data();
    void accessorsReadTheStoredKeys();
    void orderChangedIsLeftToTheNumbering();
    void elementClassNames_data();
    void elementClassNames();
    void loadKeepsOnlyEditorNames_data();
    void loadKeepsOnlyEditorNames();
    void imageFileNames();
    void submitsNowhere_data();
    void submitsNowhere();
};

void TestStepAction::newStepIsWrittenWithDefaults()
{
    StepAction step;
    const QJsonObject object = writtenStep(step);

    // QJsonObject::keys comes back sorted, so this list is alphabetical rather than the order save
    // writes. It shows that all ten groups are written even for an empty step.
    QCOMPARE(object.keys(), (QStringList{"background", "box", "custom.buttons", "custom.buttons.alignment",
                                         "icon.back", "icon.close", "input.field.items",
                                         "input.field.settings", "settings", "text.items"}));
    // -1 marks no class or theme yet. step.order is absent, since a fresh step has no order to
    // write.
    const QJsonObject settings{
        {"step.class.id", -1},       {"step.class.name", ""},      {"step.widget", ""},
        {"step.use.image", false},   {"step.image.file", ""},      {"step.image.width", 0},
        {"step.image.height", 0},    {"step.hotspot.x", 0.0},      {"step.hotspot.y", 0.0},
        {"step.hotspot.width", 0.0}, {"step.hotspot.height", 0.0}, {"step.theme.id", -1}};
    QCOMPARE(object.value("settings").toObject(), settings);
    // propertyKeys holds the same twelve keys in a fixed order, again without step.order.
    QCOMPARE(step.propertyKeys(),
             (QStringList{"step.class.id", "step.class.name", "step.widget", "step.use.image",
                          "step.image.file", "step.image.width", "step.image.height", "step.hotspot.x",
                          "step.hotspot.y", "step.hotspot.width", "step.hotspot.height", "step.theme.id"}));
    QCOMPARE(object.value("text.items").toArray(), QJsonArray());
    QCOMPARE(object.value("input.field.items").toArray(), QJsonArray());
    QCOMPARE(object.value("custom.buttons").toArray(), QJsonArray());
    QCOMPARE(object.value("custom.buttons.alignment").toString(), QStringLiteral("center"));

    // The groups are written by their own classes, at their defaults.
    QJsonObject groups;
    StepBoxProperties().save(groups);
    StepBackgroundProperties().save(groups);
    StepInputFieldProperties().save(groups);
    // Each key the three group classes write on their own must match what the step writes for it.
    // The icon keys are not covered by this loop.
    for (const QString &key : groups.keys())
        QCOMPARE(object.value(key), groups.value(key));
    // The box group has 33 keys, so adding or removing a box key means changing this count.
    QCOMPARE(object.value("box").toObject().size(), 33);
}

void TestStepAction::roundTripsEverySetting_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("class id") << "step.class.id" << QJsonValue(12);
    QTest::newRow("class name") << "step.class.name" << QJsonValue("quilletClass3-12");
    QTest::newRow("widget") << "step.widget" << QJsonValue("lead");
    QTest::newRow("use image") << "step.use.image" << QJsonValue(true);
    QTest::newRow("image file") << "step.image.file" << QJsonValue("20260102_101010_001.jpg");
    QTest::newRow("image width") << "step.image.width" << QJsonValue(1920);
    QTest::newRow("image height") << "step.image.height" << QJsonValue(1080);
    QTest::newRow("hotspot x") << "step.hotspot.x" << QJsonValue(0.125);
    QTest::newRow("hotspot y") << "step.hotspot.y" << QJsonValue(0.75);
    QTest::newRow("hotspot width") << "step.hotspot.width" << QJsonValue(0.5);
    QTest::newRow("hotspot height") << "step.hotspot.height" << QJsonValue(0.0625);
    QTest::newRow("theme id") << "step.theme.id" << QJsonValue(2);
    // A fresh step does not write step.order, but once it has been read it is written back.
    QTest::newRow("order") << "step.order" << QJsonValue(9);
    // Keys the step does not know, of any JSON type including null, are written back unchanged.
    QTest::newRow("unknown text") << "step.later.key" << QJsonValue("kept");
    QTest::newRow("unknown object") << "later.object" << QJsonValue(QJsonObject{{"a", 1}});
    QTest::newRow("unknown null") << "later.null" << QJsonValue(QJsonValue::Null);
}

void TestStepAction::roundTripsEverySetting()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);

    StepAction fresh;
    // The defaults cover only the twelve keys a fresh step writes, so the loop below checks those
    // and no others.
    const QJsonObject defaults = writtenStep(fresh).value("settings").toObject();

    // Only the one key is stored, so every other setting must come out at its default.
    auto step = readStep(QJsonObject{{"settings", QJsonObject{{key, value}}}});
    const QJsonObject settings = writtenStep(*step).value("settings").toObject();
    QCOMPARE(settings.value(key), value);
    for (const QString &other : defaults.keys()) {
        if (other != key)
            QCOMPARE(settings.value(other), defaults.value(other));
    }
}

void TestStepAction::writtenStepReadsBackUnchanged()
{
    auto step = readStep(fullStepObject());
    const QJsonObject written = writtenStep(*step);

    // The settings are compared in full, so the order and the unknown key must come back too.
    QCOMPARE(written.value("settings").toObject(), fullStepObject().value("settings").toObject());
    QCOMPARE(written.value("box").toObject().value("box.width").toString(), QStringLiteral("260 px"));
    // The stored group gives only opacity 60. The colour written carries it as the alpha 0.60.
    QCOMPARE(written.value("background").toObject().value("background.color").toString(),
             QStringLiteral("rgba(0,0,0,0.60)"));
    QCOMPARE(written.value("icon.close").toObject().value("action.url").toString(),
             QStringLiteral("https://example.org/done"));
    QCOMPARE(written.value("custom.buttons").toArray().at(1).toObject().value("label").toString(),
             QStringLiteral("Visit"));
    QCOMPARE(written.value("input.field.settings").toObject().value("inside.color").toString(),
             QStringLiteral("rgba(40,41,42,1.00)"));
    // Both lists are read in and kept in stored order.
    QCOMPARE(itemLabels(step->textItems()), (QStringList{"Heading", "Body"}));
    QCOMPARE(itemLabels(step->inputFieldItems()), (QStringList{"email"}));

    // A second pass over the written object must write it out identically, so save and load agree
    // on every key they produce.
    auto again = readStep(written);
    QCOMPARE(writtenStep(*again), written);
}

// Rows give the widget, the stored box width, whether arrow and pulse survive load, and the width
// read back.
void TestStepAction::readsWithStepCorrections_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("width");
    QTest::addColumn<bool>("arrowAndPulse");
    QTest::addColumn<QString>("readWidth");

    QTest::newRow("tooltip keeps") << "tooltip"
                                   << "300 px" << true << "300 px";
    QTest::newRow("walkthrough keeps") << "walkthrough"
                                       << "300 px" << true << "300 px";
    // Arrow and pulse survive only for the exact, case-sensitive widget names tooltip and
    // walkthrough.
    QTest::newRow("text loses") << "text"
                                << "300 px" << false << "300 px";
    QTest::newRow("lead loses") << "lead"
                                << "300 px" << false << "300 px";
    QTest::newRow("image loses") << "image"
                                 << "300 px" << false << "300 px";
    QTest::newRow("video loses") << "video"
                                 << "300 px" << false << "300 px";
    QTest::newRow("no widget loses") << ""
                                     << "300 px" << false << "300 px";
    QTest::newRow("other case loses") << "Tooltip"
                                      << "300 px" << false << "300 px";
    // A width that is auto, or that contains auto as fit-auto px does, reads as 180 px whatever
    // the widget. The match is case-sensitive, so AUTO stays.
    QTest::newRow("auto width") << "tooltip"
                                << "auto" << true << "180 px";
    QTest::newRow("auto inside") << "text"
                                 << "fit-auto px" << false << "180 px";
    QTest::newRow("upper case auto stays") << "tooltip"
                                           << "AUTO" << true << "AUTO";
}

void TestStepAction::readsWithStepCorrections()
{
    QFETCH(QString, widget);
    QFETCH(QString, width);
    QFETCH(bool, arrowAndPulse);
    QFETCH(QString, readWidth);

    // Arrow and pulse are both stored true and the height is auto, so any difference read back
    // comes from the correction load applies.
    auto step = readStep(QJsonObject{{"settings", QJsonObject{{"step.widget", widget}}},
                                     {"box", QJsonObject{{"box.arrow", true},
                                                         {"box.pulse", true},
                                                         {"box.width", width},
                                                         {"box.height", "auto"}}}});
    QCOMPARE(step->box()->isArrowEnabled(), arrowAndPulse);
    QCOMPARE(step->box()->isPulseEnabled(), arrowAndPulse);
    QCOMPARE(step->box()->property("box.width").toString(), readWidth);
    // Only the width is corrected; a height of auto is kept.
    QCOMPARE(step->box()->property("box.height").toString(), QStringLiteral("auto"));

    // A box read on its own, as a document's last-used box is, is not corrected.
    StepBoxProperties box;
    box.load(QJsonObject{{"box.arrow", true}, {"box.width", "auto"}});
    QVERIFY(box.isArrowEnabled());
    QCOMPARE(box.property("box.width").toString(), QStringLiteral("auto"));
}

void TestStepAction::sortsItemsByOrder_data()
{
    QTest::addColumn<QJsonArray>("stored");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("shuffled") << QJsonArray{textItemObject(3, "c"), textItemObject(1, "a"),
                                            textItemObject(2, "b")}
                              << QStringList{"a", "b", "c"};
    // An order stored as the text "1" is read as the number 1 and sorts before 2.
    QTest::newRow("orders as text") << QJsonArray{textItemObject(2, "b"),
                                                  QJsonObject{{"text.item.order", "1"},
                                                              {"text.item.label", "a"}}}
                                    << QStringList{"a", "b"};
    // Strings, numbers, arrays and null in the list are skipped without failing the load.
    QTest::newRow("other elements skipped")
        << QJsonArray{"text", 5, textItemObject(2, "b"), QJsonArray{}, textItemObject(1, "a"), QJsonValue()}
        << QStringList{"a", "b"};
    QTest::newRow("empty") << QJsonArray{} << QStringList{};
}

void TestStepAction::sortsItemsByOrder()
{
    QFETCH(QJsonArray, stored);
    QFETCH(QStringList, labels);

    // The same array feeds both lists, so the sorting must hold for text items and input field
    // items alike.
    auto step = readStep(QJsonObject{{"text.items", stored}, {"input.field.items", stored}});
    QCOMPARE(itemLabels(step->textItems()), labels);
    QCOMPARE(itemLabels(step->inputFieldItems()), labels);
    QVERIFY(std::is_sorted(step->textItems().cbegin(), step->textItems().cend(), stepTextItemOrderLessThan));
}

// Rows give the widget, whether a default text item is added, and its expected font colour. Lead
// gets black and the other three get dark grey.
void TestStepAction::addsDefaultTextItem_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QColor>("color");

    QTest::newRow("tooltip") << "tooltip" << true << QColor(0x27, 0x27, 0x27);
    QTest::newRow("walkthrough") << "walkthrough" << true << QColor(0x27, 0x27, 0x27);
    QTest::newRow("text") << "text" << true << QColor(0x27, 0x27, 0x27);
    QTest::newRow("lead") << "lead" << true << QColor(0, 0, 0);
    // Image, video, no widget, or a widget name in a different case get no item.
    QTest::newRow("image") << "image" << false << QColor();
    QTest::newRow("video") << "video" << false << QColor();
    QTest::newRow("no type yet") << "" << false << QColor();
    QTest::newRow("other case") << "Text" << false << QColor();
}

void TestStepAction::addsDefaultTextItem()
{
    QFETCH(QString, widget);
    QFETCH(bool, added);
    QFETCH(QColor, color);

    StepAction step;
    step.setWidget(widget);
    // With no model, the item takes built-in values: the label Text Field, size 10 and order 1.
    step.addDefaultTextItem(nullptr);
    QCOMPARE(step.textItems().size(), added ? 1 : 0);
    if (!added)
        return;

    const StepTextItem *item = step.textItems().at(0);
    QCOMPARE(item->property("text.item.label").toString(), QStringLiteral("Text Field"));
    QCOMPARE(item->property("text.item.font").toString(), QStringLiteral("Montserrat"));
    QCOMPARE(item->fontSize(), 10);
    QCOMPARE(item->property("text.item.font.color").value<QColor>(), color);
    QCOMPARE(item->order(), 1);
    const QJsonObject written = writtenStep(step).value("text.items").toArray().at(0).toObject();
    // Its written text is the centered bold placeholder paragraph.
    QCOMPARE(written.value("text.item.text").toString(), boldParagraph("Add some text here", true));

    // A model gives font, size and colour, and nothing else; the order stays 1.
    StepTextItem model;
    model.setProperty("text.item.label", QStringLiteral("Model"));
    model.setFont(QStringLiteral("Lora"));
    // The size is given as the text 18. The copy holds it as the integer 18, which the QVariant
    // comparison below needs.
    model.setProperty("text.item.font.size", QStringLiteral("18"));
    model.setFontColor(QColor(1, 2, 3, 4));
    model.setOrder(6);
    step.addDefaultTextItem(&model);
    const StepTextItem *copied = step.textItems().at(1);
    QCOMPARE(copied->property("text.item.font").toString(), QStringLiteral("Lora"));
    QCOMPARE(copied->property("text.item.font.size"), QVariant(18));
    QCOMPARE(copied->property("text.item.font.color").value<QColor>(), QColor(1, 2, 3, 4));
    QCOMPARE(copied->property("text.item.label").toString(), QStringLiteral("Text Field"));
    QCOMPARE(copied->order(), 1);
}

void TestStepAction::addsCustomButtons()
{
    StepAction step;
    // The first button takes no model, so it gets the default font and a centered bold paragraph
    // of its label.
    step.addCustomButton(QStringLiteral("Next"), QStringLiteral("next"), nullptr);

    StepFlowCustomButton model;
    // The model's action is url and it has an address. The new button still keeps its own action
    // and an empty address.
    model.load(QJsonObject{{"label", "Model"},
                           {"text.internal", "<html><body><p>Model</p></body></html>"},
                           {"font", "Oswald"},
                           {"font.size", 20},
                           {"font.color", "rgba(1,1,1,1.00)"},
                           {"alignment", "right"},
                           {"fill.color", "rgba(2,2,2,0.50)"},
                           {"stroke.color", "rgba(3,3,3,1.00)"},
                           {"action.click", "url"},
                           {"action.url", "https://example.org/"}});
    // The label is escaped into HTML before it goes into the paragraph: <, > and & become
    // entities.
    step.addCustomButton(QStringLiteral("Send <now> & go"), QStringLiteral("submit"), &model);

    const QList<StepFlowCustomButton *> &buttons = step.flow()->customButtons();
    QCOMPARE(buttons.size(), 2);
    // Orders follow the order of adding, starting at 1.
    QCOMPARE(buttons.at(0)->order(), 1);
    QCOMPARE(buttons.at(1)->order(), 2);

    QJsonObject plain;
    buttons.at(0)->save(plain);
    QCOMPARE(plain.value("text").toString(), boldParagraph("Next", true));
    QCOMPARE(plain.value("action.click").toString(), QStringLiteral("next"));
    QCOMPARE(plain.value("font").toString(), QStringLiteral("Montserrat"));

    QJsonObject styled;
    buttons.at(1)->save(styled);
    QCOMPARE(styled.value("text").toString(), boldParagraph("Send &lt;now&gt; &amp; go", true));
    QCOMPARE(styled.value("action.click").toString(), QStringLiteral("submit"));
    QCOMPARE(styled.value("font").toString(), QStringLiteral("Oswald"));
    QCOMPARE(styled.value("font.size").toInt(), 20);
    QCOMPARE(styled.value("font.color").toString(), QStringLiteral("rgba(1,1,1,1.00)"));
    QCOMPARE(styled.value("alignment").toString(), QStringLiteral("right"));
    QCOMPARE(styled.value("fill.color").toString(), QStringLiteral("rgba(2,2,2,0.50)"));
    QCOMPARE(styled.value("stroke.color").toString(), QStringLiteral("rgba(3,3,3,1.00)"));
    // Label, address and order are the new button's own.
    QCOMPARE(styled.value("label").toString(), QStringLiteral("Button"));
    QCOMPARE(styled.value("action.url").toString(), QString());
    // Using the model does not write an order onto the model itself.
    QCOMPARE(model.property("order"), QVariant());
}

void TestStepAction::addsInputFieldItems()
{
    StepAction step;
    step.setWidget(QStringLiteral("lead"));
    // Input field items are numbered 1 and 2 in the order they are added. Default text items
    // differ: each one starts at order 1.
    step.addInputFieldItem(nullptr);

    StepTextItem model;
    model.setFont(QStringLiteral("Karla"));
    model.setProperty("text.item.font.size", 11);
    model.setFontColor(QColor(9, 8, 7));
    step.addInputFieldItem(&model);

    QCOMPARE(itemOrders(step.inputFieldItems()), (QList<int>{1, 2}));
    QVERIFY(step.textItems().isEmpty());

    const QJsonArray written = writtenStep(step).value("input.field.items").toArray();
    const QJsonObject first = written.at(0).toObject();
    // Without a model, the field is a left-aligned bold Title, size 10, in black and the default
    // font.
    QCOMPARE(first.value("text.item.text").toString(), boldParagraph("Title", false));
    QCOMPARE(first.value("text.item.font.size").toInt(), 10);
    QCOMPARE(first.value("text.item.font.color").toString(), QStringLiteral("rgba(0,0,0,1.00)"));
    QCOMPARE(first.value("text.item.font").toString(), QStringLiteral("Montserrat"));
    const QJsonObject second = written.at(1).toObject();
    // The second item takes font, size and colour from the model. The colour is written as rgba
    // with alpha 1.00.
    QCOMPARE(second.value("text.item.font").toString(), QStringLiteral("Karla"));
    QCOMPARE(second.value("text.item.font.size").toInt(), 11);
    QCOMPARE(second.value("text.item.font.color").toString(), QStringLiteral("rgba(9,8,7,1.00)"));
}

void TestStepAction::removesItemsByOrder_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<QStringList>("remaining");

    // Four rows for each of the three lists, with the same numbers, so text items, input field
    // items and custom buttons are held to one numbering rule.
    for (const QString &list : {QStringLiteral("text"), QStringLiteral("input"), QStringLiteral("button")}) {
        // addRow takes a printf-style format, so the name is turned into bytes kept alive in l
        // while the row is added.
        const QByteArray l = list.toUtf8();
        QTest::addRow("%s middle", l.constData())
            << list << QList<int>{1, 2, 3} << 2 << QList<int>{1, 2} << QStringList{"i1", "i3"};
        // Nothing has order 3, so nothing is removed. The remaining orders are still renumbered 1,
        // 2, 3, while the labels stay i1, i2, i4.
        QTest::addRow("%s missing order closes the gap", l.constData())
            << list << QList<int>{1, 2, 4} << 3 << QList<int>{1, 2, 3} << QStringList{"i1", "i2", "i4"};
        QTest::addRow("%s first", l.constData())
            << list << QList<int>{1, 2} << 1 << QList<int>{1} << QStringList{"i2"};
        // Removing an order above all the items changes nothing.
        QTest::addRow("%s nothing above", l.constData())
            << list << QList<int>{1, 2} << 5 << QList<int>{1, 2} << QStringList{"i1", "i2"};
    }
}

void TestStepAction::removesItemsByOrder()
{
    QFETCH(QString, list);
    QFETCH(QList<int>, before);
    QFETCH(int, removed);
    QFETCH(QList<int>, after);
    QFETCH(QStringList, remaining);

    QJsonArray items;
    QJsonArray buttons;
    // Text items and input items share one array. Buttons store their order and label under
    // different keys.
    for (int order : before) {
        items.append(textItemObject(order, QStringLiteral("i%1").arg(order)));
        buttons.append(QJsonObject{{"order", order}, {"label", QStringLiteral("i%1").arg(order)}});
    }
    auto step = readStep(
        QJsonObject{{"text.items", items}, {"input.field.items", items}, {"custom.buttons", buttons}});

    QList<int> orders;
    QStringList labels;
    if (list == QLatin1String("button")) {
        step->removeCustomButton(removed);
        for (const StepFlowCustomButton *button : step->flow()->customButtons()) {
            orders.append(button->order());
            labels.append(button->property("label").toString());
        }
        // Removing a button leaves the text items untouched.
        QCOMPARE(step->textItems().size(), before.size());
    } else if (list == QLatin1String("text")) {
        step->removeTextItem(removed);
        orders = itemOrders(step->textItems());
        labels = itemLabels(step->textItems());
        // Each branch checks that the list not named kept all its orders.
        QCOMPARE(itemOrders(step->inputFieldItems()), before);
    } else {
        step->removeInputFieldItem(removed);
        orders = itemOrders(step->inputFieldItems());
        labels = itemLabels(step->inputFieldItems());
        QCOMPARE(itemOrders(step->textItems()), before);
    }
    QCOMPARE(orders, after);
    QCOMPARE(labels, remaining);
}

void TestStepAction::cloneCopiesEveryGroupDeeply()
{
    auto original = readStep(fullStepObject());
    const QJsonObject before = writtenStep(*original);

    // clone returns a new step that the caller owns, and its written form must equal the
    // original's.
    std::unique_ptr<StepAction> copy(original->clone());
    QCOMPARE(writtenStep(*copy), before);
    // Distinct pointers for the box, the first text item and the first button show that the groups
    // and lists are copied, not shared.
    QVERIFY(copy->box() != original->box());
    QVERIFY(copy->textItems().at(0) != original->textItems().at(0));
    QVERIFY(copy->flow()->customButtons().at(0) != original->flow()->customButtons().at(0));

    // Change every part of the copy.
    copy->setProperty(StepAction::OrderKey, 11);
    copy->setClass(1, QStringLiteral("other"));
    copy->box()->setPulseColor(QColor(200, 0, 0));
    copy->background()->setOpacity(5);
    copy->background()->setColor(QColor(9, 9, 9));
    copy->flow()->setBackActive(false);
    copy->flow()->closeButton()->setActionUrl(QString());
    copy->flow()->customButtons().at(0)->setJumpTarget(8);
    copy->flow()->setCustomButtonsAlignment(QStringLiteral("right"));
    copy->inputFieldSettings()->setProperty("inside.color", QColor(1, 1, 1));
    copy->textItems().at(0)->setText(QStringLiteral("changed"), false);
    copy->textItems().at(1)->setFontColor(QColor(5, 5, 5));
    copy->inputFieldItems().at(0)->setFont(QStringLiteral("Lora"));
    copy->removeTextItem(1);
    copy->removeCustomButton(2);
    copy->addInputFieldItem(nullptr);

    // After every change to the copy, including the removals and the addition, the original still
    // writes as before and keeps both text items.
    QCOMPARE(writtenStep(*original), before);
    QCOMPARE(original->textItems().size(), 2);
}

void TestStepAction::setters()
{
    StepAction step;
    step.setWidget(QStringLiteral("video"));
    // setClass sets both the id and the name written under settings.
    step.setClass(42, QStringLiteral("quillet-el-42"));
    const QJsonObject settings = writtenStep(step).value("settings").toObject();
    QCOMPARE(settings.value("step.widget").toString(), QStringLiteral("video"));
    QCOMPARE(settings.value("step.class.id").toInt(), 42);
    QCOMPARE(settings.value("step.class.name").toString(), QStringLiteral("quillet-el-42"));
    QCOMPARE(step.widget(), QStringLiteral("video"));
    // A step with no stored order reads order 0, even though a fresh step writes no order key.
    QCOMPARE(step.order(), 0);

    step.setThemeId(3);
    QCOMPARE(writtenStep(step).value("settings").toObject().value("step.theme.id").toInt(), 3);
    QCOMPARE(step.themeId(), 3);
}

void TestStepAction::accessorsReadTheStoredKeys_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("themeId");
    QTest::addColumn<bool>("usesImage");
    QTest::addColumn<QString>("imageFile");

    QTest::newRow("stored") << QJsonObject{{"step.class.name", "quilletClass2-7"},
                                           {"step.theme.id", 4},
                                           {"step.use.image", true},
                                           {"step.image.file", "20260102_101010_001.jpg"}}
                            << "quilletClass2-7" << 4 << true << "20260102_101010_001.jpg";
    // A file from before a key existed: the step reads as one without element, theme or image.
    QTest::newRow("missing") << QJsonObject{{"step.widget", "tooltip"}} << QString() << -1 << false
                             << QString();
}

void TestStepAction::accessorsReadTheStoredKeys()
{
    QFETCH(QJsonObject, settings);
    QFETCH(QString, className);
    QFETCH(int, themeId);
    QFETCH(bool, usesImage);
    QFETCH(QString, imageFile);

    auto step = readStep(QJsonObject{{"settings", settings}});
    QCOMPARE(step->className(), className);
    QCOMPARE(step->themeId(), themeId);
    QCOMPARE(step->usesImage(), usesImage);
    QCOMPARE(step->imageFile(), imageFile);
}

void TestStepAction::orderChangedIsLeftToTheNumbering()
{
    auto step = readStep(QJsonObject{{"settings", QJsonObject{{"step.order", 3}}}});
    QSignalSpy spy(step.get(), &StepAction::orderChanged);
    QCOMPARE(step->order(), 3);

    // Setting the order key, removing an item and adding a button emit nothing. removeTextItem(1)
    // here finds no item at all.
    step->setProperty(StepAction::OrderKey, 5);
    step->removeTextItem(1);
    step->addCustomButton(QStringLiteral("Next"), QStringLiteral("next"), nullptr);
    QCOMPARE(spy.count(), 0);

    // The signal is public and is emitted here from outside the step. order() then reads the 5 set
    // earlier.
    emit step->orderChanged();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(step->order(), 5);
}

// valid means the whole name is the exact prefix followed by two numbers joined by a dash, in this
// exact case. number is what classNumber gives.
void TestStepAction::elementClassNames_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("number");

    QTest::newRow("screen and element") << "quilletClass12-3" << true << 12;
    QTest::newRow("long numbers") << "quilletClass1-20456" << true << 1;
    // classNumber does not need a valid name. In these rows it gives the first number in the name,
    // -1 when the name has none, and 0 when that number overflows int.
    QTest::newRow("too long for int") << "quilletClass99999999999-1" << true << 0;
    QTest::newRow("no number") << "quilletClass" << false << -1;
    QTest::newRow("one number") << "quilletClass12" << false << 12;
    QTest::newRow("empty") << "" << false << -1;
    QTest::newRow("other prefix") << "xquilletClass1-2" << false << 1;
    QTest::newRow("trailing text") << "quilletClass1-2 evil" << false << 1;
    QTest::newRow("script") << "quilletClass1-2');alert(1);//" << false << 1;
    QTest::newRow("wrong case") << "QuilletClass1-2" << false << 1;
}

void TestStepAction::elementClassNames()
{
    QFETCH(QString, className);
    QFETCH(bool, valid);
    QFETCH(int, number);
    QCOMPARE(StepAction::isElementClassName(className), valid);
    QCOMPARE(StepAction::classNumber(className), number);
}

// Rows give the stored class name and image file, then what the step reads back for the name, the
// class id and the image file.
void TestStepAction::loadKeepsOnlyEditorNames_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("imageFile");
    QTest::addColumn<QString>("readClassName");
    QTest::addColumn<int>("readClassId");
    QTest::addColumn<QString>("readImageFile");

    QTest::newRow("editor names") << "quilletClass2-5"
                                  << "20261213_101500_042.jpg"
                                  << "quilletClass2-5" << 2 << "20261213_101500_042.jpg";
    // A plain file name is kept even when it is not one the editor makes.
    QTest::newRow("other plain image name") << "quilletClass2-5"
                                            << "shot.jpg"
                                            << "quilletClass2-5" << 2 << "shot.jpg";
    // A class name that is not a valid element class is emptied and its id is read as -1, though
    // the stored id is 2.
    QTest::newRow("class without numbers") << "quilletClass"
                                           << "20261213_101500_042.jpg"
                                           << "" << -1 << "20261213_101500_042.jpg";
    QTest::newRow("class with selector text") << "quilletClass2-5, body"
                                              << ""
                                              << "" << -1 << "";
    // Image names with a slash, a backslash or .. are read as empty.
    QTest::newRow("image out of the folder") << "quilletClass2-5"
                                             << "../../project.json"
                                             << "quilletClass2-5" << 2 << "";
    QTest::newRow("image in a subfolder") << "quilletClass2-5"
                                          << "assets/a.jpg"
                                          << "quilletClass2-5" << 2 << "";
    QTest::newRow("image with backslash") << "quilletClass2-5"
                                          << "..\\a.jpg"
                                          << "quilletClass2-5" << 2 << "";
    QTest::newRow("image dot dot") << "quilletClass2-5"
                                   << ".."
                                   << "quilletClass2-5" << 2 << "";
}

void TestStepAction::loadKeepsOnlyEditorNames()
{
    QFETCH(QString, className);
    QFETCH(QString, imageFile);
    QFETCH(QString, readClassName);
    QFETCH(int, readClassId);
    QFETCH(QString, readImageFile);

    auto step = readStep(QJsonObject{{"settings", QJsonObject{{"step.widget", "tooltip"},
                                                              {"step.class.id", 2},
                                                              {"step.class.name", className},
                                                              {"step.image.file", imageFile}}}});
    QCOMPARE(step->property("step.class.name").toString(), readClassName);
    QCOMPARE(step->property("step.class.id").toInt(), readClassId);
    QCOMPARE(step->property("step.image.file").toString(), readImageFile);
}

void TestStepAction::imageFileNames()
{
    const QDateTime time(QDate(2026, 12, 3), QTime(7, 5, 9, 42));
    // The name is the date as eight digits, an underscore, the time as six digits, an underscore,
    // the milliseconds padded to three digits, then .jpg. For example, 42 ms becomes 042.
    QCOMPARE(StepAction::imageFileName(time), QStringLiteral("20261203_070509_042.jpg"));
    QVERIFY(StepAction::isImageFileName(StepAction::imageFileName(time)));
    // isImageFileName accepts only that exact form. An empty name, another extension, a path part
    // before or after, a leading character, or any other name fails.
    for (const char *name : {"", "20261203_070509_042.jpeg", "../20261203_070509_042.jpg",
                             "20261203_070509_042.jpg/..", "x20261203_070509_042.jpg", "shot.jpg"})
        QVERIFY2(!StepAction::isImageFileName(QString::fromLatin1(name)), name);
}

// nowhere is expected to be true only for a lead step whose first submit button's address is not
// http or https with a host.
void TestStepAction::submitsNowhere_data()
{
    QTest::addColumn<QString>("widget");
    // The custom buttons in order, each "action address".
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("nowhere");

    QTest::newRow("https") << "lead" << QStringList{"submit https://leads.test/form"} << false;
    QTest::newRow("http") << "lead" << QStringList{"submit http://leads.test/form"} << false;
    QTest::newRow("no address") << "lead" << QStringList{"submit "} << true;
    QTest::newRow("blanks") << "lead" << QStringList{"submit    "} << true;
    // mailto, javascript and a scheme with no host all count as nowhere.
    QTest::newRow("mail address") << "lead" << QStringList{"submit mailto:a@b.test"} << true;
    QTest::newRow("script address") << "lead" << QStringList{"submit javascript:alert(1)"} << true;
    QTest::newRow("scheme without host") << "lead" << QStringList{"submit https://"} << true;
    QTest::newRow("no submit button") << "lead" << QStringList{"next "} << false;
    // Only the first submit button counts. An empty one after a good one does not matter, and a
    // good one after an empty one does not help.
    QTest::newRow("the first submit counts")
        << "lead" << QStringList{"next ", "submit https://leads.test/form", "submit "} << false;
    QTest::newRow("the first submit counts, without address")
        << "lead" << QStringList{"submit ", "submit https://leads.test/form"} << true;
    // For any widget other than lead the check is false.
    QTest::newRow("not a lead form") << "text" << QStringList{"submit "} << false;
}

void TestStepAction::submitsNowhere()
{
    QFETCH(QString, widget);
    QFETCH(QStringList, buttons);
    QFETCH(bool, nowhere);
    StepAction step;
    step.setWidget(widget);
    for (const QString &button : buttons) {
        // section(' ', 0, 0) takes the action before the first blank, and section(' ', 1) takes
        // the rest. For "submit " the address is empty.
        step.addCustomButton(QStringLiteral("Button"), button.section(' ', 0, 0));
        // The address goes on the button just added, which is the last in the list.
        step.flow()->customButtons().last()->setProperty(FlowButtonKey::actionUrl, button.section(' ', 1));
    }
    QCOMPARE(step.submitsNowhere(), nowhere);
}

QTEST_GUILESS_MAIN(TestStepAction)
#include "TestStepAction.moc"
