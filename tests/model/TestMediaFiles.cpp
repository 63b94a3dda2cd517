/*
 * Tests the helpers that copy a chosen media file into a screen's assets folder. copyFileUnique
 * keeps the file's name when it is free; otherwise it adds a stamp of eight and six digits, and it
 * never overwrites an earlier copy or a name already held by a thumbnail. When it fails it returns
 * an empty name with an error and leaves no file behind. The tests also check that
 * videoThumbnailFileName builds on the whole copy name, and that screenAssetsFolder places assets
 * below a screen's folder but refuses a folder that climbs out. Every file is written and read
 * inside a QTemporaryDir through TestSupport.
 */
#include "model/DocumentPage.h"
#include "model/MediaFiles.h"

#include "TestFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestMediaFiles : public QObject
{
    Q_OBJECT

private slots:
    void takenNamesGetATimeStamp_data();
    void takenNamesGetATimeStamp();
    void thumbnailNamesFollowTheWholeCopyName();
    void aTakenThumbnailNameCountsAsTaken();
    void failedCopiesLeaveNothing_data();
    void failedCopiesLeaveNothing();
    void assetsFolderIsBelowTheScreenFolder();
};

void TestMediaFiles::takenNamesGetATimeStamp_data()
{
    // stampedPattern is a regular expression for the name the second copy gets; anchoredPattern
    // makes it match the whole name, not just a part of it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stampedPattern");
    QTest::newRow("picture") << "photo.png"
                             << R"(photo_\d{8}_\d{6}\.png)";
    // clip.final.mp4 is expected to become clip_<stamp>.mp4: the stamp follows the part up to the
    // first dot, and only the last suffix is kept.
    QTest::newRow("base up to the first dot") << "clip.final.mp4"
                                              << R"(clip_\d{8}_\d{6}\.mp4)";
    // A name with no suffix still ends in a dot after the stamp.
    QTest::newRow("no suffix") << "notes"
                               << R"(notes_\d{8}_\d{6}\.)";
}

void TestMediaFiles::takenNamesGetATimeStamp()
{
    QFETCH(QString, name);
    QFETCH(QString, stampedPattern);
    QTemporaryDir home;
    const QString source = home.filePath(QStringLiteral("source/") + name);
    QVERIFY(TestSupport::writeFile(source, "first"));
    // The assets folder and doc/Screen001 above it do not exist yet, so the first copy must create
    // them.
    const QString assets = home.filePath(QStringLiteral("doc/Screen001/assets"));

    QString error;
    // Nothing is in the way yet, so the first copy keeps its plain name.
    QCOMPARE(copyFileUnique(source, assets, &error), name);
    // Rewriting the source with new bytes before each copy lets the reads at the end tell which
    // copy holds which content.
    QVERIFY(TestSupport::writeFile(source, "second"));
    const QString second = copyFileUnique(source, assets, &error);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(stampedPattern)).match(second).hasMatch(),
             qPrintable(second));
    // A third copy within the same second waits for a free stamp rather than overwrite the second.
    QVERIFY(TestSupport::writeFile(source, "third"));
    const QString third = copyFileUnique(source, assets, &error);
    QVERIFY(!third.isEmpty());
    QVERIFY(third != second);

    // Each copy still holds what the source held when that copy was made, so no copy overwrote
    // another.
    QCOMPARE(TestSupport::readFile(assets + '/' + name), QByteArray("first"));
    QCOMPARE(TestSupport::readFile(assets + '/' + second), QByteArray("second"));
    QCOMPARE(TestSupport::readFile(assets + '/' + third), QByteArray("third"));
}

void TestMediaFiles::thumbnailNamesFollowTheWholeCopyName()
{
    QCOMPARE(videoThumbnailFileName(QStringLiteral("clip.a.mp4")),
             QStringLiteral("clip.a.mp4_screenshot.png"));
    // Different copy names give different thumbnail names, even when they share the part before
    // the first dot or differ only in suffix.
    QVERIFY(videoThumbnailFileName(QStringLiteral("clip.a.mp4")) !=
            videoThumbnailFileName(QStringLiteral("clip.b.mp4")));
    QVERIFY(videoThumbnailFileName(QStringLiteral("clip.mp4")) !=
            videoThumbnailFileName(QStringLiteral("clip.webm")));
}

void TestMediaFiles::aTakenThumbnailNameCountsAsTaken()
{
    QTemporaryDir home;
    const QString source = home.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(TestSupport::writeFile(source, "video"));
    const QString assets = home.filePath(QStringLiteral("assets"));
    // A picture the user once chose under that very name must not be overwritten by a thumbnail.
    QVERIFY(TestSupport::writeFile(assets + QStringLiteral("/clip.mp4_screenshot.png"), "picture"));

    // The error pointer may be left out.
    const QString copy = copyFileUnique(source, assets);
    // clip.mp4's thumbnail name is already held by a picture, so the copy cannot be named clip.mp4
    // and gets a stamped name instead.
    QVERIFY(copy.startsWith(QStringLiteral("clip_")));
    QVERIFY(!QFileInfo::exists(assets + QStringLiteral("/clip.mp4")));
}

void TestMediaFiles::failedCopiesLeaveNothing_data()
{
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<bool>("fileInPlaceOfFolder");
    // Two ways to fail: a source that does not exist, or a plain file where the Screen001 folder
    // would be, so that the assets folder cannot be made.
    QTest::newRow("missing source") << false << false;
    QTest::newRow("assets folder cannot be made") << true << true;
}

void TestMediaFiles::failedCopiesLeaveNothing()
{
    QFETCH(bool, sourceExists);
    QFETCH(bool, fileInPlaceOfFolder);
    QTemporaryDir home;
    const QString source = home.filePath(QStringLiteral("photo.png"));
    if (sourceExists)
        QVERIFY(TestSupport::writeFile(source, "picture"));
    const QString screen = home.filePath(QStringLiteral("Screen001"));
    if (fileInPlaceOfFolder)
        QVERIFY(TestSupport::writeFile(screen, "not a folder"));

    QString error;
    // A failed copy returns an empty name and fills in the error text.
    QCOMPARE(copyFileUnique(source, screen + QStringLiteral("/assets"), &error), QString());
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(screen + QStringLiteral("/assets/photo.png")));
}

void TestMediaFiles::assetsFolderIsBelowTheScreenFolder()
{
    DocumentPage screen;
    screen.setProperty(DocumentPage::FolderKey, QStringLiteral("Screen002"));
    // The page's folder value is joined below the library path, with assets added under it.
    QCOMPARE(screenAssetsFolder(QStringLiteral("/lib/00000001"), screen),
             QStringLiteral("/lib/00000001/Screen002/assets"));
    screen.setProperty(DocumentPage::FolderKey, QStringLiteral("../elsewhere"));
    // A folder value that climbs out of the library gives an empty path rather than one outside
    // it.
    QCOMPARE(screenAssetsFolder(QStringLiteral("/lib/00000001"), screen), QString());
}

QTEST_MAIN(TestMediaFiles)
#include "TestMediaFiles.moc"
