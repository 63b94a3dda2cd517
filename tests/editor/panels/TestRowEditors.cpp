/*
 * Runs Qt Test checks on the text row (TextEditorWidget) and the flow button row
 * (CustomFlowButtonWidget). Several tests look widgets up with findChild by object name, so one
 * loop can run the same check on both rows. The text checks cover: formatting buttons write HTML
 * and report it whole, list toggling, bold on a word, plain-text paste by key and by context menu,
 * and a row deleted while its menu is open. The button row checks cover: which click actions and
 * step targets are offered, loading without signals, the go-to-step target, inline address hints,
 * and the size hints that follow expanding and the chosen action.
 */
#include "editor/panels/CustomFlowButtonWidget.h"
#include "editor/panels/RichTextToolbar.h"
#include "editor/panels/TextEditorWidget.h"
#include "model/StepAction.h"
#include "model/StepFlowProperties.h"

#include "TestHome.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Selects the characters [from, to) of the row's text box.
void select(QTextEdit *edit, int from, int to)
{
    // Sets the anchor at from and the position at to. For example, select(edit, 0, 5) on "hello
    // world" selects "hello", and equal ends just place the cursor.
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

QString lastHtml(const QSignalSpy &spy)
{
    // Gives the first argument of the last emission, or an empty string when the spy caught
    // nothing.
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

} // namespace

class TestRowEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void formattingActionWritesHtml_data();
    void formattingActionWritesHtml();
    void listsToggleAndConvert();
    void boldWithoutSelectionTakesTheWordAndTyping();
    void setTextReportsHtmlButSettersEmitNothingElse();
    void unknownFamilyIsShownAsItIs_data();
    void unknownFamilyIsShownAsItIs();
    void pasteByKeyInsertsPlainText();
    void contextMenuPastesPlainText();
    void rowGoesWhileItsMenuIsOpen_data();
    void rowGoesWhileItsMenuIsOpen();
    void titlePressTogglesRowAndTitlesAreFree();

    void buttonRowOffersActionsAndSteps_data();
    void buttonRowOffersActionsAndSteps();
    void buttonRowLoadsWithoutSignals();
    void goToStepWritesTheShownTarget_data();
    void goToStepWritesTheShownTarget();
    void addressIsCheckedInline_data();
    void addressIsCheckedInline();
    void submitWithoutAddressIsPointedOut();
    void opacitySliderGivesAlphaAndHeightFollowsAction();
};

void TestRowEditors::initTestCase()
{
    // Stops the whole suite unless TestSupport reports a temporary home, with a message pointing
    // at run-test.sh.
    QVERIFY2(TestSupport::homeIsTemporary(), "run through run-test.sh");
}

// Each row names a toolbar button and a piece of HTML it must produce. Character formats end in
// ">hello</span>" to prove only the selected word took them; block formats check just the opening
// tag.
void TestRowEditors::formattingActionWritesHtml_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fragment");

    QTest::newRow("bold") << "ui_textBold"
                          << "font-weight:700;\">hello</span>";
    QTest::newRow("italic") << "ui_textItalic"
                            << "font-style:italic;\">hello</span>";
    QTest::newRow("underline") << "ui_textUnderline"
                               << "text-decoration: underline;\">hello</span>";
    QTest::newRow("centre") << "ui_textCenter"
                            << "<p align=\"center\"";
    QTest::newRow("right") << "ui_textRight"
                           << "<p align=\"right\"";
    QTest::newRow("bulleted") << "ui_bulletNormal"
                              << "<ul style=\"";
    QTest::newRow("numbered") << "ui_bulletNumber"
                              << "<ol style=\"";
}

