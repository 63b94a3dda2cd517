#include "LockedPath.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "model/JsonTree.h"
#include "model/StoreFile.h"
#include "model/Styles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestStoreFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readStates_data();
    void readStates();
    void unfitFilesAreSetAside_data();
    void unfitFilesAreSetAside();
    void installLeavesWhatIsThereAlone_data();
    void installLeavesWhatIsThereAlone();
    void writesNeverGoThroughLinks_data();
    void writesNeverGoThroughLinks();
    void secondUnreadableFileKeepsFirstAside();
    void writeIsIndentedAndRoundTrips();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    static void writeBytes(const QString &path, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestStoreFile::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_dir.isValid());
}

void TestStoreFile::writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void TestStoreFile::readStates_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("requireMarker");
    QTest::addColumn<int>("status");

    const QByteArray marked =
        QJsonDocument(QJsonObject{{"copyright", storeCopyrightText()}, {"x", 1}}).toJson();
    const QByteArray otherMarker = QJsonDocument(QJsonObject{{"copyright", "Someone else"}}).toJson();
    const int ok = int(StoreReadStatus::Ok);
    const int bad = int(StoreReadStatus::Unreadable);

    QTest::newRow("missing") << false << QByteArray() << true << int(StoreReadStatus::Missing);
    QTest::newRow("valid with marker") << true << marked << true << ok;
    QTest::newRow("other marker, checked") << true << otherMarker << true << bad;
    QTest::newRow("other marker, unchecked") << true << otherMarker << false << ok;
    QTest::newRow("truncated JSON") << true << marked.left(marked.size() / 2) << true << bad;
    QTest::newRow("truncated JSON, unchecked") << true << marked.left(marked.size() / 2) << false << bad;
    QTest::newRow("array root") << true << QByteArray("[1,2]") << false << bad;
    QTest::newRow("empty file") << true << QByteArray() << false << bad;
    // Forms the fast reader leaves to Qt's.
    QTest::newRow("byte order mark") << true << "\xef\xbb\xbf" + marked << true << ok;
    QTest::newRow("raw tab in a key")
        << true << QByteArray(marked).replace("\"x\"", "\"x\tkey\"") << true << ok;
    QTest::newRow("garbage after the object") << true << marked + "x" << true << bad;
}

namespace {

// The error text without the names that differ between two files read the same way.
QString errorWithoutNames(const StoreReadResult &result, const QString &path)
{
    QString text = result.errorText;
    if (!result.movedAsidePath.isEmpty())
        text.replace(result.movedAsidePath, QStringLiteral("<aside>"));
    return text.replace(path, QStringLiteral("<path>")).replace(QFileInfo(path).fileName(), "<name>");
}

} // namespace

void TestStoreFile::readStates()
{
    QFETCH(bool, create);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, requireMarker);
    QFETCH(int, status);

    const QString path = m_dir.filePath(QStringLiteral("read-%1.json").arg(QTest::currentDataTag()));
    if (create)
        writeBytes(path, bytes);

    const StoreReadResult result = readStoreFile(path, requireMarker, StoreFileLimit::kProject);
    QCOMPARE(int(result.status), status);
    if (result.status == StoreReadStatus::Unreadable) {
        QVERIFY(!result.errorText.isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(result.movedAsidePath.startsWith(path + ".unreadable-"));
        QFile aside(result.movedAsidePath);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), bytes);
    } else {
        QVERIFY(result.movedAsidePath.isEmpty());
    }
    if (result.status == StoreReadStatus::Ok)
        QCOMPARE(QJsonDocument(result.object).toJson(), QJsonDocument::fromJson(bytes).toJson());

    // Read into a tree, the same file gives the same answer, error and values.
    const QString treePath = path + QStringLiteral(".tree");
    if (create)
        writeBytes(treePath, bytes);
    JsonTree tree;
    const StoreReadResult treeResult =
        readStoreFile(treePath, requireMarker, StoreFileLimit::kProject, &tree);
    QCOMPARE(int(treeResult.status), status);
    QCOMPARE(errorWithoutNames(treeResult, treePath), errorWithoutNames(result, path));
    QCOMPARE(treeResult.movedAsidePath.isEmpty(), result.movedAsidePath.isEmpty());
    QVERIFY(treeResult.object.isEmpty());
    if (treeResult.status == StoreReadStatus::Ok) {
        QCOMPARE(QJsonDocument(tree.root().toJsonValue().toObject()).toJson(),
                 QJsonDocument::fromJson(bytes).toJson());
    }
}

