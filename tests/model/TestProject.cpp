/*
 * Tests Project, the list of library entries kept in an index file alongside one numbered folder
 * per project or group. All files are real, under a temporary home, and the library root is reset
 * before each test. The tests cover loading the index in its various states: migrating old
 * versions, setting aside files that cannot be read, and keeping in the file the entries it cannot
 * show. They also cover adding, duplicating, removing, renaming and sorting entries, and what each
 * leaves on disk when a step fails. Beyond that they cover the name rules and opening documents,
 * including from a second thread. LockedPath, UnreadableFile and FileSizeLimit make file access
 * fail while they are in scope.
 */
#include "LibraryFixture.h"
#include "LockedPath.h"
#include "MessageCapture.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepFlowProperties.h"
#include "model/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopedPointer>
#include <QThread>
#include <QtTest>

#include <unistd.h>

using namespace LibraryFixture;

class TestProject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtInIndexIsAnEmptyLibrary();
    void loadIndexFiles_data();
    void loadIndexFiles();
    void unreadableIndexIsNeverOverwritten();
    void indexThatCannotBeOpenedBlocksSaving();
    void skippedEntriesStayInTheFile();
    void indexPartsThatCannotBeShownAreTold_data();
    void indexPartsThatCannotBeShownAreTold();
    void unfitLibraryFilesAreSetAside_data();
    void unfitLibraryFilesAreSetAside();
    void oldIndexMigratesDocuments_data();
    void oldIndexMigratesDocuments();

    void addItemCreatesFolderAndDocument();
    void addItemReusesFreeIdsAndFolders();
    void addItemLeavesNothingBehindOnFailure_data();
    void addItemLeavesNothingBehindOnFailure();

    void duplicateNames_data();
    void duplicateNames();
    void duplicateItemCopiesFolderAndClearsPublishing();
    void duplicateItemLeavesNothingBehindOnFailure_data();
    void duplicateItemLeavesNothingBehindOnFailure();
    void duplicateGroupCopiesEveryProject();

    void removeItemRemovesFoldersAndRenumbers();
    void removeRefusesFoldersOutsideLibrary_data();
    void removeRefusesFoldersOutsideLibrary();
    void renameAndNames_data();
    void renameAndNames();
    void itemNameRule_data();
    void itemNameRule();
    void renameEntryMovesThePublishedFolder_data();
    void renameEntryMovesThePublishedFolder();
    void renameEntryRefusedChangesNothing_data();
    void renameEntryRefusedChangesNothing();
    void renameEntryReportsWhatItCouldNotSave_data();
    void renameEntryReportsWhatItCouldNotSave();
    void storePublishedAddress();

    void saveThatCannotCommitKeepsOldFile_data();
    void saveThatCannotCommitKeepsOldFile();
    void sortIsStableAndGroupsChildren();
    void openDocumentFailures_data();
    void openDocumentFailures();
    void openDocumentFromAnotherThread();
    void allChildrenHaveSteps_data();
    void allChildrenHaveSteps();

private:
    static QString indexPath() { return Project::indexFilePath(); }
    static QList<int> ids(const Project &project);
    static QString folderOf(const Project &project, int id);
    static int addProjectWithSteps(Project &project, const QString &name, int parentId, int steps);
};

void TestProject::initTestCase()
{
    // Every test writes into the library, so the tests refuse to run unless the home folder is a
    // temporary one.
    QVERIFY(TestSupport::homeIsTemporary());
}

void TestProject::init()
{
    // Each test starts from an empty library root, so ids and folder numbers count from 1 again.
    QVERIFY(resetLibraryRoot());
}

QList<int> TestProject::ids(const Project &project)
{
    QList<int> result;
    // items() is in the project's current sorted order, so the list shows that order as well as
    // the ids.
    for (const QObject *entry : project.items())
        result.append(entry->property("id").toInt());
    return result;
}

QString TestProject::folderOf(const Project &project, int id)
{
    return project.itemFolderPath(id);
}

int TestProject::addProjectWithSteps(Project &project, const QString &name, int parentId, int steps)
{
    // The helper adds a project under parentId and saves a screen with the given number of steps
    // into its document. It returns -1 when the document cannot be opened or saved.
    const int id = project.addItem(QStringLiteral("http://127.0.0.1/"), name, QString(), false, parentId);
    QScopedPointer<Document> document(project.openDocument(id));
    if (!document)
        return -1;
    QList<StepAction *> list;
    // Steps are numbered from 1 up to steps; with zero steps the screen has none.
    for (int order = 1; order <= steps; ++order)
        list.append(makeStep(order));
    addScreen(*document, name, list);
    return document->save() ? id : -1;
}

void TestProject::builtInIndexIsAnEmptyLibrary()
{
    // The index shipped in the resources becomes the library's index. The owner is then given read
    // and write permission, because the copied file may not have it.
    QVERIFY(QFile::copy(QStringLiteral(":/files/Resources/quillet.json"), indexPath()));
    QFile::setPermissions(indexPath(), QFile::ReadOwner | QFile::WriteOwner);
    const QJsonObject index = readJson(indexPath());
    QCOMPARE(index.value("copyright").toString(), storeCopyrightText());
    QCOMPARE(index.value("app.version").toString(), QStringLiteral("2.2.0.0"));
    QCOMPARE(index.value("document.version").toString(), QStringLiteral("1.1"));
    QVERIFY(index.value("projects").isArray());

    // Loading a fitting, current index must not write it back, and comparing the bytes proves that
    // it did not.
    const QByteArray before = readBytes(indexPath());
    Project project;
    QVERIFY(project.load());
    QVERIFY(project.items().isEmpty());
    QCOMPARE(readBytes(indexPath()), before);
}

void TestProject::loadIndexFiles_data()
{
    // loads is what load() returns; idsInOrder and orders are the ids and order values of items()
    // after load; rewritten says whether the bytes on disk changed.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QList<int>>("idsInOrder");
    QTest::addColumn<QList<int>>("orders");
    QTest::addColumn<bool>("rewritten");

    QTest::newRow("valid, sorted on load, not written")
        << "index-valid.json" << true << QList<int>{1, 2, 3} << QList<int>{1, 2, 1} << false;
    // A row that does not load has no items, hence the empty lists.
    QTest::newRow("other marker") << "index-other-marker.json" << false << QList<int>{} << QList<int>{}
                                  << false;
    QTest::newRow("truncated JSON") << "index-truncated.json" << false << QList<int>{} << QList<int>{}
                                    << false;
    QTest::newRow("not an object") << "index-array.json" << false << QList<int>{} << QList<int>{} << false;
    // Missing keys are filled in, which changes the entries and so forces a save. Id 4 comes first
    // because its missing order is taken as 0.
    QTest::newRow("missing parent, type and order")
        << "index-missing-keys.json" << true << QList<int>{4, 1, 2} << QList<int>{0, 1, 2} << true;
    // Older files kept their entries in list order: that order is numbered before sorting.
    QTest::newRow("version 1.0 renumbers in file order and saves")
        << "index-version-1.0.json" << true << QList<int>{2, 1} << QList<int>{1, 2} << true;
    QTest::newRow("no version migrates, renumbers and saves")
        << "index-no-version.json" << true << QList<int>{1} << QList<int>{1} << true;
    // Entries whose folders lie outside the library are dropped from the list but not from the
    // file, so the file is not rewritten.
    QTest::newRow("folders outside the library are left out")
        << "index-bad-folders.json" << true << QList<int>{4} << QList<int>{4} << false;
}