void TestRowEditors::formattingActionWritesHtml()
{
    QFETCH(QString, button);
    QFETCH(QString, fragment);

    for (int kind = 0; kind < 2; ++kind) {
        // The cast gives both branches of the conditional one pointer type, so the same checks run
        // on the text row in the first pass and the button row in the second.
        QWidget *row = kind == 0 ? static_cast<QWidget *>(new TextEditorWidget) : new CustomFlowButtonWidget;
        // The row has no parent, so the unique_ptr deletes it at the end of each pass, also when a
        // failed check returns early.
        std::unique_ptr<QWidget> owner(row);
        auto *edit = row->findChild<QTextEdit *>(QStringLiteral("ui_textEdit"));
        auto *action = row->findChild<QPushButton *>(button);
        QVERIFY(edit && action);
        edit->setHtml(QStringLiteral("<p>hello world</p>"));
        // The signal's own name differs between the rows; both carry the whole HTML.
        QSignalSpy changed(row, SIGNAL(textChanged(QString)));
        // Selects "hello" in "hello world" before pressing the button.
        select(edit, 0, 5);
        action->click();

        QVERIFY2(edit->toHtml().contains(fragment), qPrintable(edit->toHtml()));
        QVERIFY(!changed.isEmpty());
        // The last emission must equal the box's HTML as it is now, not an earlier state.
        QCOMPARE(lastHtml(changed), edit->toHtml());
        // Nothing but the selected word took a character format.
        if (fragment.contains(QLatin1String("hello")))
            QVERIFY(!edit->toHtml().contains(QLatin1String("\"> world</span>")));
    }
}

void TestRowEditors::listsToggleAndConvert()
{
    TextEditorWidget row;
    auto *edit = row.form()->ui_textEdit;
    edit->setHtml(QStringLiteral("<p>one</p><p>two</p><p>three</p>"));

    // A plain paragraph becomes a disc item with indent 1; the same button takes it out again.
    select(edit, 0, 0);
    row.form()->ui_bulletNormal->click();
    QTextList *list = edit->document()->firstBlock().textList();
    QVERIFY(list);
    QCOMPARE(list->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(list->format().indent(), 1);
    select(edit, 0, 0);
    row.form()->ui_bulletNormal->click();
    QVERIFY(!edit->document()->firstBlock().textList());

    // Three selected paragraphs become one numbered list; numbered inside it turns it into bullets.
    select(edit, 0, edit->document()->characterCount() - 1);
    row.form()->ui_bulletNumber->click();
    QTextBlock block = edit->document()->firstBlock();
    list = block.textList();
    QVERIFY(list);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->format().style(), QTextListFormat::ListDecimal);
    // A single "<ol" proves the three paragraphs joined one list instead of three separate lists.
    QCOMPARE(edit->toHtml().count(QLatin1String("<ol")), 1);
    // Position 1 lies inside "one". The bullet button, pressed inside a numbered list, changes the
    // style of the whole list and keeps all three items.
    select(edit, 1, 1);
    row.form()->ui_bulletNormal->click();
    QCOMPARE(block.textList()->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(block.textList()->count(), 3);

    // Taking items out: a selection that ends right at the start of "three" leaves "three" listed.
    const QTextBlock third = edit->document()->findBlockByNumber(2);
    // third.position() is where "three" starts. The selection touches that block only at offset 0,
    // and the test expects that block to stay in the list.
    select(edit, 0, third.position());
    row.form()->ui_bulletNormal->click();
    QVERIFY(!edit->document()->findBlockByNumber(0).textList());
    QVERIFY(!edit->document()->findBlockByNumber(1).textList());
    QVERIFY(edit->document()->findBlockByNumber(2).textList());

    // The whole list change is one undo step.
    edit->document()->undo();
    QVERIFY(edit->document()->findBlockByNumber(0).textList());
    QVERIFY(edit->document()->findBlockByNumber(1).textList());
}

void TestRowEditors::boldWithoutSelectionTakesTheWordAndTyping()
{
    TextEditorWidget row;
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    row.on_ui_btnExpand_clicked();
    auto *edit = row.form()->ui_textEdit;
    edit->setHtml(QStringLiteral("<p>hello world</p>"));
    // Position 8 falls inside "world" ("hello " fills 0 to 5 and "world" starts at 6). Bold with
    // no selection must cover that whole word, leave "hello" plain, and show the button as
    // checked.
    select(edit, 8, 8);
    row.form()->ui_textBold->click();
    QVERIFY(edit->toHtml().contains(QLatin1String("font-weight:700;\">world</span>")));
    QVERIFY(!edit->toHtml().contains(QLatin1String("700;\">hello")));
    QVERIFY(row.form()->ui_textBold->isChecked());

    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    edit->setFocus();
    // Forcing the button to checked makes the next two clicks a known off and on, so the bold
    // state for typed text is set by the button.
    row.form()->ui_textBold->setChecked(true);
    row.form()->ui_textBold->click(); // off
    row.form()->ui_textBold->click(); // on again for what is typed next
    // The "!" typed at the end must join the bold span, giving "world!" in one run.
    QTest::keyClicks(edit, QStringLiteral("!"));
    QVERIFY2(edit->toHtml().contains(QLatin1String("700;\">world!</span>")), qPrintable(edit->toHtml()));
}

void TestRowEditors::setTextReportsHtmlButSettersEmitNothingElse()
{
    TextEditorWidget row;
    QSignalSpy text(&row, &TextEditorWidget::textChanged);
    QSignalSpy font(&row, &TextEditorWidget::fontChanged);
    QSignalSpy size(&row, &TextEditorWidget::fontSizeChanged);
    QSignalSpy color(&row, &TextEditorWidget::fontColorChanged);
    QSignalSpy label(&row, &TextEditorWidget::labelChanged);

    // Loading a row through its setters emits only textChanged, with the HTML. The toolbar state,
    // the font combo and the colour follow the loaded values without emitting font, size, colour
    // or label signals.
    row.setText(QStringLiteral("<p align=\"center\"><b>Hi</b></p>"));
    row.setFont(QStringLiteral("Lora"));
    row.setFontSize(18);
    row.setFontColor(QColor(1, 2, 3, 100));
    row.setLabel(QStringLiteral("Intro"));

    QVERIFY(!text.isEmpty());
    QCOMPARE(lastHtml(text), row.form()->ui_textEdit->toHtml());
    QCOMPARE(row.form()->ui_textEdit->textCursor().position(), 0);
    QVERIFY(row.form()->ui_textCenter->isChecked());
    QVERIFY(row.form()->ui_textBold->isChecked());
    QCOMPARE(font.count() + size.count() + color.count() + label.count(), 0);
    QCOMPARE(row.form()->ui_comboTextFont->currentText(), QStringLiteral("Lora"));
    // After setFontSize(18), the size combo has no current entry, which is index -1.
    QCOMPARE(row.form()->ui_fontSize->currentIndex(), -1);
    QCOMPARE(row.form()->ui_color->color(), QColor(1, 2, 3, 100));

    // The user's choices do leave the row.
    row.form()->ui_fontSize->setCurrentIndex(row.form()->ui_fontSize->findData(24));
    QCOMPARE(size.count(), 1);
    QCOMPARE(size.at(0).at(0).toInt(), 24);
    // Emitting the picker's colorSelected stands for a user pick, and the row passes it on once.
    row.form()->ui_color->colorSelected(QColor(9, 8, 7));
    QCOMPARE(color.count(), 1);
}

void TestRowEditors::unknownFamilyIsShownAsItIs_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("entries");

    // The combo offers 18 families. A family that is not in that list adds one extra entry, and
    // matching is case-sensitive, so "montserrat" counts as not offered.
    QTest::newRow("offered") << "Montserrat" << 18;
    QTest::newRow("not offered") << "Comic Neue" << 19;
    QTest::newRow("other letter case") << "montserrat" << 19;
}

