/*
 * Tests the free functions of FileHelpers: version parsing, directory copy and removal, tree
 * listing, the containment check and the library root path. Qt Test calls init before each test
 * function and each data row; it replaces m_dir with a fresh QTemporaryDir, so no test sees
 * another's files. path() resolves names inside that directory. writeFile creates missing parent
 * folders. fileContent returns a marker for unreadable files, so a missing file fails a content
 * comparison visibly.
 */
#include "model/FileHelpers.h"

#include "TestHome.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are created first, so tests can name deep paths such as "src/sub/deep/b.txt"
    // directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Inside a helper, a failed QVERIFY records the failure and returns from this helper only.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    // The marker keeps a missing file distinct from an empty one, which reads as an empty
    // QByteArray.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestFileHelpers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void libraryRootIsInTemporaryHome();
    void readsVersions_data();
    void readsVersions();
    void copiesWithExclusions();
    void copyKeepsOrReplacesExistingFiles_data();
    void copyKeepsOrReplacesExistingFiles();
    void copyOfMissingSourceFails();
    void copyReportsFailure();
    void removesHiddenFilesAndLinksNotTheirTargets();
    void removalKeepsFolderWhenAsked();
    void listsTree();
    void tellsWhetherPathIsInside_data();
    void tellsWhetherPathIsInside();

private:
    // Resetting this pointer deletes the previous QTemporaryDir, which removes its folder and
    // everything in it.
    QScopedPointer<QTemporaryDir> m_dir;
    QString path(const QString &relative) const { return m_dir->path() + QLatin1Char('/') + relative; }
};

void TestFileHelpers::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestFileHelpers::libraryRootIsInTemporaryHome()
{
    QVERIFY(TestSupport::homeIsTemporary());
    // The projects folder sits directly under the temporary home and ends with a slash, so callers
    // append names to it without a separator.
    QCOMPARE(projectsFolderPath(), QDir::homePath() + QStringLiteral("/Quillet Projects/"));
}

void TestFileHelpers::readsVersions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");

    // Only the first two dot-separated numbers count, and extra parts are ignored. A letter, an
    // empty part, a missing dot or empty text gives (-1, -1).
    QTest::newRow("four parts") << "2.2.0.0" << 2 << 2;
    QTest::newRow("two parts") << "1.1" << 1 << 1;
    QTest::newRow("three parts") << "1.1.5" << 1 << 1;
    QTest::newRow("letter") << "1.x" << -1 << -1;
    QTest::newRow("leading dot") << ".1" << -1 << -1;
    QTest::newRow("no dot") << "12" << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
}

void TestFileHelpers::readsVersions()
{
    QFETCH(QString, text);
    QFETCH(int, major);
    QFETCH(int, minor);
    QCOMPARE(versionMajorMinor(text), qMakePair(major, minor));
}

void TestFileHelpers::copiesWithExclusions()
{
    writeFile(path("src/a.txt"), "a");
    writeFile(path("src/.hidden"), "h");
    writeFile(path("src/logs/run.log"), "log");
    writeFile(path("src/sub/deep/b.txt"), "b");
    writeFile(path("src/sub/c.log"), "c");

    // Recursion is on and overwrite is off. The wildcard "*.log" excludes matching files at any
    // depth (sub/c.log), and the absolute path excludes the logs folder. Hidden files are still
    // copied.
    QVERIFY(copyDirectory(QDir(path("src")), QDir(path("dst")), true, false,
                          {QStringLiteral("*.log"), path("src/logs")}));

    QCOMPARE(fileContent(path("dst/a.txt")), QByteArray("a"));
    QCOMPARE(fileContent(path("dst/.hidden")), QByteArray("h"));
    QCOMPARE(fileContent(path("dst/sub/deep/b.txt")), QByteArray("b"));
    QVERIFY(!QFile::exists(path("dst/sub/c.log")));
    QVERIFY(!QFile::exists(path("dst/logs")));

    // Without recursion only the top-level files are copied.
    QVERIFY(copyDirectory(QDir(path("src")), QDir(path("flat")), false, false));
    QVERIFY(QFile::exists(path("flat/a.txt")));
    QVERIFY(!QFile::exists(path("flat/sub")));
}

void TestFileHelpers::copyKeepsOrReplacesExistingFiles_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("keep") << false << QByteArray("old");
    QTest::newRow("overwrite") << true << QByteArray("new");
}

void TestFileHelpers::copyKeepsOrReplacesExistingFiles()
{
    QFETCH(bool, overwrite);
    QFETCH(QByteArray, expected);

    writeFile(path("src/same.txt"), "new");
    writeFile(path("src/added.txt"), "added");
    writeFile(path("dst/same.txt"), "old");
    // The existing target is made read-only. The "keep" row expects it untouched, while the
    // "overwrite" row expects it replaced despite the read-only flag.
    QFile::setPermissions(path("dst/same.txt"), QFile::ReadOwner);

    QVERIFY(copyDirectory(QDir(path("src")), QDir(path("dst")), true, overwrite));
    QCOMPARE(fileContent(path("dst/same.txt")), expected);
    QCOMPARE(fileContent(path("dst/added.txt")), QByteArray("added"));
    // Nothing is made writable for others.
    QVERIFY(!(QFile::permissions(path("dst/added.txt")) & (QFile::WriteOther | QFile::WriteGroup)));
}

void TestFileHelpers::copyOfMissingSourceFails()
{
    // Copying from a missing source fails without creating the destination folder.
    QVERIFY(!copyDirectory(QDir(path("missing")), QDir(path("dst")), true, true));
    QVERIFY(!QFile::exists(path("dst")));
}

