/*
 * Tests of how EditorView makes, binds, numbers and removes steps, driven through its widgets and
 * through scripts run in the shown page. Before each test, init makes a fresh three-screen demo
 * item from screenHtml. A test may then put steps on disk with writeFixtureSteps before openEditor
 * opens the item, so the editor starts from them. cleanup deletes the editor after each test.
 * stepOrders and jumpTargets flatten a Document into strings that are compared with data rows,
 * first in memory and again on a Document re-read from the saved file.
 */
#include "BrowserTestKit.h"
#include "browser/WebPage.h"
#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "editor/PopupOverlayWidget.h"
#include "editor/ScreensLayoutWidget.h"
#include "editor/StepItemWidget.h"
#include "editor/WidgetTypeSelector.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepFlowProperties.h"
#include "widgets/MessageBox.h"

#include "EditorDriver.h"
#include "EditorFixture.h"
#include "LockedPath.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

#include <memory>

namespace {

// A captured page with a centred layout, tall enough for a vertical scroll bar; every element is
// marked as the capture marks them, one of them with a class without numbers.
QByteArray screenHtml(int number)
{
    // Every %1 takes the screen number, so screenHtml(2) marks the elements quilletClass2-1,
    // quilletClass2-2 and quilletClass2-3. The box is centred in the view, 200 by 100 with its top
    // 40 px down. The 3000 px filler forces a vertical scroll bar.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><style>"
               "body { margin: 0; background: rgb(255, 255, 255); }"
               ".wrap { width: 600px; margin: 0 auto; }"
               ".box { width: 200px; height: 100px; margin: 40px auto 0 auto; background: rgb(220, 0, 0); }"
               ".loose { height: 60px; background: rgb(0, 0, 220); }"
               ".tall { height: 3000px; }"
               "</style></head><body><div class=\"wrap quilletClass%1-1\">"
               "<div id=\"box\" class=\"box quilletClass%1-2\"></div>"
               "<div id=\"loose\" class=\"loose quilletClass\"></div>"
               "<div class=\"tall quilletClass%1-3\"></div>"
               "</div></body></html>")
        .arg(number)
        .toUtf8();
}

// Every step of the document as "order:class" per screen, and every jump as "order>target".
QStringList stepOrders(const Document *document)
{
    // One entry per screen, with the orders joined by commas in row order; a screen without steps
    // gives "", as in {"1,2", "", "3,4"}.
    QStringList screens;
    for (const DocumentPage *page : document->pages()) {
        QStringList orders;
        for (const StepAction *step : page->steps())
            orders.append(QString::number(step->order()));
        screens.append(orders.join(QLatin1Char(',')));
    }
    return screens;
}

// One entry per custom button, taken page by page, step by step and button by button. A button
// that jumps to a step gives its target's order; any other gives its "action.click" property,
// which the data rows expect to be "next".
QStringList jumpTargets(const Document *document)
{
    QStringList jumps;
    for (const DocumentPage *page : document->pages()) {
        for (const StepAction *step : page->steps()) {
            for (const StepFlowCustomButton *button : step->flow()->customButtons()) {
                jumps.append(QStringLiteral("%1>%2")
                                 .arg(step->order())
                                 .arg(button->jumpsToStep() ? QString::number(button->jumpTarget())
                                                            : button->property("action.click").toString()));
            }
        }
    }
    return jumps;
}

// Only tooltip and walkthrough steps get a class, always named after screen 1
// ("quilletClass1-<order>") whatever page they are added to. A jumpTarget above 0 adds one "Go"
// button of kind "step" aimed at that order; the default 0 adds none.
StepAction *fixtureStep(int order, const QString &type, int jumpTarget = 0)
{
    auto *step = new StepAction;
    step->setWidget(type);
    step->setProperty(StepAction::OrderKey, order);
    if (type == QLatin1String("tooltip") || type == QLatin1String("walkthrough"))
        step->setClass(1, QStringLiteral("quilletClass1-%1").arg(order));
    if (jumpTarget > 0) {
        step->addCustomButton(QStringLiteral("Go"), QStringLiteral("step"));
        step->flow()->customButtons().last()->setJumpTarget(jumpTarget);
    }
    return step;
}

} // namespace

class TestEditorSteps : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: checks that the home is a temporary one before anything is written, and makes the
    // one profile all editors share.
    void initTestCase();
    // Runs before every test, so each test starts with its own new demo item and an empty list of
    // shown texts.
    void init();
    // Runs after every test; m_editor may already be null when a test deleted it itself.
    void cleanup();

    void tooltipIsBoundByAClickInThePage();
    void refusedPicksAndLateReports();
    void otherTypesAreGrabbedWithoutTheBackdrop_data();
    void otherTypesAreGrabbedWithoutTheBackdrop();
    void ordersAndJumpTargets_data();
    void ordersAndJumpTargets();
    void unboundStepIsDiscardedAtSavePoints_data();
    void unboundStepIsDiscardedAtSavePoints();
    void stepInTheMakingBlocksOtherRows();
    void failedImageSaveKeepsTheStepUnbound();
    void deletionRemovesOnlyTheEditorsImage_data();
    void deletionRemovesOnlyTheEditorsImage();
    void highlightGoesWithItsStep_data();
    void highlightGoesWithItsStep();
    void openingAStepFillsEachPageOnce();
    void noScreenNoStep();

