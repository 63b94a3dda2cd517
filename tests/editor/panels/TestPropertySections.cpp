/*
 * Runs Qt Test checks on PropertySectionGroup and StepEditContext. The first part builds a window
 * of real section rows and clicks their show buttons, headers, labels and switches. It then checks
 * that at most one section is open, and that the group's index, body visibility, the "expanded"
 * property and label colour all agree. The second part pairs a StepEditContext with a Document and
 * a StepAction. It checks where writes land, that a FillScope refuses writes, change signals and
 * theme resets, and that a theme reset clears the theme id on the document and on the step.
 */
#include "editor/panels/PropertySection.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepTextItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Three real sections in a window: "always" has no switch, "a" and "b" have one.
struct SectionPanel
{
    // Builds three header rows of show button and label. Rows 1 and 2 also get a checkable switch
    // that starts checked. Each body sits below its header in one vertical layout. The window is
    // shown before resetSections(0), so isVisible on a body reports the group's choice, and a
    // fresh panel starts with section 0 open.
    SectionPanel()
    {
        auto *layout = new QVBoxLayout(&window);
        for (int i = 0; i < 3; ++i) {
            auto *header = new QWidget;
            auto *row = new QHBoxLayout(header);
            // The section is filled in here and handed to addSection. The click handler uses the
            // index that addSection returns, not the loop counter.
            PropertySection section;
            section.header = header;
            section.showButton = new QPushButton;
            section.label = new QLabel(QStringLiteral("Section %1").arg(i));
            row->addWidget(section.showButton);
            row->addWidget(section.label, 1);
            // Row 0 has no switch, so its toggle stays unset. The switch-off tests use row 1 for
            // that reason.
            if (i > 0) {
                auto *toggle = new QPushButton;
                toggle->setCheckable(true);
                toggle->setChecked(true);
                row->addWidget(toggle);
                section.toggle = toggle;
            }
            section.body = new QWidget;
            layout->addWidget(header);
            layout->addWidget(section.body);
            const int index = group.addSection(section);
            // The group is the connection's context object, so the handler goes away with the
            // group. A show button click goes only to toggleSection; nothing in the panel connects
            // the switches.
            QObject::connect(section.showButton, &QPushButton::clicked, &group,
                             [this, index] { group.toggleSection(index); });
        }
        window.show();
        group.resetSections(0);
    }

    // Keeps only the first declaration of the label's style sheet. For example, "color: rgb(110,
    // 255, 192); font-weight: 600" gives "color: rgb(110, 255, 192)", so other declarations do not
    // affect the comparison.
    QString openLabelColour(int index) const
    {
        return group.section(index).label->styleSheet().section(QLatin1Char(';'), 0, 0);
    }

    // The window is declared before the group, so the group, and the handlers that capture this
    // panel, are destroyed first.
    QWidget window;
    PropertySectionGroup group;
};

// Label colours expected on the open section and on every closed one.
const QString kOpenColour = QStringLiteral("color: rgb(110, 255, 192)");
const QString kClosedColour = QStringLiteral("color: rgb(170, 180, 198)");

} // namespace

class TestPropertySections : public QObject
{
    Q_OBJECT

private slots:
    void showButtonsKeepOneSectionOpen_data();
    void showButtonsKeepOneSectionOpen();
    void headerAndLabelPressesActAsShowButton_data();
    void headerAndLabelPressesActAsShowButton();
    void switchedOffSectionClosesAndStaysClosed();
    void helpersNeedEveryWidget();
    void editsGoToStepAndDefaultLook_data();
    void editsGoToStepAndDefaultLook();
    void fillScopeRefusesWrites();
    void itemEditsWaitForTheFill_data();
    void itemEditsWaitForTheFill();
    void themeResetLeavesUserSettings();
};

void TestPropertySections::showButtonsKeepOneSectionOpen_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("open"); // -1: all closed

    QTest::newRow("after a reset the first is open") << QList<int>{} << 0;
    QTest::newRow("opening another closes the first") << QList<int>{1} << 1;
    QTest::newRow("clicking the open one closes it") << QList<int>{0} << -1;
    // Trace: clicking 2 opens it and closes 0, clicking 2 again closes it and leaves none open,
    // and clicking 1 then opens 1.
    QTest::newRow("open, close, open") << QList<int>{2, 2, 1} << 1;
}

