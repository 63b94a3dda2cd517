/*
 * Tests StepFlowProperties, which holds a step's fixed back and close buttons and an ordered list
 * of custom buttons, by driving load, save, add, remove and copy and then comparing what save
 * writes. The helpers in the anonymous namespace do three things: build the stored form of one
 * custom button, capture the object that save fills, and read the orders and labels of the custom
 * buttons in list order, so each test can compare whole sequences. Each data-driven test pairs a
 * _data function with a body. QTest runs the body once per row through QFETCH, and each run builds
 * a fresh flow.
 */
#include "model/StepFlowProperties.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Builds the minimal stored form of a custom button, holding only an order and a label, as one
// entry of the custom.buttons array.
QJsonObject customButton(int order, const QString &label)
{
    return QJsonObject{{"order", order}, {"label", label}};
}

// save fills a caller's object instead of returning one. This wrapper lets a test compare whole
// written objects in one expression, as in saved(again) == saved(flow).
QJsonObject saved(StepFlowProperties &flow)
{
    QJsonObject object;
    flow.save(object);
    return object;
}

// Reads order() in list order, so a comparison checks both which buttons remain and their
// sequence. For example, loading buttons stored as 2, 1, 3 gives {2, 1, 3}.
QList<int> orders(const StepFlowProperties &flow)
{
    QList<int> result;
    for (const StepFlowCustomButton *button : flow.customButtons())
        result.append(button->order());
    return result;
}

// Reads the dynamic property "label", the same name that customButton and numberedButton store.
// This lets tests tell apart buttons whose orders are equal or have been renumbered.
QStringList labels(const StepFlowProperties &flow)
{
    QStringList result;
    for (const StepFlowCustomButton *button : flow.customButtons())
        result.append(button->property("label").toString());
    return result;
}

// Returns a heap button with no parent. addCustomButton takes it over, and the ownership test
// shows the flow deletes such buttons with itself.
StepFlowCustomButton *numberedButton(int order, const QString &label)
{
    auto *button = new StepFlowCustomButton;
    button->setOrder(order);
    button->setProperty("label", label);
    return button;
}

} // namespace

class TestStepFlow : public QObject
{
    Q_OBJECT

private slots:
    void newFlowIsWrittenWithItsDefaults();
    void fixedButtonActionsFollowTheirPlace_data();
    void fixedButtonActionsFollowTheirPlace();
    void readsCustomButtonsInFileOrder();
    void alignmentReachesEveryButton_data();
    void alignmentReachesEveryButton();
    void removesCustomButtonByOrder_data();
    void removesCustomButtonByOrder();
    void addCustomButtonTakesOwnershipOnly();
    void activeFlags();
    void copiesEveryButtonDeeply();
    void jumpTargets_data();
    void jumpTargets();
};

// A fresh flow must write exactly four keys: an empty custom list, center alignment, and two
// inactive fixed buttons that share colours and differ only in their click action.
void TestStepFlow::newFlowIsWrittenWithItsDefaults()
{
    StepFlowProperties flow;
    const QJsonObject object = saved(flow);

    // QJsonObject::keys returns the keys sorted, so this comparison also rules out any extra key.
    QCOMPARE(object.keys(),
             (QStringList{"custom.buttons", "custom.buttons.alignment", "icon.back", "icon.close"}));
    QCOMPARE(object.value("custom.buttons").toArray(), QJsonArray());
    QCOMPARE(object.value("custom.buttons.alignment").toString(), QStringLiteral("center"));

    const QJsonObject icon{{"active", false},
                           {"action.url", ""},
                           {"color", "rgba(0,0,0,1.00)"},
                           {"background.color", "rgba(255,255,255,0.00)"}};
    // Both fixed buttons are built from the same icon object because they differ only in
    // action.click.
    QJsonObject back = icon;
    back.insert("action.click", "previous");
    QJsonObject close = icon;
    close.insert("action.click", "complete");
    QCOMPARE(object.value("icon.back").toObject(), back);
    QCOMPARE(object.value("icon.close").toObject(), close);
}