private:
    // Opens m_id's item in a new editor and waits for its first screen.
    void openEditor();
    void waitForLoad();
    // Adds a step and chooses its type in the new row; returns the row.
    StepItemWidget *addStep(const QString &type);
    // Element's bounding box in view pixels, rounded; an empty QRect if the script does not return
    // four numbers.
    QRect elementRect(const QString &id);
    QVariant evaluate(const QString &script);
    // Polls the page until it is picking an element.
    void waitUntilPicking();
    QString itemFolder() const { return Project::instance()->itemFolderPath(m_id); }
    // Edits the item's document on disk through its own Document and saves it; the editor must be
    // opened afterwards to see the change.
    void writeFixtureSteps(const std::function<void(Document *)> &fill);

    QWebEngineProfile *m_profile = nullptr;
    EditorView *m_editor = nullptr;
    int m_id = -1;
};

void TestEditorSteps::initTestCase()
{
    // Refuses to run against a real home, since every test writes items into it.
    QVERIFY(TestSupport::homeIsTemporary());
    // Parented to the test object, so the profile lives for the whole run.
    m_profile = new QWebEngineProfile(this);
}

void TestEditorSteps::init()
{
    // Any warning of a connection to a signal that does not exist fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No matching signal")));
    // Yes answers every question, so delete questions go through without a dialog.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    MessageBox::clearShownTexts();

    // Three screens, numbered 1 to 3 in their class names.
    m_id = EditorFixture::makeDemo(QStringLiteral("Steps"), {screenHtml(1), screenHtml(2), screenHtml(3)});
    QVERIFY(m_id > 0);
}

void TestEditorSteps::cleanup()
{
    // Deleting a null pointer does nothing, so the tests that delete the editor themselves can set
    // it to null.
    delete m_editor;
    m_editor = nullptr;
    // Keeps a Yes answer from reaching the next test's first question.
    MessageBox::clearNextAnswer();
}

void TestEditorSteps::writeFixtureSteps(const std::function<void(Document *)> &fill)
{
    // A separate Document from the editor's; the change reaches the editor only through the saved
    // file.
    std::unique_ptr<Document> document(Project::instance()->openDocument(m_id));
    QVERIFY(document);
    fill(document.get());
    QVERIFY(document->save());
}

void TestEditorSteps::openEditor()
{
    // Assigned to the member so that cleanup deletes it.
    m_editor = EditorFixture::openEditor(m_profile, m_id);
    // The overview would cover the page's left edge.
    m_editor->screensWidget()->hide();
    waitForLoad();
}

void TestEditorSteps::waitForLoad()
{
    // The named message shows which wait failed.
    QVERIFY2(EditorFixture::waitForLoad(m_editor), "The editor's screen did not load");
}

// A failed wait is reported by the caller's comparison of the result.
QVariant TestEditorSteps::evaluate(const QString &script)
{
    return EditorDriver::evaluate(m_editor, script);
}

QRect TestEditorSteps::elementRect(const QString &id)
{
    // getBoundingClientRect gives viewport coordinates; each value is rounded to a whole pixel so
    // it can be used as a click point.
    const QVariantList values =
        evaluate(QStringLiteral("(function() { var r = document.getElementById('%1').getBoundingClientRect();"
                                "return [Math.round(r.left), Math.round(r.top), Math.round(r.width),"
                                "Math.round(r.height)]; })()")
                     .arg(id))
            .toList();
    // Catches a failed evaluation or a missing element; the caller's isValid check then fails.
    if (values.size() != 4)
        return {};
    return QRect(values.at(0).toInt(), values.at(1).toInt(), values.at(2).toInt(), values.at(3).toInt());
}

void TestEditorSteps::waitUntilPicking()
{
    // Waits up to 10 s for the page's global highlightElement to be true.
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("highlightElement === true")).toBool(), 10000);
}

