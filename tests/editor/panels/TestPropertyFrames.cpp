/*
 * Tests the editor's property panels and LinkAddress::isAllowed. Most tests follow one pattern.
 * First a frame is filled from a model with updateSettings, and the test checks that the widgets
 * show the stored values and that filling emits none of the frame's own signals. Then the test
 * drives the widgets the way a user would and checks what the frame reports or writes back into
 * the model. Widgets are found by object name through child(). When the frame is a top-level
 * widget the tests skip visibility. Where visibility matters, the frame is placed inside a shown
 * window.
 */
#include "editor/panels/ArrowFrameProperties.h"
#include "editor/panels/DropShadowPropertiesFrame.h"
#include "editor/panels/FixedButtonFrame.h"
#include "editor/panels/FixedCloseButtonFrame.h"
#include "editor/panels/LinkAddress.h"
#include "editor/panels/ProgressBarFrameProperties.h"
#include "editor/panels/PulseFrameProperties.h"
#include "editor/panels/ShapePropertiesFrame.h"
#include "editor/panels/StylePropertiesFrame.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "widgets/ColorPushButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Counts every signal a frame class declares itself.
class FrameSignals
{
public:
    explicit FrameSignals(QObject *frame)
    {
        const QMetaObject *meta = frame->metaObject();
        // Starting at QFrame's method count skips every method inherited from QFrame, QWidget and
        // QObject. Only signals added by classes derived from QFrame are spied on, so the offset
        // fits only QFrame subclasses.
        for (int i = QFrame::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.push_back(std::make_unique<QSignalSpy>(frame, method));
        }
    }
    // The sum over all spies. A count of zero after updateSettings shows that filling the frame
    // reported nothing back.
    int count() const
    {
        int total = 0;
        for (const auto &spy : m_spies)
            total += int(spy->count());
        return total;
    }

private:
    // QSignalSpy can't be copied or moved, so the vector holds owning pointers to the spies.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

template <typename T> T *child(QObject *parent, const char *name)
{
    // A missing name ends the whole test program through qFatal instead of failing one test, so a
    // renamed widget stops the run at once.
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

} // namespace

class TestPropertyFrames : public QObject
{
    Q_OBJECT

private slots:
    void shapeShowsStoredSizes_data();
    void shapeShowsStoredSizes();
    void shapeReportsChoices();
    void styleLinksOpacityAndFormat();
    void arrowFillAndClicks_data();
    void arrowFillAndClicks();
    void dropShadowTypedOpacity_data();
    void dropShadowTypedOpacity();
    void progressAmountRefillsCurrentStep();
    void progressFillShowsStoredValues_data();
    void progressFillShowsStoredValues();
    void progressTypeShowsAlignmentRow_data();
    void progressTypeShowsAlignmentRow();
    void fixedButtonColours();
    void closeButtonAddress_data();
    void closeButtonAddress();
    void linkAddresses_data();
    void linkAddresses();
};

void TestPropertyFrames::shapeShowsStoredSizes_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    // An empty shown text means the combo has no current item.
    QTest::addColumn<QString>("shownWidth"); // empty: nothing selected
    QTest::addColumn<QString>("shownHeight");

    QTest::newRow("listed sizes") << "180 px"
                                  << "auto"
                                  << "180 px"
                                  << "Auto";
    QTest::newRow("ends of the list") << "100 px"
                                      << "400 px"
                                      << "100 px"
                                      << "400 px";
    // A width that is not in the list leaves that combo unselected, while the listed height still
    // shows.
    QTest::newRow("width outside the list") << "185 px"
                                            << "250 px"
                                            << ""
                                            << "250 px";
    // The height combo matches the stored word case-sensitively against its item data "auto". The
    // capitalised "Auto" therefore selects nothing, and "auto" is not offered as a width at all.
    QTest::newRow("auto is no width") << "auto"
                                      << "Auto"
                                      << ""
                                      << "";
}

