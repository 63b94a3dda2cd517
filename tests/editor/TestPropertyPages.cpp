/*
 * Qt Test suite that drives the Text and Flow property pages on the real editor form and checks
 * their effects on a Document saved in a temporary library folder. init builds a project with
 * three steps on page 1: a walkthrough holding three text items and three custom buttons, a lead
 * and a tooltip. It saves the project, then openPages builds the form, one StepEditContext and
 * both pages sharing that context. The context's pageChanged, themeReset and saveRequested signals
 * bump counters, and saveRequested also saves the document, so tests can compare the project
 * file's bytes before and after an action. Each test fills the pages with updateTextSettings or
 * updateFlowSettings before pressing controls, then checks the step, the document's default items
 * (lastTextItem, lastFlow, lastButton), the theme id and the file.
 */
#include "editor/FlowPage.h"
#include "editor/TextPage.h"
#include "editor/panels/CustomFlowButtonWidget.h"
#include "editor/panels/StepEditContext.h"
#include "editor/panels/TextEditorWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/StepAction.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "ui_EditorView.h"
#include "widgets/ColorPushButton.h"
#include "widgets/MessageBox.h"

#include "LibraryFixture.h"
#include "TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace LibraryFixture;

namespace {

// Path of the saved project inside a project folder; tests read its raw bytes to tell whether an
// action wrote to disk.
QString projectFile(const QString &folder)
{
    return folder + QStringLiteral("/project.json");
}

// Collects each item's order in list order, so a test can check that orders run 1..n with no gap
// after an add, delete or drag.
QList<int> orders(const QList<StepTextItem *> &items)
{
    QList<int> result;
    for (const StepTextItem *item : items)
        result << item->order();
    return result;
}

// Collects each item's text.item.label dynamic property in list order; an item without that
// property contributes an empty string.
QStringList labels(const QList<StepTextItem *> &items)
{
    QStringList result;
    for (const StepTextItem *item : items)
        result << item->property("text.item.label").toString();
    return result;
}

// A saved step as text, without its box: the loader normalises box switches that do not apply to the
// step's type, which is no business of these pages.
QByteArray withoutBox(const QJsonArray &steps)
{
    // Only the first entry of the array is kept, so callers pass the array that a single step's
    // save filled.
    QJsonObject step = steps.first().toObject();
    step.remove(QStringLiteral("box"));
    // QJsonObject keeps its keys sorted, so two objects with equal content always serialise to
    // equal bytes, and a failing compare prints readable JSON.
    return QJsonDocument(step).toJson();
}

// qobject_cast gives nullptr when the row holds no widget or one of another type, which lets
// QTRY_VERIFY wait for rows that a list rebuilds after a drag.
template <typename Row> Row *rowWidget(QListWidget *list, int row)
{
    return qobject_cast<Row *>(list->itemWidget(list->item(row)));
}

} // namespace

// The Text and Flow pages on the real editor form, editing steps of a real project in a temporary
// library; deletions are checked on the project file itself.
class TestPropertyPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Cases for the Text page: text items, input fields and field colours.
    void fillWritesNothing();
    void addedItemsStartFromTheDefaultLook_data();
    void addedItemsStartFromTheDefaultLook();
    void newFieldsGetDistinctTitles();
    void rowEditsWriteItemDefaultAndTheme_data();
    void rowEditsWriteItemDefaultAndTheme();
    void deletingSavesAtOnce_data();
    void deletingSavesAtOnce();
    void draggedRowsAreRenumbered();
    void fieldColoursShowAndWrite();

    // Cases for the Flow page: custom buttons, the back and close icons, and a save-and-reload
    // round trip.
    void flowFillShowsSwitchesAlignmentAndRows();
    void customButtonEditsAndGoToStep();
    void backSwitchAndSections();
    void iconSectionHeadersTakePresses_data();
    void iconSectionHeadersTakePresses();
    void iconFramesWriteStepAndDefault();
    void reloadRoundTrip();

private:
    // Looked up on every call because saveAndReopen replaces m_document, so no step pointer may be
    // kept across a reload.
    StepAction *step() const { return m_document->page(1)->steps().at(m_stepIndex); }
    // The step the pages edit from now on.
    void selectStep(int index);
    // Builds a fresh form, context and both pages on the current document and step, and shows the
    // form.
    void openPages();
    // Saves, throws away the form and document, loads the project again from disk and rebuilds the
    // pages.
    void saveAndReopen();

    // Project folder created by init; every test uses this same folder, and so the same project
    // file.
    QString m_folder;
    std::unique_ptr<Document> m_document;
    // Owns the form; the context and both pages are its children, so the raw pointers below die
    // with it.
    std::unique_ptr<QWidget> m_page;
    Ui::EditorViewClass m_ui;
    StepEditContext *m_context = nullptr;
    TextPage *m_text = nullptr;
    FlowPage *m_flow = nullptr;
    int m_stepIndex = 0;
    // Counts of the context's pageChanged, themeReset and saveRequested signals since the last
    // reset in init.
    int m_pageChanged = 0;
    int m_themeResets = 0;
    int m_saves = 0;
};

void TestPropertyPages::initTestCase()
{
    // init resets the library root before every test, so the suite refuses to run unless the home
    // directory is a temporary one.
    QVERIFY2(TestSupport::homeIsTemporary(), "run through run-test.sh");
}