StepItemWidget *TestEditorSteps::addStep(const QString &type)
{
    Ui::EditorViewClass *ui = m_editor->form();
    // A step already in the making disables Add step; null tells the caller that no row was made.
    if (!ui->ui_btnAddStep->isEnabled())
        return nullptr;
    QTest::mouseClick(ui->ui_btnAddStep, Qt::LeftButton);
    const QList<StepItemWidget *> rows = m_editor->stepRows();
    // The new row must be the last one and still offer its type choice, or the click did not make
    // a step.
    if (rows.isEmpty() || !rows.last()->isChoosingType())
        return nullptr;
    StepItemWidget *row = rows.last();
    // An empty type leaves the row choosing, which gives an untyped step.
    if (!type.isEmpty())
        QTest::mouseClick(row->form()->ui_widgetType->button(type), Qt::LeftButton);
    return row;
}

void TestEditorSteps::tooltipIsBoundByAClickInThePage()
{
    openEditor();
    Ui::EditorViewClass *ui = m_editor->form();
    WebView *view = m_editor->webView();
    // The fixture needs a real scroll bar: hiding it moves the centred box.
    QVERIFY(evaluate(QStringLiteral("window.innerWidth - document.documentElement.clientWidth")).toInt() > 0);
    QSignalSpy current(m_editor, &EditorView::currentStepChanged);
    QSignalSpy opened(m_editor, &EditorView::stepOpened);

    StepItemWidget *row = addStep(QStringLiteral("tooltip"));
    QVERIFY(row);
    // A step that has no element yet holds Add step disabled.
    QVERIFY(m_editor->isStepInTheMaking());
    QVERIFY(!ui->ui_btnAddStep->isEnabled());
    // Making the row makes its step current, which is signalled exactly once.
    QCOMPARE(current.count(), 1);
    QCOMPARE(m_editor->currentStep(), row->step());
    QVERIFY(m_editor->popup()->isVisible());
    waitUntilPicking();

    const QRect box = elementRect(QStringLiteral("box"));
    QVERIFY(box.isValid());
    // Mouse events for the page go to the view's focus proxy, which receives the view's input.
    QWidget *surface = view->focusProxy();
    QTest::mouseMove(surface, box.center());
    QTest::mouseClick(surface, Qt::LeftButton, {}, box.center());
    // Binding also saves an image, so this waits up to 15 s.
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!m_editor->isStepInTheMaking(), 15000);

    StepAction *step = row->step();
    // The box carries "box quilletClass1-2"; only the numbered capture class is stored.
    QCOMPARE(step->property("step.class.name").toString(), QStringLiteral("quilletClass1-2"));
    QCOMPARE(step->property("step.class.id").toInt(), 1);
    QVERIFY(ui->ui_btnAddStep->isEnabled());
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageProperties);
    QCOMPARE(ui->stackedWidgetPopertiesSettings->currentWidget(), ui->stackedBox);
    QCOMPARE(opened.count(), 1);
    // The order is padded to three digits: order 1 shows "Step 001".
    QCOMPARE(row->form()->ui_labelStep->text(), QStringLiteral("Step 001"));
    QCOMPARE(row->form()->ui_labelType->text(), QStringLiteral("Tooltip"));
    QVERIFY(row->isSelected());

    // The image: the view at its pixel ratio, showing the page and not the hover mask.
    const QString imageName = step->property("step.image.file").toString();
    QVERIFY(StepAction::isImageFileName(imageName));
    const QImage image(itemFolder() + QStringLiteral("/Screen001/") + imageName);
    QVERIFY(!image.isNull());
    // A view 800 by 600 at ratio 2 must give a 1600 by 1200 image.
    QCOMPARE(image.size(), view->size() * view->devicePixelRatioF());
    QCOMPARE(step->property("step.image.width").toInt(), image.width());

    QVERIFY(m_editor->saveDocument());
    const QJsonObject written = EditorFixture::readDemoFile(m_id)
                                    .value("pages")
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value("actions")
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value("settings")
                                    .toObject();
    QCOMPARE(written.value("step.class.name").toString(), QStringLiteral("quilletClass1-2"));
    QCOMPARE(written.value("step.image.file").toString(), imageName);
    // Measured without the scroll bar: the box sits in the middle of the whole view.
    const double ratio = view->devicePixelRatioF();
    // Worked case: view 1000 wide at ratio 2 gives left 400, so x is int(800) / 2000 = 0.4, and
    // the width is 400 / 2000 = 0.2.
    const int left = qRound((view->width() - 200) / 2.0);
    QCOMPARE(written.value("step.hotspot.x").toDouble(), int(left * ratio) / double(image.width()));
    QCOMPARE(written.value("step.hotspot.y").toDouble(), int(40 * ratio) / double(image.height()));
    QCOMPARE(written.value("step.hotspot.width").toDouble(), int(200 * ratio) / double(image.width()));
    QCOMPARE(written.value("step.hotspot.height").toDouble(), int(100 * ratio) / double(image.height()));

    // (left + 100, 90) is the middle of the box, which lies from 40 to 140 down, so it must be
    // red.
    const QColor inside = image.pixelColor(int((left + 100) * ratio), int(90 * ratio));
    QVERIFY2(inside.red() > 200 && inside.green() < 40 && inside.blue() < 40, qPrintable(inside.name()));
    // A point left of and below the box must be the page's white, so no darkening mask was
    // captured.
    const QColor outside = image.pixelColor(int(20 * ratio), int(400 * ratio));
    QVERIFY2(outside.lightness() > 245, qPrintable(outside.name()));
    // The scroll bar is back for the user.
    QUILLET_TRY_VERIFY(evaluate(QStringLiteral("document.documentElement.style.overflow === ''")).toBool());
    // Binding asked no question and showed no message.
    QVERIFY(MessageBox::shownTexts().isEmpty());
}