void TestRowEditors::unknownFamilyIsShownAsItIs()
{
    QFETCH(QString, family);
    QFETCH(int, entries);

    TextEditorWidget row;
    QSignalSpy font(&row, &TextEditorWidget::fontChanged);
    QComboBox *combo = row.form()->ui_comboTextFont;
    QCOMPARE(combo->count(), 18);
    QCOMPARE(combo->itemText(0), QStringLiteral("Archivo Narrow"));
    // The combo shows the family as given, even when it has to add it. setFont emits no
    // fontChanged.
    row.setFont(family);
    QCOMPARE(combo->currentText(), family);
    QCOMPARE(combo->count(), entries);
    // Another item's family replaces the extra entry instead of piling up.
    row.setFont(QStringLiteral("Another Family"));
    QCOMPARE(combo->count(), 19);
    row.setFont(family);
    QCOMPARE(combo->currentText(), family);
    QCOMPARE(combo->count(), entries);
    QCOMPARE(font.count(), 0);

    // A listed family can still be chosen, and the row reports exactly what it shows.
    combo->setCurrentIndex(combo->findText(QStringLiteral("Archivo Narrow")));
    // No data row uses "Archivo Narrow", so each row expects one fontChanged carrying that name.
    // The conditional only guards the case of a row that already shows it.
    QCOMPARE(font.count(), family == QLatin1String("Archivo Narrow") ? 0 : 1);
    if (!font.isEmpty())
        QCOMPARE(font.at(0).at(0).toString(), QStringLiteral("Archivo Narrow"));
}