void TestPropertyFrames::shapeShowsStoredSizes()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, shownWidth);
    QFETCH(QString, shownHeight);

    ShapePropertiesFrame frame;
    StepBoxProperties box;
    box.setWidth(width);
    box.setHeight(height);
    box.setCornerRadius(42);
    FrameSignals emitted(&frame);
    frame.updateSettings(&box);

    auto *widthCombo = child<QComboBox>(&frame, "ui_boxWidth");
    auto *heightCombo = child<QComboBox>(&frame, "ui_boxHeight");
    // The widths run from 100 to 400 px in 10 px steps, which makes 31 entries, with 120 px at
    // index 2. The height list has the same sizes after a leading "auto" entry.
    QCOMPARE(widthCombo->count(), 31);
    QCOMPARE(widthCombo->itemText(30), QStringLiteral("400 px"));
    QCOMPARE(heightCombo->count(), 32);
    QCOMPARE(heightCombo->itemData(0).toString(), QStringLiteral("auto"));
    QCOMPARE(widthCombo->currentText(), shownWidth);
    QCOMPARE(heightCombo->currentText(), shownHeight);
    QCOMPARE(child<QSpinBox>(&frame, "ui_boxRoundedCornerSpin")->value(), 42);
    QCOMPARE(emitted.count(), 0);
}

void TestPropertyFrames::shapeReportsChoices()
{
    ShapePropertiesFrame frame;
    StepBoxProperties box;
    box.setWidth(QStringLiteral("185 px"));
    box.setHeight(QStringLiteral("250 px"));
    frame.updateSettings(&box);
    QSignalSpy width(&frame, &ShapePropertiesFrame::shapeBoxWidthChanged);
    QSignalSpy height(&frame, &ShapePropertiesFrame::shapeBoxHeightChanged);
    QSignalSpy corner(&frame, &ShapePropertiesFrame::shapeBoxRoundedCornerChanged);

    child<QComboBox>(&frame, "ui_boxWidth")->setCurrentIndex(2);
    child<QComboBox>(&frame, "ui_boxHeight")->setCurrentIndex(0);
    auto *spin = child<QSpinBox>(&frame, "ui_boxRoundedCornerSpin");
    spin->setValue(150);

    QCOMPARE(width.count(), 1);
    // The width is reported as its text, "120 px".
    QCOMPARE(width.at(0).at(0).toString(), QStringLiteral("120 px"));
    QCOMPARE(height.count(), 1);
    // The height is reported as the item data "auto", not as the shown text "Auto".
    QCOMPARE(height.at(0).at(0).toString(), QStringLiteral("auto"));
    QCOMPARE(corner.count(), 1);
    // The spin box was set to 150 but reports 99, because QSpinBox::setValue clamps to its
    // maximum.
    QCOMPARE(corner.at(0).at(0).toInt(), 99);
    QCOMPARE(spin->minimum(), 0);
}

void TestPropertyFrames::styleLinksOpacityAndFormat()
{
    StylePropertiesFrame frame;
    StepAction step;
    StepBoxProperties *box = step.box();
    box->setFillColor(QColor(10, 20, 30, 200));
    step.setProperty("step.use.image", true);
    FrameSignals emitted(&frame);
    frame.updateSettings(&step, box);
    QCOMPARE(emitted.count(), 0);
    // Alpha 200 of 255 shows as 78 percent (200 / 255 ≈ 0.784).
    QCOMPARE(child<QSlider>(&frame, "ui_boxFillOpacity")->value(), 78);
    // The colour label is the RGB hex without '#' and without alpha, so (10, 20, 30) reads 0a141e.
    QCOMPARE(child<QLabel>(&frame, "ui_labelBoxFillColor")->text(), QStringLiteral("0a141e"));
    QCOMPARE(child<QComboBox>(&frame, "ui_format")->currentText(), QStringLiteral("Image"));

    QSignalSpy fill(&frame, &StylePropertiesFrame::styleBoxFillColorChanged);
    QSignalSpy format(&frame, &StylePropertiesFrame::styleFormatChanged);
    child<QSlider>(&frame, "ui_boxFillOpacity")->setValue(50);
    QCOMPARE(fill.count(), 1);
    // Setting the slider to 50 percent gives alpha 128 (50 × 255 / 100 = 127.5). The RGB part
    // stays as it was.
    QCOMPARE(fill.at(0).at(0).value<QColor>().alpha(), 128);
    QCOMPARE(fill.at(0).at(0).value<QColor>().rgb(), QColor(10, 20, 30).rgb());
    QCOMPARE(child<QLabel>(&frame, "ui_labelBoxFillOpacity")->text(), QStringLiteral("50%"));
    child<QComboBox>(&frame, "ui_format")->setCurrentIndex(0);
    QCOMPARE(format.takeFirst().at(0).toInt(), 0);
}