void TestEditorSteps::refusedPicksAndLateReports()
{
    openEditor();
    Ui::EditorViewClass *ui = m_editor->form();
    WebView *view = m_editor->webView();
    StepItemWidget *row = addStep(QStringLiteral("walkthrough"));
    QVERIFY(row);
    waitUntilPicking();

    // A link click in the page does not give "Add step" back while the step waits.
    emit static_cast<WebPage *>(view->page())->internalLinkClicked(QStringLiteral("https://127.0.0.1/x"));
    // Add step stays disabled, so the step is still waiting.
    QVERIFY(!ui->ui_btnAddStep->isEnabled());

    // An element whose class has no numbers is refused with a hint; the step keeps waiting.
    const QRect loose = elementRect(QStringLiteral("loose"));
    QTest::mouseMove(view->focusProxy(), loose.center());
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, loose.center());
    QUILLET_TRY_VERIFY(
        m_editor->popup()->findChild<QLabel *>() &&
        m_editor->popup()->findChild<QLabel *>()->text().contains(QStringLiteral("cannot be picked")));
    QVERIFY(m_editor->isStepInTheMaking());
    // -1 and an empty name mean no element is bound yet.
    QCOMPARE(row->step()->property("step.class.id").toInt(), -1);
    QVERIFY(row->step()->property("step.class.name").toString().isEmpty());

    const QRect box = elementRect(QStringLiteral("box"));
    QTest::mouseMove(view->focusProxy(), box.center());
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, box.center());
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!m_editor->isStepInTheMaking(), 15000);
    QCOMPARE(row->step()->property("step.class.name").toString(), QStringLiteral("quilletClass1-2"));

    // A late report after the step is finished binds nothing.
    emit view->elementClicked(QStringLiteral("quilletClass1-3"), QString(), QRect(1, 2, 3, 4));
    // The binding from the real pick stays, and Add step stays enabled.
    QCOMPARE(row->step()->property("step.class.name").toString(), QStringLiteral("quilletClass1-2"));
    QVERIFY(ui->ui_btnAddStep->isEnabled());
}

void TestEditorSteps::otherTypesAreGrabbedWithoutTheBackdrop_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("text") << "text";
    QTest::newRow("lead") << "lead";
    QTest::newRow("image") << "image";
    QTest::newRow("video") << "video";
}

void TestEditorSteps::otherTypesAreGrabbedWithoutTheBackdrop()
{
    QFETCH(QString, type);
    openEditor();
    Ui::EditorViewClass *ui = m_editor->form();
    WebView *view = m_editor->webView();
    // The previous step's dark backdrop is still on the page.
    view->enableSpotlightElement(QStringLiteral("quilletClass1-2"), QColor(0, 0, 0), 0.9, 0);
    QUILLET_TRY_VERIFY(
        evaluate(QStringLiteral("document.getElementsByClassName('quillet-blur-overlay').length")).toInt() >
        0);

    StepItemWidget *row = addStep(type);
    QVERIFY(row);
    // These types are not bound by a click, so the step finishes once its image is saved.
    QUILLET_TRY_VERIFY_WITH_TIMEOUT(!m_editor->isStepInTheMaking(), 15000);
    StepAction *step = row->step();
    QCOMPARE(step->widget(), type);
    // A zero hotspot: the step names no element.
    QCOMPARE(step->property("step.hotspot.x").toDouble(), 0.0);
    QCOMPARE(step->property("step.hotspot.width").toDouble(), 0.0);
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageProperties);
    QVERIFY(ui->ui_btnAddStep->isEnabled());

    const QImage image(itemFolder() + QStringLiteral("/Screen001/") +
                       step->property("step.image.file").toString());
    QCOMPARE(image.size(), view->size() * view->devicePixelRatioF());
    const double ratio = view->devicePixelRatioF();
    // Light pixels where the overlay would be show that it was not in the image.
    const QColor outside = image.pixelColor(int(20 * ratio), int(400 * ratio));
    QVERIFY2(outside.lightness() > 245, qPrintable(outside.name()));
    QCOMPARE(step->property("step.image.height").toInt(), image.height());
}