void TestRowEditors::pasteByKeyInsertsPlainText()
{
    // The clipboard holds both a bold HTML version and a plain version of "rich". QClipboard takes
    // ownership of the mime data.
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>rich</b>"));
    mime->setText(QStringLiteral("rich"));
    QApplication::clipboard()->setMimeData(mime);

    TextEditorWidget textRow;
    CustomFlowButtonWidget buttonRow;
    for (QWidget *row : {static_cast<QWidget *>(&textRow), static_cast<QWidget *>(&buttonRow)}) {
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row));
        auto *expand = row->findChild<QPushButton *>(QStringLiteral("ui_btnExpand"));
        expand->click();
        auto *edit = row->findChild<QTextEdit *>(QStringLiteral("ui_textEdit"));
        edit->setHtml(QStringLiteral("<p>x</p>"));
        // Puts the cursor after "x", so a plain paste gives "xrich".
        select(edit, 1, 1);
        edit->setFocus();
        // A paste by key must insert the plain text. The bold weight of the HTML version must not
        // appear.
        QTest::keySequence(edit, QKeySequence::Paste);
        QCOMPARE(edit->toPlainText(), QStringLiteral("xrich"));
        QVERIFY(!edit->toHtml().contains(QLatin1String("font-weight:700")));
        // Hiding the row before the next pass leaves only one row on screen at a time.
        row->hide();
    }
}

// Both rows' text boxes answer a right click with the standard menu, whose Paste inserts plain text.
void TestRowEditors::contextMenuPastesPlainText()
{
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>rich</b>"));
    mime->setText(QStringLiteral("rich"));
    QApplication::clipboard()->setMimeData(mime);

    TextEditorWidget textRow;
    CustomFlowButtonWidget buttonRow;
    for (QWidget *row : {static_cast<QWidget *>(&textRow), static_cast<QWidget *>(&buttonRow)}) {
        row->show();
        QVERIFY(QTest::qWaitForWindowExposed(row));
        row->findChild<QPushButton *>(QStringLiteral("ui_btnExpand"))->click();
        auto *edit = row->findChild<QTextEdit *>(QStringLiteral("ui_textEdit"));
        edit->setHtml(QStringLiteral("<p>x</p>"));
        select(edit, 1, 1);

        // A right click shows a menu, which the user then closes.
        bool shown = false;
        // The menu runs its own event loop, so the emit below does not return until the menu
        // closes. This zero-delay timer fires inside that loop, records that a visible menu
        // appeared, and closes it.
        QTimer::singleShot(0, [&shown] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible()) {
                    shown = true;
                    menu->close();
                }
            }
        });
        emit edit->customContextMenuRequested(QPoint(2, 2));
        QVERIFY2(shown, "no menu for a right click");

        RichTextToolbar *toolbar = row->findChild<RichTextToolbar *>();
        QVERIFY(toolbar);
        // Builds the same menu again, this time without showing it, so its actions can be read.
        // The unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(toolbar->createContextMenu(QPoint(2, 2)));
        QVERIFY(menu);
        QStringList texts;
        QAction *paste = nullptr;
        for (QAction *action : menu->actions()) {
            texts.append(action->text());
            // Compares against the translated "&Paste" text, so the lookup matches the label
            // QTextEdit itself uses.
            if (action->text().contains(QTextEdit::tr("&Paste")))
                paste = action;
        }
        // The standard entries stay.
        QVERIFY2(texts.join(QLatin1Char('|')).contains(QLatin1String("Select All")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(paste);
        // Triggering Paste must give the same plain "xrich" as the key did.
        paste->trigger();
        QCOMPARE(edit->toPlainText(), QStringLiteral("xrich"));
        QVERIFY(!edit->toHtml().contains(QLatin1String("font-weight:700")));
        row->hide();
    }
}