void TestProject::loadIndexFiles()
{
    QFETCH(QString, fixture);
    QFETCH(bool, loads);
    QFETCH(QList<int>, idsInOrder);
    QFETCH(QList<int>, orders);
    QFETCH(bool, rewritten);

    QVERIFY(installIndexFixture(fixture));
    const QByteArray before = readBytes(indexPath());
    Project project;
    // On failure items() is empty as well.
    QCOMPARE(project.load(), loads);
    QCOMPARE(ids(project), idsInOrder);
    QList<int> loadedOrders;
    for (const QObject *entry : project.items())
        loadedOrders.append(entry->property("order").toInt());
    QCOMPARE(loadedOrders, orders);

    // An index that cannot be loaded is moved aside whole: nothing is left at the index path, and
    // the moved file holds exactly the old bytes.
    if (!loads) {
        QVERIFY(!project.lastErrorText().isEmpty());
        QVERIFY(!QFile::exists(indexPath()));
        QCOMPARE(readBytes(project.movedAsidePath()), before);
        return;
    }
    QVERIFY(project.movedAsidePath().isEmpty());
    const QByteArray after = readBytes(indexPath());
    // The bytes must differ exactly when the row expects a rewrite, so a needless save fails as
    // surely as a missing one.
    QCOMPARE(after != before, rewritten);
    if (rewritten) {
        const QJsonObject index = readJson(indexPath());
        QCOMPARE(index.value("document.version").toString(), QStringLiteral("1.1"));
        QCOMPARE(index.value("copyright").toString(), storeCopyrightText());
        QCOMPARE(index.value("projects").toArray().size(), idsInOrder.size());
        for (const QJsonValue &value : index.value("projects").toArray()) {
            const QJsonObject entry = value.toObject();
            for (const char *key : {"id", "parent", "name", "url", "folder", "type", "order"})
                QVERIFY2(entry.contains(QLatin1String(key)), key);
        }
    }
    // Whatever the file held, every loaded entry ends up with a valid folder name, a parent and a
    // type.
    for (const QObject *entry : project.items()) {
        QVERIFY(Project::isValidFolderName(entry->property("folder").toString()));
        QVERIFY(entry->property("parent").isValid());
        QVERIFY(!entry->property("type").toString().isEmpty());
    }
}

void TestProject::unreadableIndexIsNeverOverwritten()
{
    QVERIFY(installIndexFixture("index-truncated.json"));
    const QByteArray original = readBytes(indexPath());
    Project project;
    QVERIFY(!project.load());
    // The moved-aside name is the index path followed by .unreadable- and more, and the error text
    // names it so the user can find the file.
    const QString aside = project.movedAsidePath();
    QVERIFY(aside.startsWith(indexPath() + ".unreadable-"));
    QVERIFY(project.lastErrorText().contains(aside));

    // Saving afterwards writes a fresh index at the old path and leaves the moved file's bytes as
    // they were.
    QVERIFY(project.addItem("http://127.0.0.1/", "Fresh", QString(), false, -1) > 0);
    QVERIFY(project.save());
    QCOMPARE(readBytes(aside), original);
    QCOMPARE(readJson(indexPath()).value("projects").toArray().size(), 1);
}

void TestProject::indexThatCannotBeOpenedBlocksSaving()
{
    QVERIFY(installIndexFixture("index-valid.json"));
    const QByteArray original = readBytes(indexPath());
    Project project;
    {
        // While the file cannot be opened, load fails without moving it aside, because its content
        // could not be judged; isFileBlocked reports this state.
        UnreadableFile unreadable(indexPath());
        QVERIFY(unreadable.isUnreadable());
        QVERIFY(!project.load());
        QVERIFY(project.isFileBlocked());
        QVERIFY(project.movedAsidePath().isEmpty());
        QVERIFY(project.items().isEmpty());
        // Adding still works in memory, but save refuses, so an almost empty list never replaces
        // the index that could not be opened. The error names the file with native separators.
        QVERIFY(project.addItem("http://127.0.0.1/", "Fresh", QString(), false, -1) > 0);
        QVERIFY(!project.save());
        QVERIFY(project.lastErrorText().contains(QDir::toNativeSeparators(indexPath())));
    }
    // Once the guard goes out of scope the file can be read again, and it is unchanged.
    QCOMPARE(readBytes(indexPath()), original);

    // Once it can be read again, it loads and saves as usual.
    Project again;
    QVERIFY(again.load());
    QVERIFY(!again.isFileBlocked());
    QVERIFY(again.save());
}

void TestProject::skippedEntriesStayInTheFile()
{
    QVERIFY(installIndexFixture("index-bad-folders.json"));
    // The projects array as it is before load, so the test can check that every skipped entry
    // survives the save.
    const QJsonArray before = readJson(indexPath()).value("projects").toArray();
    Project project;
    QVERIFY(project.load());
    QCOMPARE(ids(project), QList<int>{4});
    const QString told = project.skippedEntriesText();
    // Skipped entries are named in quotes; the one entry that loads is not among them.
    for (const char *name : {"\"Escapes\"", "\"No folder\"", "\"Root\""})
        QVERIFY2(told.contains(QLatin1String(name)), name);
    QVERIFY(!told.contains(QLatin1String("Good")));

    // A new item takes an id no skipped entry holds.
    QCOMPARE(project.addItem("http://127.0.0.1/", "Fresh", QString(), false, -1), 5);
    QVERIFY(project.save());
    const QJsonArray after = readJson(indexPath()).value("projects").toArray();
    // Five entries after saving: the three skipped ones, the shown one and the new one.
    QCOMPARE(after.size(), 5);
    for (const QJsonValue &entry : before) {
        // Only the skipped entries must come back unchanged as JSON values; the shown entry is not
        // compared.
        if (entry.toObject().value("name").toString() != QLatin1String("Good"))
            QVERIFY2(after.contains(entry), qPrintable(entry.toObject().value("name").toString()));
    }

    Project reloaded;
    QVERIFY(reloaded.load());
    QCOMPARE(ids(reloaded), (QList<int>{4, 5}));
    // After a reload the skipped entries are still skipped and still reported.
    QVERIFY(!reloaded.skippedEntriesText().isEmpty());
}

void TestProject::indexPartsThatCannotBeShownAreTold_data()
{
    QTest::addColumn<QByteArray>("projects");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QString>("told");

    // Builds one entry whose folder is its id padded to eight digits, for example id 3 gives
    // 00000003, so that only parent and type can make it unfit.
    const auto entry = [](int id, int parent, const char *name, const char *type) {
        return QStringLiteral(R"({"id": %1, "parent": %2, "name": "%3", "url": "", "folder": "%4",
                                 "type": "%5", "order": 1})")
            .arg(id)
            .arg(parent)
            .arg(QLatin1String(name))
            .arg(id, 8, 10, QLatin1Char('0'))
            .arg(QLatin1String(type));
    };
    // projects is a JSON string rather than an array, so nothing can be shown and the whole list
    // is reported as unreadable.
    QTest::newRow("list is a string")
        << QByteArray("\"projects\"") << QList<int>{} << "The library's list of demos could not be read";
    // Ring A and Ring B name each other as parent, and Inside lies under Ring A, so all three are
    // reported. Only Top, with parent -1, is shown.
    QTest::newRow("groups contain each other")
        << QStringLiteral("[%1, %2, %3, %4]")
               .arg(entry(1, 2, "Ring A", "group"), entry(2, 1, "Ring B", "group"),
                    entry(3, 1, "Inside", "project"), entry(4, -1, "Top", "project"))
               .toUtf8()
        << QList<int>{4} << "groups contain each other: \"Ring A\", \"Ring B\", \"Inside\"";
    QTest::newRow("group is its own parent")
        << QStringLiteral("[%1, %2]")
               .arg(entry(1, 1, "Self", "group"), entry(2, -1, "Top", "project"))
               .toUtf8()
        << QList<int>{2} << "groups contain each other: \"Self\"";
}

// What an index holds that no page could show opens the rest and is told; nothing of it is lost.
void TestProject::indexPartsThatCannotBeShownAreTold()
{
    QFETCH(QByteArray, projects);
    QFETCH(QList<int>, shown);
    QFETCH(QString, told);

    const QByteArray index = "{\"copyright\": \"" + storeCopyrightText().toUtf8() +
                             "\", \"document.version\": \"1.1\", \"projects\": " + projects + "}";
    QVERIFY(writeBytes(indexPath(), index));
    Project project;
    QVERIFY(project.load());
    QCOMPARE(ids(project), shown);
    QVERIFY2(project.skippedEntriesText().contains(told), qPrintable(project.skippedEntriesText()));

    // After the save the unusual text may have been set aside; it is looked for in an aside file
    // first and otherwise in the index itself.
    QVERIFY(project.save());
    const QStringList aside = QDir(QFileInfo(indexPath()).path()).entryList({"quillet.json.unreadable-*"});
    const QByteArray kept = aside.isEmpty() ? readBytes(indexPath())
                                            : readBytes(QFileInfo(indexPath()).path() + "/" + aside.first());
    const QJsonValue keptProjects = QJsonDocument::fromJson(kept).object().value("projects");
    // When the list was an array, each original entry must still be in the kept list; when it was
    // not, the kept file must hold the very bytes written.
    if (keptProjects.isArray()) {
        for (const QJsonValue &entry : QJsonDocument::fromJson("{\"p\": " + projects + "}")["p"].toArray())
            QVERIFY(keptProjects.toArray().contains(entry));
    } else {
        QCOMPARE(kept, index);
    }
}

void TestProject::unfitLibraryFilesAreSetAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("reason");
    // Every unfit shape from TestSupport is tried on each of the three kinds of library file, one
    // row per pair. reason is a part of the text expected to explain the failure.
    for (const char *kind : {"index", "project", "group"}) {
        for (const auto &shape : TestSupport::unfitFileShapes())
            QTest::addRow("%s, %s", kind, qPrintable(shape.first)) << kind << shape.first << shape.second;
    }
}

// The library's own files as the program opens them: never a freeze, the file set aside and told.
void TestProject::unfitLibraryFilesAreSetAside()
{
    QFETCH(QString, kind);
    QFETCH(QString, shape);
    QFETCH(QString, reason);

    Project project;
    // A group is added when kind is group, so that there is a group.json to spoil; otherwise a
    // project with its project.json.
    const int id = project.addItem("http://127.0.0.1/", "Demo", QString(), kind == "group", -1);
    QVERIFY(id > 0);
    const QString file = kind == "index"     ? indexPath()
                         : kind == "project" ? folderOf(project, id) + "/project.json"
                                             : folderOf(project, id) + "/group.json";
    // Each kind has its own size limit, passed on so that size-based shapes exceed the right one.
    const qint64 limit = kind == "index"     ? StoreFileLimit::kIndex
                         : kind == "project" ? StoreFileLimit::kProject
                                             : StoreFileLimit::kGroup;
    QVERIFY(TestSupport::makeUnfitFile(file, shape, limit));

    QString error;
    QString aside;
    // The index is read only by load, so a second Project has to load it; documents are read by
    // openDocument on the same project.
    if (kind == "index") {
        Project reloaded;
        QVERIFY(!reloaded.load());
        error = reloaded.lastErrorText();
        aside = reloaded.movedAsidePath();
        QVERIFY2(reloaded.movedAsideReason().contains(reason), qPrintable(reloaded.movedAsideReason()));
    } else {
        QCOMPARE(project.openDocument(id), nullptr);
        error = project.lastErrorText();
        // The box the user reads says why, not only that it could not be read.
        const QString notices = project.takeUnreadableNotices().join('\n');
        QVERIFY2(notices.contains(reason), qPrintable(notices));
        // QDir::System also lists special files and broken symlinks, so an aside file of any shape
        // is found.
        const QStringList names =
            QDir(folderOf(project, id))
                .entryList({QFileInfo(file).fileName() + ".unreadable-*"}, QDir::Files | QDir::System);
        aside = names.isEmpty() ? QString() : folderOf(project, id) + "/" + names.first();
    }
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(aside.startsWith(file + ".unreadable-"));
    // Nothing may be left at the original path, not even a symlink, which QFileInfo::exists would
    // miss when its target is gone.
    QVERIFY(!QFileInfo::exists(file) && !QFileInfo(file).isSymLink());
}

void TestProject::oldIndexMigratesDocuments_data()
{
    // version is written into the index, a null one removing the key; documentsRenumbered says
    // whether load must renumber the steps in the documents.
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("documentsRenumbered");
    QTest::newRow("missing") << QString() << true;
    QTest::newRow("0.9") << "0.9" << true;
    QTest::newRow("malformed") << "one.two" << true;
    QTest::newRow("1.0") << "1.0" << false;
    QTest::newRow("1.1") << "1.1" << false;
    QTest::newRow("newer") << "2.4" << false;
}

void TestProject::oldIndexMigratesDocuments()
{
    QFETCH(QString, version);
    QFETCH(bool, documentsRenumbered);

    // Older files counted steps and jump targets within each screen.
    {
        Project project;
        const int id = project.addItem("http://127.0.0.1/", "Old", QString(), false, -1);
        QScopedPointer<Document> document(project.openDocument(id));
        QVERIFY(document);
        // Screen one holds steps 1 and 2, with step 2 jumping to 1; screen two holds steps 1 and
        // 2, with step 1 jumping to 2.
        addScreen(*document, "one", {makeStep(1), makeStep(2, {1})});
        addScreen(*document, "two", {makeStep(1, {2}), makeStep(2)});
        QVERIFY(document->save());
        QVERIFY(project.save());
    }
    QJsonObject index = readJson(indexPath());
    if (version.isNull())
        index.remove("document.version");
    else
        index.insert("document.version", version);
    QVERIFY(writeStoreFile(indexPath(), index));

    Project project;
    QVERIFY(project.load());
    QScopedPointer<Document> document(project.openDocument(1));
    QVERIFY(document);
    using Summary = QList<QPair<int, QList<int>>>;
    // Numbered across the whole document, screen two's steps become 3 and 4, and its jump to 2
    // becomes a jump to 4. untouched keeps the numbers per screen.
    const Summary migrated{{1, {}}, {2, {1}}, {3, {4}}, {4, {}}};
    const Summary untouched{{1, {}}, {2, {1}}, {1, {2}}, {2, {}}};
    QCOMPARE(stepSummary(*document), documentsRenumbered ? migrated : untouched);
    // Only 1.1 and the newer 2.4 are kept as written. A missing, older or malformed version
    // becomes 1.1, and so does 1.0, even though its documents keep their numbers.
    QCOMPARE(readJson(indexPath()).value("document.version").toString(),
             version == "1.1" || version == "2.4" ? version : QStringLiteral("1.1"));
}

void TestProject::addItemCreatesFolderAndDocument()
{
    Project project;
    // The blanks around the name are dropped before it is stored, both in the index entry and in
    // the document settings.
    const int projectId = project.addItem("http://127.0.0.1/page", "  Demo  ", "About the demo", false, -1);
    QCOMPARE(projectId, 1);
    const QObject *entry = project.item(projectId);
    QCOMPARE(entry->property("folder").toString(), QStringLiteral("00000001"));
    QCOMPARE(entry->property("name").toString(), QStringLiteral("Demo"));
    QCOMPARE(entry->property("order").toInt(), 1);
    QCOMPARE(entry->property("parent").toInt(), -1);
    QCOMPARE(entry->property("type").toString(), QStringLiteral("single"));

    const QJsonObject file = readJson(projectsFolderPath() + "00000001/project.json");
    QCOMPARE(file.value("copyright").toString(), storeCopyrightText());
    const QJsonObject settings = file.value("settings").toObject();
    QCOMPARE(settings.value("document.name").toString(), QStringLiteral("Demo"));
    QCOMPARE(settings.value("document.title").toString(), QStringLiteral("Demo"));
    QCOMPARE(settings.value("document.url").toString(), QStringLiteral("http://127.0.0.1/page"));
    QCOMPARE(settings.value("document.description").toString(), QStringLiteral("About the demo"));
    QCOMPARE(settings.value("document.type").toString(), QStringLiteral("single"));
    QVERIFY(file.value("pages").toArray().isEmpty());

    // Parent 5 names no group, so it is stored as -1 and the group lands at the top level as order
    // 2.
    const int groupId = project.addItem(QString(), "Tour", "A tour", true, 5);
    QCOMPARE(groupId, 2);
    QCOMPARE(project.item(groupId)->property("parent").toInt(), -1);
    QCOMPARE(project.item(groupId)->property("order").toInt(), 2);
    // A group gets a group.json and no project.json.
    QVERIFY(QFile::exists(projectsFolderPath() + "00000002/group.json"));
    QVERIFY(!QFile::exists(projectsFolderPath() + "00000002/project.json"));

    const int childId = project.addItem("http://127.0.0.1/", "Intro", QString(), false, groupId);
    QCOMPARE(project.item(childId)->property("parent").toInt(), groupId);
    // Order counts within the parent, so the first child is 1 whatever the top-level count is.
    QCOMPARE(project.item(childId)->property("order").toInt(), 1);
    QVERIFY(project.isChild(childId));
    QVERIFY(!project.isChild(groupId));
    QCOMPARE(project.childIds(groupId), QList<int>{childId});
    QCOMPARE(project.childCount(groupId), 1);
    // Children sort right after their group, so the list reads 1, 2, 3.
    QCOMPARE(ids(project), (QList<int>{1, 2, 3}));

    // Library files are private to their owner for writing.
    QVERIFY(project.save());
    // Both the index and a project file are checked after an explicit save.
    for (const QString &path : {indexPath(), projectsFolderPath() + "00000001/project.json"}) {
        const QFile::Permissions permissions = QFile::permissions(path);
        QVERIFY2(permissions & QFile::WriteOwner, qPrintable(path));
        QVERIFY2(!(permissions & (QFile::WriteGroup | QFile::WriteOther)), qPrintable(path));
    }
}