void TestEditorSteps::ordersAndJumpTargets_data()
{
    // screen is the 1-based screen to work on; a deleteRow of -1 adds a text step, any other value
    // deletes that row.
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("deleteRow");
    QTest::addColumn<QStringList>("orders");
    QTest::addColumn<QStringList>("jumps");

    // Fixture: screen 1 steps 1 and 2, screen 2 none, screen 3 steps 3 and 4; step 1 jumps to 3,
    // step 2 to 2, step 3 to 4, step 4 to 1.
    // A new text step brings its own "next" button.
    QTest::newRow("add on screen 1") << 1 << -1 << QStringList{"1,2,3", "", "4,5"}
                                     << QStringList{"1>4", "2>2", "3>next", "4>5", "5>1"};
    QTest::newRow("add on empty screen 2")
        << 2 << -1 << QStringList{"1,2", "3", "4,5"} << QStringList{"1>4", "2>2", "3>next", "4>5", "5>1"};
    QTest::newRow("add on screen 3") << 3 << -1 << QStringList{"1,2", "", "3,4,5"}
                                     << QStringList{"1>3", "2>2", "3>4", "4>1", "5>next"};
    // Worked case: deleting step 1 renumbers 2, 3 and 4 to 1, 2 and 3; step 2's jump to itself
    // becomes 1>1, step 3's jump to 4 becomes 2>3, and step 4's jump to the deleted step 1 falls
    // back to 3>next.
    QTest::newRow("delete step 1") << 1 << 0 << QStringList{"1", "", "2,3"}
                                   << QStringList{"1>1", "2>3", "3>next"};
    QTest::newRow("delete step 2") << 1 << 1 << QStringList{"1", "", "2,3"}
                                   << QStringList{"1>2", "2>3", "3>1"};
    QTest::newRow("delete step 3") << 3 << 0 << QStringList{"1,2", "", "3"}
                                   << QStringList{"1>next", "2>2", "3>1"};
}

void TestEditorSteps::ordersAndJumpTargets()
{
    QFETCH(int, screen);
    QFETCH(int, deleteRow);
    QFETCH(QStringList, orders);
    QFETCH(QStringList, jumps);

    writeFixtureSteps([](Document *document) {
        document->page(1)->addStep(fixtureStep(1, QStringLiteral("text"), 3));
        document->page(1)->addStep(fixtureStep(2, QStringLiteral("text"), 2));
        document->page(3)->addStep(fixtureStep(3, QStringLiteral("text"), 4));
        document->page(3)->addStep(fixtureStep(4, QStringLiteral("text"), 1));
    });
    openEditor();
    // Moves forward screen - 1 times from screen 1, waiting for each load.
    for (int n = 1; n < screen; ++n) {
        QTest::mouseClick(m_editor->form()->ui_btnNextScreen, Qt::LeftButton);
        waitForLoad();
    }
    QCOMPARE(m_editor->currentPage(), screen);

    // Adding on screen 1 numbers the new step 3 and shifts the later orders and jump targets up by
    // one, as in 1>4 and 5>1.
    if (deleteRow < 0) {
        StepItemWidget *row = addStep(QStringLiteral("text"));
        QVERIFY(row);
        QUILLET_TRY_VERIFY_WITH_TIMEOUT(!m_editor->isStepInTheMaking(), 15000);
        // The new step is the last of its screen.
        QCOMPARE(m_editor->stepRows().last(), row);
    } else {
        const QList<StepItemWidget *> rows = m_editor->stepRows();
        QVERIFY(deleteRow < rows.size());
        // Read before the delete, which removes the row's step.
        const int order = rows.at(deleteRow)->step()->order();
        QTest::mouseClick(rows.at(deleteRow)->form()->ui_delete, Qt::LeftButton);
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        // The question names the step by its number, as its row shows it.
        QVERIFY2(MessageBox::shownTexts().first().startsWith(
                     QStringLiteral("Are you sure you want to delete Step %1 (")
                         .arg(order, 3, 10, QLatin1Char('0'))),
                 qPrintable(MessageBox::shownTexts().first()));
        // The first remaining row of the screen is open.
        QUILLET_TRY_COMPARE(m_editor->stepRows().size(), rows.size() - 1);
        QCOMPARE(m_editor->currentStep(), m_editor->stepRows().first()->step());
        QVERIFY(m_editor->stepRows().first()->isSelected());
    }
    // Both lists are checked on the editor's document before saving.
    QCOMPARE(stepOrders(m_editor->document()), orders);
    QCOMPARE(jumpTargets(m_editor->document()), jumps);
    // Rows show the new numbers at once.
    for (StepItemWidget *row : m_editor->stepRows())
        QCOMPARE(row->form()->ui_labelStep->text(),
                 QStringLiteral("Step %1").arg(row->step()->order(), 3, 10, QLatin1Char('0')));

    // The same numbers reach the file.
    QVERIFY(m_editor->saveDocument());
    // Re-read from disk, so the saved file holds the same numbers.
    std::unique_ptr<Document> reread(Project::instance()->openDocument(m_id));
    QCOMPARE(stepOrders(reread.get()), orders);
    QCOMPARE(jumpTargets(reread.get()), jumps);
}