void TestStepFlow::fixedButtonActionsFollowTheirPlace_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<QString>("backUrl");
    QTest::addColumn<QString>("closeUrl");

    // The stored actions are swapped here. The test expects load to force back to previous and
    // close to complete anyway, and to write an empty url for both.
    QTest::newRow("swapped actions") << QJsonObject{{"icon.back", QJsonObject{{"action.click", "url"}}},
                                                    {"icon.close", QJsonObject{{"action.click", "next"}}}}
                                     << QString() << QString();
    // The close button's address is the user's own: it survives reading.
    QTest::newRow("close address kept")
        << QJsonObject{{"icon.close", QJsonObject{{"action.click", "complete"},
                                                  {"action.url", "https://example.org/thanks"}}}}
        << QString() << QStringLiteral("https://example.org/thanks");
    // Missing entries, or entries that are not objects, must leave the defaults in place rather
    // than break the load.
    QTest::newRow("missing buttons") << QJsonObject() << QString() << QString();
    QTest::newRow("buttons of another type")
        << QJsonObject{{"icon.back", 3}, {"icon.close", "x"}} << QString() << QString();
}

void TestStepFlow::fixedButtonActionsFollowTheirPlace()
{
    QFETCH(QJsonObject, stored);
    QFETCH(QString, backUrl);
    QFETCH(QString, closeUrl);

    StepFlowProperties flow;
    flow.load(stored);
    // The click actions are fixed by each button's place. Even in the swapped row, which stores
    // url and next, the test reads previous and complete back.
    QCOMPARE(flow.backButton()->property("action.click").toString(), QStringLiteral("previous"));
    QCOMPARE(flow.closeButton()->property("action.click").toString(), QStringLiteral("complete"));

    const QJsonObject written = saved(flow);
    QCOMPARE(written.value("icon.back").toObject().value("action.click").toString(),
             QStringLiteral("previous"));
    QCOMPARE(written.value("icon.close").toObject().value("action.click").toString(),
             QStringLiteral("complete"));
    // The back url is expected to be empty in every row. Only the close button keeps a stored
    // address, as the close address kept row shows.
    QCOMPARE(written.value("icon.back").toObject().value("action.url").toString(), backUrl);
    QCOMPARE(written.value("icon.close").toObject().value("action.url").toString(), closeUrl);
}

void TestStepFlow::readsCustomButtonsInFileOrder()
{
    // The string and the 7 sit between valid entries. load is expected to skip them and keep the
    // rest in array order, without sorting by order.
    const QJsonObject stored{
        {"custom.buttons", QJsonArray{customButton(2, "second"), "not a button", 7, customButton(1, "first"),
                                      customButton(3, "third")}},
        {"custom.buttons.alignment", "right"}};
    StepFlowProperties flow;
    flow.load(stored);

    QCOMPARE(orders(flow), (QList<int>{2, 1, 3}));
    QCOMPARE(labels(flow), (QStringList{"second", "first", "third"}));

    const QJsonArray written = saved(flow).value("custom.buttons").toArray();
    // Three written entries show that the skipped values are dropped, not written back as empty
    // buttons.
    QCOMPARE(written.size(), 3);
    QCOMPARE(written.at(0).toObject().value("label").toString(), QStringLiteral("second"));
    QCOMPARE(written.at(1).toObject().value("order").toInt(), 1);

    // The written flow reads back into the same written flow.
    StepFlowProperties again;
    // Loading the saved form and saving it again must give the same object, so save output is
    // valid input for load.
    again.load(saved(flow));
    QCOMPARE(saved(again), saved(flow));
}

void TestStepFlow::alignmentReachesEveryButton_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QString>("alignment");

    // An undefined value marks the row where the key is left out; there the flow falls back to
    // center. A number instead yields an empty string, so there is no fallback when the key is
    // present but is not text.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("center");
    QTest::newRow("left") << QJsonValue("left") << QStringLiteral("left");
    QTest::newRow("not text") << QJsonValue(5) << QString();
}

