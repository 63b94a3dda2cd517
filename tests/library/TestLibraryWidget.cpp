/*
 * Widget tests for the library page, run against a LibraryWidget shown on its own without the main
 * window. Before each test, build() rewrites the library on disk to the same five entries:
 * "Product Demo" with two screens, "Empty Project", and the group "Sales Tour" holding "Alpha
 * Member" (one screen) and "Beta Member". init() then makes a fresh page, and cleanup() drops it
 * and resets the global test hooks. structure() and structureOnDisk() flatten the layout in memory
 * and in the index file into one string, such as "Product Demo|Empty Project|Sales Tour[Alpha
 * Member|Beta Member]". Moves, drops, deletes and renames are checked against that string. Message
 * boxes and modal dialogs are answered in advance, and the texts they showed are compared
 * afterwards.
 */
#include "LibraryFixture.h"
#include "LockedPath.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "library/GroupProjectSettingsDialog.h"
#include "library/GroupSettingsDialog.h"
#include "library/LibraryBottomBar.h"
#include "library/LibraryDropFilter.h"
#include "library/LibraryGroupItemWidget.h"
#include "library/LibraryGroupWidget.h"
#include "library/LibraryItemWidget.h"
#include "library/LibraryNames.h"
#include "library/LibraryScreenWidget.h"
#include "library/LibraryWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/Styles.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"
#include "widgets/SystemBrowser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace LibraryFixture;

namespace {

// The library as the user sees it: top-level names in order, a group's projects in brackets.
QString structure()
{
    // Top-level entries are those whose parent is -1, taken in the order items() returns them; a
    // group's members follow in brackets in childIds() order, so the string shows both placement
    // and order.
    Project *project = Project::instance();
    QStringList top;
    for (const QObject *entry : project->items()) {
        if (entry->property("parent").toInt() != -1)
            continue;
        QString text = entry->property("name").toString();
        if (entry->property("type").toString() == QLatin1String("group")) {
            QStringList children;
            for (const int child : project->childIds(entry->property("id").toInt()))
                children.append(project->item(child)->property("name").toString());
            text += QLatin1Char('[') + children.join(QLatin1Char('|')) + QLatin1Char(']');
        }
        top.append(text);
    }
    return top.join(QLatin1Char('|'));
}

// The index file on disk, read back the same way, with its orders checked to be 1..n in every list.
QString structureOnDisk(QString *orderProblem)
{
    // Reads the "projects" array of the library index file directly, so the result reflects what
    // was saved rather than what is held in memory.
    const QJsonArray entries = readJson(projectsFolderPath() + "quillet.json").value("projects").toArray();
    // Parent id maps to order maps to entry; because QMap keeps keys sorted, walking a parent's
    // map yields its entries by their stored order.
    QMap<int, QMap<int, QJsonObject>> byParent;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const int parent = entry.value("parent").toInt();
        const int order = entry.value("order").toInt();
        // A second entry with the same order under the same parent is reported, and the later one
        // replaces the earlier in the map; only the last problem found survives in *orderProblem.
        if (byParent[parent].contains(order))
            *orderProblem = QStringLiteral("order %1 twice under %2").arg(order).arg(parent);
        byParent[parent].insert(order, entry);
    }
    for (auto it = byParent.cbegin(); it != byParent.cend(); ++it) {
        // With sorted, unique keys, a first key of 1 and a last key equal to the count means the
        // orders are exactly 1..n; for example, orders {1, 2, 4} give lastKey 4 against size 3 and
        // are reported.
        if (it.value().firstKey() != 1 || it.value().lastKey() != it.value().size())
            *orderProblem = QStringLiteral("orders under %1 are not 1..n").arg(it.key());
    }
    QStringList top;
    // Only parent -1 is walked for the top level; with no top-level entries, value() gives an
    // empty map and the result is an empty string.
    for (const QJsonObject &entry : byParent.value(-1)) {
        QString text = entry.value("name").toString();
        if (entry.value("type").toString() == QLatin1String("group")) {
            QStringList children;
            // Members are looked up under the group's own id, so they come out sorted by the order
            // stored on disk.
            for (const QJsonObject &child : byParent.value(entry.value("id").toInt()))
                children.append(child.value("name").toString());
            text += QLatin1Char('[') + children.join(QLatin1Char('|')) + QLatin1Char(']');
        }
        top.append(text);
    }
    return top.join(QLatin1Char('|'));
}

QImage colourImage(const QColor &colour)
{
    // A solid 64 by 36 image serves as a screen thumbnail; the distinct colours tell the cards
    // apart.
    QImage image(64, 36, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestLibraryWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fillSelectsAndShowsPanel_data();
    void fillSelectsAndShowsPanel();
    void searchFilter_data();
    void searchFilter();
    void largeLibraryBuildsRowsInView();
    void countersAndButtons_data();
    void countersAndButtons();
    void projectInsideGroupShowsItsScreens();
    void refreshWhileProjectInGroupShowsGroup();

    void dragPayloadBytes();
    void dropFilterRoutesDrops_data();
    void dropFilterRoutesDrops();
    void reorder_data();
    void reorder();

    void duplicateProjectAndGroup();
    void deleteQuestions_data();
    void deleteQuestions();
    void deleteOffersOnlineRemovalOnlyWhenPublished_data();
    void deleteOffersOnlineRemovalOnlyWhenPublished();
    void deleteFailureKeepsEntry();
    void screenCardsDuplicateAndDelete();
    void screenCardsActOnTheNewestFile_data();
    void screenCardsActOnTheNewestFile();
    void refillFromInsideHandlersDefersDeletion();
    void renameInPlace_data();
    void renameInPlace();
    void namesCompareWithoutCaseEverywhere_data();
    void namesCompareWithoutCaseEverywhere();
    void groupSettingsDialog();
    void groupSettingsHelpOpensItsSection_data();
    void groupSettingsHelpOpensItsSection();
    void groupSettingsRefuseBadNames_data();
    void groupSettingsRefuseBadNames();
    void subProjectSettingsDialog();
    void groupStyleChoiceIsStored();
    void unreadableProjectIsMarked();

    void createButtonAndPanels();
    void bottomBarRoutes();
    void publishingEntryPoints();
    void projectMenuShowsViewOnlyWhenPublished();

private:
    void build();
    void fill(int id = -1);
    int idOf(const QString &name) const;
    QString documentName(int id) const;
    QStringList cardNames() const;
    int currentId() const;

    // Recreated for every test in init() and destroyed in cleanup(), so no row or card outlives
    // its test.
    QScopedPointer<LibraryWidget> m_page;
    // Ids of the entries made by build(); they stay -1 until build() runs and are reassigned each
    // time, since the library is rebuilt from scratch.
    int m_full = -1;
    int m_empty = -1;
    int m_group = -1;
    int m_alpha = -1;
    int m_beta = -1;
};

void TestLibraryWidget::initTestCase()
{
    // Every test writes and deletes real folders, so the run stops unless the home folder is
    // temporary.
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(resetLibraryRoot());
    QVERIFY(Styles::installBuiltInFile());
    // The style list is emptied before loading so that the load, plus the one style added next,
    // gives a known list.
    Styles::instance()->clear();
    QVERIFY(Styles::instance()->load());
    // A second style makes index 1 available for groupStyleChoiceIsStored; addStyle returns a
    // positive id on success.
    QVERIFY(Styles::instance()->addStyle("Second Style") > 0);
    QVERIFY(Styles::instance()->styles().size() >= 2);
}

void TestLibraryWidget::init()
{
    // Default answers for every test: Yes to any question and an unticked box. The list of shown
    // texts is emptied so each test counts only its own messages.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    MessageBox::setNextCheckBoxState(false);
    MessageBox::clearShownTexts();
    // The library is rebuilt on disk before the page is constructed, so the page never sees
    // entries left by the previous test.
    build();
    m_page.reset(new LibraryWidget);
    // A fixed size keeps the visible part of the list the same in every run, which the
    // rows-in-view checks depend on.
    m_page->resize(1186, 850);
    m_page->show();
}

void TestLibraryWidget::cleanup()
{
    // The page goes first; the hooks are global, and resetting them keeps one test's dialog,
    // browser or message answers from reaching the next.
    m_page.reset();
    ModalDialog::setAnswerForTesting(nullptr);
    SystemBrowser::setOpenerForTesting(nullptr);
    MessageBox::clearNextAnswer();
}

// Two projects, one with two captured screens and thumbnails, one empty; a group with two projects.
void TestLibraryWidget::build()
{
    // Wipes the library folder, so each test starts from the same five entries no matter what the
    // previous one moved, copied or deleted.
    QVERIFY(resetLibraryRoot());
    Project *project = Project::instance();
    project->clear();
    // The arguments, as used throughout, are address, name, description, group flag and parent id;
    // -1 as parent means top level.
    m_full = project->addItem("http://127.0.0.1/", "Product Demo", QString(), false, -1);
    m_empty = project->addItem("http://127.0.0.1/", "Empty Project", QString(), false, -1);
    // A group has no address and true as its flag; the two members that follow name it as their
    // parent.
    m_group = project->addItem(QString(), "Sales Tour", "All of sales", true, -1);
    m_alpha = project->addItem("http://127.0.0.1/", "Alpha Member", QString(), false, m_group);
    m_beta = project->addItem("http://127.0.0.1/", "Beta Member", QString(), false, m_group);
    QVERIFY(project->save());

    // Product Demo gets two screens whose page text is "first" and "second"; later tests read
    // Screen001/page.txt and Screen002/page.txt to follow these two through duplicates and
    // deletes.
    QScopedPointer<Document> full(project->openDocument(m_full));
    addScreen(*full, "first")->setProperty(DocumentPage::ThumbnailKey, colourImage(Qt::red));
    addScreen(*full, "second")->setProperty(DocumentPage::ThumbnailKey, colourImage(Qt::blue));
    QVERIFY(full->save());
    QScopedPointer<Document> alpha(project->openDocument(m_alpha));
    // Alpha Member gets one screen with one step, so it shows "Screens (1)" and an edit button;
    // Beta Member and Empty Project stay without screens.
    addScreen(*alpha, "alpha", {makeStep(1)})
        ->setProperty(DocumentPage::ThumbnailKey, colourImage(Qt::green));
    QVERIFY(alpha->save());
}

void TestLibraryWidget::fill(int id)
{
    // fillProjects builds the rows at once but selects through the event loop, so the helper waits
    // for the selection and the panel's document before a test acts; -1 selects the first row.
    m_page->fillProjects(id);
    QTRY_VERIFY(m_page->ui_listProjects->currentItem());
    QTRY_VERIFY(m_page->panelDocument());
}

int TestLibraryWidget::idOf(const QString &name) const
{
    // Looks up by exact name in the in-memory index; the first match wins, and -1 means no such
    // entry, which the deletion tests use to confirm an entry is gone.
    for (const QObject *entry : Project::instance()->items()) {
        if (entry->property("name").toString() == name)
            return entry->property("id").toInt();
    }
    return -1;
}

QString TestLibraryWidget::documentName(int id) const
{
    // Reads the name stored in the project's own document, not in the index, so tests can check
    // that both agree; it is empty when the document cannot be opened.
    QScopedPointer<Document> document(Project::instance()->openDocument(id));
    return document ? document->property("document.name").toString() : QString();
}

int TestLibraryWidget::currentId() const
{
    // Each list item carries its entry id under Qt::UserRole; with no current item the result is
    // -1.
    const QListWidgetItem *current = m_page->ui_listProjects->currentItem();
    return current ? current->data(Qt::UserRole).toInt() : -1;
}

QStringList TestLibraryWidget::cardNames() const
{
    QStringList names;
    // Items whose widget is not a LibraryScreenWidget are skipped, so the list holds only card
    // labels in panel order.
    QListWidget *panel = m_page->ui_screensWidget;
    for (int i = 0; i < panel->count(); ++i) {
        if (auto *card = qobject_cast<LibraryScreenWidget *>(panel->itemWidget(panel->item(i))))
            names.append(card->ui_labelName->text());
    }
    return names;
}

void TestLibraryWidget::fillSelectsAndShowsPanel_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("groupOpen");
    // An empty request becomes -1, which selects the first top-level row.
    QTest::newRow("first row") << QString() << "Product Demo"
                               << "Screens (2)" << false;
    QTest::newRow("project") << "Empty Project"
                             << "Empty Project"
                             << "Screens (0)" << false;
    QTest::newRow("group") << "Sales Tour"
                           << "Sales Tour"
                           << "Projects (2)" << true;
    // Asking for a group member selects its group's row instead, opens that group and shows the
    // group's project counter.
    QTest::newRow("project in group") << "Beta Member"
                                      << "Sales Tour"
                                      << "Projects (2)" << true;
}