void TestStoreFile::unfitFilesAreSetAside_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("reason");

    const QList<QPair<const char *, qint64>> kinds{{"index", StoreFileLimit::kIndex},
                                                   {"group", StoreFileLimit::kGroup},
                                                   {"project", StoreFileLimit::kProject},
                                                   {"settings", StoreFileLimit::kSettings},
                                                   {"profiles", StoreFileLimit::kProfiles}};
    for (const auto &kind : kinds) {
        for (const auto &shape : TestSupport::unfitFileShapes()) {
            QTest::addRow("%s, %s", kind.first, qPrintable(shape.first))
                << kind.second << shape.first << shape.second;
        }
    }
}

// A FIFO, an endless device or a file past the bound is never read (no freeze, no memory run out): it is
// set aside with a message as any unreadable file, into a tree or not.
void TestStoreFile::unfitFilesAreSetAside()
{
    QFETCH(qint64, limit);
    QFETCH(QString, shape);
    QFETCH(QString, reason);

    for (const bool intoTree : {false, true}) {
        const QString path = m_dir.filePath(QStringLiteral("unfit-%1-%2.json").arg(limit).arg(shape));
        QVERIFY(TestSupport::makeUnfitFile(path, shape, limit));
        JsonTree tree;
        const StoreReadResult result =
            intoTree ? readStoreFile(path, true, limit, &tree) : readStoreFile(path, true, limit);
        QCOMPARE(int(result.status), int(StoreReadStatus::Unreadable));
        QVERIFY2(result.errorText.contains(reason), qPrintable(result.errorText));
        QVERIFY(result.bytes.isEmpty());
        QVERIFY(result.movedAsidePath.startsWith(path + ".unreadable-"));
        QVERIFY(result.errorText.contains(result.movedAsidePath));
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo::exists(result.movedAsidePath) || QFileInfo(result.movedAsidePath).isSymLink());
    }
}

void TestStoreFile::installLeavesWhatIsThereAlone_data()
{
    QTest::addColumn<QString>("shape");
    for (const char *shape : {"fifo", "zero", "device", "world-writable file"})
        QTest::newRow(shape) << shape;
}

// What is in the place of a built-in store file at start is the user's: its mode is not changed, nor that
// of what it links to (a device, as root), and nothing is written there; its reader sets aside what it
// cannot use.
void TestStoreFile::installLeavesWhatIsThereAlone()
{
    QFETCH(QString, shape);
    const QString path = m_dir.filePath(QStringLiteral("install-%1.json").arg(shape));
    if (shape == "world-writable file") {
        writeBytes(path, "{}");
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
    } else {
        QVERIFY(TestSupport::makeUnfitFile(path, shape, StoreFileLimit::kSettings));
    }
    const QString device = TestSupport::unfitDeviceOf(path);
    const int deviceMode = TestSupport::modeOf(device);
    const int mode = TestSupport::modeOf(path);

    installBuiltInStoreFile(QStringLiteral(":/files/Resources/styles.json"), path);
    QCOMPARE(TestSupport::modeOf(device), deviceMode);
    QCOMPARE(TestSupport::modeOf(path), mode);
    if (shape == "world-writable file")
        QCOMPARE(TestSupport::readFile(path), QByteArray("{}"));
    if (geteuid() == 0 && shape != "fifo" && shape != "world-writable file")
        QCOMPARE(deviceMode == -1 ? TestSupport::modeOf(path) : deviceMode, 0666);
}

void TestStoreFile::writesNeverGoThroughLinks_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("link to a device") << "zero";
    QTest::newRow("link to a file") << "file";
}