void TestStepFlow::alignmentReachesEveryButton()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QString, alignment);

    // Each stored button has its own alignment, different from the flow's, to show which of the
    // two wins on save.
    QJsonObject object{{"custom.buttons",
                        QJsonArray{QJsonObject{{"alignment", "right"}}, QJsonObject{{"alignment", "left"}}}}};
    if (!stored.isUndefined())
        object.insert("custom.buttons.alignment", stored);

    StepFlowProperties flow;
    flow.load(object);
    QCOMPARE(flow.customButtonsAlignment(), alignment);
    // The buttons keep what they were read with until the flow is written or set.
    QCOMPARE(flow.customButtons().at(0)->property("alignment").toString(), QStringLiteral("right"));

    const QJsonObject written = saved(flow);
    // save writes the flow's alignment into every custom button. In the left row, for example,
    // both buttons are written as left, replacing their stored right and left.
    QCOMPARE(written.value("custom.buttons.alignment").toString(), alignment);
    for (const QJsonValue &button : written.value("custom.buttons").toArray())
        QCOMPARE(button.toObject().value("alignment").toString(), alignment);

    // Setting the alignment is expected to push the value to every button at once, without waiting
    // for a save.
    flow.setCustomButtonsAlignment(QStringLiteral("right"));
    for (const StepFlowCustomButton *button : flow.customButtons())
        QCOMPARE(button->property("alignment").toString(), QStringLiteral("right"));
}

void TestStepFlow::removesCustomButtonByOrder_data()
{
    // before lists the orders in the sequence they are added. Each label is b followed by the
    // order, so remaining shows which button was removed.
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("first") << QList<int>{1, 2, 3} << 1 << QList<int>{1, 2} << QStringList{"b2", "b3"};
    QTest::newRow("middle") << QList<int>{1, 2, 3} << 2 << QList<int>{1, 2} << QStringList{"b1", "b3"};
    QTest::newRow("last") << QList<int>{1, 2, 3} << 3 << QList<int>{1, 2} << QStringList{"b1", "b2"};
    // Removing order 3 from 1, 2, 4 removes nothing, yet b4 becomes 3. So every button with an
    // order above the removed one is expected to shift down by one.
    QTest::newRow("gap still closes")
        << QList<int>{1, 2, 4} << 3 << QList<int>{1, 2, 3} << QStringList{"b1", "b2", "b4"};
    // Two buttons share order 2, and only one of them is removed. The survivor keeps order 2,
    // since it is not above the removed order.
    QTest::newRow("only first of equal orders")
        << QList<int>{1, 2, 2} << 2 << QList<int>{1, 2} << QStringList{"b1", "b2"};
    // Orders 3, 1, 2 with 1 removed: b1 goes, 3 becomes 2 and 2 becomes 1. The list keeps its
    // insertion order, giving {2, 1}.
    QTest::newRow("file order") << QList<int>{3, 1, 2} << 1 << QList<int>{2, 1} << QStringList{"b3", "b2"};
    QTest::newRow("empty") << QList<int>{} << 1 << QList<int>{} << QStringList{};
}

void TestStepFlow::removesCustomButtonByOrder()
{
    QFETCH(QList<int>, before);
    QFETCH(int, removed);
    QFETCH(QList<int>, after);
    QFETCH(QStringList, remaining);

    StepFlowProperties flow;
    // numberedButton sets the order before the add, because addCustomButton assigns none.
    for (int order : before)
        flow.addCustomButton(numberedButton(order, QStringLiteral("b%1").arg(order)));
    flow.removeCustomButton(removed);
    QCOMPARE(orders(flow), after);
    QCOMPARE(labels(flow), remaining);
}

void TestStepFlow::addCustomButtonTakesOwnershipOnly()
{
    StepFlowProperties flow;
    // A null pointer is expected to be ignored rather than appended.
    flow.addCustomButton(nullptr);
    QVERIFY(flow.customButtons().isEmpty());

    // QPointer turns null when its object is deleted. That lets the test see whether the flow
    // deleted a button.
    QPointer<StepFlowCustomButton> button = new StepFlowCustomButton;
    flow.addCustomButton(button);
    QCOMPARE(flow.customButtons().size(), 1);
    // Numbering is the caller's business.
    QVERIFY(!button->property("order").isValid());

    {
        // owner is deleted explicitly to check that it deletes the custom button it was given and
        // the back button it created itself.
        auto *owner = new StepFlowProperties;
        QPointer<StepFlowCustomButton> owned = new StepFlowCustomButton;
        QPointer<StepFlowFixedButton> back = owner->backButton();
        owner->addCustomButton(owned);
        delete owner;
        QVERIFY(owned.isNull());
        QVERIFY(back.isNull());
    }
}