void TestLibraryWidget::fillSelectsAndShowsPanel()
{
    QFETCH(QString, requested);
    QFETCH(QString, selected);
    QFETCH(QString, counter);
    QFETCH(bool, groupOpen);

    const int requestedId = requested.isEmpty() ? -1 : idOf(requested);
    m_page->fillProjects(requestedId);
    // Rows exist at once; the selection waits for the event loop.
    QCOMPARE(m_page->ui_listProjects->count(), 3);
    // Right after fillProjects no item is current yet, because the selection is applied from the
    // event loop.
    QCOMPARE(m_page->ui_listProjects->currentItem(), nullptr);
    QTRY_VERIFY(m_page->panelDocument());

    QCOMPARE(currentId(), idOf(selected));
    LibraryBaseItemWidget *row = m_page->rowForId(idOf(selected));
    QVERIFY(row->isSelected());
    QCOMPARE(m_page->ui_capturesNumber->text(), counter);
    auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
    QCOMPARE(group->isExpanded(), groupOpen);
    // A closed group row is 48 high; an open one adds 48 per member plus 50, so two members give
    // 48 * 2 + 50 = 146.
    QCOMPARE(group->sizeHint(), groupOpen ? QSize(260, 48 * 2 + 50) : QSize(260, 48));
    // Only top-level rows are checked here; the selected one is skipped.
    for (const int other : {m_full, m_empty, m_group}) {
        if (other != idOf(selected))
            QVERIFY(!m_page->rowForId(other)->isSelected());
    }
}

void TestLibraryWidget::searchFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("visibleMembers");
    QTest::addColumn<bool>("clearIcon");
    const QStringList all{"Product Demo", "Empty Project", "Sales Tour"};
    const QStringList members{"Alpha Member", "Beta Member"};
    // No text shows every row and every member, with the search icon rather than the clear icon.
    QTest::newRow("empty") << QString() << all << members << false;
    // Blanks match like an empty search, yet the clear icon still appears because the field is not
    // empty.
    QTest::newRow("blanks") << "   " << all << members << true;
    QTest::newRow("capitals") << "DEMO" << QStringList{"Product Demo"} << QStringList() << true;
    // A match on a member keeps its group's row visible and shows only the matching member.
    QTest::newRow("member only") << "beta" << QStringList{"Sales Tour"} << QStringList{"Beta Member"} << true;
    // A match on the group's own name shows the group row but none of its members.
    QTest::newRow("group name only") << "sales" << QStringList{"Sales Tour"} << QStringList() << true;
    // A word found in both members shows the group with both of them.
    QTest::newRow("in several") << "member" << QStringList{"Sales Tour"} << members << true;
    QTest::newRow("nothing") << "zzz" << QStringList() << QStringList() << true;
}

void TestLibraryWidget::searchFilter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, visibleMembers);
    QFETCH(bool, clearIcon);

    fill();
    m_page->ui_edtSearch->setText(text);
    QStringList shown;
    for (int i = 0; i < m_page->ui_listProjects->count(); ++i) {
        QListWidgetItem *item = m_page->ui_listProjects->item(i);
        if (!item->isHidden())
            shown.append(m_page->rowForId(item->data(Qt::UserRole).toInt())->name());
    }
    QCOMPARE(shown, visible);
    auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
    QStringList members;
    for (int i = 0; i < group->ui_listWidget->count(); ++i) {
        QListWidgetItem *item = group->ui_listWidget->item(i);
        if (!item->isHidden())
            members.append(group->subItemWidget(item->data(Qt::UserRole).toInt())->name());
    }
    // The group is only required to open when the search is not blank and a member matched.
    if (!text.trimmed().isEmpty() && !visibleMembers.isEmpty())
        QVERIFY(group->isExpanded());
    // Member visibility is checked only when the group row itself is shown or the search is blank;
    // a blank search must show both members.
    if (text.trimmed().isEmpty() || visible.contains("Sales Tour"))
        QCOMPARE(members,
                 text.trimmed().isEmpty() ? QStringList({"Alpha Member", "Beta Member"}) : visibleMembers);
    // The field's second action is the clear icon and its first the other icon; exactly one of the
    // two is visible at a time.
    QCOMPARE(m_page->ui_edtSearch->actions().at(1)->isVisible(), clearIcon);
    QCOMPARE(m_page->ui_edtSearch->actions().at(0)->isVisible(), !clearIcon);

    // Clearing shows everything again; a group opened by the search stays open.
    const bool wasOpen = group->isExpanded();
    m_page->ui_edtSearch->clear();
    for (int i = 0; i < m_page->ui_listProjects->count(); ++i)
        QVERIFY(!m_page->ui_listProjects->item(i)->isHidden());
    QCOMPARE(group->isExpanded(), wasOpen);
}