void TestPropertyPages::init()
{
    QVERIFY(resetLibraryRoot());
    // Fixed folder name, so projectFile(m_folder) names the same file in every test.
    m_folder = projectsFolderPath() + QStringLiteral("00000001");
    QVERIFY(QDir().mkpath(m_folder));
    m_document = std::make_unique<Document>();
    m_document->setFolderPath(m_folder);
    // The walkthrough gets items labelled Item 1..3 and buttons B1..B3, each with orders 1..3;
    // later checks such as "Item 1, Item 3" after deleting row 1 rest on these exact values.
    StepAction *walkthrough = makeStep(1);
    for (int i = 1; i <= 3; ++i) {
        walkthrough->addDefaultTextItem();
        walkthrough->textItems().last()->setProperty("text.item.label", QStringLiteral("Item %1").arg(i));
        walkthrough->textItems().last()->setOrder(i);
    }
    for (int i = 1; i <= 3; ++i) {
        walkthrough->addCustomButton(QStringLiteral("Go %1").arg(i), QStringLiteral("next"));
        walkthrough->flow()->customButtons().last()->setProperty("label", QStringLiteral("B%1").arg(i));
        walkthrough->flow()->customButtons().last()->setOrder(i);
    }
    // Step indexes 0, 1 and 2 are the walkthrough, the lead and the tooltip; the tooltip is the
    // step whose flow hides custom buttons.
    auto *lead = makeStep(2);
    lead->setWidget(QStringLiteral("lead"));
    auto *tooltip = makeStep(3);
    tooltip->setWidget(QStringLiteral("tooltip"));
    addScreen(*m_document, QStringLiteral("one"), {walkthrough, lead, tooltip});
    // A theme id other than -1, so a theme reset shows as a change to -1 in
    // rowEditsWriteItemDefaultAndTheme.
    m_document->setThemeId(3);
    // Saving before the pages open gives the on-disk baseline that the byte comparisons in the
    // tests start from.
    QVERIFY(m_document->save());
    m_stepIndex = 0;
    // Counters start at zero for each test; the previous form and its connections were destroyed
    // in cleanup.
    m_pageChanged = m_themeResets = m_saves = 0;
    openPages();
}

