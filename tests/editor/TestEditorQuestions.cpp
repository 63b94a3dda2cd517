#include "BrowserTestKit.h"
#include "browser/WebView.h"
#include "editor/EditorView.h"
#include "editor/ScreensLayoutWidget.h"
#include "editor/StepItemWidget.h"
#include "editor/panels/CustomFlowButtonWidget.h"
#include "editor/panels/StepEditContext.h"
#include "editor/panels/TextEditorWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepTextItem.h"
#include "widgets/MessageBox.h"

#include "EditorFixture.h"
#include "TestHome.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWebEngineProfile>

#include <memory>

#include <time.h>

namespace {

const int kThemeId = 3;

QByteArray screenHtml()
{
    return QByteArrayLiteral("<!DOCTYPE html><html><body><div class=\"quilletClass1-1\">Screen</div>"
                             "</body></html>");
}

// A lead step named by prefix: text items, input fields and custom buttons "<prefix>1" and "<prefix>2".
StepAction *leadStep(int order, const QString &prefix)
{
    auto *step = new StepAction;
    step->setWidget(QStringLiteral("lead"));
    step->setProperty(StepAction::OrderKey, order);
    step->setThemeId(kThemeId);
    for (int i = 1; i <= 2; ++i) {
        const QString name = prefix + QString::number(i);
        step->addDefaultTextItem();
        step->textItems().last()->setLabel(name);
        step->textItems().last()->setOrder(i);
        step->addInputFieldItem();
        step->inputFieldItems().last()->setLabel(name);
        step->inputFieldItems().last()->setOrder(i);
        step->addCustomButton(name, QStringLiteral("next"));
        step->flow()->customButtons().last()->setProperty(FlowButtonKey::label, name);
        step->flow()->customButtons().last()->setOrder(i);
    }
    return step;
}

// The names of one kind of a step's items, in their order: "text", "field" or "button".
QStringList itemNames(const StepAction *step, const QString &kind)
{
    QStringList names;
    if (kind == QLatin1String("button")) {
        for (const StepFlowCustomButton *button : step->flow()->customButtons())
            names.append(button->property(FlowButtonKey::label).toString());
        return names;
    }
    const QList<StepTextItem *> &items =
        kind == QLatin1String("text") ? step->textItems() : step->inputFieldItems();
    for (const StepTextItem *item : items)
        names.append(item->label());
    return names;
}

} // namespace

// The editor's questions are modal: while one is open, a screen load can finish and rebuild the step
// rows and the property lists, and open another step. The answer must act only on what still exists
// and is still the same step.
class TestEditorQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void stepDeletionAfterAReload_data();
    void stepDeletionAfterAReload();
    void itemDeletionAfterAReload_data();
    void itemDeletionAfterAReload();
    void itemOfAStepGoneMeanwhileIsTold_data();
    void itemOfAStepGoneMeanwhileIsTold();
    void saveKeepsTheOpenStepsPage();
    void themeResetStaysWithTheEditedStep();
    void clickDuringAReloadSelectsTheClickedStep();
    void clickQueuedBeforeTheRebuild_data();
    void clickQueuedBeforeTheRebuild();
    void rowClickedWhileTheScreenLoads_data();
    void rowClickedWhileTheScreenLoads();

private:
    void openEditor();
    // What the menu's Save does: saves and loads the screen again.
    void triggerSave();
    void openRow(int index);
    // The document as it is on disk.
    std::unique_ptr<Document> reread() const;
    // The first letters of the steps each screen holds on disk, screen after screen ("AB", "CD").
    QStringList storedSteps() const;

    QWebEngineProfile *m_profile = nullptr;
    EditorView *m_editor = nullptr;
    int m_id = -1;
};

void TestEditorQuestions::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    m_profile = new QWebEngineProfile(this);
}

void TestEditorQuestions::init()
{
    MessageBox::clearShownTexts();
    m_id = EditorFixture::makeDemo(QStringLiteral("Questions"), {screenHtml(), screenHtml()},
                                   [](Document *document) {
                                       document->page(1)->addStep(leadStep(1, QStringLiteral("A")));
                                       document->page(1)->addStep(leadStep(2, QStringLiteral("B")));
                                       document->page(2)->addStep(leadStep(3, QStringLiteral("C")));
                                       document->page(2)->addStep(leadStep(4, QStringLiteral("D")));
                                   });
    QVERIFY(m_id > 0);
}