// A library of hundreds: rows exist for what is in view, the others come as the list scrolls or as they
// are asked for, with the look they would have had, and a search reaches projects in groups whose rows
// were never built.
void TestLibraryWidget::largeLibraryBuildsRowsInView()
{
    Project *project = Project::instance();
    // Adding 240 top-level projects makes a list far taller than the view; each addItem must
    // succeed, with -1 meaning failure.
    for (int i = 0; i < 240; ++i)
        QVERIFY(project->addItem("http://127.0.0.1/", QStringLiteral("Bulk %1").arg(i), QString(), false,
                                 -1) != -1);
    // A group placed after all the bulk rows, with one member, lets the search reach an entry
    // whose group row is never built before the search runs.
    const int farGroup = project->addItem(QString(), "Far Group", QString(), true, -1);
    const int needle = project->addItem("http://127.0.0.1/", "Needle Member", QString(), false, farGroup);
    QVERIFY(farGroup != -1 && needle != -1);
    QVERIFY(project->save());

    QListWidget *list = m_page->ui_listProjects;
    // Counts list items that already have a row widget; items without one have not been built yet.
    const auto builtRows = [list] {
        int count = 0;
        for (int i = 0; i < list->count(); ++i)
            count += list->itemWidget(list->item(i)) ? 1 : 0;
        return count;
    };
    // Returns an empty string when every visible item inside the viewport has a row placed on it,
    // or a description of the first item that fails.
    const auto checkRowsInView = [list] {
        const QRect view = list->viewport()->rect();
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            const QRect place = list->visualItemRect(item);
            // Hidden items and items outside the viewport rectangle are skipped, since only rows
            // in view must exist.
            if (item->isHidden() || !place.intersects(view))
                continue;
            QWidget *row = list->itemWidget(item);
            if (!row)
                return QStringLiteral("no row for item %1 in view").arg(i);
            // A group row is two pixels taller than its item (its top line), as it always was.
            if (row->pos() != place.topLeft() || row->width() != place.width())
                return QStringLiteral("row %1 is not on its item").arg(i);
        }
        return QString();
    };

    fill(m_full);
    // 244 items: the 3 top-level entries from build(), the 240 bulk projects and Far Group;
    // members are not items of this list.
    QCOMPARE(list->count(), 244);
    QTRY_COMPARE(checkRowsInView(), QString());
    // Fewer than 60 of the 244 rows are built, which shows that rows are made for what is in view
    // and not for the whole list.
    QVERIFY(builtRows() < 60);
    QVERIFY(m_page->rowForId(m_full)->isSelected());

    // Scrolling to the end builds the rows that come into view.
    QListWidgetItem *last = list->item(list->count() - 1);
    QVERIFY(!list->itemWidget(last));
    list->scrollToBottom();
    // The scroll is handled through the event loop, so the new row is polled for.
    QTRY_VERIFY(list->itemWidget(last));
    QTRY_COMPARE(checkRowsInView(), QString());
    QCOMPARE(qobject_cast<LibraryBaseItemWidget *>(list->itemWidget(last))->name(),
             QStringLiteral("Far Group"));

    // A refill that selects a row far down brings it into view, built with the selected look.
    const int far = idOf("Bulk 200");
    fill(far);
    // The refill must make the far item current and build its row already selected, rather than
    // leaving it unbuilt.
    QListWidgetItem *farItem = m_page->itemForId(far);
    QCOMPARE(list->currentItem(), farItem);
    auto *farRow = qobject_cast<LibraryBaseItemWidget *>(list->itemWidget(farItem));
    QVERIFY(farRow);
    QVERIFY(farRow->isSelected());
    QTRY_COMPARE(checkRowsInView(), QString());

    // A search finds a project in a group whose row was never built, opens that group and sizes its item.
    fill(m_full);
    // After refilling back to the top, Far Group again has no row, so the search below must build
    // it.
    QVERIFY(!list->itemWidget(m_page->itemForId(farGroup)));
    m_page->ui_edtSearch->setText("needle");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->item(i)->isHidden())
            shown.append(list->item(i)->data(Qt::UserRole).toString());
    }
    QCOMPARE(shown, QStringList{QString::number(farGroup)});
    auto *group = qobject_cast<LibraryGroupWidget *>(list->itemWidget(m_page->itemForId(farGroup)));
    QVERIFY(group);
    QVERIFY(group->isExpanded());
    QVERIFY(group->subItemWidget(needle));
    // Taller than the closed height of 48, so the item's size follows the group row that the
    // search opened.
    QVERIFY(m_page->itemForId(farGroup)->sizeHint().height() > 48);
    QTRY_COMPARE(checkRowsInView(), QString());

    m_page->ui_edtSearch->clear();
    for (int i = 0; i < list->count(); ++i)
        QVERIFY(!list->item(i)->isHidden());
    QTRY_COMPARE(checkRowsInView(), QString());
}

void TestLibraryWidget::countersAndButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("publish");
    QTest::addColumn<bool>("styleControls");
    // Nothing was published in build(), so Publish is expected hidden in every row; the style
    // combo and settings button appear only for a group.
    QTest::newRow("project with screens")
        << "Product Demo"
        << "Screens (2)" << QStringList{"Screen 001", "Screen 002"} << true << false << false;
    // With no screens, the edit button is hidden.
    QTest::newRow("empty project") << "Empty Project"
                                   << "Screens (0)" << QStringList() << false << false << false;
    // A group's panel shows one card per member instead of screens.
    QTest::newRow("group") << "Sales Tour"
                           << "Projects (2)" << QStringList{"Alpha Member", "Beta Member"} << false << false
                           << true;
}

void TestLibraryWidget::countersAndButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, counter);
    QFETCH(QStringList, cards);
    QFETCH(bool, edit);
    QFETCH(bool, publish);
    QFETCH(bool, styleControls);

    fill(idOf(name));
    QCOMPARE(m_page->ui_capturesNumber->text(), counter);
    QCOMPARE(cardNames(), cards);
    QCOMPARE(m_page->bottomBar()->ui_editDemo->isVisibleTo(m_page.data()), edit);
    QCOMPARE(m_page->ui_btnPublish->isVisibleTo(m_page.data()), publish);
    // View appears only for published projects, and none is published here.
    QVERIFY(!m_page->ui_btnView->isVisibleTo(m_page.data()));
    QCOMPARE(m_page->ui_groupStyle->isVisibleTo(m_page.data()), styleControls);
    QCOMPARE(m_page->ui_groupSettings->isVisibleTo(m_page.data()), styleControls);

    // Clicking the selected row again rebuilds the same panel.
    m_page->on_ui_listProjects_itemClicked(m_page->ui_listProjects->currentItem());
    QCOMPARE(cardNames(), cards);
    QVERIFY(m_page->rowForId(idOf(name))->isSelected());
}

void TestLibraryWidget::projectInsideGroupShowsItsScreens()
{
    fill(m_full);
    auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
    // The group is opened so its member list can be clicked.
    group->toggleExpansion();
    QListWidgetItem *alphaItem = group->ui_listWidget->item(0);
    QSignalSpy changed(group, &LibraryBaseItemWidget::subItemChanged);
    // Two clicks on the same member emit subItemChanged each time; the second click must not clear
    // the member's selection.
    group->on_ui_listWidget_itemClicked(alphaItem);
    group->on_ui_listWidget_itemClicked(alphaItem);
    QCOMPARE(changed.count(), 2);

    // The main list keeps the group row current while the panel shows the member's screens.
    QCOMPARE(m_page->ui_listProjects->currentItem(), m_page->itemForId(m_group));
    QVERIFY(group->isSelected());
    QVERIFY(!group->ui_edit->isVisibleTo(group));
    QVERIFY(!m_page->rowForId(m_full)->isSelected());
    // Alpha Member's single screen is shown instead of the group's "Projects (2)".
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("Screens (1)"));
    QCOMPARE(cardNames(), QStringList{"Screen 001"});
    QVERIFY(!m_page->ui_btnPublish->isVisibleTo(m_page.data()));
    QVERIFY(!m_page->ui_btnView->isVisibleTo(m_page.data()));
    // Edit is offered because the chosen member has a screen, while Publish and View stay hidden.
    QVERIFY(m_page->bottomBar()->ui_editDemo->isVisibleTo(m_page.data()));
    QVERIFY(group->subItemWidget(m_alpha)->isSelected());
    QCOMPARE(group->currentSubItemId(), m_alpha);
}

void TestLibraryWidget::refreshWhileProjectInGroupShowsGroup()
{
    fill(m_group);
    auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
    // Item 1 is Beta Member, which has no screens.
    group->on_ui_listWidget_itemClicked(group->ui_listWidget->item(1));
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("Screens (0)"));
    // Refreshing the selection returns to the group's own panel and drops the member choice,
    // leaving currentSubItemId at -1.
    m_page->refreshSelectedItem();
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("Projects (2)"));
    QCOMPARE(group->currentSubItemId(), -1);
}

void TestLibraryWidget::dragPayloadBytes()
{
    // Per the expected bytes, the id takes four bytes with the highest first, the group flag one
    // byte and the parent four bytes, so -1 becomes ffffffff and the whole payload is nine bytes.
    const QByteArray bytes = LibraryDragPayload{7, true, -1}.encode();
    QCOMPARE(bytes, QByteArray::fromHex("00000007"
                                        "01"
                                        "ffffffff"));
    LibraryDragPayload read;
    QVERIFY(LibraryDragPayload::decode(QByteArray::fromHex("0000002a"
                                                           "00"
                                                           "00000003"),
                                       &read));
    QCOMPARE(read.id, 42);
    QCOMPARE(read.group, false);
    QCOMPARE(read.parentId, 3);
    // Input one byte short (eight bytes) or one byte long (ten bytes) is refused, so only exactly
    // nine bytes decode.
    QVERIFY(!LibraryDragPayload::decode(bytes.left(8), &read));
    QVERIFY(!LibraryDragPayload::decode(bytes + '\0', &read));
}

void TestLibraryWidget::dropFilterRoutesDrops_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("after");
    // A project dropped on a top-level project goes just before it.
    QTest::newRow("project onto project")
        << "Empty Project"
        << "Product Demo" << true << "Empty Project|Product Demo|Sales Tour[Alpha Member|Beta Member]";
    // A project dropped on a group row becomes that group's last member.
    QTest::newRow("project onto group")
        << "Product Demo"
        << "Sales Tour" << true << "Empty Project|Sales Tour[Alpha Member|Beta Member|Product Demo]";
    // An empty target means a drop below the last row, which moves the project to the end of the
    // top level.
    QTest::newRow("project below the last row")
        << "Product Demo" << QString() << true
        << "Empty Project|Sales Tour[Alpha Member|Beta Member]|Product Demo";
    // A member dropped on its own group is refused and the layout stays as build() made it.
    QTest::newRow("member onto its own group")
        << "Alpha Member"
        << "Sales Tour" << false << "Product Demo|Empty Project|Sales Tour[Alpha Member|Beta Member]";
    // A member dropped on a top-level project leaves its group and lands before that project.
    QTest::newRow("member out of its group")
        << "Beta Member"
        << "Product Demo" << true << "Beta Member|Product Demo|Empty Project|Sales Tour[Alpha Member]";
    // A group moves like a project, taking its members with it.
    QTest::newRow("group onto project")
        << "Sales Tour"
        << "Product Demo" << true << "Sales Tour[Alpha Member|Beta Member]|Product Demo|Empty Project";
}