// The last two columns are the object names of the buttons expected to be checked. Every other
// push button in the frame must be unchecked.
void TestPropertyFrames::arrowFillAndClicks_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<QString>("checkedPosition");
    QTest::addColumn<QString>("checkedAlignment");

    QTest::newRow("bottom center") << "bottom"
                                   << "center"
                                   << "ui_arrowPositionBottom"
                                   << "ui_arrowAlignCenter";
    QTest::newRow("right right") << "right"
                                 << "right"
                                 << "ui_arrowPositionRight"
                                 << "ui_arrowAlignRight";
    // No match: each row keeps what the previous fill (top, left) checked.
    QTest::newRow("capital and empty") << "Top"
                                       << ""
                                       << "ui_arrowPositionTop"
                                       << "ui_arrowAlignLeft";
}

void TestPropertyFrames::arrowFillAndClicks()
{
    QFETCH(QString, position);
    QFETCH(QString, alignment);
    QFETCH(QString, checkedPosition);
    QFETCH(QString, checkedAlignment);

    ArrowFrameProperties frame;
    StepBoxProperties box;
    box.setArrowPosition(QStringLiteral("top"));
    box.setArrowAlignment(QStringLiteral("left"));
    // The first fill checks top and left. The second fill, with the row's words, shows whether
    // unmatched words leave those buttons as they were. Signals are counted only for the second
    // fill.
    frame.updateSettings(&box);
    box.setArrowPosition(position);
    box.setArrowAlignment(alignment);
    FrameSignals emitted(&frame);
    frame.updateSettings(&box);
    QCOMPARE(emitted.count(), 0);

    const auto buttons = frame.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        const bool expected =
            button->objectName() == checkedPosition || button->objectName() == checkedAlignment;
        QVERIFY2(button->isChecked() == expected, qPrintable(button->objectName()));
    }

    // A click reports its word, also on the button that is already checked.
    QSignalSpy positions(&frame, &ArrowFrameProperties::positionChanged);
    QSignalSpy alignments(&frame, &ArrowFrameProperties::alignmentChanged);
    child<QPushButton>(&frame, qPrintable(checkedPosition))->click();
    child<QPushButton>(&frame, "ui_arrowPositionTop")->click();
    child<QPushButton>(&frame, "ui_arrowAlignCenter")->click();
    // In the "capital and empty" row both clicks land on the top button, and top is still reported
    // twice.
    QCOMPARE(positions.count(), 2);
    QCOMPARE(positions.at(1).at(0).toString(), QStringLiteral("top"));
    QCOMPARE(alignments.takeFirst().at(0).toString(), QStringLiteral("center"));
}

void TestPropertyFrames::dropShadowTypedOpacity_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("alpha");

    // The typed percent becomes the colour's alpha. 150 is clamped to 100, giving alpha 255. 40
    // gives 40 × 255 / 100 = 102. 0 gives 0.
    QTest::newRow("above the range") << "150"
                                     << "100" << 255;
    QTest::newRow("forty") << "40"
                           << "40" << 102;
    QTest::newRow("zero") << "0"
                          << "0" << 0;
}

void TestPropertyFrames::dropShadowTypedOpacity()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, alpha);

    DropShadowPropertiesFrame frame;
    StepBoxProperties box;
    box.setDropShadowColor(QColor(1, 2, 3, 77));
    box.setDropShadowX(-99);
    box.setDropShadowBlur(12);
    frame.updateSettings(&box);
    QCOMPARE(child<QSpinBox>(&frame, "ui_dropShadowX")->value(), -99);
    QCOMPARE(child<QSpinBox>(&frame, "ui_dropShadowBlur")->value(), 12);
    // The stored alpha 77 shows as 30 percent (77 / 255 ≈ 0.302).
    QCOMPARE(child<QLineEdit>(&frame, "ui_editOpacity")->text(), QStringLiteral("30"));

    QSignalSpy colour(&frame, &DropShadowPropertiesFrame::colorChanged);
    auto *edit = child<QLineEdit>(&frame, "ui_editOpacity");
    // The validator would refuse 150 from the keyboard; the link still clamps what gets in.
    edit->setValidator(nullptr);
    edit->setText(typed);
    // The edit rewrites its own text to the clamped percent and the slider follows it. Through
    // both updates colorChanged fires only once.
    QCOMPARE(edit->text(), shown);
    QCOMPARE(child<QSlider>(&frame, "ui_dropShadowOpacity")->value(), shown.toInt());
    QCOMPARE(colour.count(), 1);
    QCOMPARE(colour.at(0).at(0).value<QColor>().alpha(), alpha);
}