// A store file or picture written where a link stands changes neither the link nor what it leads to.
void TestStoreFile::writesNeverGoThroughLinks()
{
    QFETCH(QString, shape);
    const QString path = m_dir.filePath(QStringLiteral("linked-%1.json").arg(shape));
    const QString target = m_dir.filePath(QStringLiteral("linked-%1.target").arg(shape));
    if (shape == "zero") {
        QVERIFY(TestSupport::makeUnfitFile(path, shape, StoreFileLimit::kSettings));
    } else {
        QFile::remove(path);
        writeBytes(target, "kept");
        QVERIFY(QFile::link(target, path));
    }
    const QString leadsTo = QFileInfo(path).symLinkTarget();
    const int mode = TestSupport::modeOf(leadsTo);

    QString error;
    QVERIFY(!writeStoreFile(path, QJsonObject{{"copyright", storeCopyrightText()}}, &error));
    QVERIFY2(error.contains("link"), qPrintable(error));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(!writeLibraryPicture(path, picture, "PNG"));
    QCOMPARE(QFileInfo(path).symLinkTarget(), leadsTo);
    QCOMPARE(TestSupport::modeOf(leadsTo), mode);
    if (shape == "file")
        QCOMPARE(TestSupport::readFile(target), QByteArray("kept"));
    else
        QVERIFY(TestSupport::isCharDevice(leadsTo));
}

void TestStoreFile::secondUnreadableFileKeepsFirstAside()
{
    const QString path = m_dir.filePath("twice.json");
    writeBytes(path, "first {");
    const StoreReadResult first = readStoreFile(path, true, StoreFileLimit::kIndex);
    writeBytes(path, "second {");
    const StoreReadResult second = readStoreFile(path, true, StoreFileLimit::kIndex);
    QVERIFY(!first.movedAsidePath.isEmpty());
    QVERIFY(!second.movedAsidePath.isEmpty());
    QVERIFY(first.movedAsidePath != second.movedAsidePath);
    QFile firstFile(first.movedAsidePath);
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    QCOMPARE(firstFile.readAll(), QByteArray("first {"));
}

void TestStoreFile::writeIsIndentedAndRoundTrips()
{
    const QString path = m_dir.filePath("written.json");
    const QJsonObject object{{"copyright", storeCopyrightText()}, {"b", 2}, {"a", QJsonArray{1, 2}}};
    QString error;
    QVERIFY2(writeStoreFile(path, object, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QJsonDocument(object).toJson(QJsonDocument::Indented));
    QCOMPARE(QFile::permissions(path) & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser);
    const StoreReadResult read = readStoreFile(path, true, StoreFileLimit::kIndex);
    QCOMPARE(int(read.status), int(StoreReadStatus::Ok));
    QCOMPARE(read.object, object);

    QVERIFY(writeStoreFile(path, object, nullptr, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(!(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
}

void TestStoreFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("folder cannot take a new file") << "folder";
    QTest::newRow("file cannot be replaced") << "file";
    QTest::newRow("disk full while writing") << "size";
}

void TestStoreFile::failedWriteKeepsOldFile()
{
    QFETCH(QString, failure);
    if (failure == "file" && geteuid() != 0)
        QSKIP("Only the immutable attribute stops a rename over a file");
    const QString folder = m_dir.filePath(QStringLiteral("locked-%1").arg(failure));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/store.json";
    const QJsonObject before{{"copyright", storeCopyrightText()}, {"v", 1}};
    QVERIFY(writeStoreFile(path, before));

    const QJsonObject after{{"copyright", storeCopyrightText()}, {"v", QString(4096, 'x')}};
    QString error;
    if (failure == "size") {
        // Only the bytes of the new file fail: the commit itself is what must report it.
        FileSizeLimit limit(64);
        QVERIFY(!writeStoreFile(path, after, &error));
    } else {
        LockedPath lock(failure == "folder" ? folder : path);
        QVERIFY(lock.isLocked());
        QVERIFY(!writeStoreFile(path, after, &error));
    }
    QVERIFY(!error.isEmpty());
    const StoreReadResult read = readStoreFile(path, true, StoreFileLimit::kIndex);
    QCOMPARE(int(read.status), int(StoreReadStatus::Ok));
    QCOMPARE(read.object, before);
}

QTEST_GUILESS_MAIN(TestStoreFile)
#include "TestStoreFile.moc"