void TestLibraryWidget::dropFilterRoutesDrops()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(bool, accepted);
    QFETCH(QString, after);

    fill();
    QListWidget *list = m_page->ui_listProjects;
    const QObject *entry = Project::instance()->item(idOf(dragged));
    // The payload is built as a row's own drag would build it: id, whether the entry is a group,
    // and its parent.
    LibraryDragPayload payload{idOf(dragged), entry->property("type").toString() == "group",
                               entry->property("parent").toInt()};
    QMimeData data;
    data.setData(LibraryBaseItemWidget::DragType, payload.encode());
    // With no target, the point is five pixels above the viewport's bottom edge, below the three
    // rows.
    const QPoint position = target.isEmpty() ? QPoint(10, list->viewport()->height() - 5)
                                             : list->visualItemRect(m_page->itemForId(idOf(target))).center();

    QDragEnterEvent enter(position, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Enter is accepted for any library drag; whether a place is valid is decided only on move.
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(position, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    QCOMPARE(move.isAccepted(), accepted);
    auto *filter = list->findChild<LibraryDropFilter *>();
    // The filter's dropRow() is -1 exactly when no drop place was chosen.
    QCOMPARE(filter->dropRow() != -1, accepted);
    if (accepted) {
        // An accepted move shows the drop indicator widget inside the viewport.
        QVERIFY(list->viewport()->findChild<QWidget *>("dropIndicator")->isVisible());
        QDropEvent drop(QPointF(position), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &drop);
        // A drop refills the list, so the panel's document is waited for again; the filter then
        // forgets its drop row.
        QTRY_VERIFY(m_page->panelDocument());
        QCOMPARE(filter->dropRow(), -1);
    } else {
        // A refused drag is ended with a leave event so the filter's state does not carry over.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(list->viewport(), &leave);
    }
    QCOMPARE(structure(), after);

    // Another program's drag is never taken.
    QMimeData other;
    other.setText("text");
    QDragEnterEvent foreign(position, Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_page->ui_listProjects->viewport(), &foreign);
    QVERIFY(!foreign.isAccepted());
}

void TestLibraryWidget::reorder_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("selected");
    // The layout build() makes, expected unchanged when a move is refused.
    const QString start = "Product Demo|Empty Project|Sales Tour[Alpha Member|Beta Member]";
    // Moving up places the moved entry before its target, and moving down places it after, so both
    // member swaps end as Beta|Alpha.
    QTest::newRow("in group, last onto first")
        << "sameGroup"
        << "Beta Member"
        << "Alpha Member"
        << "Product Demo|Empty Project|Sales Tour[Beta Member|Alpha Member]"
        << "Sales Tour";
    QTest::newRow("in group, first onto last")
        << "sameGroup"
        << "Alpha Member"
        << "Beta Member"
        << "Product Demo|Empty Project|Sales Tour[Beta Member|Alpha Member]"
        << "Sales Tour";
    // Moving an entry onto itself leaves the layout as it was and keeps it selected.
    QTest::newRow("top level, onto itself") << "inside"
                                            << "Product Demo"
                                            << "Product Demo" << start << "Product Demo";
    QTest::newRow("top level, up") << "inside"
                                   << "Sales Tour"
                                   << "Product Demo"
                                   << "Sales Tour[Alpha Member|Beta Member]|Product Demo|Empty Project"
                                   << "Sales Tour";
    // For example, Product Demo moved down onto Sales Tour lands after it: Empty Project|Sales
    // Tour[...]|Product Demo.
    QTest::newRow("top level, down") << "inside"
                                     << "Product Demo"
                                     << "Sales Tour"
                                     << "Empty Project|Sales Tour[Alpha Member|Beta Member]|Product Demo"
                                     << "Product Demo";
    QTest::newRow("top level, to last")
        << "last"
        << "Product Demo" << QString() << "Empty Project|Sales Tour[Alpha Member|Beta Member]|Product Demo"
        << "Product Demo";
    // A member dropped onto a top-level project leaves the group and is placed before that
    // project, becoming selected.
    QTest::newRow("leaves group, before a project")
        << "inside"
        << "Alpha Member"
        << "Empty Project"
        << "Product Demo|Alpha Member|Empty Project|Sales Tour[Beta Member]"
        << "Alpha Member";
    QTest::newRow("leaves group, to last")
        << "last"
        << "Beta Member" << QString() << "Product Demo|Empty Project|Sales Tour[Alpha Member]|Beta Member"
        << "Beta Member";
    // A top-level project joining a group at a member is placed before that member; the group row
    // becomes selected.
    QTest::newRow("joins group at a place")
        << "otherGroup"
        << "Empty Project"
        << "Beta Member"
        << "Product Demo|Sales Tour[Alpha Member|Empty Project|Beta Member]"
        << "Sales Tour";
    QTest::newRow("joins group on its row")
        << "toGroup"
        << "Product Demo"
        << "Sales Tour"
        << "Empty Project|Sales Tour[Alpha Member|Beta Member|Product Demo]"
        << "Sales Tour";
    QTest::newRow("joins group below its last")
        << "otherGroup"
        << "Product Demo" << QString() << "Empty Project|Sales Tour[Alpha Member|Beta Member|Product Demo]"
        << "Sales Tour";
    // A group cannot go into a group; an empty selected column means the index file must stay byte
    // for byte as it was.
    QTest::newRow("group into group refused") << "toGroup"
                                              << "Sales Tour"
                                              << "Sales Tour" << start << QString();
}

void TestLibraryWidget::reorder()
{
    QFETCH(QString, operation);
    QFETCH(QString, moved);
    QFETCH(QString, location);
    QFETCH(QString, after);
    QFETCH(QString, selected);

    fill();
    // The index file's bytes are kept so a refused move can be shown to have written nothing.
    const QByteArray before = readBytes(projectsFolderPath() + "quillet.json");
    const int id = idOf(moved);
    const int locationId = location.isEmpty() ? -1 : idOf(location);
    // Each operation name maps to one move method; the group variants are given Sales Tour as the
    // group involved.
    if (operation == "sameGroup")
        m_page->moveItemGroupInSameGroup(id, locationId, m_group);
    else if (operation == "inside")
        m_page->moveItemInsideList(id, locationId);
    else if (operation == "last")
        m_page->moveItemToLastInList(id);
    else if (operation == "otherGroup")
        m_page->moveItemGroupToOtherGroup(id, locationId, m_group);
    else if (operation == "toGroup")
        m_page->moveItemToGroup(id, locationId);

    QCOMPARE(structure(), after);
    QString orderProblem;
    // The saved index must match the layout in memory and keep orders 1..n under every parent.
    QCOMPARE(structureOnDisk(&orderProblem), after);
    QVERIFY2(orderProblem.isEmpty(), qPrintable(orderProblem));
    if (selected.isEmpty()) {
        QCOMPARE(readBytes(projectsFolderPath() + "quillet.json"), before);
        return;
    }
    // The expected row is selected after the move, through the event loop.
    QTRY_VERIFY(m_page->ui_listProjects->currentItem());
    QTRY_COMPARE(currentId(), idOf(selected));
}

void TestLibraryWidget::duplicateProjectAndGroup()
{
    fill();
    const QObject *published = Project::instance()->item(m_full);
    QVERIFY(published);
    {
        QScopedPointer<Document> document(Project::instance()->openDocument(m_full));
        document->setProperty("document.publish.url", "https://example.invalid/Product Demo/index.html");
        document->setProperty("document.ftp.id", "1");
        QVERIFY(document->save());
    }
    emit m_page->rowForId(m_full)->duplicateProject();
    // The copy's name adds "-1" to the original's.
    const int copy = idOf("Product Demo-1");
    QVERIFY(copy > 0);
    QTRY_COMPARE(currentId(), copy);
    QTRY_COMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("Screens (2)"));
    {
        QScopedPointer<Document> document(Project::instance()->openDocument(copy));
        // The copy starts unpublished: no address and no upload profile.
        QCOMPARE(document->property("document.publish.url").toString(), QString());
        QCOMPARE(document->property("document.ftp.id").toString(), QString());
        // The copy holds the screen folders as well, not only the index entry.
        QVERIFY(QFileInfo(document->folderPath() + "/Screen002/page.txt").isFile());
    }

    emit m_page->rowForId(m_group)->duplicateGroup();
    const int groupCopy = idOf("Sales Tour-1");
    QVERIFY(groupCopy > 0);
    QStringList copies;
    for (const int child : Project::instance()->childIds(groupCopy))
        copies.append(Project::instance()->item(child)->property("name").toString());
    // Members are copied in order, each with its own "-1" name.
    QCOMPARE(copies, (QStringList{"Alpha Member-1", "Beta Member-1"}));
    QTRY_COMPARE(currentId(), groupCopy);
    QTRY_VERIFY(qobject_cast<LibraryGroupWidget *>(m_page->rowForId(groupCopy))->isExpanded());

    // A project inside a group is copied into the same group, whose row is then selected.
    emit m_page->rowForId(m_group)->duplicateProjectInGroup(m_beta);
    // "Beta Member-1" already exists from the group copy, so the new copy of Beta Member is named
    // "Beta Member-2" and stays in the original group.
    const int memberCopy = idOf("Beta Member-2");
    QCOMPARE(Project::instance()->item(memberCopy)->property("parent").toInt(), m_group);
    QTRY_COMPARE(currentId(), m_group);
}