void TestProject::addItemReusesFreeIdsAndFolders()
{
    Project project;
    for (const char *name : {"A", "B", "C"})
        project.addItem("http://127.0.0.1/", name, QString(), false, -1);
    // Removing item 2 deletes folder 00000002, and the next add takes both the free id and the
    // free folder number.
    QVERIFY(project.removeItem(2));
    QVERIFY(!QFileInfo::exists(projectsFolderPath() + "00000002"));
    QCOMPARE(project.addItem("http://127.0.0.1/", "D", QString(), false, -1), 2);
    QCOMPARE(project.item(2)->property("folder").toString(), QStringLiteral("00000002"));

    // A folder left on disk under the next number is skipped, never reused.
    QVERIFY(QDir().mkpath(projectsFolderPath() + "00000004"));
    // Id 4 is free and is taken, but a folder 00000004 already exists on disk, so the folder
    // becomes 00000005. The order is 4, as the fourth top-level item.
    QCOMPARE(project.addItem("http://127.0.0.1/", "E", QString(), false, -1), 4);
    QCOMPARE(project.item(4)->property("folder").toString(), QStringLiteral("00000005"));
    QCOMPARE(project.item(4)->property("order").toInt(), 4);
}

void TestProject::addItemLeavesNothingBehindOnFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failure");
    // The name rows fail the name rules; the last two rows use a valid name and make the disk
    // refuse instead.
    QTest::newRow("empty name") << "   " << QString();
    QTest::newRow("slash") << "a/b" << QString();
    QTest::newRow("backslash") << "a\\b" << QString();
    QTest::newRow("dot dot") << ".." << QString();
    QTest::newRow("control character") << "a\tb" << QString();
    QTest::newRow("library folder locked") << "Demo"
                                           << "folder";
    QTest::newRow("document file cannot be written") << "Demo"
                                                     << "size";
}

void TestProject::addItemLeavesNothingBehindOnFailure()
{
    QFETCH(QString, name);
    QFETCH(QString, failure);

    Project project;
    const QStringList before = QDir(projectsFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    int id = 0;
    if (failure == "folder") {
        // While it is locked, the library folder cannot take a new project folder.
        LockedPath lock(projectsFolderPath());
        QVERIFY(lock.isLocked());
        id = project.addItem("http://127.0.0.1/", name, QString(), false, -1);
    } else if (failure == "size") {
        // With files held to 16 bytes, the new document file cannot be written in full.
        FileSizeLimit limit(16);
        id = project.addItem("http://127.0.0.1/", name, QString(), false, -1);
    } else {
        id = project.addItem("http://127.0.0.1/", name, QString(), false, -1);
    }
    // Every failure gives -1, an error text and no entry, and the library folder lists exactly
    // what it listed before, so nothing made for the failed add stays.
    QCOMPARE(id, -1);
    QVERIFY(!project.lastErrorText().isEmpty());
    QVERIFY(project.items().isEmpty());
    QCOMPARE(QDir(projectsFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestProject::duplicateNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("copyName");
    // copyName is what duplicateItem must call the copy: the whole source name, a dash, and the
    // lowest number free for that name.
    QTest::newRow("first copy") << QStringList{"Demo"} << "Demo"
                                << "Demo-1";
    QTest::newRow("next free number") << QStringList{"Demo", "Demo-1"} << "Demo"
                                      << "Demo-2";
    // Demo-1 copied becomes Demo-1-1, not Demo-2: the number is added to the source's name, not
    // counted up.
    QTest::newRow("copy of a copy") << QStringList{"Demo", "Demo-1"} << "Demo-1"
                                    << "Demo-1-1";
    // A server that ignores case would publish "Demo-1" into the folder of "demo-1".
    QTest::newRow("case does not count") << QStringList{"Demo", "demo-1"} << "Demo"
                                         << "Demo-2";
    // The copy's name is one a user could give: the source's name is shortened for the number.
    QTest::newRow("longest name") << QStringList{QString(100, 'x')} << QString(100, 'x')
                                  << QString(98, 'x') + "-1";
    // Names are compared without letter case, so demo-1 blocks Demo-1. The copy of a 100-character
    // name drops two characters to make room for -1. 85 three-byte characters fill 255 bytes;
    // dropping one frees 3 bytes, enough for the 2 of -1, which gives 254.
    QTest::newRow("longest folder name") << QStringList{QString(85, QChar(0x6F22))}
                                         << QString(85, QChar(0x6F22)) << QString(84, QChar(0x6F22)) + "-1";
}

void TestProject::duplicateNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, source);
    QFETCH(QString, copyName);
    Project project;
    int sourceId = -1;
    for (const QString &name : existing) {
        const int id = project.addItem("http://127.0.0.1/", name, QString(), false, -1);
        if (name == source)
            sourceId = id;
    }
    const int copyId = project.duplicateItem(sourceId);
    QVERIFY(copyId > 0);
    QCOMPARE(project.item(copyId)->property("name").toString(), copyName);
    // The copy goes at the end, with an order one past the number of existing items.
    QCOMPARE(project.item(copyId)->property("order").toInt(), existing.size() + 1);
    QCOMPARE(ids(project).last(), copyId);
}

void TestProject::duplicateItemCopiesFolderAndClearsPublishing()
{
    Project project;
    const int groupId = project.addItem(QString(), "Tour", QString(), true, -1);
    const int sourceId = project.addItem("http://127.0.0.1/x", "Intro", QString(), false, groupId);
    project.addItem("http://127.0.0.1/y", "Second", QString(), false, groupId);
    {
        // The source gets a captured screen and every publishing setting, to show which of them
        // the copy keeps.
        QScopedPointer<Document> document(project.openDocument(sourceId));
        addScreen(*document, "captured page", {makeStep(1)});
        document->setProperty("document.ftp.id", "profile-1");
        document->setProperty("document.publish.url", "https://127.0.0.1/intro");
        document->setProperty("document.published.ftp.id", "profile-1");
        document->setProperty("document.published.folder", "demos");
        QVERIFY(document->save());
    }

    const int copyId = project.duplicateItem(sourceId);
    QVERIFY(copyId > 0);
    const QObject *copy = project.item(copyId);
    // The copy stays in the source's group and comes after both children.
    QCOMPARE(copy->property("parent").toInt(), groupId);
    QCOMPARE(copy->property("order").toInt(), 3);
    QCOMPARE(copy->property("url").toString(), QStringLiteral("http://127.0.0.1/x"));
    QVERIFY(folderOf(project, copyId) != folderOf(project, sourceId));
    // The screen folder's files are copied byte for byte into the copy's own folder.
    QCOMPARE(readBytes(folderOf(project, copyId) + "/Screen001/page.txt"), QByteArray("captured page"));

    QScopedPointer<Document> document(project.openDocument(copyId));
    QVERIFY(document);
    QCOMPARE(document->property("document.name").toString(), QStringLiteral("Intro-1"));
    QCOMPARE(document->property("document.title").toString(), QStringLiteral("Intro-1"));
    // The profile, the publish address, and the published place and folder are all cleared in the
    // copy, while its steps are kept.
    QCOMPARE(document->property("document.ftp.id").toString(), QString());
    QCOMPARE(document->property("document.publish.url").toString(), QString());
    QVERIFY(document->publishedPlace().isEmpty());
    QVERIFY(!document->property("document.published.folder").isValid());
    QCOMPARE(document->stepCount(), 1);

    // The index on disk already holds the copy.
    Project reloaded;
    QVERIFY(reloaded.load());
    QCOMPARE(reloaded.item(copyId)->property("name").toString(), QStringLiteral("Intro-1"));
}

void TestProject::duplicateItemLeavesNothingBehindOnFailure_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("source folder missing") << "missing";
    QTest::newRow("source document unreadable") << "unreadable";
    QTest::newRow("files cannot be written") << "size";
    QTest::newRow("index cannot be saved") << "index";
}