void TestPropertyPages::openPages()
{
    m_page = std::make_unique<QWidget>();
    m_ui.setupUi(m_page.get());
    // Parented to the form, so the context goes away with it; the step is set before the pages are
    // built on it.
    m_context = new StepEditContext(m_page.get());
    m_context->setDocument(m_document.get());
    m_context->setStep(step());
    connect(m_context, &StepEditContext::pageChanged, this, [this]() { ++m_pageChanged; });
    connect(m_context, &StepEditContext::themeReset, this, [this]() { ++m_themeResets; });
    // A save request saves the real document, which is how deletions reach the project file. A
    // failed QVERIFY inside the lambda records the failure and returns only from the lambda.
    connect(m_context, &StepEditContext::saveRequested, this, [this]() {
        ++m_saves;
        QVERIFY(m_document->save());
    });
    m_text = new TextPage(&m_ui, m_context, m_page.get());
    m_flow = new FlowPage(&m_ui, m_context, m_page.get());
    // The form is shown with a fixed size and the test waits for exposure, so mouse presses and
    // row size hints later are taken on a real on-screen window.
    m_page->resize(300, 900);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TestPropertyPages::selectStep(int index)
{
    m_stepIndex = index;
    // Only repoints the context; the pages are not refilled here, so tests call updateTextSettings
    // or updateFlowSettings themselves afterwards.
    m_context->setStep(step());
}

void TestPropertyPages::saveAndReopen()
{
    QVERIFY(m_document->save());
    // The form goes before the document it edits, then a new Document reads the folder;
    // m_stepIndex is kept, so openPages edits the same step index.
    m_page.reset();
    m_document = std::make_unique<Document>();
    m_document->setFolderPath(m_folder);
    QVERIFY(m_document->load());
    openPages();
}

void TestPropertyPages::cleanup()
{
    // The canned answer and the recorded message texts are static and would otherwise carry into
    // the next test.
    MessageBox::clearNextAnswer();
    MessageBox::clearShownTexts();
    // Form first, because the context still points at the document.
    m_page.reset();
    m_document.reset();
}

void TestPropertyPages::fillWritesNothing()
{
    // The fill runs for all three step kinds, with the text page filled on both sides of a flow
    // fill; the counters are never reset inside the loop, so they must stay zero throughout.
    for (int index = 0; index < 3; ++index) {
        selectStep(index);
        QJsonArray before;
        step()->save(before);
        m_text->updateTextSettings();
        m_flow->updateFlowSettings();
        m_text->updateTextSettings();
        QJsonArray after;
        step()->save(after);
        QCOMPARE(after, before);
        QCOMPARE(m_pageChanged, 0);
        QCOMPARE(m_themeResets, 0);
    }
    // After a fill the first text row is open, the others closed.
    selectStep(0);
    // Refilled after the loop, which left step 2 selected, so the rows belong to the walkthrough
    // again.
    m_text->updateTextSettings();
    QCOMPARE(m_ui.ui_textList->count(), 3);
    QVERIFY(rowWidget<TextEditorWidget>(m_ui.ui_textList, 0)->isExpanded());
    QVERIFY(!rowWidget<TextEditorWidget>(m_ui.ui_textList, 1)->isExpanded());
    QCOMPARE(rowWidget<TextEditorWidget>(m_ui.ui_textList, 2)->form()->ui_label->text(),
             QStringLiteral("Item 3"));
}

void TestPropertyPages::addedItemsStartFromTheDefaultLook_data()
{
    QTest::addColumn<bool>("field");
    QTest::newRow("text item") << false;
    QTest::newRow("input field") << true;
}

void TestPropertyPages::addedItemsStartFromTheDefaultLook()
{
    QFETCH(bool, field);
    // The document's last text item is the default look that new items copy: here a font, a size
    // and a colour set just before the fill.
    StepTextItem *look = m_document->lastTextItem();
    look->setProperty("text.item.font", QStringLiteral("Lora"));
    look->setProperty("text.item.font.size", 20);
    look->setProperty("text.item.font.color", QColor(1, 2, 3));
    // Baseline bytes: adding an item must leave the file as it is.
    const QByteArray fileBefore = readBytes(projectFile(m_folder));
    m_text->updateTextSettings();

    (field ? m_ui.ui_addInputField : m_ui.ui_addBoxText)->click();
    const QList<StepTextItem *> &items = field ? step()->inputFieldItems() : step()->textItems();
    QListWidget *list = field ? m_ui.ui_inputFieldsList : m_ui.ui_textList;
    // The walkthrough already has three text items, so a new one is fourth with order 4; it has no
    // input fields yet, so a new field is first with order 1.
    const int expected = field ? 1 : 4;
    QCOMPARE(items.size(), expected);
    StepTextItem *added = items.last();
    QCOMPARE(added->order(), expected);
    QCOMPARE(added->property("text.item.label").toString(), QStringLiteral("Text Field"));
    QCOMPARE(added->property("text.item.font").toString(), QStringLiteral("Lora"));
    QCOMPARE(added->fontSize(), 20);
    QCOMPARE(added->property("text.item.font.color").value<QColor>(), QColor(1, 2, 3));
    QCOMPARE(list->count(), expected);
    auto *row = rowWidget<TextEditorWidget>(list, expected - 1);
    QVERIFY(row->isExpanded());
    QCOMPARE(row->form()->ui_comboTextFont->currentText(), QStringLiteral("Lora"));
    QCOMPARE(list->item(expected - 1)->sizeHint().height(), 187);
    // Exactly one page change for the add, no theme reset and no save request.
    QCOMPARE(m_pageChanged, 1);
    QCOMPARE(m_themeResets, 0);
    QCOMPARE(m_saves, 0);
    QCOMPARE(readBytes(projectFile(m_folder)), fileBefore);
}

void TestPropertyPages::newFieldsGetDistinctTitles()
{
    // The lead step is used for the input fields, and three adds give the base title followed by
    // numbered ones.
    selectStep(1);
    m_text->updateTextSettings();
    for (int i = 0; i < 3; ++i)
        m_ui.ui_addInputField->click();
    QCOMPARE(labels(step()->inputFieldItems()), (QStringList{"Text Field", "Text Field 2", "Text Field 3"}));
    // A title freed by a rename is taken again before a higher number.
    rowWidget<TextEditorWidget>(m_ui.ui_inputFieldsList, 0)->form()->ui_label->setText(QString());
    emit rowWidget<TextEditorWidget>(m_ui.ui_inputFieldsList, 0)->labelChanged(QStringLiteral("E-mail"));
    // After the rename the plain "Text Field" is free again, so the fourth field takes it, not
    // "Text Field 4", and orders still run 1..4.
    m_ui.ui_addInputField->click();
    QCOMPARE(labels(step()->inputFieldItems()),
             (QStringList{"E-mail", "Text Field 2", "Text Field 3", "Text Field"}));
    QCOMPARE(orders(step()->inputFieldItems()), (QList<int>{1, 2, 3, 4}));
}

void TestPropertyPages::rowEditsWriteItemDefaultAndTheme_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("copiedToDefault");
    QTest::addColumn<bool>("theme");

    // Columns: the title and the text stay on the item alone, while font, size and colour are
    // copied to the default look and reset the theme.
    QTest::newRow("title") << "label"
                           << "text.item.label" << QVariant(QStringLiteral("Tour")) << false << false;
    QTest::newRow("family") << "font"
                            << "text.item.font" << QVariant(QStringLiteral("Oswald")) << true << true;
    QTest::newRow("size") << "size"
                          << "text.item.font.size" << QVariant(24) << true << true;
    QTest::newRow("colour") << "color"
                            << "text.item.font.color" << QVariant(QColor(200, 0, 0, 90)) << true << true;
    // The expected text is only known after typing, so this row carries an empty QVariant that the
    // test replaces.
    QTest::newRow("text") << "text"
                          << "text.item.text.internal" << QVariant() << false << false;
}