// Each data row starts from a fresh panel, where section 0 is open after the reset. The clicks run
// in order, and every section is then checked on four signs that must agree.
void TestPropertySections::showButtonsKeepOneSectionOpen()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, open);

    SectionPanel panel;
    for (int index : clicks)
        panel.group.section(index).showButton->click();

    QCOMPARE(panel.group.expandedSection(), open);
    for (int i = 0; i < panel.group.count(); ++i) {
        const PropertySection &s = panel.group.section(i);
        QCOMPARE(s.body->isVisible(), i == open);
        QCOMPARE(s.body->property("expanded").toBool(), i == open);
        QCOMPARE(panel.openLabelColour(i), i == open ? kOpenColour : kClosedColour);
    }
}

void TestPropertySections::headerAndLabelPressesActAsShowButton_data()
{
    QTest::addColumn<bool>("onLabel");
    QTest::newRow("header row") << false;
    QTest::newRow("label") << true;
}

void TestPropertySections::headerAndLabelPressesActAsShowButton()
{
    QFETCH(bool, onLabel);

    SectionPanel panel;
    const PropertySection &second = panel.group.section(1);
    QSignalSpy clicked(second.showButton, &QPushButton::clicked);
    QSignalSpy switched(second.toggle, &QAbstractButton::toggled);

    // The cast gives both branches of the conditional the same pointer type. Either the whole
    // header or just its label is the click target.
    QWidget *target = onLabel ? static_cast<QWidget *>(second.label) : second.header;
    // Clicks one pixel inside the widget's corner, a spot that lands on the target itself.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(panel.group.expandedSection(), 1);

    // The switch in the same row only switches.
    QTest::mouseClick(second.toggle, Qt::LeftButton);
    // The switch toggles exactly once. The show button's count staying at 1 proves that a click on
    // the switch is not forwarded as a section click.
    QCOMPARE(switched.count(), 1);
    QCOMPARE(clicked.count(), 1);
}

void TestPropertySections::switchedOffSectionClosesAndStaysClosed()
{
    SectionPanel panel;
    const PropertySection &second = panel.group.section(1);
    second.showButton->click();
    QCOMPARE(panel.group.expandedSection(), 1);

    // The switch is not wired to the group, so the test calls featureSwitched itself after each
    // click. An open section that is switched off closes, and the index drops to -1.
    second.toggle->click();
    panel.group.featureSwitched(1);
    QCOMPARE(panel.group.expandedSection(), -1);
    QVERIFY(!second.body->isVisible());

    // A switched-off section cannot be opened, and clicking it leaves the others alone.
    panel.group.section(0).showButton->click();
    // Section 0 is open at this point. A click on the switched-off section must neither open it
    // nor close section 0, so the index stays 0.
    second.showButton->click();
    QCOMPARE(panel.group.expandedSection(), 0);

    // Switching on again leaves it closed until it is opened.
    second.toggle->click();
    // Switching back on does not reopen the section. Only the next show button click opens it, and
    // that closes section 0.
    panel.group.featureSwitched(1);
    QCOMPARE(panel.group.expandedSection(), 0);
    second.showButton->click();
    QCOMPARE(panel.group.expandedSection(), 1);
}

// The helpers act only when they get every widget they need. Expanding without a label, or
// collapsing without a button, leaves the frame as it was, and a null frame always reads as not
// expanded.
void TestPropertySections::helpersNeedEveryWidget()
{
    QWidget frame;
    QPushButton button;
    QLabel label;
    frame.show();
    PropertySections::setWidgetExpanded(&frame, &button, nullptr);
    QVERIFY(!PropertySections::isExpanded(&frame));
    PropertySections::setWidgetExpanded(&frame, &button, &label);
    QVERIFY(PropertySections::isExpanded(&frame));
    PropertySections::setWidgetCollapsed(&frame, nullptr, &label, false);
    QVERIFY(PropertySections::isExpanded(&frame));
    PropertySections::setWidgetCollapsed(&frame, &button, &label, true);
    QVERIFY(!PropertySections::isExpanded(&frame));
    QVERIFY(!PropertySections::isExpanded(nullptr));
}

void TestPropertySections::editsGoToStepAndDefaultLook_data()
{
    QTest::addColumn<bool>("withDocument");
    QTest::addColumn<bool>("withStep");
    QTest::newRow("step and document") << true << true;
    QTest::newRow("no document: step only") << false << true;
    // With no step, every write is refused even though a document is set.
    QTest::newRow("no step: nothing") << true << false;
}