void TestEditorQuestions::cleanup()
{
    // One editor serves every case, as the program keeps one: a new one would start its web page afresh,
    // which is most of a case's time. After a failure the next case starts on a new one.
    if (QTest::currentTestFailed()) {
        delete m_editor;
        m_editor = nullptr;
    }
    MessageBox::clearNextAnswer();
}

void TestEditorQuestions::cleanupTestCase()
{
    delete m_editor;
    m_editor = nullptr;
}

void TestEditorQuestions::openEditor()
{
    if (m_editor)
        m_editor->setCurrentDocument(m_id);
    else
        m_editor = EditorFixture::openEditor(m_profile, m_id);
    m_editor->screensWidget()->hide();
    QVERIFY2(EditorFixture::waitForLoad(m_editor), "The editor's screen did not load");
    QCOMPARE(m_editor->stepRows().size(), 2);
}

void TestEditorQuestions::triggerSave()
{
    for (QAction *action : m_editor->menu()->actions()) {
        if (action->text() == QLatin1String("Save"))
            action->trigger();
    }
}

void TestEditorQuestions::openRow(int index)
{
    StepItemWidget *row = m_editor->stepRows().at(index);
    emit row->clicked(row);
    QCOMPARE(m_editor->currentStep(), row->step());
}

std::unique_ptr<Document> TestEditorQuestions::reread() const
{
    return std::unique_ptr<Document>(Project::instance()->openDocument(m_id));
}

QStringList TestEditorQuestions::storedSteps() const
{
    QStringList screens;
    std::unique_ptr<Document> stored = reread();
    if (!stored)
        return screens;
    for (const DocumentPage *page : stored->pages()) {
        QString letters;
        for (const StepAction *step : page->steps())
            letters += itemNames(step, QStringLiteral("text")).first().left(1);
        screens.append(letters);
    }
    return screens;
}

void TestEditorQuestions::stepDeletionAfterAReload_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("left"); // the rows on display at the end
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("stored"); // the steps of each screen on disk

    const QString secondStep =
        QStringLiteral("Are you sure you want to delete Step 002 (Lead)? This operation cannot be reversed.");
    // A Save from the menu reloads the screen while the question is open.
    QTest::newRow("reloaded while asked, yes") << "asked" << true << QStringList{"A"} << secondStep << "A|CD";
    QTest::newRow("reloaded while asked, no")
        << "asked" << false << QStringList{"A", "B"} << secondStep << "AB|CD";
    // The next screen is shown while the question is open: Yes deletes the step it named, on the screen
    // left, and the rows on display stay.
    QTest::newRow("next screen while asked")
        << "next" << true << QStringList{"C", "D"} << secondStep << "A|CD";
    // The screen was still loading when the delete button was pressed.
    QTest::newRow("loading when asked") << "loading" << true << QStringList{"A"} << secondStep << "A|CD";
    // ... and still when the user said Yes: the load opens the first step once it is done, without a
    // word about the load to the user, who only deleted a step.
    QTest::newRow("loading when answered") << "answered" << true << QStringList{"A"} << secondStep << "A|CD";
    // The step in the making is discarded by the save before the answer: nothing else goes.
    QTest::newRow("step in the making discarded")
        << "making" << true << QStringList{"A", "B"}
        << "Are you sure you want to delete the new step? This operation cannot be reversed."
        << "AB|CD";
}