void TestRowEditors::rowGoesWhileItsMenuIsOpen_data()
{
    QTest::addColumn<bool>("buttonRow");
    QTest::newRow("text row") << false;
    QTest::newRow("button row") << true;
}

// A screen load while the menu is open rebuilds the list: the row, and the menu with it, are gone
// when the menu's loop returns.
void TestRowEditors::rowGoesWhileItsMenuIsOpen()
{
    QFETCH(bool, buttonRow);
    // The QPointer turns null when the row is deleted, so the checks below can see that without
    // touching freed memory.
    QPointer<QWidget> row = buttonRow ? static_cast<QWidget *>(new CustomFlowButtonWidget)
                                      : static_cast<QWidget *>(new TextEditorWidget);
    row->show();
    QVERIFY(QTest::qWaitForWindowExposed(row));
    row->findChild<QPushButton *>(QStringLiteral("ui_btnExpand"))->click();
    auto *edit = row->findChild<QTextEdit *>(QStringLiteral("ui_textEdit"));

    bool shown = false;
    // Polls every 10 ms until a visible menu appears, then deletes the row while the menu is still
    // open. It is a std::function so the lambda can reschedule itself.
    std::function<void()> rebuild = [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible()) {
                shown = true;
                delete row.data();
                return;
            }
        }
        QTimer::singleShot(10, rebuild);
    };
    QTimer::singleShot(0, rebuild);
    // Ten seconds later, closes any menu that is still open, so a menu the poll never found cannot
    // leave the test waiting forever.
    QTimer::singleShot(10000, [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(top))
                menu->close(); // never hang on a menu that was not found
        }
    });
    // Returns only after the menu's loop ends, which happens once the row, and the menu with it,
    // are deleted.
    emit edit->customContextMenuRequested(QPoint(2, 2));
    QVERIFY2(shown, "no menu for a right click");
    QVERIFY(!row);
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QMenu *>(top) || !top->isVisible());
}

void TestRowEditors::titlePressTogglesRowAndTitlesAreFree()
{
    TextEditorWidget row;
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QSignalSpy adjust(&row, &TextEditorWidget::adjustItemSize);
    // A closed text row asks for 250 by 40. After a press and release on its title it is open and
    // asks for 250 by 187, and each open or close emits adjustItemSize once.
    QCOMPARE(row.sizeHint(), QSize(250, 40));
    QTest::mousePress(row.form()->ui_label, Qt::LeftButton);
    QTest::mouseRelease(row.form()->ui_label, Qt::LeftButton);
    QVERIFY(row.isExpanded());
    QCOMPARE(row.sizeHint(), QSize(250, 187));
    QCOMPARE(adjust.count(), 1);
    row.on_ui_btnExpand_clicked();
    QVERIFY(!row.isExpanded());
    QCOMPARE(adjust.count(), 2);
    // Item titles are not library names: any title but an empty one is taken.
    QVERIFY(!row.form()->ui_label->libraryNameCheck());
}

// The columns are: step kind, whether the project is part of a group, the current step, the step
// count, the action data expected in order, and the step targets expected in order.
void TestRowEditors::buttonRowOffersActionsAndSteps_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("groupMember");
    QTest::addColumn<int>("currentStep");
    QTest::addColumn<int>("stepCount");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("steps");

    const QStringList four{"next", "previous", "step", "url"};
    // Trace: step 3 of 5 lists every step but itself, so 001, 002, 004 and 005.
    QTest::newRow("walkthrough, single project")
        << "walkthrough" << false << 3 << 5 << four
        << QStringList{"Step 001", "Step 002", "Step 004", "Step 005"};
    // In a group, a lead step also offers "menu" and "submit". With one step there is no other
    // step to target.
    QTest::newRow("lead in a group") << "lead" << true << 1 << 1
                                     << QStringList{"menu", "next", "previous", "step", "url", "submit"}
                                     << QStringList{};
    // A text step in a group offers "menu" but not "submit". Step 2 of 2 can target only step 1.
    QTest::newRow("text step in a group")
        << "text" << true << 2 << 2 << QStringList{"menu", "next", "previous", "step", "url"}
        << QStringList{"Step 001"};
}