// Each write goes to the step. When a document is set, the box and background writes also go to
// the document's last-used box and background, which later steps take as their look. The
// step-level key stays on the step alone.
void TestPropertySections::editsGoToStepAndDefaultLook()
{
    QFETCH(bool, withDocument);
    QFETCH(bool, withStep);

    Document document;
    StepAction step;
    StepEditContext context;
    context.setDocument(withDocument ? &document : nullptr);
    context.setStep(withStep ? &step : nullptr);
    QSignalSpy changed(&context, &StepEditContext::pageChanged);

    // Each write returns whether it was applied. On success it emits pageChanged once, so three
    // successful writes give three signals.
    const bool boxWritten = context.writeBox("box.corner.radius", 33);
    const bool backgroundWritten = context.writeBackground("background.blur", 7);
    const bool stepWritten = context.writeStep("step.use.image", true);

    QCOMPARE(boxWritten, withStep);
    QCOMPARE(backgroundWritten, withStep);
    QCOMPARE(stepWritten, withStep);
    QCOMPARE(changed.count(), withStep ? 3 : 0);
    // 10 and 0 are the values a fresh box and background report here, which is what an unwritten
    // step must still show.
    QCOMPARE(step.box()->property("box.corner.radius").toInt(), withStep ? 33 : 10);
    QCOMPARE(step.background()->property("background.blur").toInt(), withStep ? 7 : 0);
    QCOMPARE(step.property("step.use.image").toBool(), withStep);
    // The document's defaults change only when both a step and a document are set. On the "no
    // document" row, the document object in this test keeps its starting values.
    const bool toDefault = withStep && withDocument;
    QCOMPARE(document.lastBox()->property("box.corner.radius").toInt(), toDefault ? 33 : 10);
    QCOMPARE(document.lastBackground()->property("background.blur").toInt(), toDefault ? 7 : 0);
    // The format belongs to the step alone.
    QVERIFY(!document.lastBox()->property("step.use.image").isValid());
}

void TestPropertySections::fillScopeRefusesWrites()
{
    Document document;
    StepAction step;
    StepEditContext context;
    context.setDocument(&document);
    context.setStep(&step);
    QSignalSpy changed(&context, &StepEditContext::pageChanged);
    QSignalSpy reset(&context, &StepEditContext::themeReset);
    // Gives the step a theme id, so a refused theme reset can be seen in the value staying 4.
    step.setProperty("step.theme.id", 4);
    {
        StepEditContext::FillScope fill(&context);
        // Two scopes are open at once. Filling must last until both have closed, which isFilling
        // confirms afterwards.
        StepEditContext::FillScope nested(&context);
        // The refused write must log a warning matching this text, or the test fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("while it was being filled"));
        QVERIFY(!context.writeBox("box.corner.radius", 50));
        // During a fill, neither the explicit change notice nor the theme reset emits anything,
        // and the reset leaves the step's theme id alone.
        context.notifyChanged();
        context.resetThemeToUserSettings();
    }
    QVERIFY(!context.isFilling());
    QCOMPARE(step.box()->property("box.corner.radius").toInt(), 10);
    QCOMPARE(step.property("step.theme.id").toInt(), 4);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(reset.count(), 0);
    // Once the scopes are gone, the same write goes through and emits exactly one pageChanged.
    QVERIFY(context.writeBox("box.corner.radius", 50));
    QCOMPARE(changed.count(), 1);
}

void TestPropertySections::itemEditsWaitForTheFill_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("row look: the default item takes the whole look") << "row look";
    QTest::newRow("frame look: the default button takes the frame's values") << "frame look";
    QTest::newRow("change of the step's items") << "items";
    QTest::newRow("save at once") << "save";
}