void TestPropertyFrames::progressAmountRefillsCurrentStep()
{
    ProgressBarFrameProperties frame;
    StepBoxProperties box;
    box.setProgressBarSteps(5);
    // Before the change, five steps with step 3 current.
    box.setProgressBarCurrentStep(3);
    frame.updateSettings(&box);
    auto *list = child<QComboBox>(&frame, "ui_currentStep");
    QCOMPARE(list->currentText(), QStringLiteral("3"));

    QList<QString> order;
    connect(&frame, &ProgressBarFrameProperties::currentStepChanged, this,
            [&order](int step) { order << QStringLiteral("current %1").arg(step); });
    connect(&frame, &ProgressBarFrameProperties::stepsChanged, this,
            [&order](int steps) { order << QStringLiteral("steps %1").arg(steps); });
    auto *amount = child<QSpinBox>(&frame, "ui_steps");
    amount->setValue(6);
    // Changing the amount rebuilds the current-step list. The list's clearing reports current 0,
    // refilling it to 1..6 selects the first entry and reports current 1, and only then does
    // stepsChanged report 6.
    QCOMPARE(order, (QList<QString>{"current 0", "current 1", "steps 6"}));
    QCOMPARE(list->count(), 6);
    QCOMPARE(frame.currentStep(), 1);

    order.clear();
    amount->setValue(0);
    // With an amount of 0 the list stays empty. Only the clearing's current 0 comes before steps
    // 0.
    QCOMPARE(order, (QList<QString>{"current 0", "steps 0"}));
    QCOMPARE(list->count(), 0);
    QCOMPARE(frame.currentStep(), 0);
    QCOMPARE(frame.steps(), 0);
}

void TestPropertyFrames::progressFillShowsStoredValues_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("shown"); // empty: no selection

    QTest::newRow("within the amount") << 5 << 2 << "2";
    // A current step past the amount, such as 7 of 5, shows the last entry, "5".
    QTest::newRow("past the amount shows the last") << 5 << 7 << "5";
    // Step 0 and an amount of 0 both leave the list with no selection.
    QTest::newRow("step zero") << 5 << 0 << "";
    QTest::newRow("no steps") << 0 << 1 << "";
    // Amounts the field does not offer, from a file: the list holds what the field allows, 99 at most.
    QTest::newRow("amount 1,000,000") << 1000000 << 1 << "1";
    QTest::newRow("amount 4,000,000") << 4000000 << 2 << "2";
    // A negative amount is clamped to an empty list.
    QTest::newRow("negative amount") << -5 << 1 << "";
}

void TestPropertyFrames::progressFillShowsStoredValues()
{
    QFETCH(int, steps);
    QFETCH(int, current);
    QFETCH(QString, shown);

    ProgressBarFrameProperties frame;
    StepBoxProperties box;
    box.setProgressBarSteps(steps);
    box.setProgressBarCurrentStep(current);
    box.setProgressBarPosition(QStringLiteral("top"));
    box.setProgressBarAlignment(QStringLiteral("center"));
    box.setProgressBarColorComplete(QColor(0x12, 0x34, 0x56));
    FrameSignals emitted(&frame);
    frame.updateSettings(&box);

    QCOMPARE(emitted.count(), 0);
    QCOMPARE(child<QComboBox>(&frame, "ui_currentStep")->count(), std::clamp(steps, 0, 99));
    QCOMPARE(child<QSpinBox>(&frame, "ui_steps")->value(), std::clamp(steps, 0, 99));
    // The spin box and the list are limited to 0..99, but the model keeps the stored amount. For
    // example, 1000000 gives 99 list entries while the model still holds 1000000.
    QCOMPARE(box.property("box.progressbar.steps").toInt(), steps);
    QCOMPARE(child<QComboBox>(&frame, "ui_currentStep")->currentText(), shown);
    // The stored step stays as it was until the user picks one.
    QCOMPARE(box.property("box.progressbar.current.step").toInt(), current);
    // currentStep() returns the stored value even when the list shows another, such as 7 while "5"
    // is shown.
    QCOMPARE(frame.currentStep(), current);
    QVERIFY(child<QPushButton>(&frame, "ui_positionTop")->isChecked());
    QVERIFY(child<QPushButton>(&frame, "ui_alignCenter")->isChecked());
    // The complete colour label is the hex of (0x12, 0x34, 0x56) without '#'.
    QCOMPARE(child<QLabel>(&frame, "ui_labelCompleteColor")->text(), QStringLiteral("123456"));
}