void TestRowEditors::buttonRowOffersActionsAndSteps()
{
    QFETCH(QString, widget);
    QFETCH(bool, groupMember);
    QFETCH(int, currentStep);
    QFETCH(int, stepCount);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, steps);

    CustomFlowButtonWidget row;
    StepFlowCustomButton button;
    row.updateInterface(&button, currentStep, stepCount, widget, groupMember);
    QStringList offered;
    for (int i = 0; i < row.form()->ui_comboActionClick->count(); ++i)
        offered << row.form()->ui_comboActionClick->itemData(i).toString();
    QCOMPARE(offered, actions);
    QStringList targets;
    for (int i = 0; i < row.form()->ui_actionStepNumber->count(); ++i) {
        targets << row.form()->ui_actionStepNumber->itemText(i);
        // Each target's data is the number after the five characters of "Step ", so "Step 004"
        // carries 4.
        QCOMPARE(row.form()->ui_actionStepNumber->itemData(i).toInt(), targets.last().mid(5).toInt());
    }
    QCOMPARE(targets, steps);
}

void TestRowEditors::buttonRowLoadsWithoutSignals()
{
    CustomFlowButtonWidget row;
    StepFlowCustomButton button;
    button.setProperty("label", QStringLiteral("Book now"));
    button.setProperty("font", QStringLiteral("Oswald"));
    button.setProperty("font.size", 16);
    button.setProperty("fill.color", QColor(10, 20, 30, 128));
    button.setProperty("action.click", QStringLiteral("url"));
    button.setProperty("action.url", QStringLiteral("https://127.0.0.1/book"));
    // Spies on every signal the row could emit while it loads. All of them must stay at zero
    // through updateInterface.
    const QList<QSignalSpy *> spies = {
        new QSignalSpy(&row, &CustomFlowButtonWidget::textChanged),
        new QSignalSpy(&row, &CustomFlowButtonWidget::actionChanged),
        new QSignalSpy(&row, &CustomFlowButtonWidget::actionUrlChanged),
        new QSignalSpy(&row, &CustomFlowButtonWidget::fillColorChanged),
        new QSignalSpy(&row, &CustomFlowButtonWidget::adjustItemSize),
        new QSignalSpy(&row, &CustomFlowButtonWidget::fontChanged),
        new QSignalSpy(&row, &CustomFlowButtonWidget::actionStepChanged),
    };
    row.updateInterface(&button, 1, 3, QStringLiteral("walkthrough"), false);
    for (QSignalSpy *spy : spies)
        QCOMPARE(spy->count(), 0);
    qDeleteAll(spies);

    QCOMPARE(row.form()->ui_label->text(), QStringLiteral("Book now"));
    QCOMPARE(row.form()->ui_comboTextFont->currentText(), QStringLiteral("Oswald"));
    QCOMPARE(row.form()->ui_fontSize->currentData().toInt(), 16);
    QCOMPARE(row.form()->ui_comboActionClick->currentData().toString(), QStringLiteral("url"));
    QCOMPARE(row.form()->ui_actionUrl->text(), QStringLiteral("https://127.0.0.1/book"));
    QVERIFY(!row.form()->ui_actionUrl->isHidden());
    QVERIFY(row.form()->ui_actionStepNumber->isHidden());
    // A fill alpha of 128 out of 255 shows as 50 on the percent slider.
    QCOMPARE(row.form()->ui_customFlow_fillColorOpacity->value(), 50);
    // 0A141E is the hex form of the red 10, green 20 and blue 30 set above.
    QCOMPARE(row.form()->ui_customFlow_labelFillColor->text().toUpper(), QStringLiteral("0A141E"));
    // With the "url" action, the address field is shown and the step list is hidden with no
    // current entry.
    QCOMPARE(row.form()->ui_actionStepNumber->currentIndex(), -1);
    QVERIFY(row.form()->ui_textEdit->toPlainText().contains(QLatin1String("Next")));
}