void TestEditorSteps::unboundStepIsDiscardedAtSavePoints_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("savePoint");

    // Each row names the type chosen for the new step ("" stays untyped) and the action that must
    // drop it while it is unbound.
    QTest::newRow("untyped, next screen") << ""
                                          << "next screen";
    QTest::newRow("tooltip, next screen") << "tooltip"
                                          << "next screen";
    QTest::newRow("walkthrough, menu save") << "walkthrough"
                                            << "menu save";
    QTest::newRow("untyped, back to library") << ""
                                              << "back to library";
    QTest::newRow("tooltip, publish") << "tooltip"
                                      << "publish";
    QTest::newRow("tooltip, closing") << "tooltip"
                                      << "closing";
}

// Fixture: step 1 on screen 1, and step 2 on screen 2 jumping to itself. Adding on screen 1 makes
// the new step 2 and moves the old one to 3, so the jump reads 3>3.
void TestEditorSteps::unboundStepIsDiscardedAtSavePoints()
{
    QFETCH(QString, type);
    QFETCH(QString, savePoint);

    writeFixtureSteps([](Document *document) {
        document->page(1)->addStep(fixtureStep(1, QStringLiteral("text")));
        document->page(2)->addStep(fixtureStep(2, QStringLiteral("text"), 2));
    });
    openEditor();
    StepItemWidget *row = addStep(type);
    QVERIFY(row);
    QCOMPARE(stepOrders(m_editor->document()), (QStringList{"1,2", "3", ""}));
    // A walkthrough brings its "next" button along.
    const QStringList jumpsBefore =
        type == QLatin1String("walkthrough") ? QStringList{"2>next", "3>3"} : QStringList{"3>3"};
    QCOMPARE(jumpTargets(m_editor->document()), jumpsBefore);
    // A guarded pointer turns null when the step object is deleted, which is how its discarding is
    // seen.
    QPointer<StepAction> step = row->step();

    if (savePoint == QLatin1String("next screen")) {
        QTest::mouseClick(m_editor->form()->ui_btnNextScreen, Qt::LeftButton);
    } else if (savePoint == QLatin1String("menu save")) {
        // The first menu action is used as save here and the last as the way back to the library.
        m_editor->menu()->actions().first()->trigger();
    } else if (savePoint == QLatin1String("back to library")) {
        m_editor->menu()->actions().last()->trigger();
    } else {
        // Every save point other than the three above, publish included, ends here by deleting the
        // editor.
        delete m_editor;
        m_editor = nullptr;
    }
    // The unbound step is gone whichever way the editor was left.
    QVERIFY(step.isNull());
    if (m_editor) {
        QCOMPARE(m_editor->currentStep(), nullptr);
        QVERIFY(!m_editor->isStepInTheMaking());
        // Order 3 is back to 2, matching the file re-read below.
        QCOMPARE(stepOrders(m_editor->document()), (QStringList{"1", "2", ""}));
        waitForLoad();
        QVERIFY(m_editor->form()->ui_btnAddStep->isEnabled());
    }
    std::unique_ptr<Document> reread(Project::instance()->openDocument(m_id));
    QCOMPARE(stepOrders(reread.get()), (QStringList{"1", "2", ""}));
    // Only the old step's jump is left, with its target back at 2.
    QCOMPARE(jumpTargets(reread.get()), (QStringList{"2>2"}));
    // No image was left behind.
    QCOMPARE(QDir(itemFolder() + QStringLiteral("/Screen001")).entryList({QStringLiteral("*.jpg")}).size(),
             0);
}