void TestEditorQuestions::stepDeletionAfterAReload()
{
    QFETCH(QString, when);
    QFETCH(bool, yes);
    QFETCH(QStringList, left);
    QFETCH(QString, question);
    QFETCH(QString, stored);

    openEditor();
    if (QTest::currentTestFailed())
        return;
    QPointer<StepItemWidget> row = m_editor->stepRows().at(1);
    if (when == QLatin1String("making")) {
        QTest::mouseClick(m_editor->form()->ui_btnAddStep, Qt::LeftButton);
        QVERIFY(m_editor->isStepInTheMaking());
        row = m_editor->stepRows().last();
        QVERIFY(row->isChoosingType());
    }
    const QPointer<StepAction> asked = row->step();

    bool rebuilt = false;
    MessageBox::setAnswerFunction([&](const QString &text) {
        if (!text.startsWith(QStringLiteral("Are you sure you want to delete")))
            return QMessageBox::Ok;
        if (when == QLatin1String("answered")) {
            rebuilt = m_editor->isLoading();
            return QMessageBox::Yes;
        }
        if (when == QLatin1String("next"))
            m_editor->form()->ui_btnNextScreen->click();
        else if (when != QLatin1String("loading"))
            triggerSave();
        // The new rows are in place and the first step is open before the user answers.
        rebuilt = EditorFixture::waitForLoad(m_editor) && m_editor->stepRows().size() == 2 &&
                  !m_editor->stepRows().contains(row.data());
        return yes ? QMessageBox::Yes : QMessageBox::No;
    });
    if (when == QLatin1String("loading") || when == QLatin1String("answered")) {
        triggerSave();
        QVERIFY(m_editor->isLoading());
    }
    row->form()->ui_delete->click();
    QVERIFY(EditorFixture::waitForLoad(m_editor));
    QCOMPARE(MessageBox::shownTexts(), QStringList{question});
    QVERIFY(rebuilt);
    MessageBox::setNextAnswer(QMessageBox::Ok);

    QStringList shown;
    for (StepItemWidget *remaining : m_editor->stepRows())
        shown.append(itemNames(remaining->step(), QStringLiteral("text")).first().left(1));
    QCOMPARE(shown, left);
    QCOMPARE(bool(asked), !yes);
    QVERIFY(!m_editor->isStepInTheMaking());
    QVERIFY(m_editor->currentStep());
    QCOMPARE(m_editor->currentStep(), m_editor->stepRows().first()->step());

    QCOMPARE(storedSteps().join('|'), stored);
}

void TestEditorQuestions::itemDeletionAfterAReload_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("editedRow");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("leftOnA");
    QTest::addColumn<QStringList>("leftOnB");
    QTest::addColumn<QString>("question");

    const auto asked = [](const QString &what) {
        return QStringLiteral("Are you sure you want to delete %1? This operation cannot be reversed.")
            .arg(what);
    };
    const QStringList both{"A1", "A2"};
    const QStringList bothB{"B1", "B2"};
    // A Save from the menu reloads the screen while the question is open and opens the same step again.
    QTest::newRow("text item, first step, saved") << "text" << 0 << "save" << QStringList{"A2"} << bothB
                                                  << asked(QStringLiteral("the text object \u201CA1\u201D"));
    QTest::newRow("input field, first step, saved")
        << "field" << 0 << "save" << QStringList{"A2"} << bothB
        << asked(QStringLiteral("the input field object \u201CA1\u201D"));
    QTest::newRow("button, first step, saved") << "button" << 0 << "save" << QStringList{"A2"} << bothB
                                               << asked(QStringLiteral("the button \u201CA1\u201D"));
    QTest::newRow("text item, second step, saved") << "text" << 1 << "save" << both << QStringList{"B2"}
                                                   << asked(QStringLiteral("the text object \u201CB1\u201D"));
    // The next screen opens its own first step while the question is open: Yes still deletes the named
    // item from the step it belongs to.
    QTest::newRow("text item, other step opened") << "text" << 1 << "next" << both << QStringList{"B2"}
                                                  << asked(QStringLiteral("the text object \u201CB1\u201D"));
    QTest::newRow("input field, other step opened")
        << "field" << 1 << "next" << both << QStringList{"B2"}
        << asked(QStringLiteral("the input field object \u201CB1\u201D"));
    QTest::newRow("button, other step opened") << "button" << 1 << "next" << both << QStringList{"B2"}
                                               << asked(QStringLiteral("the button \u201CB1\u201D"));
}