void TestProject::duplicateItemLeavesNothingBehindOnFailure()
{
    QFETCH(QString, failure);
    Project project;
    const int sourceId = project.addItem("http://127.0.0.1/", "Demo", QString(), false, -1);
    {
        QScopedPointer<Document> document(project.openDocument(sourceId));
        // A 4096-character screen gives the copy more to write than the 1024-byte limit of the
        // size row allows.
        addScreen(*document, QString(4096, 'x'));
        QVERIFY(document->save());
    }
    QVERIFY(project.save());
    const QString sourceFolder = folderOf(project, sourceId);
    // missing removes the source folder; unreadable replaces its document with broken JSON.
    if (failure == "missing")
        QVERIFY(removeDirectory(sourceFolder, false));
    if (failure == "unreadable")
        QVERIFY(writeBytes(sourceFolder + "/project.json", "{ broken"));
    // These are taken after the damage, so only what duplicateItem itself does is compared.
    const QByteArray indexBefore = readBytes(indexPath());
    const QStringList foldersBefore = QDir(projectsFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    int copyId = 0;
    if (failure == "size") {
        FileSizeLimit limit(1024);
        copyId = project.duplicateItem(sourceId);
    } else if (failure == "index") {
        // Locking the index makes its save fail. The folders must still be as before, so any
        // folder already copied is taken back.
        LockedPath lock(indexPath());
        QVERIFY(lock.isLocked());
        copyId = project.duplicateItem(sourceId);
    } else {
        copyId = project.duplicateItem(sourceId);
    }
    // Each failure gives -1 and an error, and leaves the list, the source's order, the index bytes
    // and the folders as they were.
    QCOMPARE(copyId, -1);
    QVERIFY(!project.lastErrorText().isEmpty());
    QCOMPARE(ids(project), QList<int>{sourceId});
    QCOMPARE(project.item(sourceId)->property("order").toInt(), 1);
    QCOMPARE(readBytes(indexPath()), indexBefore);
    QCOMPARE(QDir(projectsFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), foldersBefore);
}

void TestProject::duplicateGroupCopiesEveryProject()
{
    Project project;
    project.addItem("http://127.0.0.1/", "Solo", QString(), false, -1);
    const int groupId = project.addItem(QString(), "Tour", QString(), true, -1);
    const int a = project.addItem("http://127.0.0.1/a", "A", QString(), false, groupId);
    const int b = project.addItem("http://127.0.0.1/b", "B", QString(), false, groupId);

    // duplicateGroup copies the group and each of its children; the copy comes after Solo and Tour
    // as order 3.
    const int copyId = project.duplicateGroup(groupId);
    QVERIFY(copyId > 0);
    QCOMPARE(project.item(copyId)->property("name").toString(), QStringLiteral("Tour-1"));
    QCOMPARE(project.item(copyId)->property("order").toInt(), 3);
    QVERIFY(QFile::exists(folderOf(project, copyId) + "/group.json"));
    const QList<int> copies = project.childIds(copyId);
    QCOMPARE(copies.size(), 2);
    QStringList names;
    for (int position = 0; position < copies.size(); ++position) {
        const QObject *child = project.item(copies.at(position));
        names.append(child->property("name").toString());
        // The children of the copy are numbered 1 and 2 within it, and each child's document
        // carries its new name.
        QCOMPARE(child->property("order").toInt(), position + 1);
        QScopedPointer<Document> document(project.openDocument(copies.at(position)));
        QVERIFY(document);
        QCOMPARE(document->property("document.name").toString(), names.last());
    }
    QCOMPARE(names, (QStringList{"A-1", "B-1"}));
    // The source group keeps its own two children.
    QCOMPARE(project.childIds(groupId), (QList<int>{a, b}));

    Project reloaded;
    QVERIFY(reloaded.load());
    // The index on disk already holds the copies, in the same sorted order.
    QCOMPARE(ids(reloaded), ids(project));

    // A project that cannot be copied takes the whole group copy back with it.
    QVERIFY(removeDirectory(folderOf(project, b), false));
    const QStringList foldersBefore = QDir(projectsFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QList<int> idsBefore = ids(project);
    // With B's folder gone the group copy fails as a whole, and no new entry or folder stays.
    QCOMPARE(project.duplicateGroup(groupId), -1);
    QCOMPARE(ids(project), idsBefore);
    QCOMPARE(QDir(projectsFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), foldersBefore);
}

void TestProject::removeItemRemovesFoldersAndRenumbers()
{
    Project project;
    const int first = project.addItem("http://127.0.0.1/", "First", QString(), false, -1);
    const int groupId = project.addItem(QString(), "Tour", QString(), true, -1);
    const int a = project.addItem("http://127.0.0.1/", "A", QString(), false, groupId);
    const int b = project.addItem("http://127.0.0.1/", "B", QString(), false, groupId);
    const int last = project.addItem("http://127.0.0.1/", "Last", QString(), false, -1);
    const QString groupFolder = folderOf(project, groupId);
    const QString aFolder = folderOf(project, a);
    const QString bFolder = folderOf(project, b);
    QVERIFY(QFileInfo(aFolder).isDir());

    // Removing a child renumbers its siblings, so B moves up to order 1.
    QVERIFY(project.removeItem(a));
    QVERIFY(!QFileInfo::exists(aFolder));
    QCOMPARE(project.item(b)->property("order").toInt(), 1);

    // Removing a group also removes its remaining child and that child's folder, and Last moves up
    // to order 2.
    QVERIFY(project.removeItem(groupId));
    QVERIFY(!QFileInfo::exists(groupFolder));
    QVERIFY(!QFileInfo::exists(bFolder));
    QCOMPARE(ids(project), (QList<int>{first, last}));
    QCOMPARE(project.item(last)->property("order").toInt(), 2);
    // The library folder itself stays, and so do the other items' files.
    QVERIFY(QFileInfo(projectsFolderPath()).isDir());
    QVERIFY(QFile::exists(folderOf(project, first) + "/project.json"));
    // A second removal of the same id fails, since the id no longer exists.
    QVERIFY(!project.removeItem(groupId));
}

void TestProject::removeRefusesFoldersOutsideLibrary_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("asChild");
    QTest::newRow("parent folder") << "../outside" << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("absolute") << "/tmp" << false;
    QTest::newRow("child escapes") << "../outside" << true;
}

void TestProject::removeRefusesFoldersOutsideLibrary()
{
    QFETCH(QString, folder);
    QFETCH(bool, asChild);
    // A folder beside the library, with a file in it, that a removal through ../outside would
    // reach.
    const QString outside = QDir::cleanPath(projectsFolderPath() + "/../outside");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeBytes(outside + "/keep.txt", "keep"));

    Project project;
    const int groupId = project.addItem(QString(), "Tour", QString(), true, -1);
    const int childId = project.addItem("http://127.0.0.1/", "Child", QString(), false, groupId);
    const int otherId = project.addItem("http://127.0.0.1/", "Other", QString(), false, -1);
    const QString groupFolder = folderOf(project, groupId);
    const int target = asChild ? childId : groupId;
    // Only the entry in memory changes, so the folder on disk stays where it was.
    project.item(target)->setProperty("folder", folder);

    // The group removal is refused as a whole: the outside file, the other item, the group folder
    // and all three entries remain.
    QVERIFY(!project.removeItem(groupId));
    QVERIFY(!project.lastErrorText().isEmpty());
    QCOMPARE(readBytes(outside + "/keep.txt"), QByteArray("keep"));
    QVERIFY(QFile::exists(folderOf(project, otherId) + "/project.json"));
    QVERIFY(QFileInfo(groupFolder).isDir());
    QCOMPARE(ids(project).size(), 3);
    // openDocument refuses the same folder that removeItem refused.
    QCOMPARE(project.openDocument(target), nullptr);
    // The outside folder is removed by hand at the end.
    QVERIFY(removeDirectory(outside, false));
}