void TestEditorSteps::stepInTheMakingBlocksOtherRows()
{
    writeFixtureSteps([](Document *document) {
        document->page(1)->addStep(fixtureStep(1, QStringLiteral("text")));
        document->page(1)->addStep(fixtureStep(2, QStringLiteral("tooltip")));
    });
    openEditor();
    // Fixture: a text step and a tooltip step on screen 1.
    QList<StepItemWidget *> rows = m_editor->stepRows();
    QCOMPARE(rows.size(), 2);
    // After the load the first step is current and its row selected.
    QCOMPARE(m_editor->currentStep(), rows.first()->step());
    QVERIFY(rows.first()->isSelected());
    // (100, 20) lies inside the row, away from its buttons.
    QTest::mouseClick(rows.at(1), Qt::LeftButton, {}, QPoint(100, 20));
    QCOMPARE(m_editor->currentStep(), rows.at(1)->step());
    QVERIFY(!rows.first()->isSelected());

    StepItemWidget *newRow = addStep(QStringLiteral("tooltip"));
    QVERIFY(newRow);
    StepAction *making = newRow->step();
    // While a step is in the making, clicking another row does not change the current step.
    QTest::mouseClick(rows.first(), Qt::LeftButton, {}, QPoint(100, 20));
    QCOMPARE(m_editor->currentStep(), making);
    QVERIFY(!rows.first()->isSelected());
    // The other row's delete neither asks nor removes: three steps remain.
    QTest::mouseClick(rows.first()->form()->ui_delete, Qt::LeftButton);
    QCOMPARE(MessageBox::shownTexts().size(), 0);
    QCOMPARE(m_editor->document()->page(1)->stepCount(), 3);

    // The step in the making may go by its own delete button.
    QTest::mouseClick(newRow->form()->ui_delete, Qt::LeftButton);
    // Its own delete asks once, and the Yes from init removes it.
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QCOMPARE(m_editor->document()->page(1)->stepCount(), 2);
    QVERIFY(!m_editor->isStepInTheMaking());
    QVERIFY(m_editor->form()->ui_btnAddStep->isEnabled());
    QUILLET_TRY_COMPARE(m_editor->stepRows().size(), 2);
}

void TestEditorSteps::failedImageSaveKeepsTheStepUnbound()
{
    openEditor();
    StepItemWidget *row = nullptr;
    {
        // While the lock lives the screen's folder cannot be written, so saving the image fails;
        // the lock is released at the closing brace.
        LockedPath lock(itemFolder() + QStringLiteral("/Screen001"));
        QVERIFY(lock.isLocked());
        row = addStep(QStringLiteral("text"));
        QVERIFY(row);
        // The failure is reported by one message, shown within 15 s.
        QUILLET_TRY_COMPARE_WITH_TIMEOUT(MessageBox::shownTexts().size(), 1, 15000);
    }
    QVERIFY(MessageBox::shownTexts().first().contains(QStringLiteral("image could not be saved")));
    // No image name was stored, and the step stays unbound and in the making.
    QVERIFY(row->step()->property("step.image.file").toString().isEmpty());
    QVERIFY(m_editor->isStepInTheMaking());
    QVERIFY(!m_editor->form()->ui_btnAddStep->isEnabled());

    // It never reaches the file.
    QVERIFY(m_editor->saveDocument());
    QVERIFY(!m_editor->isStepInTheMaking());
    QCOMPARE(m_editor->document()->page(1)->stepCount(), 0);
    QVERIFY(EditorFixture::readDemoFile(m_id)
                .value("pages")
                .toArray()
                .at(0)
                .toObject()
                .value("actions")
                .toArray()
                .isEmpty());
}

void TestEditorSteps::deletionRemovesOnlyTheEditorsImage_data()
{
    // imageFile is the name stored in the step, fileOnDisk the file made in the item's folder, and
    // removed whether deleting the step must delete that file.
    QTest::addColumn<QString>("imageFile");
    QTest::addColumn<QString>("fileOnDisk");
    QTest::addColumn<bool>("removed");

    QTest::newRow("editor's image") << "20261213_101500_042.jpg"
                                    << "Screen001/20261213_101500_042.jpg" << true;
    QTest::newRow("other name") << "notes.jpg"
                                << "Screen001/notes.jpg" << false;
    // A name that climbs out of the screen folder must not reach the item's own project.json.
    QTest::newRow("out of the folder") << "../project.json"
                                       << "project.json" << false;
    QTest::newRow("missing file") << "20261213_101500_043.jpg"
                                  << "" << false;
}

