/*
 * Tests the editor's step row and its type chooser. A row built with true starts by offering type
 * buttons, and clicking one writes that type's defaults into the bound StepAction. The row then
 * shrinks to 64 px and emits either needElement or proceedToProperties. A row built with false
 * shows an existing step's name and icon directly. Other tests follow the step number label
 * through orderChanged, selection by mouse, the delete button's signal, a row whose step is
 * destroyed, and how WidgetTypeSelector reports changes. Each test binds its own StepAction with
 * setStep before acting on the row.
 */
#include "editor/StepItemWidget.h"
#include "editor/WidgetTypeSelector.h"
#include "model/DocumentPage.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepTextItem.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestStepItemWidget : public QObject
{
    Q_OBJECT

private slots:
    void typeChoiceWritesDefaults_data();
    void typeChoiceWritesDefaults();
    void typeIsChosenOnce();
    void defaultsComeFromTheDocumentLook();
    void rowForExistingStep_data();
    void rowForExistingStep();
    void numberFollowsOrder();
    void clickSelectsOnlyOnLeftReleaseInside();
    void deleteButtonReportsRowAndStep();
    void rowOutlivesItsStep();
    void chooserPreselectsWithoutDuplicates();
};

// One row per type with the defaults that choosing it must write. An empty buttonAction means the
// type gets no custom button. needsElement says whether the row asks for a page element instead of
// moving on to the properties.
void TestStepItemWidget::typeChoiceWritesDefaults_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("textItems");
    QTest::addColumn<QString>("buttonAction");
    QTest::addColumn<QString>("buttonLabel");
    QTest::addColumn<int>("inputFields");
    QTest::addColumn<bool>("needsElement");
    QTest::addColumn<QString>("name");

    // Tooltip and walkthrough are the only types that keep the arrow and need an element. Tooltip
    // is the only type without a button. Lead is the only type with an input field. Image and
    // video get no text item.
    QTest::newRow("tooltip") << "tooltip" << true << "180 px" << 1 << ""
                             << "" << 0 << true << "Tooltip";
    QTest::newRow("walkthrough") << "walkthrough" << true << "180 px" << 1 << "next"
                                 << "Next" << 0 << true << "Walkthrough";
    QTest::newRow("text") << "text" << false << "180 px" << 1 << "next"
                          << "Next" << 0 << false << "Text";
    QTest::newRow("lead") << "lead" << false << "300 px" << 1 << "submit"
                          << "Submit" << 1 << false << "Lead";
    QTest::newRow("image") << "image" << false << "300 px" << 0 << "next"
                           << "Next" << 0 << false << "Image";
    QTest::newRow("video") << "video" << false << "300 px" << 0 << "next"
                           << "Next" << 0 << false << "Video";
}

void TestStepItemWidget::typeChoiceWritesDefaults()
{
    QFETCH(QString, type);
    QFETCH(bool, arrow);
    QFETCH(QString, width);
    QFETCH(int, textItems);
    QFETCH(QString, buttonAction);
    QFETCH(QString, buttonLabel);
    QFETCH(int, inputFields);
    QFETCH(bool, needsElement);
    QFETCH(QString, name);

    StepAction step;
    // The arrow starts opposite to the expected value, so the later check proves that the type
    // choice wrote it rather than found it already set.
    step.box()->setArrowEnabled(!arrow);
    StepItemWidget row(true);
    row.setStep(&step);
    row.show();
    // A row that is still choosing stands 480 px tall and has no type button checked, so the click
    // below is the first choice.
    QCOMPARE(row.height(), 480);
    QVERIFY(row.isChoosingType());
    for (const QString &key : WidgetTypeSelector::typeKeys())
        QVERIFY(!row.form()->ui_widgetType->button(key)->isChecked());

    QSignalSpy needElement(&row, &StepItemWidget::needElement);
    QSignalSpy proceed(&row, &StepItemWidget::proceedToProperties);
    QTest::mouseClick(row.form()->ui_widgetType->button(type), Qt::LeftButton);

    QCOMPARE(step.widget(), type);
    QCOMPARE(step.box()->isArrowEnabled(), arrow);
    QCOMPARE(step.box()->property("box.width").toString(), width);
    QCOMPARE(step.textItems().size(), textItems);
    QCOMPARE(step.inputFieldItems().size(), inputFields);
    const QList<StepFlowCustomButton *> &buttons = step.flow()->customButtons();
    QCOMPARE(buttons.size(), buttonAction.isEmpty() ? 0 : 1);
    if (!buttons.isEmpty()) {
        QCOMPARE(buttons.first()->property("action.click").toString(), buttonAction);
        // Only containment is checked, so the stored button text may wrap the label word in more
        // than the word itself.
        QVERIFY(buttons.first()->property("text.internal").toString().contains(buttonLabel));
    }
    // Exactly one of the two signals fires per type, and proceedToProperties carries the row
    // itself.
    QCOMPARE(needElement.count(), needsElement ? 1 : 0);
    QCOMPARE(proceed.count(), needsElement ? 0 : 1);
    if (!needsElement)
        QCOMPARE(proceed.first().first().value<StepItemWidget *>(), &row);
    QVERIFY(!row.isChoosingType());
    QCOMPARE(row.maximumHeight(), 64);
    QCOMPARE(row.minimumHeight(), 64);
    QCOMPARE(row.form()->ui_labelType->text(), name);
    // The icon stylesheet names the type's file, with _normal.svg in the plain state and
    // _selected.svg once the row is selected.
    QVERIFY(row.form()->ui_labelIcon->styleSheet().contains(type + QStringLiteral("_normal.svg")));
    row.setSelected(true);
    QVERIFY(row.form()->ui_labelIcon->styleSheet().contains(type + QStringLiteral("_selected.svg")));
}