void TestLibraryWidget::deleteQuestions_data()
{
    QTest::addColumn<QString>("what");
    // The answer is the int value of the pre-set QMessageBox button; Escape is answered like No.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("gone");
    QTest::newRow("project, yes")
        << "project" << int(QMessageBox::Yes)
        << "Are you sure you want to delete the selected project? This operation cannot "
           "be reversed."
        << QStringList{"Product Demo"};
    QTest::newRow("project, no")
        << "project" << int(QMessageBox::No)
        << "Are you sure you want to delete the selected project? This operation cannot "
           "be reversed."
        << QStringList();
    QTest::newRow("group, yes")
        << "group" << int(QMessageBox::Yes)
        << "Are you sure you want to delete the selected group? This operation cannot be "
           "reversed."
        << QStringList{"Sales Tour", "Alpha Member", "Beta Member"};
    QTest::newRow("group, escape")
        << "group" << int(QMessageBox::Escape)
        << "Are you sure you want to delete the selected group? This operation cannot "
           "be reversed."
        << QStringList();
    // "member" is deleted through the group row's signal for one member, and "card" through a
    // member card's menu in the group panel, which words the question differently.
    QTest::newRow("project of a group row") << "member" << int(QMessageBox::Yes)
                                            << "Are you sure you want to delete the selected project? This "
                                               "operation cannot be reversed."
                                            << QStringList{"Alpha Member"};
    QTest::newRow("project card of a group")
        << "card" << int(QMessageBox::Yes)
        << "Are you sure you want to delete the selected group project? This "
           "operation cannot be reversed."
        << QStringList{"Alpha Member"};
}

void TestLibraryWidget::deleteQuestions()
{
    QFETCH(QString, what);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, gone);

    // The card case needs the group's panel, so the group is selected first.
    fill(what == "card" ? m_group : -1);
    // Folder paths are collected before deleting, since the path is looked up through the entry
    // that may disappear.
    QMap<QString, QString> folders;
    for (const QObject *entry : Project::instance()->items())
        folders.insert(entry->property("name").toString(),
                       Project::instance()->itemFolderPath(entry->property("id").toInt()));
    QSignalSpy deleted(m_page.data(), &LibraryWidget::projectDeleted);
    QSignalSpy removeOnline(m_page.data(), &LibraryWidget::removePublishedRequested);
    MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
    // The box is ticked in advance; with nothing published it must neither be shown nor lead to a
    // remote removal.
    MessageBox::setNextCheckBoxState(true);

    if (what == "project") {
        auto *row = qobject_cast<LibraryItemWidget *>(m_page->rowForId(m_full));
        // Building the menu without View leaves Delete as its last action.
        row->arrangeMenu(false);
        row->menu()->actions().last()->trigger();
    } else if (what == "group") {
        m_page->rowForId(m_group)->menu()->actions().last()->trigger();
    } else if (what == "member") {
        auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
        emit qobject_cast<LibraryGroupItemWidget *>(group->subItemWidget(m_alpha))->deleteGroupItemSignal();
    } else {
        auto *card = qobject_cast<LibraryScreenWidget *>(
            m_page->ui_screensWidget->itemWidget(m_page->ui_screensWidget->item(0)));
        card->menu()->actions().last()->trigger();
    }

    QCOMPARE(MessageBox::shownTexts(), QStringList{question});
    QCOMPARE(deleted.count(), gone.isEmpty() ? 0 : 1);
    // Never published: no remote removal is offered or asked for.
    QCOMPARE(MessageBox::shownCheckBoxTexts(), QStringList());
    QCOMPARE(removeOnline.count(), 0);
    // Each entry is gone from the index exactly when its folder is gone from disk, and both are
    // kept when the answer was not Yes.
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        QCOMPARE(idOf(it.key()) == -1, gone.contains(it.key()));
        QCOMPARE(QFileInfo::exists(it.value()), !gone.contains(it.key()));
    }
    QString orderProblem;
    // Whatever was deleted, the saved index matches memory and keeps orders 1..n.
    QCOMPARE(structureOnDisk(&orderProblem), structure());
    QVERIFY(orderProblem.isEmpty());
    // After a member is deleted, its group's row is selected.
    if (what == "member" || what == "card")
        QTRY_COMPARE(currentId(), m_group);
}

void TestLibraryWidget::deleteOffersOnlineRemovalOnlyWhenPublished_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("offered");
    const QString address = QStringLiteral("http://127.0.0.1:9/demos/Product%20Demo/index.html");
    QTest::newRow("project published") << "project" << address << true;
    // An upload profile with an empty address stands for a publication that never completed, so
    // nothing online is offered for removal.
    QTest::newRow("project whose publication failed") << "project" << QString() << false;
    QTest::newRow("group published") << "group" << address << true;
    QTest::newRow("group whose publication failed") << "group" << QString() << false;
}

// A profile chosen for a publication that never succeeded leaves nothing online to remove.
void TestLibraryWidget::deleteOffersOnlineRemovalOnlyWhenPublished()
{
    QFETCH(QString, what);
    QFETCH(QString, address);
    QFETCH(bool, offered);
    // Projects use Product Demo and the group cases use Sales Tour.
    const int id = what == "project" ? m_full : m_group;
    {
        QScopedPointer<Document> document(Project::instance()->openDocument(id));
        document->setFtpProfileId("loopback");
        document->setPublishedAddress(address);
        QVERIFY(document->save());
    }
    fill();
    // Answering No keeps everything, so only the question and its box are inspected.
    MessageBox::setNextAnswer(QMessageBox::No);
    MessageBox::setNextCheckBoxState(true);
    QSignalSpy deleted(m_page.data(), &LibraryWidget::projectDeleted);
    // Project rows rebuild their menu for the published state; in both row kinds Delete is the
    // last action.
    if (auto *row = qobject_cast<LibraryItemWidget *>(m_page->rowForId(id)))
        row->arrangeMenu(offered);
    m_page->rowForId(id)->menu()->actions().last()->trigger();

    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // The removal box is offered only when a published address exists.
    QCOMPARE(MessageBox::shownCheckBoxTexts(),
             offered ? QStringList{"Also delete online project"} : QStringList());
    QCOMPARE(deleted.count(), 0);
    QVERIFY(Project::instance()->item(id));
}

void TestLibraryWidget::deleteFailureKeepsEntry()
{
    fill();
    const QString folder = Project::instance()->itemFolderPath(m_full);
    // The locked file keeps the project folder from being removed, so the deletion fails part way.
    const LockedPath lock(folder + "/Screen001/page.txt");
    QVERIFY(lock.isLocked());
    QSignalSpy deleted(m_page.data(), &LibraryWidget::projectDeleted);
    // false asks for no online removal.
    m_page->deleteProject(m_full, false);

    QCOMPARE(deleted.count(), 0);
    QVERIFY(Project::instance()->item(m_full));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // One message reports that the project could not be deleted.
    QVERIFY(MessageBox::shownTexts().first().contains("could not be deleted"));
    const QJsonArray entries = readJson(projectsFolderPath() + "quillet.json").value("projects").toArray();
    // The index on disk still holds all five entries.
    QCOMPARE(entries.size(), 5);
    // The row is back once the list has been refilled.
    QTRY_VERIFY(m_page->rowForId(m_full));
}

void TestLibraryWidget::screenCardsDuplicateAndDelete()
{
    fill(m_full);
    QListWidget *panel = m_page->ui_screensWidget;
    auto cardAt = [panel](int row) {
        return qobject_cast<LibraryScreenWidget *>(panel->itemWidget(panel->item(row)));
    };
    // The card's own menu: Replace, Duplicate, separator, Delete.
    QSignalSpy replace(m_page.data(), &LibraryWidget::addSingleScreenSignal);
    cardAt(1)->menu()->actions().at(0)->trigger();
    QCOMPARE(replace.count(), 1);
    // Replace asks the main window for a single new screen, passing the project id and the
    // screen's number counted from 1: the card in row 1 gives 2.
    QCOMPARE(replace.first(), (QVariantList{m_full, 2}));

    // Duplicating the first card puts the copy right after it, so Screen002 now holds "first" and
    // the old second screen moves to Screen003.
    cardAt(0)->menu()->actions().at(1)->trigger();
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("Screens (3)"));
    const QString folder = Project::instance()->itemFolderPath(m_full);
    QCOMPARE(readBytes(folder + "/Screen002/page.txt"), QByteArray("first"));
    QCOMPARE(readBytes(folder + "/Screen003/page.txt"), QByteArray("second"));

    // Deleting the first card renumbers the rest to close the gap: the copy becomes Screen001,
    // "second" becomes Screen002 again and Screen003 disappears.
    cardAt(0)->menu()->actions().last()->trigger();
    QCOMPARE(
        MessageBox::shownTexts().last(),
        QStringLiteral("Are you sure you want to delete the selected captured screen? This operation cannot "
                       "be reversed."));
    QCOMPARE(m_page->ui_capturesNumber->text(), QStringLiteral("Screens (2)"));
    QCOMPARE(cardNames(), (QStringList{"Screen 001", "Screen 002"}));
    QCOMPARE(readBytes(folder + "/Screen001/page.txt"), QByteArray("first"));
    QCOMPARE(readBytes(folder + "/Screen002/page.txt"), QByteArray("second"));
    QVERIFY(!QFileInfo::exists(folder + "/Screen003"));
    // The project file lists as many pages as there are cards.
    const QJsonArray pages = readJson(folder + "/project.json").value("pages").toArray();
    QCOMPARE(pages.size(), 2);

    // A screen of a project inside a group refreshes that project's screens.
    auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
    // Item 0 is Alpha Member; duplicating its only card refreshes that member's screens while the
    // group row stays current.
    group->on_ui_listWidget_itemClicked(group->ui_listWidget->item(0));
    QCOMPARE(cardNames(), QStringList{"Screen 001"});
    cardAt(0)->menu()->actions().at(1)->trigger();
    QCOMPARE(cardNames(), (QStringList{"Screen 001", "Screen 002"}));
    QCOMPARE(m_page->ui_listProjects->currentItem(), m_page->itemForId(m_group));
}

void TestLibraryWidget::screenCardsActOnTheNewestFile_data()
{
    QTest::addColumn<int>("action");
    // Action indexes in the card menu: 1 is Duplicate and 3 is Delete, with a separator at 2.
    QTest::newRow("duplicate") << 1;
    QTest::newRow("delete") << 3;
}