void TestRowEditors::goToStepWritesTheShownTarget_data()
{
    QTest::addColumn<int>("currentStep");
    QTest::addColumn<int>("stepCount");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("written");

    // Trace: with no stored target, step 2 of 5 picks the next step, 3, and the last step, 5 of 5,
    // picks the one before, 4.
    QTest::newRow("no target yet: the next step") << 2 << 5 << QVariant() << 3;
    QTest::newRow("last step: the one before") << 5 << 5 << QVariant() << 4;
    // A stored 9 lies beyond the 3 steps, so step 1 gets the next step, 2, in its place. A stored
    // 4 that is within the 4 steps is kept.
    QTest::newRow("stale target beyond the end") << 1 << 3 << QVariant(9) << 2;
    QTest::newRow("stored target kept") << 1 << 4 << QVariant(4) << 4;
    // With a single step there is nothing to pick, so no step signal arrives, but the step list is
    // still shown.
    QTest::newRow("only step: nothing to jump to") << 1 << 1 << QVariant() << 0;
}

void TestRowEditors::goToStepWritesTheShownTarget()
{
    QFETCH(int, currentStep);
    QFETCH(int, stepCount);
    QFETCH(QVariant, stored);
    QFETCH(int, written);

    CustomFlowButtonWidget row;
    StepFlowCustomButton button;
    if (stored.isValid())
        button.setJumpTarget(stored.toInt());
    // The spies are made after loading, so they count only what choosing "step" emits: one
    // actionChanged and at most one actionStepChanged.
    row.updateInterface(&button, currentStep, stepCount, QStringLiteral("walkthrough"), false);
    QSignalSpy action(&row, &CustomFlowButtonWidget::actionChanged);
    QSignalSpy target(&row, &CustomFlowButtonWidget::actionStepChanged);
    QComboBox *actions = row.form()->ui_comboActionClick;
    actions->setCurrentIndex(actions->findData(QStringLiteral("step")));

    QCOMPARE(action.count(), 1);
    QCOMPARE(action.at(0).at(0).toString(), QStringLiteral("step"));
    QCOMPARE(target.count(), written ? 1 : 0);
    if (written) {
        QCOMPARE(target.at(0).at(0).toInt(), written);
        // The target written out is the one the step list shows as current.
        QCOMPARE(row.form()->ui_actionStepNumber->currentData().toInt(), written);
    }
    QVERIFY(!row.form()->ui_actionStepNumber->isHidden());
}

void TestRowEditors::addressIsCheckedInline_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stored");
    // The lead rows follow one rule: https gives no hint, http is stored with a warning, and an
    // address with no host or scheme is stored but "can never be sent". A non-web scheme is
    // refused. Link rows accept http, https and mailto and refuse any other scheme.
    QTest::addColumn<QString>("hint"); // a part of the hint's text; empty: no hint

    const QString none = QStringLiteral("can never be sent");
    const QString notHttps = QStringLiteral("Not https");
    QTest::newRow("lead target https") << "submit"
                                       << "https://127.0.0.1/lead" << true << "";
    QTest::newRow("lead target http warns") << "submit"
                                            << "http://127.0.0.1/lead" << true << notHttps;
    QTest::newRow("lead target blanks warn") << "submit"
                                             << "   " << true << none;
    QTest::newRow("lead target without a host") << "submit"
                                                << "http://" << true << none;
    QTest::newRow("lead target without a scheme") << "submit"
                                                  << "127.0.0.1/lead" << true << none;
    QTest::newRow("lead target mailto refused") << "submit"
                                                << "mailto:a@b.c" << false << "web address";
    QTest::newRow("link http") << "url"
                               << "http://127.0.0.1/x" << true << "";
    QTest::newRow("link mailto") << "url"
                                 << "mailto:a@b.c" << true << "";
    QTest::newRow("link script refused") << "url"
                                         << "javascript:alert(1)" << false << "http, https or mailto";
    QTest::newRow("link data refused") << "url"
                                       << "data:text/html,x" << false << "http, https or mailto";
}