void TestStepItemWidget::typeIsChosenOnce()
{
    StepAction step;
    StepItemWidget row(true);
    row.setStep(&step);
    QSignalSpy needElement(&row, &StepItemWidget::needElement);
    QSignalSpy proceed(&row, &StepItemWidget::proceedToProperties);

    // An empty type resets only the display.
    row.widgetTypeChanged(QString());
    QVERIFY(step.widget().isEmpty());
    QVERIFY(row.isChoosingType());
    QVERIFY(row.form()->ui_labelIcon->styleSheet().contains(QStringLiteral("unknown.svg")));

    row.widgetTypeChanged(QStringLiteral("walkthrough"));
    // If lead were applied it would add an input field and a submit button. The counts stay at
    // walkthrough's one text item and one button, and no second signal fires.
    row.widgetTypeChanged(QStringLiteral("lead"));
    QCOMPARE(step.widget(), QStringLiteral("walkthrough"));
    QCOMPARE(step.textItems().size(), 1);
    QCOMPARE(step.flow()->customButtons().size(), 1);
    QCOMPARE(needElement.count(), 1);
    QCOMPARE(proceed.count(), 0);
}

void TestStepItemWidget::defaultsComeFromTheDocumentLook()
{
    StepAction step;
    StepTextItem textModel;
    textModel.setFont(QStringLiteral("Lato"));
    textModel.setProperty("text.item.font.size", 17);
    StepFlowCustomButton buttonModel;
    buttonModel.setProperty("fill.color", QColor(1, 2, 3));
    StepItemWidget row(true);
    row.setStep(&step);
    // New items copy the look of these default models. Lead is chosen because it creates a text
    // item, an input field and a button, so all three copies can be checked.
    row.setDefaultTextItem(&textModel);
    row.setDefaultButton(&buttonModel);

    row.widgetTypeChanged(QStringLiteral("lead"));
    QCOMPARE(step.textItems().first()->property("text.item.font").toString(), QStringLiteral("Lato"));
    QCOMPARE(step.textItems().first()->fontSize(), 17);
    QCOMPARE(step.inputFieldItems().first()->property("text.item.font").toString(), QStringLiteral("Lato"));
    QCOMPARE(step.flow()->customButtons().first()->property("fill.color").value<QColor>(), QColor(1, 2, 3));
}

// Type matching is case-sensitive: "Tooltip" gets no name and the unknown.svg icon, the same as an
// empty type.
void TestStepItemWidget::rowForExistingStep_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");

    QTest::newRow("tooltip") << "tooltip"
                             << "Tooltip"
                             << "tooltip_normal.svg";
    QTest::newRow("video") << "video"
                           << "Video"
                           << "video_normal.svg";
    QTest::newRow("other case") << "Tooltip"
                                << ""
                                << "unknown.svg";
    QTest::newRow("none") << ""
                          << ""
                          << "unknown.svg";
}

void TestStepItemWidget::rowForExistingStep()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, icon);

    StepAction step;
    step.setWidget(type);
    // A row built with false never shows the chooser. It is 64 px tall from the start and displays
    // the type given to showWidgetType.
    StepItemWidget row(false);
    row.setStep(&step);
    row.showWidgetType(type);
    row.show();
    QCOMPARE(row.height(), 64);
    QVERIFY(!row.isChoosingType());
    QVERIFY(!row.form()->ui_widgetType->isVisible());
    QCOMPARE(row.form()->ui_labelType->text(), name);
    QVERIFY(row.form()->ui_labelIcon->styleSheet().contains(icon));
}