// The panel's copy of the project is older than the file once another copy saved it (a publication, a
// rename): a card acts on the file as it is now and keeps what the other copy wrote; when the screens
// themselves changed, it does nothing and shows them again.
void TestLibraryWidget::screenCardsActOnTheNewestFile()
{
    QFETCH(int, action);
    fill(m_full);
    QListWidget *panel = m_page->ui_screensWidget;
    auto cardAt = [panel](int row) {
        return qobject_cast<LibraryScreenWidget *>(panel->itemWidget(panel->item(row)));
    };
    {
        // A second Document saves the same project, so the panel's loaded copy becomes outdated.
        QScopedPointer<Document> other(Project::instance()->openDocument(m_full));
        other->setProperty("document.publish.url", "https://example.invalid/Product Demo/index.html");
        QVERIFY(other->save());
    }
    QVERIFY(m_page->panelDocument()->isOutdated());
    // The card reloads the file first, so the duplicate or delete keeps the publication address
    // written by the other copy.
    cardAt(0)->menu()->actions().at(action)->trigger();
    QTRY_VERIFY(m_page->panelDocument() && !m_page->panelDocument()->isOutdated());
    // Duplicating gives three screens; deleting the first leaves one, whose page text is "second".
    QCOMPARE(m_page->ui_capturesNumber->text(),
             action == 1 ? QStringLiteral("Screens (3)") : QStringLiteral("Screens (1)"));
    QCOMPARE(m_page->panelDocument()->property("document.publish.url").toString(),
             QStringLiteral("https://example.invalid/Product Demo/index.html"));
    const QString folder = Project::instance()->itemFolderPath(m_full);
    QCOMPARE(readBytes(folder + "/Screen001/page.txt"),
             action == 1 ? QByteArray("first") : QByteArray("second"));

    // Another copy removed the card's screen meanwhile: nothing happens to the one now in its place.
    const int screens = m_page->panelDocument()->pageCount();
    {
        QScopedPointer<Document> other(Project::instance()->openDocument(m_full));
        QVERIFY(other->removePage(1));
    }
    MessageBox::clearShownTexts();
    cardAt(0)->menu()->actions().at(action)->trigger();
    // Delete asks its question before noticing the change, so it shows two texts; Duplicate shows
    // only the notice.
    QCOMPARE(MessageBox::shownTexts().size(), action == 1 ? 1 : 2);
    QCOMPARE(MessageBox::shownTexts().last(),
             QStringLiteral("The project was changed since its screens were shown. Please try again."));
    // The panel is shown again from the file with one screen fewer, and no screen was duplicated
    // or deleted.
    QTRY_COMPARE(m_page->panelDocument()->pageCount(), screens - 1);
    QCOMPARE(cardNames().size(), screens - 1);
}

void TestLibraryWidget::refillFromInsideHandlersDefersDeletion()
{
    fill(m_full);
    // A row whose own signal leads to a refill of the whole list.
    QPointer<LibraryBaseItemWidget> row = m_page->rowForId(m_full);
    bool rowAliveInHandler = false;
    // Connected after the page's own handler, this slot runs after the refill has happened and
    // checks the row still exists at that point.
    connect(row.data(), &LibraryBaseItemWidget::duplicateProject, this,
            [&] { rowAliveInHandler = !row.isNull(); });
    emit row->duplicateProject();
    QVERIFY(rowAliveInHandler);
    QVERIFY(!row.isNull());
    // The refill has already built a new row for the same id, while the old one is kept alive
    // until the event loop runs.
    QVERIFY(m_page->rowForId(m_full) != row.data());
    // Spinning the event loop lets the deferred deletion of the old row happen.
    QTRY_VERIFY(row.isNull());

    // A card whose own menu action rebuilds the panel that holds it.
    QTRY_VERIFY(m_page->panelDocument());
    QPointer<LibraryScreenWidget> card = qobject_cast<LibraryScreenWidget *>(
        m_page->ui_screensWidget->itemWidget(m_page->ui_screensWidget->item(0)));
    QPointer<Document> document = m_page->panelDocument();
    // Duplicate rebuilds the panel with a new document while the old card and document are still
    // handling the action; both are deleted only later.
    card->menu()->actions().at(1)->trigger();
    QVERIFY(!card.isNull());
    QVERIFY(!document.isNull());
    QVERIFY(m_page->panelDocument() != document.data());
    QTRY_VERIFY(card.isNull());
    QTRY_VERIFY(document.isNull());
}

void TestLibraryWidget::renameInPlace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("refused");
    QTest::newRow("new name") << "Product Tour"
                              << "Product Tour" << false;
    // Runs of blanks are collapsed and the ends trimmed before storing.
    QTest::newRow("blanks simplified") << "  Product   Tour "
                                       << "Product Tour" << false;
    // A name equal to another entry's except for letter case is refused, and the old name stays.
    QTest::newRow("other letter case of another") << "empty project"
                                                  << "Product Demo" << true;
    // The entry's own name in other letters is accepted and stored as typed.
    QTest::newRow("own name in other letter case") << "PRODUCT demo"
                                                   << "PRODUCT demo" << false;
    // A slash or a dot-dot name is refused.
    QTest::newRow("slash") << "a/b"
                           << "Product Demo" << true;
    QTest::newRow("dot dot") << ".."
                             << "Product Demo" << true;
    // 100 characters are accepted while 300 are refused.
    QTest::newRow("longest") << QString(100, 'x') << QString(100, 'x') << false;
    QTest::newRow("too long") << QString(300, 'x') << "Product Demo" << true;
    // A name containing a right-to-left override character is refused.
    QTest::newRow("direction override") << QStringLiteral("Invoice \u202Efdp.exe") << "Product Demo" << true;
}

void TestLibraryWidget::renameInPlace()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, refused);

    fill(m_full);
    // The row's own signal is emitted as its in-place editor would emit it.
    emit m_page->rowForId(m_full)->nameChanged(typed);
    // The index, the document file and the row must all end with the same name.
    QCOMPARE(Project::instance()->item(m_full)->property("name").toString(), stored);
    QCOMPARE(documentName(m_full), stored);
    QCOMPARE(m_page->rowForId(m_full)->name(), stored);
    QCOMPARE(MessageBox::shownTexts().size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(MessageBox::shownTexts().first(), libraryNameProblem(typed, m_full));
    QString orderProblem;
    // Product Demo stays first on disk, renamed or not; the trailing "|" keeps a longer name from
    // matching as a prefix.
    QVERIFY(structureOnDisk(&orderProblem).startsWith(stored + "|"));

    // Inside a group the group row renames its project.
    auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
    // A member is renamed through the group row's sub-item widget.
    emit group->subItemWidget(m_beta)->nameChanged("Gamma Member");
    QCOMPARE(Project::instance()->item(m_beta)->property("name").toString(), QStringLiteral("Gamma Member"));
    QCOMPARE(documentName(m_beta), QStringLiteral("Gamma Member"));
}

void TestLibraryWidget::namesCompareWithoutCaseEverywhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("same") << "Product Demo" << true;
    QTest::newRow("lower case") << "product demo" << true;
    QTest::newRow("upper case") << "PRODUCT DEMO" << true;
    // Blanks around the name are ignored and case is ignored.
    QTest::newRow("mixed, with blanks around") << "  pRoDuCt dEmO " << true;
    // An accented letter is a different letter, so this name is free.
    QTest::newRow("accented letter") << QStringLiteral("Product Démo") << false;
    QTest::newRow("another word") << "Product Demos" << false;
}

// Creating, duplicating and renaming tell "Demo" and "demo" apart the same way: not at all, since a
// server that ignores case would publish both into one folder.
void TestLibraryWidget::namesCompareWithoutCaseEverywhere()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    Project *project = Project::instance();

    // Creating asks the library index.
    QCOMPARE(project->nameExists(name), taken);
    // The second argument leaves that entry out, so Product Demo's own name does not count as
    // taken for it.
    QCOMPARE(project->nameExists(name, m_full), false);

    // Renaming another entry.
    fill(m_empty);
    // Renaming Empty Project to a taken name is refused with one message; a free one is stored
    // simplified.
    emit m_page->rowForId(m_empty)->nameChanged(name);
    QCOMPARE(project->item(m_empty)->property("name").toString(),
             taken ? QStringLiteral("Empty Project") : name.simplified());
    QCOMPARE(MessageBox::shownTexts().size(), taken ? 1 : 0);

    // Duplicating: the copy's name is free in every letter case.
    const int clash = project->addItem("http://127.0.0.1/", name.trimmed() + "-1", QString(), false, -1);
    QVERIFY(clash > 0);
    const int copy = project->duplicateItem(m_full);
    QVERIFY(copy > 0);
    QCOMPARE(project->item(copy)->property("name").toString(),
             taken ? QStringLiteral("Product Demo-2") : QStringLiteral("Product Demo-1"));
}

void TestLibraryWidget::groupSettingsHelpOpensItsSection_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("section");
    // The name help opens the page without a section.
    QTest::newRow("group name") << "ui_showHelp1" << QString();
    QTest::newRow("meta description") << "ui_showHelp4"
                                      << "meta-description";
    QTest::newRow("meta title") << "ui_showHelp5"
                                << "meta-title";
    QTest::newRow("analytics id") << "ui_showHelp6"
                                  << "analytics-id";
}