void TestPropertyPages::rowEditsWriteItemDefaultAndTheme()
{
    QFETCH(QString, edit);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, copiedToDefault);
    QFETCH(bool, theme);

    m_text->updateTextSettings();
    auto *row = rowWidget<TextEditorWidget>(m_ui.ui_textList, 1);
    StepTextItem *item = step()->textItems().at(1);
    // Kept so the edits that are not copied can be shown to leave the default item's value
    // unchanged.
    const QVariant defaultBefore = m_document->lastTextItem()->property(key.toLatin1());
    if (edit == QLatin1String("label"))
        emit row->form()->ui_label->labelChanged(value.toString());
    else if (edit == QLatin1String("font"))
        row->form()->ui_comboTextFont->setCurrentText(value.toString());
    else if (edit == QLatin1String("size"))
        row->form()->ui_fontSize->setCurrentIndex(row->form()->ui_fontSize->findData(value));
    else if (edit == QLatin1String("color"))
        row->form()->ui_color->colorSelected(value.value<QColor>());
    else {
        // The editor gets focus so the typed keys land in it; the item is then expected to hold
        // the editor's HTML under the text key.
        row->form()->ui_textEdit->setFocus();
        QTest::keyClicks(row->form()->ui_textEdit, QStringLiteral("Hi"));
        value = row->form()->ui_textEdit->toHtml();
    }

    QCOMPARE(item->property(key.toLatin1()), value);
    QVERIFY(m_pageChanged >= 1);
    // A theme reset both emits themeReset and sets the theme id to -1; without one the id stays 3.
    QCOMPARE(m_themeResets > 0, theme);
    QCOMPARE(m_document->themeId(), theme ? -1 : 3);
    if (copiedToDefault) {
        // All three look keys are compared, not just the edited one, so one look edit must leave
        // the default matching the whole look of the edited item.
        for (const char *look : {"text.item.font", "text.item.font.size", "text.item.font.color"})
            QCOMPARE(m_document->lastTextItem()->property(look), item->property(look));
    } else {
        QCOMPARE(m_document->lastTextItem()->property(key.toLatin1()), defaultBefore);
    }
    // Other items are untouched.
    QCOMPARE(step()->textItems().at(0)->property("text.item.label").toString(), QStringLiteral("Item 1"));
}

void TestPropertyPages::deletingSavesAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("answer");

    // The No answer is tried for text items and buttons; input fields are only deleted with Yes.
    QTest::newRow("text item, yes") << "text" << int(QMessageBox::Yes);
    QTest::newRow("text item, no") << "text" << int(QMessageBox::No);
    QTest::newRow("input field, yes") << "field" << int(QMessageBox::Yes);
    QTest::newRow("custom button, yes") << "button" << int(QMessageBox::Yes);
    QTest::newRow("custom button, no") << "button" << int(QMessageBox::No);
}

void TestPropertyPages::deletingSavesAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(int, answer);
    const bool yes = answer == QMessageBox::Yes;

    // The walkthrough has no input fields, so F1..F3 are added directly in the model before the
    // fill.
    if (kind == QLatin1String("field")) {
        for (int i = 1; i <= 3; ++i) {
            step()->addInputFieldItem();
            step()->inputFieldItems().last()->setProperty("text.item.label", QStringLiteral("F%1").arg(i));
            step()->inputFieldItems().last()->setOrder(i);
        }
    }
    m_text->updateTextSettings();
    m_flow->updateFlowSettings();
    const QByteArray fileBefore = readBytes(projectFile(m_folder));
    // The next question from MessageBox returns this answer instead of opening a dialog, and its
    // text is recorded in shownTexts.
    MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));

    QJsonArray remaining;
    // The question names the row's item by its title.
    const auto question = [](const QString &what, const QString &label) {
        // The item's title is wrapped in curly quotes inside the question text.
        return QStringLiteral("Are you sure you want to delete %1 \u201C%2\u201D? This operation cannot be "
                              "reversed.")
            .arg(what, label);
    };
    if (kind == QLatin1String("button")) {
        // Delete the first of three buttons.
        const QString label = step()->flow()->customButtons().at(0)->property("label").toString();
        rowWidget<CustomFlowButtonWidget>(m_ui.ui_buttonList, 0)->form()->ui_delete->click();
        QCOMPARE(MessageBox::shownTexts().value(0), question(QStringLiteral("the button"), label));
    } else {
        const bool text = kind == QLatin1String("text");
        QListWidget *list = text ? m_ui.ui_textList : m_ui.ui_inputFieldsList;
        const QString label = (text ? step()->textItems() : step()->inputFieldItems()).at(1)->label();
        rowWidget<TextEditorWidget>(list, 1)->form()->ui_delete->click();
        QCOMPARE(MessageBox::shownTexts().value(0),
                 question(text ? QStringLiteral("the text object") : QStringLiteral("the input field object"),
                          label));
    }
    // A Yes produces exactly one save request; a No produces none.
    QCOMPARE(m_saves, yes ? 1 : 0);
    if (!yes) {
        // On No the file and the text and button lists are unchanged.
        QCOMPARE(readBytes(projectFile(m_folder)), fileBefore);
        QCOMPARE(step()->textItems().size(), 3);
        QCOMPARE(step()->flow()->customButtons().size(), 3);
        return;
    }
    QVERIFY(readBytes(projectFile(m_folder)) != fileBefore);
    QCOMPARE(m_pageChanged, 1);

    // What the file holds now, read by a fresh document.
    Document reread;
    reread.setFolderPath(m_folder);
    QVERIFY(reread.load());
    StepAction *stored = reread.page(1)->steps().at(0);
    if (kind == QLatin1String("button")) {
        QStringList captions;
        QList<int> numbers;
        for (StepFlowCustomButton *button : stored->flow()->customButtons()) {
            captions << button->property("label").toString();
            numbers << button->order();
        }
        // The first button is gone and the two left are renumbered 1 and 2.
        QCOMPARE(captions, (QStringList{"B2", "B3"}));
        QCOMPARE(numbers, (QList<int>{1, 2}));
        // Polled with QTRY_COMPARE, letting queued events run while the button list is rebuilt.
        QTRY_COMPARE(m_ui.ui_buttonList->count(), 2);
        QCOMPARE(rowWidget<CustomFlowButtonWidget>(m_ui.ui_buttonList, 0)->form()->ui_label->text(),
                 QStringLiteral("B2"));
    } else if (kind == QLatin1String("text")) {
        // The middle item is gone, the remaining orders close the gap, and after the refill the
        // first row is open again.
        QCOMPARE(labels(stored->textItems()), (QStringList{"Item 1", "Item 3"}));
        QCOMPARE(orders(stored->textItems()), (QList<int>{1, 2}));
        QCOMPARE(m_ui.ui_textList->count(), 2);
        QVERIFY(rowWidget<TextEditorWidget>(m_ui.ui_textList, 0)->isExpanded());
    } else {
        QCOMPARE(labels(stored->inputFieldItems()), (QStringList{"F1", "F3"}));
        QCOMPARE(orders(stored->inputFieldItems()), (QList<int>{1, 2}));
        // Deleting a field leaves the step's three text items in the file.
        QCOMPARE(labels(stored->textItems()).size(), 3);
    }
}