// The label pads the order to three digits, so 7 shows as "Step 007" and 12 as "Step 012". Wider
// numbers such as 1234 show in full. Before any step is bound, the label reads "Step 0000".
void TestStepItemWidget::numberFollowsOrder()
{
    StepAction step;
    step.setProperty(StepAction::OrderKey, 7);
    StepItemWidget row(false);
    QCOMPARE(row.form()->ui_labelStep->text(), QStringLiteral("Step 0000"));
    row.setStep(&step);
    QCOMPARE(row.form()->ui_labelStep->text(), QStringLiteral("Step 007"));
    step.setProperty(StepAction::OrderKey, 12);
    emit step.orderChanged();
    QCOMPARE(row.form()->ui_labelStep->text(), QStringLiteral("Step 012"));
    step.setProperty(StepAction::OrderKey, 1234);
    emit step.orderChanged();
    QCOMPARE(row.form()->ui_labelStep->text(), QStringLiteral("Step 1234"));
}

void TestStepItemWidget::clickSelectsOnlyOnLeftReleaseInside()
{
    StepAction step;
    step.setWidget(QStringLiteral("text"));
    StepItemWidget row(false);
    row.setStep(&step);
    row.resize(300, 64);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QSignalSpy clicked(&row, &StepItemWidget::clicked);

    // A right click, and a left press released at y 200 outside the 64 px row, both leave the row
    // unselected and emit nothing.
    QTest::mouseClick(&row, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(20, 200));
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!row.isSelected());

    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().value<StepItemWidget *>(), &row);
    QVERIFY(row.isSelected());
    // The selected step label uses rgb(110, 255, 192), and after deselection it turns white. The
    // icon goes back to text_normal.svg.
    QVERIFY(row.form()->ui_labelStep->styleSheet().contains(QStringLiteral("rgb(110, 255, 192)")));
    row.setSelected(false);
    QVERIFY(row.form()->ui_labelStep->styleSheet().contains(QStringLiteral("color: white")));
    QVERIFY(row.form()->ui_labelIcon->styleSheet().contains(QStringLiteral("text_normal.svg")));
}

void TestStepItemWidget::deleteButtonReportsRowAndStep()
{
    DocumentPage page;
    auto *step = new StepAction;
    page.addStep(step);
    StepItemWidget row(false);
    row.setStep(step);
    row.setPage(&page);
    // deleteStep carries the page, the row and the step, in that order, and the receiver does the
    // removal.
    QSignalSpy deleteStep(&row, &StepItemWidget::deleteStep);
    QTest::mouseClick(row.form()->ui_delete, Qt::LeftButton);
    QCOMPARE(deleteStep.count(), 1);
    QCOMPARE(deleteStep.first().at(0).value<DocumentPage *>(), &page);
    QCOMPARE(deleteStep.first().at(1).value<StepItemWidget *>(), &row);
    QCOMPARE(deleteStep.first().at(2).value<StepAction *>(), step);
    // The row itself removes nothing.
    QCOMPARE(page.stepCount(), 1);
}

void TestStepItemWidget::rowOutlivesItsStep()
{
    auto step = std::make_unique<StepAction>();
    step->setProperty(StepAction::OrderKey, 3);
    step->setWidget(QStringLiteral("tooltip"));
    StepItemWidget row(false);
    row.setStep(step.get());
    // The unique_ptr owns the step, so this destroys it while the row still refers to it.
    step.reset();

    // Once the step is gone, step() reads null. Updating and selecting still work, the label keeps
    // the last number it showed, and delete reports a null step.
    QCOMPARE(row.step(), nullptr);
    row.updateStepNumber();
    row.setSelected(true);
    QCOMPARE(row.form()->ui_labelStep->text(), QStringLiteral("Step 003"));
    QSignalSpy deleteStep(&row, &StepItemWidget::deleteStep);
    row.on_ui_delete_clicked();
    QCOMPARE(deleteStep.first().at(2).value<StepAction *>(), nullptr);
}

void TestStepItemWidget::chooserPreselectsWithoutDuplicates()
{
    WidgetTypeSelector chooser;
    QSignalSpy changed(&chooser, &WidgetTypeSelector::widgetTypeChanged);
    // An empty type emits nothing. Each real type emits once and leaves only its own button
    // checked.
    chooser.setWidgetType(QString());
    QCOMPARE(changed.count(), 0);
    chooser.setWidgetType(QStringLiteral("lead"));
    chooser.setWidgetType(QStringLiteral("video"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).first().toString(), QStringLiteral("video"));
    QVERIFY(chooser.button(QStringLiteral("video"))->isChecked());
    QVERIFY(!chooser.button(QStringLiteral("lead"))->isChecked());

    // Switching by hand reports only the newly checked type.
    QTest::mouseClick(chooser.button(QStringLiteral("text")), Qt::LeftButton);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().first().toString(), QStringLiteral("text"));
}

QTEST_MAIN(TestStepItemWidget)
#include "TestStepItemWidget.moc"