// The meta and analytics help buttons open the shipped help page at a section that exists there.
void TestLibraryWidget::groupSettingsHelpOpensItsSection()
{
    QFETCH(QString, button);
    QFETCH(QString, section);
    QList<QUrl> opened;
    // The opener hook records each URL instead of starting a browser and reports success.
    SystemBrowser::setOpenerForTesting([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    // The guard removes the hook even when a failed check returns early.
    auto restore = qScopeGuard([] { SystemBrowser::setOpenerForTesting(nullptr); });
    GroupSettingsDialog dialog(QStringLiteral("Team"), QString(), QString(), QString(), QString(), QString(),
                               nullptr);
    auto *help = dialog.findChild<QPushButton *>(button);
    QVERIFY(help);
    help->click();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().isLocalFile());
    // The fragment of the page reached must name the row's section, and the page file must contain
    // an element with that id.
    const QUrl reached = TestSupport::helpPageReached(opened.first());
    QCOMPARE(reached.fragment(), section);
    QFile page(reached.toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    if (!section.isEmpty())
        QVERIFY2(html.contains("id=\"" + section.toUtf8() + "\""), qPrintable(section));
}

void TestLibraryWidget::groupSettingsDialog()
{
    fill(m_group);
    // The hook plays the user in any modal dialog: it fills the group settings, presses OK and
    // returns the dialog's result; any other dialog is rejected.
    ModalDialog::setAnswerForTesting([](QDialog *dialog) {
        auto *settings = qobject_cast<GroupSettingsDialog *>(dialog);
        if (!settings)
            return int(QDialog::Rejected);
        // The name is stored simplified as "Sales Road" and becomes the title too; the meta title
        // is simplified to "Our tour".
        settings->ui_name->setText("  Sales   Road ");
        settings->ui_description->clear();
        settings->ui_cta->setText("Book a call");
        settings->ui_meta_title->setText("Our  tour");
        settings->ui_meta_description->setText("Meta");
        settings->ui_meta_analyticsId->setText("G-123");
        settings->ui_btnOK->click();
        return settings->result();
    });
    QSignalSpy renameOnline(m_page.data(), &LibraryWidget::renamePublishedRequested);
    emit m_page->rowForId(m_group)->changeGroupSettings();

    QCOMPARE(Project::instance()->item(m_group)->property("name").toString(), QStringLiteral("Sales Road"));
    QCOMPARE(m_page->rowForId(m_group)->name(), QStringLiteral("Sales Road"));
    const QJsonObject file = readJson(Project::instance()->itemFolderPath(m_group) + "/group.json");
    QScopedPointer<Document> document(Project::instance()->openDocument(m_group));
    QCOMPARE(document->property("document.name").toString(), QStringLiteral("Sales Road"));
    QCOMPARE(document->property("document.title").toString(), QStringLiteral("Sales Road"));
    QCOMPARE(document->property("document.description").toString(), QString());
    QCOMPARE(document->property("document.menu.cta").toString(), QStringLiteral("Book a call"));
    QCOMPARE(document->property("document.meta.title").toString(), QStringLiteral("Our tour"));
    QCOMPARE(document->property("document.meta.description").toString(), QStringLiteral("Meta"));
    QCOMPARE(document->property("document.analytics.id").toString(), QStringLiteral("G-123"));
    // The group is not published, so no online rename is asked for.
    QCOMPARE(renameOnline.count(), 0);

    // A published group's new name goes on to publishing; closing the dialog changes nothing.
    document->setProperty("document.publish.url", "https://example.invalid/Sales Road/index.html");
    document->setProperty("document.ftp.id", "1");
    QVERIFY(document->save());
    ModalDialog::setAnswerForTesting([](QDialog *dialog) {
        auto *settings = qobject_cast<GroupSettingsDialog *>(dialog);
        settings->ui_name->setText("Sales Way");
        settings->ui_btnOK->click();
        return settings->result();
    });
    emit m_page->rowForId(m_group)->changeGroupSettings();
    QCOMPARE(renameOnline.count(), 1);
    QCOMPARE(renameOnline.first(), (QVariantList{m_group, "Sales Road", "Sales Way"}));

    // Close leaves the dialog without storing the typed name.
    ModalDialog::setAnswerForTesting([](QDialog *dialog) {
        auto *settings = qobject_cast<GroupSettingsDialog *>(dialog);
        settings->ui_name->setText("Never Stored");
        settings->ui_btnClose->click();
        return settings->result();
    });
    emit m_page->rowForId(m_group)->changeGroupSettings();
    QCOMPARE(Project::instance()->item(m_group)->property("name").toString(), QStringLiteral("Sales Way"));
}

void TestLibraryWidget::groupSettingsRefuseBadNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << "   ";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("backslash") << "a\\b";
    // A group name that matches a project's name in other letters is also refused, so groups and
    // projects share one set of names.
    QTest::newRow("taken in other case") << "PRODUCT demo";
}

void TestLibraryWidget::groupSettingsRefuseBadNames()
{
    QFETCH(QString, name);
    fill(m_group);
    {
        // The group is marked as published so that a rename wrongly accepted would show up as a
        // renamePublishedRequested signal.
        QScopedPointer<Document> document(Project::instance()->openDocument(m_group));
        document->setProperty("document.publish.url", "https://example.invalid/Sales Tour/index.html");
        document->setProperty("document.ftp.id", "1");
        QVERIFY(document->save());
    }
    bool stayedOpen = false;
    // OK with a bad name must leave the dialog open with one message; Cancel then closes it so the
    // emit returns.
    ModalDialog::setAnswerForTesting([&stayedOpen, name](QDialog *dialog) {
        auto *settings = qobject_cast<GroupSettingsDialog *>(dialog);
        settings->ui_name->setText(name);
        settings->ui_btnOK->click();
        stayedOpen = settings->result() != QDialog::Accepted;
        settings->ui_btnCancel->click();
        return settings->result();
    });
    QSignalSpy renameOnline(m_page.data(), &LibraryWidget::renamePublishedRequested);
    emit m_page->rowForId(m_group)->changeGroupSettings();
    QVERIFY(stayedOpen);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QCOMPARE(renameOnline.count(), 0);
    QCOMPARE(Project::instance()->item(m_group)->property("name").toString(), QStringLiteral("Sales Tour"));
    QCOMPARE(documentName(m_group), QStringLiteral("Sales Tour"));
}

void TestLibraryWidget::subProjectSettingsDialog()
{
    fill(m_group);
    ModalDialog::setAnswerForTesting([](QDialog *dialog) {
        auto *settings = qobject_cast<GroupProjectSettingsDialog *>(dialog);
        // The member's name is stored simplified as "Alpha Two", in the index, the row and the
        // document alike.
        settings->ui_name->setText(" Alpha   Two ");
        settings->ui_description->setText("About alpha");
        settings->ui_btnOK->click();
        return settings->result();
    });
    auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
    emit qobject_cast<LibraryGroupItemWidget *>(group->subItemWidget(m_alpha))
        ->changeGroupSubProjectSettings();
    QCOMPARE(Project::instance()->item(m_alpha)->property("name").toString(), QStringLiteral("Alpha Two"));
    QCOMPARE(group->subItemWidget(m_alpha)->name(), QStringLiteral("Alpha Two"));
    QScopedPointer<Document> document(Project::instance()->openDocument(m_alpha));
    QCOMPARE(document->property("document.name").toString(), QStringLiteral("Alpha Two"));
    QCOMPARE(document->property("document.description").toString(), QStringLiteral("About alpha"));
}

void TestLibraryWidget::groupStyleChoiceIsStored()
{
    fill(m_group);
    const QList<ContentsStyle *> styles = Styles::instance()->styles();
    // The combo box holds one entry per loaded style.
    QCOMPARE(m_page->ui_groupStyle->count(), styles.size());
    const QByteArray before = readBytes(Project::instance()->itemFolderPath(m_group) + "/group.json");
    // Refilling the combo box stores nothing, also for an id no style has.
    m_page->fillStyleComboBox(999999);
    // An id that no style has falls back to the first entry.
    QCOMPARE(m_page->ui_groupStyle->currentIndex(), 0);
    QCOMPARE(readBytes(Project::instance()->itemFolderPath(m_group) + "/group.json"), before);

    // A user's choice stores the chosen style's id in the group document, under "settings" in
    // group.json.
    m_page->ui_groupStyle->setCurrentIndex(1);
    QScopedPointer<Document> document(Project::instance()->openDocument(m_group));
    QCOMPARE(document->property("document.menu.style").toInt(), styles.at(1)->id());
    QCOMPARE(readJson(Project::instance()->itemFolderPath(m_group) + "/group.json")
                 .value("settings")
                 .toObject()
                 .value("document.menu.style"),
             QJsonValue(styles.at(1)->id()));

    QSignalSpy editStyles(m_page.data(), &LibraryWidget::editStylesSignal);
    // The settings button asks to edit the style now chosen, passing its id.
    m_page->ui_groupSettings->click();
    QCOMPARE(editStyles.first().first().toInt(), styles.at(1)->id());
}

void TestLibraryWidget::unreadableProjectIsMarked()
{
    const QString file = Project::instance()->itemFolderPath(m_empty) + "/project.json";
    // The project file is made unreadable before the list is filled.
    QVERIFY(writeBytes(file, "{ not json"));
    fill(m_full);
    // Filling the list does not mark the row; the document is read only when the project is
    // opened.
    QVERIFY(!m_page->rowForId(m_empty)->isUnreadable());

    // Opening the project moves the bad file aside under a name starting
    // "project.json.unreadable-" and names that file in one message.
    m_page->on_ui_listProjects_itemClicked(m_page->itemForId(m_empty));
    const QString movedAside = Project::instance()->movedAsideDocumentPath(m_empty);
    QVERIFY(!movedAside.isEmpty());
    QVERIFY(QFileInfo(movedAside).fileName().startsWith("project.json.unreadable-"));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().contains(QFileInfo(movedAside).fileName()));
    QVERIFY(m_page->rowForId(m_empty)->isUnreadable());
    QVERIFY(m_page->rowForId(m_empty)->toolTip().isEmpty() ||
            m_page->rowForId(m_empty)->toolTip().contains(QFileInfo(movedAside).fileName()));
    // No cards are shown for the unreadable project.
    QCOMPARE(m_page->ui_screensWidget->count(), 0);

    // Told once; a refill keeps the mark.
    m_page->on_ui_listProjects_itemClicked(m_page->itemForId(m_empty));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    m_page->fillProjects(m_full);
    QVERIFY(m_page->rowForId(m_empty)->isUnreadable());
    QVERIFY(!m_page->rowForId(m_full)->isUnreadable());
}