// The edits of the item rows, icon frames and lists obey a fill like the key writes do, and each
// ends in one signal.
void TestPropertySections::itemEditsWaitForTheFill()
{
    QFETCH(QString, edit);
    Document document;
    StepAction step;
    // A walkthrough step with one default text item is the starting point, and the size check
    // makes it a precondition for the "items" row.
    step.setWidget(QStringLiteral("walkthrough"));
    step.addDefaultTextItem();
    QCOMPARE(step.textItems().size(), 1);
    StepTextItem *item = step.textItems().first();
    // Gives the item and the back button values that differ from the document's defaults. Copying
    // them into the document can then be seen, and so can its absence during the fill.
    item->setProperty("text.item.font", QStringLiteral("Lora"));
    StepFlowFixedButton *back = step.flow()->backButton();
    back->setProperty("color", QColor(1, 2, 3));
    back->setProperty("action.url", QStringLiteral("https://127.0.0.1/back"));
    StepEditContext context;
    context.setDocument(&document);
    context.setStep(&step);
    QSignalSpy changed(&context, &StepEditContext::pageChanged);
    QSignalSpy saves(&context, &StepEditContext::saveRequested);

    // Performs the one edit named by the data row and returns its result. A save request has no
    // result of its own, so that branch always returns true.
    auto run = [&]() {
        // Sets the font size on the item and makes the document's default text item take both
        // listed keys, including the font "Lora" set above.
        if (edit == QLatin1String("row look"))
            return context.writeLook(item, document.lastTextItem(), "text.item.font.size", 31,
                                     {"text.item.font", "text.item.font.size"});
        // Copies the back button's colour and address onto the back button of the document's
        // default flow.
        if (edit == QLatin1String("frame look"))
            return context.takeLook(back, document.lastFlow()->backButton(), {"color", "action.url"});
        if (edit == QLatin1String("items"))
            return context.changeStep([](StepAction *current) { current->addDefaultTextItem(); });
        context.requestSave();
        return true;
    };
    // True only while none of the four edits has left a trace on the item, the document's defaults
    // or the step's item list.
    auto unchanged = [&]() {
        return item->fontSize() != 31 && document.lastTextItem()->fontSize() != 31 &&
               document.lastTextItem()->property("text.item.font").toString() != QStringLiteral("Lora") &&
               document.lastFlow()->backButton()->property("color").value<QColor>() != QColor(1, 2, 3) &&
               step.textItems().size() == 1;
    };

    {
        const StepEditContext::FillScope fill(&context);
        // A save request during a fill logs no warning. Only the writes that are refused do.
        if (edit != QLatin1String("save"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("while it was being filled"));
        // The result is ignored here; the checks below show that nothing was applied.
        run();
    }
    QVERIFY(unchanged());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(saves.count(), 0);

    // After the fill, the same edit succeeds. It emits one pageChanged, except a save request,
    // which emits saveRequested and no page change.
    QVERIFY(run());
    if (edit == QLatin1String("save")) {
        QCOMPARE(saves.count(), 1);
        QCOMPARE(changed.count(), 0);
        return;
    }
    QCOMPARE(changed.count(), 1);
    if (edit == QLatin1String("row look")) {
        QCOMPARE(item->fontSize(), 31);
        QCOMPARE(document.lastTextItem()->fontSize(), 31);
        QCOMPARE(document.lastTextItem()->property("text.item.font").toString(), QStringLiteral("Lora"));
    } else if (edit == QLatin1String("frame look")) {
        StepFlowFixedButton *look = document.lastFlow()->backButton();
        QCOMPARE(look->property("color").value<QColor>(), QColor(1, 2, 3));
        QCOMPARE(look->property("action.url").toString(), QStringLiteral("https://127.0.0.1/back"));
    } else {
        QCOMPARE(step.textItems().size(), 2);
    }
    QCOMPARE(saves.count(), 0);
}

// A theme reset clears the document's theme id to -1 and, when a step is set, the step's too. Each
// reset emits themeReset, whether or not a step is set.
void TestPropertySections::themeResetLeavesUserSettings()
{
    Document document;
    document.setThemeId(3);
    StepAction step;
    step.setProperty("step.theme.id", 3);
    StepEditContext context;
    context.setDocument(&document);
    QSignalSpy reset(&context, &StepEditContext::themeReset);

    // Without a step the document still leaves its theme.
    context.resetThemeToUserSettings();
    QCOMPARE(document.themeId(), -1);
    QCOMPARE(step.property("step.theme.id").toInt(), 3);
    // The step is attached only now, so the first reset shows that the step is untouched when it
    // is not set on the context.
    context.setStep(&step);
    context.resetThemeToUserSettings();
    QCOMPARE(step.property("step.theme.id").toInt(), -1);
    QCOMPARE(reset.count(), 2);
}

QTEST_MAIN(TestPropertySections)
#include "TestPropertySections.moc"