void TestProject::renameAndNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");
    // stored is the name after the call; a refused name leaves Demo.
    QTest::newRow("plain") << "New name" << true << "New name";
    QTest::newRow("trimmed") << "  Padded \t" << true << "Padded";
    QTest::newRow("empty") << "" << false << "Demo";
    QTest::newRow("slash") << "x/y" << false << "Demo";
    QTest::newRow("dot") << "." << false << "Demo";
    QTest::newRow("newline") << "a\nb" << false << "Demo";
    // 100 characters is the longest name accepted, and 101 is refused.
    QTest::newRow("longest") << QString(100, 'x') << true << QString(100, 'x');
    QTest::newRow("too long") << QString(101, 'x') << false << "Demo";
    // A right-to-left override can make a name read differently from the characters it holds, so
    // it is refused.
    QTest::newRow("direction override") << QStringLiteral("a\u202Eb") << false << "Demo";
}

// One rule for every name a user gives a project or group; isValidItemName, the folder-safety part of it,
// still takes the names earlier versions stored.
void TestProject::itemNameRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem"); // a part of the text, empty when the name is taken
    // safeFolderName is what isValidItemName must answer. It is looser than itemNameProblem:
    // direction marks, characters that are not shown, line separators and 101 characters all pass
    // it.
    QTest::addColumn<bool>("safeFolderName");

    // These are fragments of the expected problem texts, matched with contains.
    const QString control = QStringLiteral("control characters");
    const QString direction = QStringLiteral("direction of its text");
    const QString longer = QStringLiteral("at most 100 characters");
    const QString folder = QStringLiteral("too long for a folder name");
    QTest::newRow("plain") << "Road Demo"
                           << "" << true;
    QTest::newRow("blanks at the ends") << "  Road Demo \t"
                                        << "" << true;
    QTest::newRow("accents and other scripts") << QStringLiteral("Démo Привет 漢字 عربى") << "" << true;
    QTest::newRow("emoji and their joiners")
        << QStringLiteral("Team \U0001F469\u200D\U0001F4BB") << "" << true;
    QTest::newRow("empty") << ""
                           << "Please enter a name." << false;
    QTest::newRow("blanks") << "   "
                            << "Please enter a name." << false;
    // Dot names and path separators share the message about control characters.
    QTest::newRow("dot") << "." << control << false;
    QTest::newRow("dot dot") << ".." << control << false;
    QTest::newRow("slash") << "a/b" << control << false;
    QTest::newRow("backslash") << "a\\b" << control << false;
    QTest::newRow("newline") << "a\nb" << control << false;
    QTest::newRow("delete") << QStringLiteral("a\u007Fb") << control << false;
    // A lone surrogate is refused in the same way as a control character.
    QTest::newRow("lone surrogate") << QString("a") + QChar(0xD800) + "b" << control << false;
    QTest::newRow("right-to-left override") << QStringLiteral("Invoice \u202Efdp.exe") << direction << true;
    QTest::newRow("left-to-right embedding") << QStringLiteral("\u202ADemo") << direction << true;
    QTest::newRow("pop directional formatting") << QStringLiteral("Demo\u202C") << direction << true;
    QTest::newRow("right-to-left isolate") << QStringLiteral("\u2067Demo\u2069") << direction << true;
    QTest::newRow("first strong isolate") << QStringLiteral("\u2068Demo") << direction << true;
    QTest::newRow("left-to-right mark") << QStringLiteral("Demo\u200E") << direction << true;
    QTest::newRow("right-to-left mark") << QStringLiteral("Demo\u200F") << direction << true;
    QTest::newRow("arabic letter mark") << QStringLiteral("Demo\u061C") << direction << true;
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "line breaks" << true;
    const QString invisible = QStringLiteral("at least one visible character");
    const QString hidden = QStringLiteral("characters that are not shown");
    // A name made only of characters that draw nothing counts as having no visible character. The
    // same characters placed among visible ones are refused as hidden.
    QTest::newRow("zero-width space only") << QStringLiteral("\u200B") << invisible << true;
    QTest::newRow("hangul filler only") << QStringLiteral("\u3164") << invisible << true;
    QTest::newRow("byte order mark only") << QStringLiteral("\uFEFF\uFEFF") << invisible << true;
    QTest::newRow("soft hyphen only") << QStringLiteral("\u00AD") << invisible << true;
    QTest::newRow("tag characters only") << QStringLiteral("\U000E0041\U000E0042") << invisible << true;
    QTest::newRow("joiner and blanks only") << QStringLiteral("\u200D \u200C") << invisible << true;
    QTest::newRow("zero-width space inside") << QStringLiteral("De\u200Bmo") << hidden << true;
    // Format characters that draw a sign are shown.
    QTest::newRow("arabic number sign") << QStringLiteral("\u0600\u0661\u0662 Demo") << "" << true;
    QTest::newRow("arabic end of ayah") << QStringLiteral("Demo \u06DD\u0663") << "" << true;
    QTest::newRow("syriac abbreviation mark") << QStringLiteral("\u070F\u0710\u0712") << "" << true;
    QTest::newRow("arabic end of ayah alone") << QStringLiteral("\u06DD") << "" << true;
    QTest::newRow("byte order mark inside") << QStringLiteral("De\uFEFFmo") << hidden << true;
    QTest::newRow("soft hyphen inside") << QStringLiteral("De\u00ADmo") << hidden << true;
    QTest::newRow("tag characters after a letter")
        << QStringLiteral("Demo\U000E0041\U000E007F") << hidden << true;
    // Tag characters inside an emoji tag sequence make up a flag and are allowed, unlike tags
    // placed after a letter.
    QTest::newRow("flag of England") << QStringLiteral("Tour \U0001F3F4\U000E0067\U000E0062\U000E0065"
                                                       "\U000E006E\U000E0067\U000E007F")
                                     << "" << true;
    // A zero-width non-joiner between Persian letters shapes the text and is allowed.
    QTest::newRow("joiner in Persian")
        << QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645") << "" << true;
    QTest::newRow("variation selector after a letter") << QStringLiteral("Demo \u2764\uFE0F") << "" << true;
    QTest::newRow("100 characters") << QString(100, 'x') << "" << true;
    // 63 emoji are 126 UTF-16 units, so the limit of 100 cannot be counted in units. At four bytes
    // each they take 252 bytes, within the 255 that 85 three-byte characters reach.
    QTest::newRow("63 emoji") << QStringLiteral("\U0001F600").repeated(63) << "" << true;
    // 101 characters fails only the length rule; 300 characters also fails isValidItemName.
    QTest::newRow("101 characters") << QString(101, 'x') << longer << true;
    QTest::newRow("300 characters") << QString(300, 'x') << longer << false;
    // 85 × 3 = 255 bytes is accepted, while 86 × 3 = 258 is too long for a folder name even though
    // it is under 100 characters.
    QTest::newRow("85 three-byte characters") << QString(85, QChar(0x6F22)) << "" << true;
    QTest::newRow("86 three-byte characters") << QString(86, QChar(0x6F22)) << folder << false;
}

void TestProject::itemNameRule()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);
    QFETCH(bool, safeFolderName);
    const QString found = Project::itemNameProblem(name);
    if (problem.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.contains(problem), qPrintable(found));
    QCOMPARE(Project::isValidItemName(name), safeFolderName);

    Project project;
    const int id = project.addItem("http://127.0.0.1/", name, QString(), false, -1);
    // addItem applies the same rule: it succeeds exactly when itemNameProblem finds nothing, and
    // otherwise reports that problem as its error text.
    QCOMPARE(id > 0, problem.isEmpty());
    if (!problem.isEmpty())
        QCOMPARE(project.lastErrorText(), found);
}

void TestProject::renameAndNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    Project project;
    const int id = project.addItem("http://127.0.0.1/", "Demo", QString(), false, -1);
    QCOMPARE(project.renameItem(id, name), accepted);
    QCOMPARE(project.item(id)->property("name").toString(), stored);
    QVERIFY(project.nameExists(stored));
    // Without letter case and blanks at the ends, as every name check compares.
    QVERIFY(project.nameExists(stored.toLower()));
    QVERIFY(project.nameExists(" " + stored.toUpper() + " "));
    // The second argument leaves one id out, so an item's own name does not count against it, as
    // when renaming.
    QVERIFY(!project.nameExists(stored, id));
    QVERIFY(!project.nameExists(stored + "x"));
    // Renaming an id that no entry holds fails.
    QVERIFY(!project.renameItem(id + 1, "Other"));
}