void TestPropertyPages::draggedRowsAreRenumbered()
{
    m_text->updateTextSettings();
    m_flow->updateFlowSettings();
    // A drag carries the selected row, so rows can be selected (nothing shows it).
    for (QListWidget *list : {m_ui.ui_textList, m_ui.ui_inputFieldsList, m_ui.ui_buttonList}) {
        // All three lists reorder by internal move and allow one selected row.
        QCOMPARE(list->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    }
    // The last row is dropped in front of the first.
    QVERIFY(m_ui.ui_textList->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    // The step's items follow the new row order and are renumbered 1..3, with no save request.
    QTRY_COMPARE(labels(step()->textItems()), (QStringList{"Item 3", "Item 1", "Item 2"}));
    QCOMPARE(orders(step()->textItems()), (QList<int>{1, 2, 3}));
    // Waits until the row widget exists again, since rowWidget returns nullptr while the row is
    // being rebuilt.
    QTRY_VERIFY(rowWidget<TextEditorWidget>(m_ui.ui_textList, 0));
    QCOMPARE(rowWidget<TextEditorWidget>(m_ui.ui_textList, 0)->form()->ui_label->text(),
             QStringLiteral("Item 3"));
    QCOMPARE(m_saves, 0);

    // Destination 3 is past the last of three rows, so B1 moves to the end: B2 gets order 1, B3
    // order 2, B1 order 3, hence B21, B32, B13.
    QVERIFY(m_ui.ui_buttonList->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
    QTRY_COMPARE(step()->flow()->customButtons().first()->property("label").toString(), QStringLiteral("B2"));
    QStringList captions;
    for (StepFlowCustomButton *button : step()->flow()->customButtons())
        captions << button->property("label").toString() + QString::number(button->order());
    QCOMPARE(captions, (QStringList{"B21", "B32", "B13"}));
    QTRY_VERIFY(rowWidget<CustomFlowButtonWidget>(m_ui.ui_buttonList, 2));
    // A later delete of a moved row removes the right button.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    // Row 2 now holds B1, so its delete must remove B1, not the button first created at that
    // position.
    rowWidget<CustomFlowButtonWidget>(m_ui.ui_buttonList, 2)->form()->ui_delete->click();
    captions.clear();
    for (StepFlowCustomButton *button : step()->flow()->customButtons())
        captions << button->property("label").toString();
    QCOMPARE(captions, (QStringList{"B2", "B3"}));
}

void TestPropertyPages::fieldColoursShowAndWrite()
{
    selectStep(1);
    // The lead step's field settings are set in the model before the fill; the fill colour must
    // show on the page without marking a change.
    StepInputFieldProperties *fields = step()->inputFieldSettings();
    fields->setProperty("fill.color", QColor(10, 20, 30, 128));
    fields->setProperty("stroke.color", QColor(0, 0, 0, 0));
    m_text->updateTextSettings();
    QCOMPARE(m_ui.ui_fieldColor->color(), QColor(10, 20, 30, 128));
    QCOMPARE(m_pageChanged, 0);

    // Picking the inside colour writes the settings, resets the theme once and marks the page
    // once.
    m_ui.ui_fieldInsideColor->colorSelected(QColor(5, 6, 7, 200));
    QCOMPARE(fields->property("inside.color").value<QColor>(), QColor(5, 6, 7, 200));
    QCOMPARE(m_themeResets, 1);
    QCOMPARE(m_pageChanged, 1);

    // The two lead buttons switch the text stack between the input-field page and the text page.
    m_ui.ui_leadSelectInputFields->click();
    QCOMPARE(m_ui.stackedWidgetText->currentWidget(), m_ui.pageInputFields);
    m_ui.ui_leadSelectText->click();
    QCOMPARE(m_ui.stackedWidgetText->currentWidget(), m_ui.pageText);
}

void TestPropertyPages::flowFillShowsSwitchesAlignmentAndRows()
{
    // Alignment and the back switch are set in the model first, so the fill has to show them on
    // the form.
    step()->flow()->setCustomButtonsAlignment(QStringLiteral("left"));
    step()->flow()->backButton()->setActive(true);
    m_flow->updateFlowSettings();
    QVERIFY(m_ui.ui_buttonAlignLeft->isChecked());
    QVERIFY(m_ui.ui_backIcon->isChecked());
    QVERIFY(!m_ui.ui_closeIcon->isChecked());
    QCOMPARE(m_ui.ui_buttonList->count(), 3);
    QVERIFY(!m_ui.customButtonsFrame->isHidden());
    // Item count of the back-icon layout for a non-tooltip step, compared after switching to the
    // tooltip and back.
    const int layoutItems = m_ui.flowBackIconLayout->count();

    // Tooltips hide the buttons and hold one spacer, however often they are filled.
    selectStep(2);
    m_flow->updateFlowSettings();
    m_flow->updateFlowSettings();
    QVERIFY(m_ui.customButtonsFrame->isHidden());
    QCOMPARE(m_ui.flowBackIconLayout->count(), layoutItems + 1);
    selectStep(0);
    m_flow->updateFlowSettings();
    QCOMPARE(m_ui.flowBackIconLayout->count(), layoutItems);
    QCOMPARE(m_pageChanged, 0);

    // Right alignment goes to the step's buttons and the default flow.
    m_ui.ui_buttonAlignRight->click();
    QCOMPARE(step()->flow()->customButtonsAlignment(), QStringLiteral("right"));
    for (StepFlowCustomButton *button : step()->flow()->customButtons())
        QCOMPARE(button->property("alignment").toString(), QStringLiteral("right"));
    QCOMPARE(m_document->lastFlow()->customButtonsAlignment(), QStringLiteral("right"));
    QCOMPARE(m_themeResets, 0);

    // Adding: order 4, the defaults, the row at the end, nothing saved.
    const QByteArray fileBefore = readBytes(projectFile(m_folder));
    m_ui.ui_addButton->click();
    StepFlowCustomButton *added = step()->flow()->customButtons().last();
    QCOMPARE(added->order(), 4);
    QCOMPARE(added->property("label").toString(), QStringLiteral("Button"));
    QCOMPARE(added->property("action.click").toString(), QStringLiteral("next"));
    // The new button starts with the page's default caption, next-step action and fill colour.
    QCOMPARE(added->property("fill.color").value<QColor>(), QColor(0xFE, 0x63, 0x45));
    QCOMPARE(m_ui.ui_buttonList->count(), 4);
    QCOMPARE(readBytes(projectFile(m_folder)), fileBefore);
}

void TestPropertyPages::customButtonEditsAndGoToStep()
{
    // With the step marked a group member, the first click action the row offers is the menu
    // action.
    m_context->setGroupMember(true);
    m_flow->updateFlowSettings();
    auto *row = rowWidget<CustomFlowButtonWidget>(m_ui.ui_buttonList, 1);
    StepFlowCustomButton *button = step()->flow()->customButtons().at(1);
    QCOMPARE(row->form()->ui_comboActionClick->itemData(0).toString(), QStringLiteral("menu"));

    // "Go to step" on step 1 of 3 writes step 2 at once.
    QComboBox *actions = row->form()->ui_comboActionClick;
    actions->setCurrentIndex(actions->findData(QStringLiteral("step")));
    QCOMPARE(button->property("action.click").toString(), QStringLiteral("step"));
    QCOMPARE(button->jumpTarget(), 2);
    QVERIFY(button->jumpsToStep());
    // After the action change, the list row's size hint matches the row widget's own.
    QCOMPARE(m_ui.ui_buttonList->item(1)->sizeHint(), row->sizeHint());
    // Choosing step 3 in the step-number combo rewrites the jump target.
    row->form()->ui_actionStepNumber->setCurrentIndex(row->form()->ui_actionStepNumber->findData(3));
    QCOMPARE(button->jumpTarget(), 3);
    QCOMPARE(m_themeResets, 0);

    // Size goes to the default button and keeps the theme; the fill colour resets it.
    row->form()->ui_fontSize->setCurrentIndex(row->form()->ui_fontSize->findData(20));
    QCOMPARE(button->property("font.size").toInt(), 20);
    QCOMPARE(m_document->lastButton()->property("font.size").toInt(), 20);
    QCOMPARE(m_themeResets, 0);
    row->form()->ui_customFlow_fillColor->colorSelected(QColor(0, 128, 0));
    QCOMPARE(button->property("fill.color").value<QColor>(), QColor(0, 128, 0));
    QCOMPARE(m_document->lastButton()->property("fill.color").value<QColor>(), QColor(0, 128, 0));
    QCOMPARE(m_themeResets, 1);
    // The caption and title stay on the step's button.
    emit row->form()->ui_label->labelChanged(QStringLiteral("Onward"));
    QCOMPARE(button->property("label").toString(), QStringLiteral("Onward"));
    // The default button keeps its own caption, "Button".
    QCOMPARE(m_document->lastButton()->property("label").toString(), QStringLiteral("Button"));
}

void TestPropertyPages::backSwitchAndSections()
{
    m_flow->updateFlowSettings();
    // The walkthrough's back icon starts switched off, so its properties section is closed.
    QVERIFY(m_ui.backIconPropertiesFrame->isHidden());
    // A switched-off section does not open.
    m_ui.ui_btnShowCloseIcon->click();
    QVERIFY(m_ui.closeIconPropertiesFrame->isHidden());

    // Switching the back icon on writes both the step's flow and the default flow but does not
    // open its section.
    m_ui.ui_backIcon->click();
    QVERIFY(step()->flow()->backButton()->isActive());
    QVERIFY(m_document->lastFlow()->backButton()->isActive());
    QVERIFY(m_ui.backIconPropertiesFrame->isHidden());
    // The close icon is switched on first, so its show button now opens the section.
    m_ui.ui_closeIcon->click();
    m_ui.ui_btnShowCloseIcon->click();
    QVERIFY(!m_ui.closeIconPropertiesFrame->isHidden());
    // Opening one section closes the other.
    m_ui.ui_btnShowBackIcon->click();
    QVERIFY(!m_ui.backIconPropertiesFrame->isHidden());
    QVERIFY(m_ui.closeIconPropertiesFrame->isHidden());
    // Switching off an open section closes it.
    m_ui.ui_backIcon->click();
    QVERIFY(!step()->flow()->backButton()->isActive());
    QVERIFY(m_ui.backIconPropertiesFrame->isHidden());
    QCOMPARE(m_themeResets, 0);
}

void TestPropertyPages::iconSectionHeadersTakePresses_data()
{
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("onLabel");
    QTest::newRow("close icon header") << false << false;
    QTest::newRow("close icon label") << false << true;
    QTest::newRow("back icon header") << true << false;
    QTest::newRow("back icon label") << true << true;
}

// A press on an icon section's header row or its label acts as its show button: nothing while the
// icon is off, else the section opens whole (the other one closes) and a second press closes it.
void TestPropertyPages::iconSectionHeadersTakePresses()
{
    QFETCH(bool, back);
    QFETCH(bool, onLabel);
    m_flow->updateFlowSettings();
    // The header row or its label is pressed at a point just inside its top-left corner.
    QWidget *header = back ? m_ui.widgetColin_back : m_ui.widgetColin_close;
    QWidget *target =
        onLabel ? static_cast<QWidget *>(back ? m_ui.ui_labelBackIcon : m_ui.ui_labelCloseIcon) : header;
    QFrame *frame = back ? static_cast<QFrame *>(m_ui.backIconPropertiesFrame)
                         : static_cast<QFrame *>(m_ui.closeIconPropertiesFrame);
    QFrame *other = back ? static_cast<QFrame *>(m_ui.closeIconPropertiesFrame)
                         : static_cast<QFrame *>(m_ui.backIconPropertiesFrame);
    QPushButton *otherShow = back ? m_ui.ui_btnShowCloseIcon : m_ui.ui_btnShowBackIcon;

    // Both icons are still off, so this press leaves the section closed.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(frame->isHidden());

    // Both icons are switched on and the other section is opened, so the press can be seen closing
    // it.
    m_ui.ui_backIcon->click();
    m_ui.ui_closeIcon->click();
    otherShow->click();
    QVERIFY(!other->isHidden());
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(!frame->isHidden());
    QVERIFY(other->isHidden());
    // The form lets the section be as high as its controls need: none is cut off.
    QVERIFY2(
        frame->maximumHeight() >= frame->layout()->sizeHint().height(),
        qPrintable(
            QStringLiteral("%1 < %2").arg(frame->maximumHeight()).arg(frame->layout()->sizeHint().height())));
    // A second press on the same target closes the open section.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(frame->isHidden());
}

void TestPropertyPages::iconFramesWriteStepAndDefault()
{
    StepFlowFixedButton *back = step()->flow()->backButton();
    // A colour set in the model before the fill must appear on the back icon's colour button.
    back->setProperty("color", QColor(1, 2, 3));
    QJsonArray before;
    step()->save(before);
    // Filling (twice) shows the step's colours and writes nothing anywhere.
    m_flow->updateFlowSettings();
    m_flow->updateFlowSettings();
    // Searching within the back frame ties the found colour button to the back icon.
    auto *color =
        m_ui.backIconPropertiesFrame->findChild<ColorPushButton *>(QStringLiteral("ui_fixedbutton_color"));
    QVERIFY(color);
    QCOMPARE(color->color(), QColor(1, 2, 3));
    QJsonArray after;
    step()->save(after);
    QCOMPARE(after, before);
    QCOMPARE(m_pageChanged, 0);

    // An icon colour goes to the step's button, then the default back button takes its four values once.
    color->colorSelected(QColor(200, 10, 10));
    QCOMPARE(back->property("color").value<QColor>(), QColor(200, 10, 10));
    StepFlowFixedButton *look = m_document->lastFlow()->backButton();
    // These four keys are compared one by one between the default back button and the step's.
    for (const char *key : {"action.click", "action.url", "color", "background.color"})
        QCOMPARE(look->property(key), back->property(key));
    // One page change for the colour pick, and no theme reset for an icon colour.
    QCOMPARE(m_pageChanged, 1);
    QCOMPARE(m_themeResets, 0);

    // Typing an address into the close frame writes each stage on the step and the default.
    auto *url = m_ui.closeIconPropertiesFrame->findChild<QLineEdit *>(QStringLiteral("ui_actionUrl"));
    QVERIFY(url);
    url->setText(QStringLiteral("https://127.0.0.1/done"));
    QCOMPARE(step()->flow()->closeButton()->property("action.url").toString(),
             QStringLiteral("https://127.0.0.1/done"));
    QCOMPARE(m_document->lastFlow()->closeButton()->property("action.url").toString(),
             QStringLiteral("https://127.0.0.1/done"));

    // Another step's fill never writes into its buttons.
    selectStep(2);
    QJsonArray other;
    step()->save(other);
    const int changes = m_pageChanged;
    m_flow->updateFlowSettings();
    QJsonArray otherAfter;
    step()->save(otherAfter);
    QCOMPARE(otherAfter, other);
    QCOMPARE(m_pageChanged, changes);
}

void TestPropertyPages::reloadRoundTrip()
{
    // The lead step is used, and both pages are filled before any control is pressed.
    selectStep(1);
    m_text->updateTextSettings();
    m_flow->updateFlowSettings();
    // Three styled text items.
    for (int i = 0; i < 3; ++i)
        m_ui.ui_addBoxText->click();
    // The list shows one row per text item, whatever the step held before the three adds.
    QCOMPARE(m_ui.ui_textList->count(), 3 + (step()->textItems().size() - 3));
    // Row index of the first of the three items just added.
    const int firstNew = int(step()->textItems().size()) - 3;
    for (int i = 0; i < 3; ++i) {
        auto *row = rowWidget<TextEditorWidget>(m_ui.ui_textList, firstNew + i);
        QTextEdit *edit = row->form()->ui_textEdit;
        edit->setHtml(QStringLiteral("<p>Part %1 of the tour</p>").arg(i + 1));
        // Characters 0..4 are selected, so bold and italic apply to the word "Part"; the list
        // button applies to the paragraph.
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        (i == 0   ? row->form()->ui_textBold
         : i == 1 ? row->form()->ui_textItalic
                  : row->form()->ui_bulletNumber)
            ->click();
        // The third item gets a different font, so the reload check can tell its font apart from
        // the others.
        row->form()->ui_comboTextFont->setCurrentText(i == 2 ? QStringLiteral("Karla")
                                                             : QStringLiteral("Lora"));
        emit row->form()->ui_label->labelChanged(QStringLiteral("Text %1").arg(i + 1));
    }
    // Two input fields.
    m_ui.ui_addInputField->click();
    m_ui.ui_addInputField->click();
    emit rowWidget<TextEditorWidget>(m_ui.ui_inputFieldsList, 0)->labelChanged(QStringLiteral("Name"));
    // Three custom buttons, one submitting the form.
    for (int i = 0; i < 3; ++i)
        m_ui.ui_addButton->click();
    // Count includes any buttons the step had, so the last two rows are always the new ones.
    const int buttons = int(step()->flow()->customButtons().size());
    auto *submit = rowWidget<CustomFlowButtonWidget>(m_ui.ui_buttonList, buttons - 1);
    // The last button submits to an address; the one before it jumps to a step, which on the
    // middle of three steps means step 3.
    submit->form()->ui_comboActionClick->setCurrentIndex(
        submit->form()->ui_comboActionClick->findData(QStringLiteral("submit")));
    submit->form()->ui_actionUrl->setText(QStringLiteral("https://127.0.0.1/lead"));
    auto *jump = rowWidget<CustomFlowButtonWidget>(m_ui.ui_buttonList, buttons - 2);
    jump->form()->ui_comboActionClick->setCurrentIndex(
        jump->form()->ui_comboActionClick->findData(QStringLiteral("step")));
    jump->form()->ui_textEdit->setHtml(QStringLiteral("<p align=\"right\"><u>Skip</u></p>"));

    // What the model holds now must come back unchanged from disk.
    QJsonArray before;
    step()->save(before);
    // The document and form are replaced; selectStep repoints the new context at the lead step.
    saveAndReopen();
    selectStep(1);
    QJsonArray after;
    step()->save(after);
    // Compared without the box, which the loader may normalise for this step type.
    QCOMPARE(withoutBox(after), withoutBox(before));
    QCOMPARE(labels(step()->inputFieldItems()), (QStringList{"Name", "Text Field 2"}));
    QCOMPARE(step()->flow()->customButtons().last()->property("action.url").toString(),
             QStringLiteral("https://127.0.0.1/lead"));
    // The jump target chosen before saving survives the reload.
    QCOMPARE(step()->flow()->customButtons().at(buttons - 2)->jumpTarget(), 3);

    // The refilled rows show the same and write nothing back.
    m_pageChanged = 0;
    m_text->updateTextSettings();
    m_flow->updateFlowSettings();
    QCOMPARE(m_pageChanged, 0);
    auto *third = rowWidget<TextEditorWidget>(m_ui.ui_textList, firstNew + 2);
    QCOMPARE(third->form()->ui_label->text(), QStringLiteral("Text 3"));
    QCOMPARE(third->form()->ui_comboTextFont->currentText(), QStringLiteral("Karla"));
    // The list formatting reloads as an ordered list, and the first row's bold word reloads as a
    // weight-700 span.
    QVERIFY(third->form()->ui_textEdit->toHtml().contains(QLatin1String("<ol")));
    QVERIFY(rowWidget<TextEditorWidget>(m_ui.ui_textList, firstNew)
                ->form()
                ->ui_textEdit->toHtml()
                .contains(QLatin1String("font-weight:700;\">Part</span>")));
    auto *reloadedJump = rowWidget<CustomFlowButtonWidget>(m_ui.ui_buttonList, buttons - 2);
    QCOMPARE(reloadedJump->form()->ui_actionStepNumber->currentData().toInt(), 3);
    // The step-number combo shows because the reloaded button's action is "step".
    QVERIFY(!reloadedJump->form()->ui_actionStepNumber->isHidden());
    QJsonArray refilled;
    step()->save(refilled);
    // The step saved after the refill equals the one saved before reloading, so filling wrote
    // nothing back.
    QCOMPARE(withoutBox(refilled), withoutBox(before));
}

// QTEST_MAIN creates the application and runs the private slots in order; the moc include is
// needed for a Q_OBJECT class declared in a .cpp file.
QTEST_MAIN(TestPropertyPages)
#include "TestPropertyPages.moc"