void TestFileHelpers::copyReportsFailure()
{
    writeFile(path("src/a.txt"), "a");
    // A regular file sits where the destination's parent folder should be. The destination cannot
    // be created, and the copy must return false.
    writeFile(path("blocker"), "a file where the destination folder should be");
    QVERIFY(!copyDirectory(QDir(path("src")), QDir(path("blocker/dst")), true, true));
}

void TestFileHelpers::removesHiddenFilesAndLinksNotTheirTargets()
{
    writeFile(path("outside/keep.txt"), "precious");
    writeFile(path("tree/.hidden"), "h");
    writeFile(path("tree/sub/file.txt"), "f");
    // Links inside the tree point to a file and a folder outside it. Removal must delete the
    // links, not what they point to.
    QVERIFY(QFile::link(path("outside/keep.txt"), path("tree/link-to-file")));
    QVERIFY(QFile::link(path("outside"), path("tree/sub/link-to-folder")));
    // A read-only folder inside the tree still goes.
    writeFile(path("tree/locked/x.txt"), "x");
    QFile::setPermissions(path("tree/locked"), QFile::ReadOwner | QFile::ExeOwner);

    // The second argument is true in every call shown here; its effect is not checked on its own.
    QVERIFY(removeDirectory(path("tree"), true));
    QVERIFY(!QFileInfo::exists(path("tree")));
    // The link targets must keep both their content and their permissions.
    QCOMPARE(fileContent(path("outside/keep.txt")), QByteArray("precious"));
    QVERIFY(QFileInfo(path("outside")).isDir());
    QVERIFY(!(QFile::permissions(path("outside/keep.txt")) & QFile::WriteOther));
}

void TestFileHelpers::removalKeepsFolderWhenAsked()
{
    writeFile(path("tree/a.txt"), "a");
    writeFile(path("tree/sub/b.txt"), "b");
    // The third argument keeps the root folder while emptying it of every entry, hidden ones
    // included.
    QVERIFY(removeDirectoryRecursive(path("tree"), true, true));
    QVERIFY(QFileInfo(path("tree")).isDir());
    QVERIFY(QDir(path("tree")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // Removing a folder that does not exist reports failure.
    QVERIFY(!removeDirectory(path("does-not-exist"), true));
}

void TestFileHelpers::listsTree()
{
    writeFile(path("base/pub/index.html"), "i");
    writeFile(path("base/pub/assets/menu.json"), "m");
    writeFile(path("base/pub/Bin/B.txt"), "b");
    QDir().mkpath(path("base/pub/empty"));
    QDir().mkpath(path("base/pub/holder/empty"));
    // Links are skipped: a loop would never end, and a linked file may lie outside the tree.
    writeFile(path("outside.txt"), "o");
    // These three links test the skipping rule: a loop back to an ancestor, a link to a file
    // outside the tree, and a hidden loop.
    QFile::link(path("base/pub"), path("base/pub/assets/loop"));
    QFile::link(path("outside.txt"), path("base/pub/linked.txt"));
    QFile::link(path("base/pub"), path("base/pub/.hidden-loop"));
    // Hidden entries belong to the publication like any other; a folder holding only one is not empty.
    writeFile(path("base/pub/.htaccess"), "h");
    writeFile(path("base/pub/.well-known/security.txt"), "s");
    writeFile(path("base/pub/keep/.keep"), "");

    QStringList folders;
    QStringList files;
    // Paths are relative to base and start with the given subfolder. The lists sort
    // case-insensitively, so "assets" comes before "Bin". With true, the empty leaf folders are
    // left out, but "holder", which holds only an empty folder, is still listed.
    listDirectoryTree(path("base"), QStringLiteral("pub"), folders, files, true);
    QCOMPARE(folders,
             (QStringList{"pub", "pub/.well-known", "pub/assets", "pub/Bin", "pub/holder", "pub/keep"}));
    QCOMPARE(files, (QStringList{"pub/.htaccess", "pub/.well-known/security.txt", "pub/assets/menu.json",
                                 "pub/Bin/B.txt", "pub/index.html", "pub/keep/.keep"}));

    folders.clear();
    files.clear();
    // With false, empty folders are listed as well, nested ones included.
    listDirectoryTree(path("base"), QStringLiteral("pub"), folders, files, false);
    QVERIFY(folders.contains(QStringLiteral("pub/empty")));
    QVERIFY(folders.contains(QStringLiteral("pub/holder/empty")));
}

void TestFileHelpers::tellsWhetherPathIsInside_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("inside");
    // A child need not exist yet to count as inside. The root itself, with or without a slash, is
    // not inside. A ".." path that climbs out is outside, and so is a sibling whose name merely
    // starts with "root". A link that resolves outside the root is not inside either.
    QTest::newRow("child") << "root/00000001" << true;
    QTest::newRow("not yet there") << "root/00000002" << true;
    QTest::newRow("nested") << "root/00000001/Screen001" << true;
    QTest::newRow("root itself") << "root" << false;
    QTest::newRow("root with slash") << "root/" << false;
    QTest::newRow("dot dot") << "root/../elsewhere" << false;
    QTest::newRow("sibling prefix") << "rootless/x" << false;
    QTest::newRow("through a link") << "root/escape/x" << false;
}

void TestFileHelpers::tellsWhetherPathIsInside()
{
    QFETCH(QString, relative);
    QFETCH(bool, inside);
    QDir().mkpath(path("root/00000001/Screen001"));
    QDir().mkpath(path("rootless"));
    QDir().mkpath(path("elsewhere"));
    // "root/escape" is a link that resolves to the sibling "elsewhere", so a path through it
    // leaves the root.
    QFile::link(path("elsewhere"), path("root/escape"));
    QCOMPARE(pathIsInside(path(relative), path("root")), inside);
}

QTEST_GUILESS_MAIN(TestFileHelpers)
#include "TestFileHelpers.moc"