void TestPropertyFrames::progressTypeShowsAlignmentRow_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<bool>("alignmentRow");

    // Each word maps to a type button. Only bar hides the alignment label and buttons.
    QTest::newRow("bar") << "bar"
                         << "ui_type1" << false;
    QTest::newRow("text") << "text"
                          << "ui_type2" << true;
    QTest::newRow("slash") << "slash"
                           << "ui_type3" << true;
    // "Bar" matches no word case-sensitively, so the frame's initial check on ui_type1 stays, yet
    // the alignment row is shown.
    QTest::newRow("unknown keeps the buttons") << "Bar"
                                               << "ui_type1" << true;
}

void TestPropertyFrames::progressTypeShowsAlignmentRow()
{
    QFETCH(QString, stored);
    QFETCH(QString, checked);
    QFETCH(bool, alignmentRow);

    QWidget window;
    // isVisible is false for widgets whose window is not shown, so the visibility checks need the
    // frame inside a shown window.
    auto *frame = new ProgressBarFrameProperties(&window);
    window.show();
    StepBoxProperties box;
    box.setProgressBarType(stored);
    frame->updateSettings(&box);
    QVERIFY(child<QPushButton>(frame, qPrintable(checked))->isChecked());
    QCOMPARE(child<QLabel>(frame, "ui_alignLabel")->isVisible(), alignmentRow);
    QCOMPARE(child<QPushButton>(frame, "ui_alignRight")->isVisible(), alignmentRow);

    // Clicking the checked type reports it again.
    QSignalSpy type(frame, &ProgressBarFrameProperties::typeChanged);
    child<QPushButton>(frame, qPrintable(checked))->click();
    // Switching to ui_type1 reports "bar" and hides the alignment row again.
    child<QPushButton>(frame, "ui_type1")->click();
    QCOMPARE(type.count(), 2);
    QCOMPARE(type.at(1).at(0).toString(), QStringLiteral("bar"));
    QVERIFY(!child<QLabel>(frame, "ui_alignLabel")->isVisible());
}

void TestPropertyFrames::fixedButtonColours()
{
    FixedButtonFrame frame;
    StepFlowProperties flow;
    StepFlowFixedButton *back = flow.backButton();
    back->setProperty("color", QColor(1, 2, 3, 255));
    QSignalSpy changed(&frame, &FixedButtonFrame::buttonChanged);

    // Without a button edits go nowhere.
    child<QSlider>(&frame, "ui_fixedbutton_opacity")->setValue(20);
    QCOMPARE(changed.count(), 0);

    // Filling from the back button shows its colour as hex without alpha, 010203, and emits
    // nothing.
    frame.updateSettings(back);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(child<QLabel>(&frame, "ui_fixedbutton_labelRGB")->text(), QStringLiteral("010203"));
    QCOMPARE(child<QLineEdit>(&frame, "ui_fixedbutton_editOpacityBack")->text(), QStringLiteral("0"));

    child<QSlider>(&frame, "ui_fixedbutton_opacity")->setValue(50);
    QCOMPARE(changed.count(), 1);
    // The frame writes into the button model itself, so the result is read back from the model's
    // colour property, where 50 percent became alpha 128.
    QCOMPARE(back->property("color").value<QColor>().alpha(), 128);
    child<QSlider>(&frame, "ui_fixedbutton_backgroundOpacity")->setValue(100);
    QCOMPARE(changed.count(), 2);
    // At 100 percent the background colour becomes fully opaque white.
    QCOMPARE(back->property("background.color").value<QColor>(), QColor(255, 255, 255, 255));
}