void TestProject::renameEntryMovesThePublishedFolder_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("online");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const QString published = QStringLiteral("http://127.0.0.1:9/demos/Road%20Demo/index.html");
    // Without an address, or without a profile, nothing counts as online and no move is reported.
    QTest::newRow("never published") << QString() << "A"
                                     << "Road Trip" << QString() << QString() << QString();
    QTest::newRow("no profile") << published << QString() << "Road Trip" << QString() << QString()
                                << QString();
    QTest::newRow("published") << published << "A"
                               << "Road Trip"
                               << "Road Demo"
                               << "Road Demo"
                               << "Road Trip";
    // The trimmed name is used for the new folder as well.
    QTest::newRow("trimmed") << published << "A"
                             << "  Road Trip "
                             << "Road Demo"
                             << "Road Demo"
                             << "Road Trip";
    // A rename the server refused left the demo under its old folder, which the address still names.
    QTest::newRow("online under an older name") << "http://127.0.0.1:9/demos/First%20Name/index.html"
                                                << "A"
                                                << "Road Trip"
                                                << "First Name"
                                                << "First Name"
                                                << "Road Trip";
    // An address with no folder part still counts the demo as online under its current name.
    QTest::newRow("address without a folder") << "http://127.0.0.1:9/index.html"
                                              << "A"
                                              << "Road Trip"
                                              << "Road Demo"
                                              << "Road Demo"
                                              << "Road Trip";
    // When the address already names the new folder, there is nothing to move.
    QTest::newRow("folder keeps its name") << "http://127.0.0.1:9/demos/Road%20Trip/index.html"
                                           << "A"
                                           << "Road Trip"
                                           << "Road Trip" << QString() << QString();
    // A change of letter case alone still moves the folder.
    QTest::newRow("letter case only") << published << "A"
                                      << "road demo"
                                      << "Road Demo"
                                      << "Road Demo"
                                      << "road demo";
}

// The index, the document and its settings change in one call, and the published folder to move is
// where the stored address says the demo is.
void TestProject::renameEntryMovesThePublishedFolder()
{
    QFETCH(QString, address);
    QFETCH(QString, profile);
    QFETCH(QString, newName);
    QFETCH(QString, online);
    QFETCH(QString, from);
    QFETCH(QString, to);
    Project project;
    const int id = project.addItem("http://127.0.0.1/", "Road Demo", QString(), false, -1);
    QVERIFY(project.save());
    {
        QScopedPointer<Document> document(project.openDocument(id));
        document->setPublishedAddress(address);
        document->setFtpProfileId(profile);
        QVERIFY(document->save());
    }
    // The folder is taken from the address and percent-decoded, so Road%20Demo gives Road Demo.
    QCOMPARE(project.publishedFolderName(id), online);

    Project::Renamed renamed;
    // A field is filled in before the call to show that renameEntry clears the ones it has nothing
    // to report in.
    renamed.indexError = QStringLiteral("left over");
    // The callback edits the document, and the edit is saved together with the rename.
    QVERIFY(project.renameEntry(id, newName, &renamed,
                                [](Document &document) { document.setDescription("Edited"); }));
    QCOMPARE(renamed.indexError, QString());
    QCOMPARE(renamed.documentError, QString());
    QCOMPARE(renamed.oldPublishedFolder, from);
    QCOMPARE(renamed.newPublishedFolder, to);

    const QString stored = newName.trimmed();
    QCOMPARE(project.item(id)->property("name").toString(), stored);
    Project reloaded;
    QVERIFY(reloaded.load());
    QCOMPARE(reloaded.item(id)->property("name").toString(), stored);
    QScopedPointer<Document> document(reloaded.openDocument(id));
    QCOMPARE(document->name(), stored);
    QCOMPARE(document->property(Document::TitleKey).toString(), stored);
    QCOMPARE(document->description(), QStringLiteral("Edited"));
    // The address changes only once the server moved the folder.
    QCOMPARE(document->publishedAddress(), address);
}

void TestProject::renameEntryRefusedChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("gone");
    // These are refused names, plus an id that no entry holds, which gone selects as the next id.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "Road/Trip" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("entry gone") << "Road Trip" << true;
}

void TestProject::renameEntryRefusedChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, gone);
    Project project;
    const int id = project.addItem("http://127.0.0.1/", "Road Demo", QString(), false, -1);
    QVERIFY(project.save());
    const QString file = folderOf(project, id) + "/project.json";
    const QByteArray index = readBytes(indexPath());
    const QByteArray before = readBytes(file);
    bool edited = false;
    Project::Renamed renamed;
    // On refusal the callback never runs, and neither file's bytes change.
    QVERIFY(
        !project.renameEntry(gone ? id + 1 : id, name, &renamed, [&edited](Document &) { edited = true; }));
    QVERIFY(!project.lastErrorText().isEmpty());
    QVERIFY(!edited);
    QCOMPARE(renamed.oldPublishedFolder, QString());
    QCOMPARE(project.item(id)->property("name").toString(), QStringLiteral("Road Demo"));
    QCOMPARE(readBytes(indexPath()), index);
    QCOMPARE(readBytes(file), before);
}

void TestProject::renameEntryReportsWhatItCouldNotSave_data()
{
    QTest::addColumn<QString>("locked");
    QTest::newRow("index") << "index";
    QTest::newRow("document") << "document";
}

// A file that cannot be written is reported; the other one and the published folder to move still follow.
void TestProject::renameEntryReportsWhatItCouldNotSave()
{
    QFETCH(QString, locked);
    Project project;
    const int id = project.addItem("http://127.0.0.1/", "Road Demo", QString(), false, -1);
    QVERIFY(project.save());
    {
        QScopedPointer<Document> document(project.openDocument(id));
        document->setPublishedAddress("http://127.0.0.1:9/demos/Road%20Demo/index.html");
        document->setFtpProfileId("A");
        QVERIFY(document->save());
    }
    Project::Renamed renamed;
    {
        // The index row locks the library folder, so the index cannot be written; the document row
        // locks the project's folder, so its document cannot be written.
        LockedPath lock(locked == "index" ? projectsFolderPath() : folderOf(project, id));
        QVERIFY(lock.isLocked());
        // renameEntry still returns true: a failed write is reported in renamed, not by the
        // result.
        QVERIFY(project.renameEntry(id, "Road Trip", &renamed));
    }
    QCOMPARE(renamed.indexError.isEmpty(), locked != "index");
    QCOMPARE(renamed.documentError.isEmpty(), locked != "document");
    QCOMPARE(renamed.oldPublishedFolder, QStringLiteral("Road Demo"));
    QCOMPARE(renamed.newPublishedFolder, QStringLiteral("Road Trip"));
    QCOMPARE(project.item(id)->property("name").toString(), QStringLiteral("Road Trip"));
    Project reloaded;
    QVERIFY(reloaded.load());
    // After a reload, each file keeps the old name only where its write was blocked.
    QCOMPARE(reloaded.item(id)->property("name").toString(),
             locked == "index" ? QStringLiteral("Road Demo") : QStringLiteral("Road Trip"));
    QScopedPointer<Document> document(reloaded.openDocument(id));
    QCOMPARE(document->name(),
             locked == "document" ? QStringLiteral("Road Demo") : QStringLiteral("Road Trip"));
}

void TestProject::storePublishedAddress()
{
    Project project;
    const int id = project.addItem("http://127.0.0.1/", "Road Trip", QString(), false, -1);
    QVERIFY(project.save());
    const QString address = QStringLiteral("http://127.0.0.1:9/demos/Road%20Trip/index.html");
    // storePublishedAddress writes the address into the item's document.
    QVERIFY(project.storePublishedAddress(id, address));
    {
        QScopedPointer<Document> document(project.openDocument(id));
        QCOMPARE(document->publishedAddress(), address);
    }
    {
        LockedPath lock(folderOf(project, id));
        QVERIFY(lock.isLocked());
        // With the folder locked the write fails and reports an error, and the address stored
        // before stays.
        QVERIFY(!project.storePublishedAddress(id, QStringLiteral("http://127.0.0.1:9/other/index.html")));
        QVERIFY(!project.lastErrorText().isEmpty());
    }
    // An unknown id is refused.
    QVERIFY(!project.storePublishedAddress(id + 1, address));
    QScopedPointer<Document> document(project.openDocument(id));
    QCOMPARE(document->publishedAddress(), address);
}

void TestProject::saveThatCannotCommitKeepsOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("read-only library folder") << "folder";
    QTest::newRow("disk full") << "size";
}

void TestProject::saveThatCannotCommitKeepsOldFile()
{
    QFETCH(QString, failure);
    Project project;
    project.addItem("http://127.0.0.1/", "Demo", QString(), false, -1);
    QVERIFY(project.save());
    // before is the index holding one entry; 50 more entries make the next save larger.
    const QByteArray before = readBytes(indexPath());
    for (int n = 0; n < 50; ++n)
        project.addItem("http://127.0.0.1/", QStringLiteral("More %1").arg(n), QString(), false, -1);

    bool saved = true;
    if (failure == "folder") {
        LockedPath lock(projectsFolderPath());
        QVERIFY(lock.isLocked());
        saved = project.save();
    } else {
        // The limit lets only 16 bytes more than the old file be written, so the larger index
        // cannot be written in full.
        FileSizeLimit limit(before.size() + 16);
        saved = project.save();
    }
    QVERIFY(!saved);
    QVERIFY(!project.lastErrorText().isEmpty());
    // A failed save keeps the old index byte for byte.
    QCOMPARE(readBytes(indexPath()), before);
    // Once the lock or the limit is gone, the same list in memory saves all 51 entries.
    QVERIFY(project.save());
    QCOMPARE(readJson(indexPath()).value("projects").toArray().size(), 51);
}

void TestProject::sortIsStableAndGroupsChildren()
{
    Project project;
    // Six top-level items are added, G the only group, taking ids 1 to 6 in this order.
    for (const char *name : {"T1", "G", "T2", "C1", "C2", "C3"})
        project.addItem("http://127.0.0.1/", name, QString(), QByteArray(name) == "G", -1);
    // Set the tree by hand as the library page does when it moves items.
    const auto set = [&project](int id, int parent, int order) {
        // Only the properties change, so sort and renumber act on exactly these values.
        project.item(id)->setProperty("parent", parent);
        project.item(id)->setProperty("order", order);
    };
    set(1, -1, 2);
    set(2, -1, 1);
    set(3, -1, 2);
    set(4, 2, 1);
    set(5, 2, 1);
    set(6, 2, 0);
    // Trace: G (id 2, order 1) comes first and its children follow it. C3 has order 0; C1 and C2
    // tie at 1 and keep their id order. T1 and T2 then tie at 2 and also keep their id order.
    project.sort();
    QCOMPARE(ids(project), (QList<int>{2, 1, 3, 6, 4, 5}));
    // renumber gives orders 1, 2, 3 at the top and 1, 2, 3 inside G, following the sorted list.
    project.renumber();
    QList<int> orders;
    for (const QObject *entry : project.items())
        orders.append(entry->property("order").toInt());
    QCOMPARE(orders, (QList<int>{1, 2, 3, 1, 2, 3}));
    project.sort();
    // Sorting again after renumbering changes nothing.
    QCOMPARE(ids(project), (QList<int>{2, 1, 3, 6, 4, 5}));
}

void TestProject::openDocumentFailures_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("movedAside");
    // damage says how the item is broken, and movedAside whether openDocument must set the file
    // aside.
    QTest::newRow("unknown id") << "id" << false;
    QTest::newRow("file missing") << "missing" << false;
    QTest::newRow("broken JSON") << "broken" << true;
    QTest::newRow("other marker") << "marker" << true;
}

void TestProject::openDocumentFailures()
{
    QFETCH(QString, damage);
    QFETCH(bool, movedAside);
    Project project;
    const int id = project.addItem("http://127.0.0.1/", "Demo", QString(), false, -1);
    const QString file = folderOf(project, id) + "/project.json";
    QByteArray written;
    if (damage == "missing")
        QVERIFY(QFile::remove(file));
    if (damage == "broken")
        written = "{\"copyright\": ";
    if (damage == "marker")
        written = R"({"copyright": "Other", "settings": {}, "pages": []})";
    if (!written.isEmpty())
        QVERIFY(writeBytes(file, written));

    QCOMPARE(project.openDocument(damage == "id" ? id + 7 : id), nullptr);
    if (movedAside) {
        QVERIFY(!QFile::exists(file));
        const QStringList aside = QDir(folderOf(project, id)).entryList({"project.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        // Exactly one aside file, holding the very bytes that were written.
        QCOMPARE(readBytes(folderOf(project, id) + "/" + aside.first()), written);
    }
}

// The publication build opens documents on its own thread while the GUI thread may read what the index
// has to tell: no error text or notice is torn or lost on the way.
void TestProject::openDocumentFromAnotherThread()
{
    // Forty documents are broken, so each open sets one aside and adds one notice. One more entry
    // has a folder outside the library and fails without adding a notice.
    Project project;
    QList<int> damaged;
    for (int n = 0; n < 40; ++n) {
        const int id =
            project.addItem("http://127.0.0.1/", QStringLiteral("Demo %1").arg(n), QString(), false, -1);
        QVERIFY(writeBytes(folderOf(project, id) + "/project.json", "{\"copyright\": "));
        damaged << id;
    }
    const int folderless = project.addItem("http://127.0.0.1/", "Folderless", QString(), false, -1);
    project.item(folderless)->setProperty("folder", QStringLiteral("../elsewhere"));
    const QString folderlessError = QStringLiteral("The entry \"Folderless\" has no valid folder.");

    // Log output is caught while the thread runs and released again by stop.
    TestSupport::MessageCapture quiet;
    QScopedPointer<QThread> build(QThread::create([&project, damaged, folderless] {
        for (const int id : damaged) {
            delete project.openDocument(id);
            // 2000 opens of the folderless entry after each damaged one keep the error text
            // changing while the main thread reads it.
            for (int n = 0; n < 2000; ++n)
                delete project.openDocument(folderless);
        }
    }));
    build->start();
    QStringList notices;
    int reads = 0;
    bool torn = false;
    // The main thread takes notices and reads the error text as fast as it can while the thread
    // runs. Any text other than an empty one, the folderless error or a moved-aside message counts
    // as torn.
    while (!build->isFinished()) {
        notices << project.takeUnreadableNotices();
        const QString error = project.lastErrorText();
        torn = torn || !(error.isEmpty() || error == folderlessError || error.contains("was moved to"));
        ++reads;
    }
    QVERIFY(build->wait(60000));
    quiet.stop();
    notices << project.takeUnreadableNotices();
    QVERIFY(reads > 0);
    QVERIFY(!torn);
    // Every damaged document gave exactly one notice: none was lost, and removing duplicates shows
    // that none was given twice.
    QCOMPARE(notices.size(), damaged.size());
    notices.removeDuplicates();
    QCOMPARE(notices.size(), damaged.size());
    // The last open was the folderless one, so its error text is what remains.
    QCOMPARE(project.lastErrorText(), folderlessError);
}

void TestProject::allChildrenHaveSteps_data()
{
    QTest::addColumn<QList<int>>("stepsPerChild");
    QTest::addColumn<bool>("unopenableLast");
    QTest::addColumn<bool>("expected");
    // An empty group does not count as having steps in all its children.
    QTest::newRow("no projects") << QList<int>{} << false << false;
    QTest::newRow("all have steps") << QList<int>{1, 3} << false << true;
    QTest::newRow("one without steps") << QList<int>{2, 0} << false << false;
    // A child whose document cannot be opened counts as having no steps.
    QTest::newRow("one cannot be opened") << QList<int>{2, 2} << true << false;
}

void TestProject::allChildrenHaveSteps()
{
    QFETCH(QList<int>, stepsPerChild);
    QFETCH(bool, unopenableLast);
    QFETCH(bool, expected);
    Project project;
    const int groupId = project.addItem(QString(), "Tour", QString(), true, -1);
    int lastChild = -1;
    for (int n = 0; n < stepsPerChild.size(); ++n)
        lastChild = addProjectWithSteps(project, QStringLiteral("P%1").arg(n), groupId, stepsPerChild.at(n));
    // Removing the last child's document file makes that child impossible to open.
    if (unopenableLast)
        QVERIFY(QFile::remove(folderOf(project, lastChild) + "/project.json"));
    QCOMPARE(project.allChildrenHaveSteps(groupId), expected);
}

QTEST_GUILESS_MAIN(TestProject)
#include "TestProject.moc"