void TestLibraryWidget::createButtonAndPanels()
{
    fill();
    // A click at x 74 goes straight to the new-project panel and hides the bottom bar; parentId -1
    // means top level.
    QTest::mouseClick(m_page->ui_addProject, Qt::LeftButton, Qt::NoModifier, QPoint(74, 10));
    QCOMPARE(m_page->ui_stackedWidget->currentWidget(), m_page->pageCreateDemo);
    QVERIFY(!m_page->bottomBar()->isVisible());
    QCOMPARE(m_page->pageCreateDemo->parentId, -1);
    emit m_page->pageCreateDemo->cancelClicked();
    QCOMPARE(m_page->ui_stackedWidget->currentWidget(), m_page->pageScreens);
    QVERIFY(m_page->bottomBar()->isVisible());
    QVERIFY(!m_page->ui_btnPublish->isVisibleTo(m_page.data()));

    // A click at x 75 stays on the screens page and opens the project menu with two entries
    // instead.
    QTest::mouseClick(m_page->ui_addProject, Qt::LeftButton, Qt::NoModifier, QPoint(75, 10));
    QCOMPARE(m_page->ui_stackedWidget->currentWidget(), m_page->pageScreens);
    QTRY_VERIFY(m_page->projectMenu()->isVisible());
    QCOMPARE(m_page->projectMenu()->actions().size(), 2);
    // The menu's second entry opens the new-group panel.
    m_page->projectMenu()->actions().at(1)->trigger();
    m_page->projectMenu()->hide();
    QCOMPARE(m_page->ui_stackedWidget->currentWidget(), m_page->pageCreateGroup);

    // Completed panels ask the main window; the page itself adds nothing.
    QSignalSpy group(m_page.data(), &LibraryWidget::newGroupAdded);
    m_page->pageCreateGroup->name = "Team";
    m_page->pageCreateGroup->menuDescription = "Ours";
    emit m_page->pageCreateGroup->wizardCompleted();
    // The completed panel only emits newGroupAdded with its name and description; the page then
    // returns to the screens.
    QCOMPARE(group.first(), (QVariantList{"Team", "Ours"}));
    QCOMPARE(m_page->ui_stackedWidget->currentWidget(), m_page->pageScreens);

    // Adding from a group row opens the project panel with that group as parent.
    emit m_page->rowForId(m_group)->addProjectToGroup(m_group);
    QCOMPARE(m_page->ui_stackedWidget->currentWidget(), m_page->pageCreateProjectGroup);
    QCOMPARE(m_page->pageCreateProjectGroup->parentId, m_group);
    QSignalSpy project(m_page.data(), &LibraryWidget::newProjectAdded);
    m_page->pageCreateProjectGroup->url = "http://127.0.0.1/";
    m_page->pageCreateProjectGroup->name = "Delta";
    m_page->pageCreateProjectGroup->menuDescription = "About";
    emit m_page->pageCreateProjectGroup->wizardCompleted();
    QCOMPARE(project.first(), (QVariantList{"http://127.0.0.1/", "Delta", "About", m_group}));
    // Still five entries: the page asks the main window through signals and adds nothing itself.
    QCOMPARE(Project::instance()->items().size(), 5);
}

void TestLibraryWidget::bottomBarRoutes()
{
    fill(m_full);
    QSignalSpy addScreens(m_page.data(), &LibraryWidget::addScreensSignal);
    QSignalSpy edit(m_page.data(), &LibraryWidget::editProjectSignal);
    m_page->bottomBar()->ui_addScreens->click();
    m_page->bottomBar()->ui_editDemo->click();
    QCOMPARE(addScreens.takeFirst(), QVariantList{m_full});
    // A top-level project is edited with false as the second value, and a group member with true.
    QCOMPARE(edit.takeFirst(), (QVariantList{m_full, false}));

    // A group without a chosen project: Add opens the panel for a new project in it, Edit does nothing.
    m_page->ui_listProjects->setCurrentItem(m_page->itemForId(m_group));
    m_page->on_ui_listProjects_itemClicked(m_page->itemForId(m_group));
    m_page->bottomBar()->ui_addScreens->click();
    QCOMPARE(addScreens.count(), 0);
    QCOMPARE(m_page->ui_stackedWidget->currentWidget(), m_page->pageCreateProjectGroup);
    m_page->setScreenWidget();
    // Edit does nothing without a chosen project in the group.
    m_page->createDemoForProject();
    QCOMPARE(edit.count(), 0);

    auto *group = qobject_cast<LibraryGroupWidget *>(m_page->rowForId(m_group));
    // After choosing Alpha Member, both buttons act on it.
    group->on_ui_listWidget_itemClicked(group->ui_listWidget->item(0));
    m_page->bottomBar()->ui_addScreens->click();
    m_page->bottomBar()->ui_editDemo->click();
    QCOMPARE(addScreens.takeFirst(), QVariantList{m_alpha});
    QCOMPARE(edit.takeFirst(), (QVariantList{m_alpha, true}));
}

void TestLibraryWidget::publishingEntryPoints()
{
    {
        // An address and profile mark Product Demo as published, so View appears.
        QScopedPointer<Document> document(Project::instance()->openDocument(m_full));
        document->setProperty("document.publish.url", "https://example.invalid/Product Demo/index.html");
        document->setProperty("document.ftp.id", "3");
        QVERIFY(document->save());
    }
    fill(m_full);
    QVERIFY(m_page->ui_btnView->isVisibleTo(m_page.data()));

    QList<QUrl> opened;
    SystemBrowser::setOpenerForTesting([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    m_page->ui_btnView->click();
    QCOMPARE(opened.size(), 1);
    // View opens the published address, with the blank encoded as %20, plus a query that starts
    // with "r=".
    QCOMPARE(opened.first().adjusted(QUrl::RemoveQuery).toEncoded(),
             QByteArray("https://example.invalid/Product%20Demo/index.html"));
    QVERIFY(opened.first().query().startsWith("r="));

    // Publishing starts with the profile choice; cancelling it publishes nothing.
    QStringList titles;
    // The hook records each dialog's title and rejects it.
    ModalDialog::setAnswerForTesting([&titles](QDialog *dialog) {
        titles << dialog->windowTitle();
        return int(QDialog::Rejected);
    });
    QSignalSpy publish(m_page.data(), &LibraryWidget::publishRequested);
    m_page->ui_btnPublish->click();
    emit m_page->rowForId(m_group)->publishGroup();
    // Both the Publish button and the group row's publishGroup emit publishRequested, the second
    // with the group's id; each first shows a dialog titled "Publish" and the entry's name.
    QCOMPARE(publish.count(), 2);
    QCOMPARE(publish.at(1), QVariantList{m_group});
    QCOMPARE(titles, (QStringList{"Publish Product Demo", "Publish Sales Tour"}));
    // Publishing does not open the browser again.
    QVERIFY(opened.size() == 1);

    // Renaming a published project asks publishing to follow; deleting with the box ticked asks for the
    // remote removal before the local one.
    QSignalSpy renameOnline(m_page.data(), &LibraryWidget::renamePublishedRequested);
    emit m_page->rowForId(m_full)->nameChanged("Product Road");
    QCOMPARE(renameOnline.first(), (QVariantList{m_full, "Product Demo", "Product Road"}));

    const QString folder = Project::instance()->itemFolderPath(m_full);
    bool folderThereWhenAsked = false;
    // This slot records whether the project folder still existed when remote removal was asked
    // for, showing that remote removal comes before local deletion.
    connect(m_page.data(), &LibraryWidget::removePublishedRequested, this,
            [&](int, const QString &) { folderThereWhenAsked = QFileInfo(folder).isDir(); });
    QSignalSpy removeOnline(m_page.data(), &LibraryWidget::removePublishedRequested);
    emit m_page->rowForId(m_full)->deleteProject(true);
    // The rename could not reach the server (no such profile), so the published folder keeps its old name.
    QCOMPARE(removeOnline.first(), (QVariantList{m_full, "Product Demo"}));
    QVERIFY(folderThereWhenAsked);
    QVERIFY(!QFileInfo::exists(folder));
}

void TestLibraryWidget::projectMenuShowsViewOnlyWhenPublished()
{
    fill();
    auto *row = qobject_cast<LibraryItemWidget *>(m_page->rowForId(m_full));
    auto texts = [row] {
        QStringList list;
        for (const QAction *action : row->menu()->actions())
            list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    // Rebuilding twice must not add actions a second time.
    row->arrangeMenu(false);
    row->arrangeMenu(false);
    QCOMPARE(texts(), (QStringList{"Publish", "-", "Duplicate", "-", "Delete"}));
    row->arrangeMenu(true);
    // Published projects get View after Publish, with its own separator.
    QCOMPARE(texts(), (QStringList{"Publish", "-", "View", "-", "Duplicate", "-", "Delete"}));
    row->arrangeMenu(false);
    QCOMPARE(texts(), (QStringList{"Publish", "-", "Duplicate", "-", "Delete"}));
}

QTEST_MAIN(TestLibraryWidget)
#include "TestLibraryWidget.moc"