void TestPropertyFrames::closeButtonAddress_data()
{
    QTest::addColumn<QString>("typed");
    // The stored column lists action.url after each keystroke and is checked only when it is
    // non-empty. The hint column says whether the refusal hint is visible at the end.
    QTest::addColumn<QStringList>("stored"); // after each keystroke
    QTest::addColumn<bool>("hint");

    QTest::newRow("plain text, key by key") << "abc" << QStringList{"a", "ab", "abc"} << false;
    QTest::newRow("https") << "https://x.io" << QStringList{} << false;
    QTest::newRow("javascript refused") << "javascript:alert(1)" << QStringList{} << true;
    QTest::newRow("data refused") << "DATA:text/html,<b>" << QStringList{} << true;
    // mailto is refused by this field, although LinkAddress allows it when mailto is requested
    // explicitly.
    QTest::newRow("mailto refused here") << "mailto:a@b.c" << QStringList{} << true;
}

void TestPropertyFrames::closeButtonAddress()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, stored);
    QFETCH(bool, hint);

    QWidget window;
    auto *frame = new FixedCloseButtonFrame(&window);
    window.show();
    StepFlowProperties flow;
    StepFlowFixedButton *close = flow.closeButton();
    close->setActionUrl(QStringLiteral("https://old.example"));
    frame->updateSettings(close);
    auto *edit = child<QLineEdit>(frame, "ui_actionUrl");
    QCOMPARE(edit->text(), QStringLiteral("https://old.example"));
    QVERIFY(!edit->isReadOnly());

    // Clearing happens before the spy and the lambda are connected, so its write is not counted
    // among the keystrokes.
    edit->clear();
    QSignalSpy changed(frame, &FixedCloseButtonFrame::buttonChanged);
    QStringList seen;
    connect(frame, &FixedCloseButtonFrame::buttonChanged, this,
            [&seen, close] { seen << close->property("action.url").toString(); });
    // keyClicks types one character at a time, so each prefix goes through the field. For refused
    // rows only the final state is checked: the stored address is empty while the edit keeps the
    // typed text.
    QTest::keyClicks(edit, typed);

    if (!stored.isEmpty())
        QCOMPARE(seen, stored);
    const auto *hintLabel = child<QLabel>(frame, "ui_actionUrlHint");
    QCOMPARE(hintLabel->isVisible(), hint);
    QCOMPARE(close->property("action.url").toString(), hint ? QString() : typed);
    QCOMPARE(edit->text(), typed);

    // Another step's button fills without writing back.
    StepFlowProperties other;
    other.closeButton()->setActionUrl(QStringLiteral("http://other.example"));
    const int before = int(changed.count());
    // Refilling from another step's button hides the hint, emits nothing, and leaves the first
    // button's stored address as it was.
    frame->updateSettings(other.closeButton());
    QCOMPARE(changed.count(), before);
    QVERIFY(!hintLabel->isVisible());
    QCOMPARE(close->property("action.url").toString(), hint ? QString() : typed);
}

void TestPropertyFrames::linkAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    // allowedWithMailto is the result of isAllowed with its second argument set to true.
    QTest::addColumn<bool>("allowedWithMailto");

    QTest::newRow("empty") << "" << true << true;
    QTest::newRow("http") << "http://example.com/a?b=c:d" << true << true;
    QTest::newRow("HTTPS upper case") << "HTTPS://example.com" << true << true;
    // Text with no scheme, or with a colon only later in a path, is allowed. Scheme names match in
    // any case, as with HTTPS.
    QTest::newRow("no scheme yet") << "www.example.com/x" << true << true;
    QTest::newRow("relative with colon in path") << "docs/a:b" << true << true;
    QTest::newRow("mailto") << "mailto:someone@example.com" << false << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
    // Blanks or a tab inside the scheme do not let javascript through.
    QTest::newRow("javascript with blanks") << " java script :alert(1)" << false << false;
    QTest::newRow("javascript with a tab") << "java\tscript:alert(1)" << false << false;
    QTest::newRow("vbscript") << "vbscript:msgbox" << false << false;
    QTest::newRow("data") << "data:text/html;base64,xyz" << false << false;
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
    // A control character anywhere refuses the address.
    QTest::newRow("control character") << QString("http://a") + QChar(0x01) << false << false;
}

void TestPropertyFrames::linkAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    QFETCH(bool, allowedWithMailto);

    QCOMPARE(LinkAddress::isAllowed(address), allowed);
    // The mailto row is the only one where the two calls disagree.
    QCOMPARE(LinkAddress::isAllowed(address, true), allowedWithMailto);
}

QTEST_MAIN(TestPropertyFrames)
#include "TestPropertyFrames.moc"