void TestEditorQuestions::itemDeletionAfterAReload()
{
    QFETCH(QString, kind);
    QFETCH(int, editedRow);
    QFETCH(QString, when);
    QFETCH(QStringList, leftOnA);
    QFETCH(QStringList, leftOnB);
    QFETCH(QString, question);

    openEditor();
    if (QTest::currentTestFailed())
        return;
    const QPointer<StepAction> stepA = m_editor->stepRows().at(0)->step();
    const QPointer<StepAction> stepB = m_editor->stepRows().at(1)->step();
    const QPointer<StepAction> edited = editedRow == 0 ? stepA : stepB;
    openRow(editedRow);

    Ui::EditorViewClass *ui = m_editor->form();
    QListWidget *list = kind == QLatin1String("button") ? ui->ui_buttonList
                        : kind == QLatin1String("text") ? ui->ui_textList
                                                        : ui->ui_inputFieldsList;
    QCOMPARE(list->count(), 2);
    QWidget *rowEditor = list->itemWidget(list->item(0));
    QPushButton *deleteButton = kind == QLatin1String("button")
                                    ? qobject_cast<CustomFlowButtonWidget *>(rowEditor)->form()->ui_delete
                                    : qobject_cast<TextEditorWidget *>(rowEditor)->form()->ui_delete;

    bool reopened = false;
    MessageBox::setAnswerFunction([&](const QString &text) {
        if (!text.startsWith(QStringLiteral("Are you sure you want to delete")))
            return QMessageBox::Ok;
        if (when == QLatin1String("next"))
            ui->ui_btnNextScreen->click();
        else
            triggerSave();
        const bool loaded = EditorFixture::waitForLoad(m_editor);
        reopened = loaded && (when == QLatin1String("next")
                                  ? m_editor->currentStep() == m_editor->stepRows().first()->step()
                                  : m_editor->currentStep() == edited);
        return QMessageBox::Yes;
    });
    deleteButton->click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{question});
    QVERIFY(reopened);
    MessageBox::setNextAnswer(QMessageBox::Ok);

    QVERIFY(stepA && stepB);
    QCOMPARE(itemNames(stepA, kind), leftOnA);
    QCOMPARE(itemNames(stepB, kind), leftOnB);
    // The list shows the open step's items.
    QUILLET_TRY_COMPARE(list->count(), int(itemNames(m_editor->currentStep(), kind).size()));

    std::unique_ptr<Document> stored = reread();
    QVERIFY(stored);
    QCOMPARE(itemNames(stored->page(1)->steps().at(0), kind), leftOnA);
    QCOMPARE(itemNames(stored->page(1)->steps().at(1), kind), leftOnB);
}

void TestEditorQuestions::itemOfAStepGoneMeanwhileIsTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("text item") << "text"
                               << "The text object \u201CB1\u201D was not deleted: it changed while you were "
                                  "asked. Open its step and delete it again.";
    QTest::newRow("button") << "button"
                            << "The button \u201CB1\u201D was not deleted: it changed while you were asked. "
                               "Open its step and delete it again.";
}

// The step of the item asked about goes while the question is open: Yes cannot do what it said, and the
// user hears so.
void TestEditorQuestions::itemOfAStepGoneMeanwhileIsTold()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);

    openEditor();
    if (QTest::currentTestFailed())
        return;
    const QPointer<StepAction> stepB = m_editor->stepRows().at(1)->step();
    openRow(1);
    Ui::EditorViewClass *ui = m_editor->form();
    QListWidget *list = kind == QLatin1String("button") ? ui->ui_buttonList : ui->ui_textList;
    QWidget *rowEditor = list->itemWidget(list->item(0));
    QPushButton *deleteButton = kind == QLatin1String("button")
                                    ? qobject_cast<CustomFlowButtonWidget *>(rowEditor)->form()->ui_delete
                                    : qobject_cast<TextEditorWidget *>(rowEditor)->form()->ui_delete;

    MessageBox::setAnswerFunction([&](const QString &text) {
        if (!text.startsWith(QStringLiteral("Are you sure you want to delete")))
            return QMessageBox::Ok;
        ui->ui_btnNextScreen->click();
        if (EditorFixture::waitForLoad(m_editor))
            m_editor->document()->removeStep(stepB);
        return QMessageBox::Yes;
    });
    deleteButton->click();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!stepB);
    QCOMPARE(MessageBox::shownTexts().size(), 2);
    QCOMPARE(MessageBox::shownTexts().last(), told);
}

// After Menu > Save the side panel stays on the page the user had open, with the same step: a click aimed
// at one of the step's items lands on that item, never on a step row of a list that took the panel's place.
void TestEditorQuestions::saveKeepsTheOpenStepsPage()
{
    openEditor();
    if (QTest::currentTestFailed())
        return;
    const QPointer<StepAction> stepB = m_editor->stepRows().at(1)->step();
    openRow(1);
    Ui::EditorViewClass *ui = m_editor->form();
    QTest::mouseClick(ui->ui_btnShowProperties, Qt::LeftButton);
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageProperties);

    triggerSave();
    QVERIFY(EditorFixture::waitForLoad(m_editor));
    QCOMPARE(m_editor->currentStep(), stepB.data());
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageProperties);
    QCOMPARE(ui->ui_textList->count(), 2);

    MessageBox::setNextAnswer(QMessageBox::No);
    auto *rowEditor = qobject_cast<TextEditorWidget *>(ui->ui_textList->itemWidget(ui->ui_textList->item(0)));
    QTest::mouseClick(rowEditor->form()->ui_delete, Qt::LeftButton);
    QCOMPARE(MessageBox::shownTexts(),
             QStringList{"Are you sure you want to delete the text object \u201CB1\u201D? This operation "
                         "cannot be reversed."});
}