void TestEditorSteps::deletionRemovesOnlyTheEditorsImage()
{
    QFETCH(QString, imageFile);
    QFETCH(QString, fileOnDisk);
    QFETCH(bool, removed);

    // project.json already exists in the item's folder and must not be overwritten; an empty
    // fileOnDisk writes nothing.
    if (!fileOnDisk.isEmpty() && fileOnDisk != QLatin1String("project.json")) {
        QFile file(itemFolder() + QLatin1Char('/') + fileOnDisk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    writeFixtureSteps([&](Document *document) {
        StepAction *step = fixtureStep(1, QStringLiteral("text"));
        step->setProperty("step.image.file", imageFile);
        document->page(1)->addStep(step);
    });
    openEditor();
    QCOMPARE(m_editor->stepRows().size(), 1);
    QTest::mouseClick(m_editor->stepRows().first()->form()->ui_delete, Qt::LeftButton);
    // The delete question is answered Yes by init.
    QCOMPARE(m_editor->document()->page(1)->stepCount(), 0);
    QUILLET_TRY_COMPARE(m_editor->stepRows().size(), 0);
    // With no step left, Show properties is disabled.
    QVERIFY(!m_editor->form()->ui_btnShowProperties->isEnabled());
    if (!fileOnDisk.isEmpty())
        QCOMPARE(QFile::exists(itemFolder() + QLatin1Char('/') + fileOnDisk), !removed);
    // Whatever the row, the item's own file survives.
    QVERIFY(QFile::exists(itemFolder() + QStringLiteral("/project.json")));
}

void TestEditorSteps::highlightGoesWithItsStep_data()
{
    QTest::addColumn<bool>("deleteIt");
    QTest::newRow("a new step is made") << false;
    QTest::newRow("the last step is deleted") << true;
}

// The open step's element stops being followed, and its highlight goes, when a new step is made and
// when the step is deleted: its position reports must not place another step's preview or highlight.
void TestEditorSteps::highlightGoesWithItsStep()
{
    QFETCH(bool, deleteIt);
    writeFixtureSteps([](Document *document) {
        StepAction *step = fixtureStep(1, QStringLiteral("tooltip"));
        // A highlighted tooltip step, so opening it shows the highlight widget and the page
        // follows its element.
        step->background()->setProperty("highlight", true);
        document->page(1)->addStep(step);
    });
    openEditor();
    // The page keeps the followed element and a listener for its moves.
    QUILLET_TRY_VERIFY(m_editor->highlightWidget());
    QVERIFY(evaluate(QStringLiteral("!!window.globalElement && !!window.currentHighlightListener")).toBool());

    if (deleteIt) {
        QTest::mouseClick(m_editor->stepRows().first()->form()->ui_delete, Qt::LeftButton);
        QUILLET_TRY_COMPARE(m_editor->stepRows().size(), 0);
    } else {
        QVERIFY(addStep(QStringLiteral("tooltip")));
        waitUntilPicking();
        // A report the page sent for the old element before it was told to stop may still arrive.
        emit m_editor->webView()->elementPositionChanged(10, 10, 50, 20);
    }
    // The highlight went, and the late report above brought none back.
    QVERIFY(!m_editor->highlightWidget());
    // A resize follows the element the view was last told of: none.
    m_editor->resize(m_editor->width() - 40, m_editor->height());
    QCoreApplication::processEvents();
    QCOMPARE(evaluate(QStringLiteral("window.globalElement === null && !window.currentHighlightListener")),
             QVariant(true));
    QVERIFY(!m_editor->highlightWidget());
}

namespace {

// Counts the widgets that become children of the watched one.
class ChildCounter : public QObject
{
public:
    // Number of widget children added to the watched object since it was made.
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only ChildAdded events for widgets are counted; every event is passed on unchanged.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// A click on a step row fills each property page once: one text row is made per text item.
void TestEditorSteps::openingAStepFillsEachPageOnce()
{
    // Two text steps on screen 1, each with one default text item.
    writeFixtureSteps([](Document *document) {
        for (int order = 1; order <= 2; ++order) {
            StepAction *step = fixtureStep(order, QStringLiteral("text"));
            step->addDefaultTextItem();
            document->page(1)->addStep(step);
        }
    });
    openEditor();
    QUILLET_TRY_COMPARE(m_editor->currentStep(), m_editor->stepRows().first()->step());
    ChildCounter rowsMade;
    // Each text row becomes a child of the list's viewport, so the counter sees every row made.
    QWidget *rows = m_editor->form()->ui_textList->viewport();
    rows->installEventFilter(&rowsMade);
    StepItemWidget *second = m_editor->stepRows().at(1);
    emit second->clicked(second);
    QCOMPARE(m_editor->currentStep(), second->step());
    rows->removeEventFilter(&rowsMade);
    // One item, one row: a second row would mean the text page was filled twice.
    QCOMPARE(rowsMade.count, 1);
}

void TestEditorSteps::noScreenNoStep()
{
    // Page numbers start at 1, so removing page 1 until none are left empties the document.
    writeFixtureSteps([](Document *document) {
        while (document->pageCount() > 0)
            QVERIFY(document->removePage(1));
    });
    // Built step by step without a wait, since there is no screen to load.
    m_editor = new EditorView;
    m_editor->setProfile(m_profile);
    m_editor->prepareView();
    m_editor->setCurrentDocument(m_id);
    m_editor->updateView();
    QVERIFY(!m_editor->form()->ui_btnAddStep->isEnabled());
    // The slot is called directly, past the disabled button, and must still make no step.
    m_editor->on_ui_btnAddStep_clicked();
    QVERIFY(m_editor->stepRows().isEmpty());
    QVERIFY(!m_editor->isStepInTheMaking());
}

QTEST_MAIN(TestEditorSteps)
#include "TestEditorSteps.moc"