// The hint says what the check before publishing will say of the same address.
void TestRowEditors::addressIsCheckedInline()
{
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    QFETCH(QString, hint);

    CustomFlowButtonWidget row;
    StepFlowCustomButton button;
    button.setProperty("action.click", action);
    // The row is shown and opened so the hint's isVisible can be checked.
    row.updateInterface(&button, 1, 2, QStringLiteral("lead"), false);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    row.on_ui_btnExpand_clicked();
    QSignalSpy url(&row, &CustomFlowButtonWidget::actionUrlChanged);
    // Counts as stored only when the last actionUrlChanged carries exactly the typed text. A
    // refused address emits nothing or something else.
    row.form()->ui_actionUrl->setText(typed);
    QCOMPARE(!url.isEmpty() && url.last().at(0).toString() == typed, stored);
    QCOMPARE(row.form()->ui_actionUrlHint->isVisible(), !hint.isEmpty());
    const QString shown = row.form()->ui_actionUrlHint->text();
    QVERIFY2(hint.isEmpty() || shown.contains(hint), qPrintable(shown));
    // For a stored submit address, the hint's "can never be sent" must agree with a lead step
    // whose Submit button carries the same address.
    if (action == QLatin1String("submit") && stored) {
        StepAction lead;
        lead.setWidget(QStringLiteral("lead"));
        lead.addCustomButton(QStringLiteral("Submit"), QStringLiteral("submit"), nullptr);
        lead.flow()->customButtons().first()->setProperty("action.url", typed);
        QCOMPARE(shown.contains(QLatin1String("can never be sent")), lead.submitsNowhere());
    }
}

// A lead form's Submit stored without an address says so on its row, once the row is opened, and the
// row makes room for the hint; an address that takes the form ends the hint.
void TestRowEditors::submitWithoutAddressIsPointedOut()
{
    CustomFlowButtonWidget row;
    StepFlowCustomButton button;
    button.setProperty("action.click", "submit");
    row.updateInterface(&button, 2, 3, QStringLiteral("lead"), false);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    // The hint stays hidden while the row is closed. Opening it shows the hint for a Submit with
    // no address.
    QVERIFY(!row.form()->ui_actionUrlHint->isVisible());
    row.on_ui_btnExpand_clicked();
    QVERIFY(row.form()->ui_actionUrlHint->isVisible());
    QVERIFY2(row.form()->ui_actionUrlHint->text().contains("can never be sent"),
             qPrintable(row.form()->ui_actionUrlHint->text()));
    // With the hint shown, the open row asks for more than 250 by 520. Typing an address hides the
    // hint and the row asks for exactly 250 by 520.
    QVERIFY(row.sizeHint().height() > 520);
    row.form()->ui_actionUrl->setText(QStringLiteral("https://127.0.0.1/lead"));
    QVERIFY(!row.form()->ui_actionUrlHint->isVisible());
    QCOMPARE(row.sizeHint(), QSize(250, 520));

    // Other buttons need no address.
    StepFlowCustomButton next;
    // Loading a fresh button on the same lead row hides the hint, since the test expects only
    // Submit to need an address.
    row.updateInterface(&next, 2, 3, QStringLiteral("lead"), false);
    QVERIFY(!row.form()->ui_actionUrlHint->isVisible());
}

void TestRowEditors::opacitySliderGivesAlphaAndHeightFollowsAction()
{
    CustomFlowButtonWidget row;
    StepFlowCustomButton button;
    row.updateInterface(&button, 1, 3, QStringLiteral("walkthrough"), false);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QSignalSpy fill(&row, &CustomFlowButtonWidget::fillColorChanged);
    // 50 percent gives alpha 128, because half of 255 is 127.5, rounded up.
    row.form()->ui_customFlow_fillColorOpacity->setValue(50);
    QVERIFY(!fill.isEmpty());
    QCOMPARE(fill.last().at(0).value<QColor>().alpha(), 128);

    // The row asks for 250 by 40 closed and 250 by 479 open. Choosing the "url" action adds the
    // address field, emits one adjustItemSize, and raises the height to 520.
    QCOMPARE(row.sizeHint(), QSize(250, 40));
    row.on_ui_btnExpand_clicked();
    QCOMPARE(row.sizeHint(), QSize(250, 479));
    QSignalSpy adjust(&row, &CustomFlowButtonWidget::adjustItemSize);
    QComboBox *actions = row.form()->ui_comboActionClick;
    actions->setCurrentIndex(actions->findData(QStringLiteral("url")));
    QCOMPARE(adjust.count(), 1);
    QCOMPARE(row.sizeHint(), QSize(250, 520));
}

QTEST_MAIN(TestRowEditors)
#include "TestRowEditors.moc"