// A switch's write refreshes the preview, which lets events run; the next screen shown among them opens its
// own first step. The switched step leaves its theme, the step opened meanwhile keeps its own.
void TestEditorQuestions::themeResetStaysWithTheEditedStep()
{
    openEditor();
    if (QTest::currentTestFailed())
        return;
    const QPointer<StepAction> stepA = m_editor->stepRows().at(0)->step();
    const QPointer<StepAction> stepB = m_editor->stepRows().at(1)->step();
    openRow(1);
    const bool shadowOnA = stepA->box()->isDropShadowEnabled();
    const bool shadowOnB = stepB->box()->isDropShadowEnabled();

    QPointer<StepAction> opened;
    bool shadowOnOpened = false;
    QMetaObject::Connection reload =
        connect(m_editor->editContext(), &StepEditContext::pageChanged, this, [&] {
            disconnect(reload);
            m_editor->form()->ui_btnNextScreen->click();
            if (EditorFixture::waitForLoad(m_editor) && !m_editor->stepRows().isEmpty() &&
                m_editor->currentStep() == m_editor->stepRows().first()->step()) {
                opened = m_editor->currentStep();
                shadowOnOpened = opened->box()->isDropShadowEnabled();
            }
        });
    m_editor->form()->ui_dropShadow->click();
    disconnect(reload);
    QVERIFY(opened);
    QVERIFY(opened != stepA && opened != stepB);

    QVERIFY(stepA && stepB);
    QCOMPARE(stepB->box()->isDropShadowEnabled(), !shadowOnB);
    QCOMPARE(stepB->themeId(), -1);
    QCOMPARE(stepA->box()->isDropShadowEnabled(), shadowOnA);
    QCOMPARE(stepA->themeId(), kThemeId);
    QCOMPARE(opened->box()->isDropShadowEnabled(), shadowOnOpened);
    QCOMPARE(opened->themeId(), kThemeId);
    // The page shows the step that is open now.
    QCOMPARE(m_editor->form()->ui_dropShadow->isChecked(), shadowOnOpened);
}

// A click on a row opens its step, which lets events run; a reload finishing then rebuilds the rows and
// opens the first step. The clicked step ends open, with its row of now selected and no other.
void TestEditorQuestions::clickDuringAReloadSelectsTheClickedStep()
{
    openEditor();
    if (QTest::currentTestFailed())
        return;
    const QPointer<StepAction> stepB = m_editor->stepRows().at(1)->step();
    const QPointer<StepItemWidget> clickedRow = m_editor->stepRows().at(1);

    bool rebuilt = false;
    QMetaObject::Connection reload =
        connect(m_editor, &EditorView::currentStepChanged, this, [&](StepAction *step) {
            if (step != stepB)
                return;
            disconnect(reload);
            triggerSave();
            rebuilt = EditorFixture::waitForLoad(m_editor) && !clickedRow;
        });
    emit clickedRow->clicked(clickedRow);
    disconnect(reload);
    QVERIFY(rebuilt);

    QVERIFY(stepB);
    QCOMPARE(m_editor->currentStep(), stepB.data());
    QList<StepAction *> selected;
    for (StepItemWidget *row : m_editor->stepRows()) {
        if (row->isSelected())
            selected.append(row->step());
    }
    QCOMPARE(selected, QList<StepAction *>{stepB.data()});
}

void TestEditorQuestions::clickQueuedBeforeTheRebuild_data()
{
    QTest::addColumn<QString>("reload");
    QTest::addColumn<bool>("handledLate");

    // Handled right after the rebuild, before the new rows are drawn.
    QTest::newRow("next screen") << "next" << false;
    QTest::newRow("save from the menu") << "save" << false;
    // Handled only once the new rows are drawn, as a busy program may.
    QTest::newRow("next screen, handled late") << "next" << true;
    QTest::newRow("save from the menu, handled late") << "save" << true;
}