void TestStepFlow::activeFlags()
{
    StepFlowProperties flow;
    // Both fixed buttons start inactive, which matches the active false written by a fresh flow.
    QVERIFY(!flow.isBackActive());
    QVERIFY(!flow.isCloseActive());

    flow.setCloseActive(true);
    QVERIFY(flow.isCloseActive());
    QVERIFY(!flow.isBackActive());
    QCOMPARE(saved(flow).value("icon.close").toObject().value("active").toBool(), true);

    StepFlowProperties read;
    // Only back is stored as active. The close entry is missing, so close keeps its inactive
    // default.
    read.load(QJsonObject{{"icon.back", QJsonObject{{"active", true}}}});
    QVERIFY(read.isBackActive());
    QVERIFY(!read.isCloseActive());
}

void TestStepFlow::copiesEveryButtonDeeply()
{
    StepFlowProperties original;
    // The original touches every part: both fixed buttons, a jump button, a colour and the
    // alignment. A copy that skipped any part would then save differently.
    original.load(QJsonObject{
        {"icon.back", QJsonObject{{"active", true}, {"color", "rgba(1,2,3,1)"}}},
        {"icon.close", QJsonObject{{"action.url", "https://example.org/"}}},
        {"custom.buttons", QJsonArray{QJsonObject{{"order", 1}, {"action.click", "step"}, {"action.step", 4}},
                                      QJsonObject{{"order", 2}, {"fill.color", "rgba(9,9,9,0.50)"}}}},
        {"custom.buttons.alignment", "left"}});
    const QJsonObject before = saved(original);

    StepFlowProperties copy;
    // A button already in the copy must be replaced. saved(copy) equals before, which holds only
    // the original's two buttons.
    copy.addCustomButton(numberedButton(1, "dropped"));
    copy.copyFrom(original);
    QCOMPARE(saved(copy), before);
    // Different pointers show the copy holds new button objects rather than sharing the
    // original's.
    for (int i = 0; i < 2; ++i)
        QVERIFY(copy.customButtons().at(i) != original.customButtons().at(i));

    // Each change below hits a different part of the copy. The original must still save unchanged,
    // which shows no button is shared.
    copy.setBackActive(false);
    copy.closeButton()->setActionUrl(QString());
    copy.customButtons().at(0)->setJumpTarget(9);
    copy.customButtons().at(1)->setProperty("fill.color", QColor(200, 0, 0));
    copy.setCustomButtonsAlignment(QStringLiteral("right"));
    copy.removeCustomButton(1);
    QCOMPARE(saved(original), before);
}

void TestStepFlow::jumpTargets_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<bool>("jumps");
    QTest::addColumn<int>("target");

    // jumpsToStep is true only when action.click is exactly "step". The target is read on its own,
    // so the next row still reports 5. A missing action.step gives 0, and "Step" does not count,
    // because the match is case-sensitive.
    QTest::newRow("jump") << QJsonObject{{"action.click", "step"}, {"action.step", 5}} << true << 5;
    QTest::newRow("next") << QJsonObject{{"action.click", "next"}, {"action.step", 5}} << false << 5;
    QTest::newRow("no target") << QJsonObject{{"action.click", "step"}} << true << 0;
    QTest::newRow("upper case") << QJsonObject{{"action.click", "Step"}} << false << 0;
}

void TestStepFlow::jumpTargets()
{
    QFETCH(QJsonObject, stored);
    QFETCH(bool, jumps);
    QFETCH(int, target);

    StepFlowCustomButton button;
    button.load(stored);
    QCOMPARE(button.jumpsToStep(), jumps);
    QCOMPARE(button.jumpTarget(), target);

    // Adding 3 checks that setJumpTarget reaches save even on a button that does not jump. The
    // next row, for example, writes 8.
    button.setJumpTarget(target + 3);
    QJsonObject written;
    button.save(written);
    QCOMPARE(written.value("action.step").toInt(), target + 3);
}

QTEST_GUILESS_MAIN(TestStepFlow)
#include "TestStepFlow.moc"