// The user clicks the second row's delete icon just as the screen finishes loading: the click is still
// queued when the rows are rebuilt. It was aimed at a row that is gone, so it deletes nothing, whatever
// row lies under the pointer by the time it is handled.
void TestEditorQuestions::clickQueuedBeforeTheRebuild()
{
    QFETCH(QString, reload);
    QFETCH(bool, handledLate);

    openEditor();
    if (QTest::currentTestFailed())
        return;
    QWidget *window = m_editor->window();
    QVERIFY(window->windowHandle());
    QPushButton *aimedAt = m_editor->stepRows().at(1)->form()->ui_delete;
    const QPoint at = aimedAt->mapTo(window, aimedAt->rect().center());
    QCOMPARE(window->childAt(at), aimedAt);

    // Stamped as the window system stamps the user's input: with the time it was made.
    const auto queueClick = [&](quint64 madeAt) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            auto *click = new QMouseEvent(type, QPointF(at), QPointF(window->mapToGlobal(at)), Qt::LeftButton,
                                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                          Qt::NoModifier);
            click->setTimestamp(madeAt);
            // After the events the rebuild posts (its layout), as the window system's input comes.
            QCoreApplication::postEvent(window->windowHandle(), click, Qt::LowEventPriority);
        }
    };
    MessageBox::setNextAnswer(QMessageBox::Yes);
    quint64 madeAt = 0;
    // Connected before the editor's own slot, which the load connects anew: runs first.
    const QMetaObject::Connection loaded = connect(m_editor->webView(), &WebView::pageLoaded, this, [&] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        madeAt = quint64(now.tv_sec) * 1000 + quint64(now.tv_nsec) / 1000000;
        if (!handledLate)
            queueClick(madeAt);
    });
    if (reload == QLatin1String("next"))
        m_editor->form()->ui_btnNextScreen->click();
    else
        triggerSave();
    QVERIFY(EditorFixture::waitForLoad(m_editor));
    disconnect(loaded);
    QVERIFY(madeAt > 0);
    QUILLET_TRY_VERIFY(!m_editor->isHoldingInput());
    if (handledLate) {
        QCOMPARE(window->childAt(at), m_editor->stepRows().at(1)->form()->ui_delete);
        queueClick(madeAt);
        QCoreApplication::sendPostedEvents();
    }

    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(m_editor->stepRows().size(), 2);
    QCOMPARE(storedSteps(), (QStringList{"AB", "CD"}));
    // A click on the rows as drawn acts as ever.
    QTest::mouseClick(m_editor->stepRows().at(1)->form()->ui_delete, Qt::LeftButton);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QCOMPARE(storedSteps().join('|'), reload == QLatin1String("next") ? QString("AB|C") : QString("A|CD"));
}

void TestEditorQuestions::rowClickedWhileTheScreenLoads_data()
{
    QTest::addColumn<bool>("loadEndsWhileTold");

    // The screen finishes loading while the user reads that it is still loading.
    QTest::newRow("load ends while told") << true;
    QTest::newRow("load ends after") << false;
}

// A click on a row while its screen reloads: the user is told that it is still loading, and once it has
// loaded, the clicked step is open and its row selected (the row clicked was rebuilt meanwhile).
void TestEditorQuestions::rowClickedWhileTheScreenLoads()
{
    QFETCH(bool, loadEndsWhileTold);

    openEditor();
    if (QTest::currentTestFailed())
        return;
    const QPointer<StepAction> clicked = m_editor->stepRows().at(1)->step();
    bool toldLoading = false;
    MessageBox::setAnswerFunction([&](const QString &text) {
        toldLoading = text.startsWith(QStringLiteral("HTML Loading process is still running"));
        if (loadEndsWhileTold)
            EditorFixture::waitForLoad(m_editor);
        return QMessageBox::Ok;
    });
    triggerSave();
    QVERIFY(m_editor->isLoading());
    QTest::mouseClick(m_editor->stepRows().at(1), Qt::LeftButton);
    QVERIFY(toldLoading);
    QVERIFY(EditorFixture::waitForLoad(m_editor));
    QVERIFY(BrowserTestKit::waitUntil([&] { return !m_editor->isLoading(); }, 5000));

    QVERIFY(clicked);
    QCOMPARE(m_editor->currentStep(), clicked.data());
    QList<bool> selected;
    for (const StepItemWidget *row : m_editor->stepRows())
        selected.append(row->isSelected());
    QCOMPARE(selected, (QList<bool>{false, true}));
}

QTEST_MAIN(TestEditorQuestions)
#include "TestEditorQuestions.moc"
