/*
 * Exercises DocumentPage through Qt Test data-driven slots. It covers relative age and date-label
 * text, JSON save and load of page settings, the order of steps after loading, cloning, and where
 * a thumbnail may be written. initTestCase must pass before any row runs, because it checks for a
 * temporary home, resets the library root and installs translations. Most tests build a page in
 * memory and save it into a QJsonArray. They then either inspect the "settings" object of element
 * 0 or rebuild a page with DocumentPage::load, whose result each test owns through a
 * QScopedPointer. The thumbnail test writes real files under projectsFolderPath().
 */
#include "LibraryFixture.h"
#include "TestHome.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/ProgramTranslations.h"
#include "model/StepAction.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopedPointer>
#include <QtTest>

using namespace LibraryFixture;

class TestDocumentPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ageText_data();
    void ageText();
    void dateLabel_data();
    void dateLabel();
    void datesAndUnknownKeysRoundTrip();
    void stepsLoadSortedAndStable();
    void cloneCopiesSettingsAndSteps();
    void thumbnailsStayInsideTheDocument_data();
    void thumbnailsStayInsideTheDocument();

private:
    static QJsonObject stepObject(int order, const QString &className);
};

void TestDocumentPage::initTestCase()
{
    // A failing check in initTestCase aborts the whole test case, so the library reset and the
    // thumbnail files never land in a real home folder.
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(resetLibraryRoot());
    // Translations are installed once, before any of the text comparisons below run.
    QVERIFY(installProgramTranslations());
}

void TestDocumentPage::ageText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // The rows pin each unit's boundary: a unit starts at its first whole multiple and the count
    // truncates below the next unit. For example, 119 s gives "1 minute" and 86399 s gives "23
    // hours". Months count 30 days and years 360, so 359 days gives 359/30 = 11 months.
    const qint64 day = 86400;
    QTest::newRow("now") << qint64(0) << "0 seconds ago";
    QTest::newRow("one second") << qint64(1) << "1 second ago";
    QTest::newRow("59 seconds") << qint64(59) << "59 seconds ago";
    QTest::newRow("60 seconds") << qint64(60) << "1 minute ago";
    QTest::newRow("119 seconds") << qint64(119) << "1 minute ago";
    QTest::newRow("120 seconds") << qint64(120) << "2 minutes ago";
    QTest::newRow("3599 seconds") << qint64(3599) << "59 minutes ago";
    QTest::newRow("3600 seconds") << qint64(3600) << "1 hour ago";
    QTest::newRow("86399 seconds") << day - 1 << "23 hours ago";
    QTest::newRow("one day") << day << "1 day ago";
    QTest::newRow("29 days") << 29 * day << "29 days ago";
    QTest::newRow("30 days") << 30 * day << "1 month ago";
    QTest::newRow("359 days") << 359 * day << "11 months ago";
    QTest::newRow("360 days") << 360 * day << "1 year ago";
    QTest::newRow("720 days") << 720 * day << "2 years ago";
    // A time in the future is not clamped; it stays in seconds with its sign, giving "-90 seconds
    // ago".
    QTest::newRow("future") << qint64(-90) << "-90 seconds ago";
}

void TestDocumentPage::ageText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    // A fixed "now" is passed in, so the text depends only on the difference and not on the clock.
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    QCOMPARE(DocumentPage::ageText(now.addSecs(-seconds), now), text);
}

void TestDocumentPage::dateLabel_data()
{
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("neither") << false << false << QString();
    QTest::newRow("created only") << true << false << "Added ";
    QTest::newRow("both: the modification wins") << true << true << "Modified ";
    QTest::newRow("modified only") << false << true << "Modified ";
}

void TestDocumentPage::dateLabel()
{
    QFETCH(bool, created);
    QFETCH(bool, modified);
    QFETCH(QString, prefix);
    DocumentPage page;
    // At 800 days, 800/360 truncates to 2, which matches the "2 years ago" expected when only the
    // creation date is set.
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-800);
    // The "neither" row sets an invalid QDateTime rather than leaving the key unset, and it
    // expects an empty label.
    page.setProperty(DocumentPage::CreationDateKey, created ? longAgo : QDateTime());
    if (modified)
        page.setProperty(DocumentPage::ModifyDateKey, QDateTime::currentDateTime().addDays(-3));
    if (prefix.isEmpty())
        QCOMPARE(page.dateLabel(), QString());
    else
        QCOMPARE(page.dateLabel(), prefix + (modified ? "3 days ago" : "2 years ago"));
}

void TestDocumentPage::datesAndUnknownKeysRoundTrip()
{
    DocumentPage page;
    QJsonArray pages;
    page.save(pages);
    QJsonObject settings = pages.at(0).toObject().value("settings").toObject();
    // A fresh page writes neither date key nor a thumbnail into its saved settings.
    QVERIFY(!settings.contains("document.page.creation.date"));
    QVERIFY(!settings.contains("document.page.modify.date"));
    QVERIFY(!settings.contains("document.page.thumbnail"));

    const QDateTime created(QDate(2025, 3, 4), QTime(5, 6, 7, 890));
    page.setProperty(DocumentPage::CreationDateKey, created);
    // An explicitly invalid modify date is saved as a JSON null rather than being left out.
    page.setProperty(DocumentPage::ModifyDateKey, QDateTime());
    // A key the page does not know about must survive save and load unchanged.
    page.setProperty("document.page.extra", "kept");
    // The thumbnail is never serialized into settings, even when one is set.
    page.setProperty(DocumentPage::ThumbnailKey, QImage(4, 4, QImage::Format_RGB32));
    pages = QJsonArray();
    page.save(pages);
    settings = pages.at(0).toObject().value("settings").toObject();
    // ISODate text has no milliseconds, so the 890 ms are lost. The reloaded creation date
    // therefore equals created minus 890 ms.
    QCOMPARE(settings.value("document.page.creation.date").toString(), created.toString(Qt::ISODate));
    QVERIFY(settings.value("document.page.modify.date").isNull());
    QVERIFY(!settings.contains("document.page.thumbnail"));

    QScopedPointer<DocumentPage> loaded(DocumentPage::load(pages.at(0).toObject()));
    QCOMPARE(loaded->property(DocumentPage::CreationDateKey).toDateTime(), created.addMSecs(-890));
    QVERIFY(!loaded->property(DocumentPage::ModifyDateKey).toDateTime().isValid());
    QCOMPARE(loaded->property("document.page.extra").toString(), QStringLiteral("kept"));
    // After a load the thumbnail is always empty, because save never wrote it.
    QVERIFY(loaded->property(DocumentPage::ThumbnailKey).value<QImage>().isNull());
}

QJsonObject TestDocumentPage::stepObject(int order, const QString &className)
{
    // This is the smallest step record the test needs: only the order and class-name settings.
    return QJsonObject{{"settings", QJsonObject{{"step.order", order}, {"step.class.name", className}}}};
}

void TestDocumentPage::stepsLoadSortedAndStable()
{
    // The plain number 5 is not an object. Only five names come back, so load skips entries that
    // are not steps.
    const QJsonArray actions{stepObject(3, "quilletClass3-1"),
                             stepObject(1, "quilletClass1-1"),
                             stepObject(2, "quilletClass2-1"),
                             stepObject(2, "quilletClass2-2"),
                             QJsonValue(5),
                             stepObject(2, "quilletClass2-3")};
    QScopedPointer<DocumentPage> page(
        DocumentPage::load(QJsonObject{{"settings", QJsonObject{}}, {"actions", actions}}));
    QStringList names;
    for (const StepAction *step : page->steps())
        names.append(step->property("step.class.name").toString());
    // Steps are sorted by ascending step.order, and equal orders keep their input order: 2-1, 2-2,
    // 2-3.
    QCOMPARE(names, (QStringList{"quilletClass1-1", "quilletClass2-1", "quilletClass2-2", "quilletClass2-3",
                                 "quilletClass3-1"}));
    // lastStepOrder reports the highest order loaded, 3, not the number of steps.
    QCOMPARE(page->lastStepOrder(), 3);
    // Lookup by class name returns the same object as index 2 of the sorted list and is
    // case-sensitive.
    QCOMPARE(page->stepByClassName("quilletClass2-2"), page->steps().at(2));
    QCOMPARE(page->stepByClassName("QUILLETCLASS2-2"), nullptr);

    // Enough equal orders that an unstable sort would reorder them.
    QJsonArray many;
    // Sixty steps are written as groups in descending order, twenty per order. The expected list
    // is the same names grouped ascending, each group kept in its input order.
    QStringList expected;
    for (int order = 3; order >= 1; --order) {
        for (int n = 0; n < 20; ++n)
            many.append(stepObject(order, QStringLiteral("quilletClass%1-%2").arg(order).arg(n)));
    }
    for (int order = 1; order <= 3; ++order) {
        for (int n = 0; n < 20; ++n)
            expected.append(QStringLiteral("quilletClass%1-%2").arg(order).arg(n));
    }
    // This page JSON has no "settings" key, yet it still loads its steps.
    page.reset(DocumentPage::load(QJsonObject{{"actions", many}}));
    names.clear();
    for (const StepAction *step : page->steps())
        names.append(step->property("step.class.name").toString());
    QCOMPARE(names, expected);
}

void TestDocumentPage::cloneCopiesSettingsAndSteps()
{
    DocumentPage page;
    // screenName and screenFolderName pad the number to three digits. For 4 they give "Screen 004"
    // and "Screen004", which the copy must carry over.
    page.setNumber(4);
    page.setProperty(DocumentPage::NameKey, DocumentPage::screenName(4));
    page.setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(4));
    page.addStep(makeStep(7, {9}));
    page.addStep(makeStep(8));
    QScopedPointer<DocumentPage> copy(page.clone());
    QVERIFY(copy);
    QCOMPARE(copy->number(), 4);
    QCOMPARE(copy->name(), QStringLiteral("Screen 004"));
    QCOMPARE(copy->folder(), QStringLiteral("Screen004"));
    QCOMPARE(copy->stepCount(), 2);
    // The clone holds its own step objects rather than pointers shared with the original.
    QVERIFY(copy->steps().first() != page.steps().first());
    QJsonArray original, copied;
    page.save(original);
    copy->save(copied);
    // A byte-for-byte identical saved form shows that every setting and step survived the clone.
    QCOMPARE(copied, original);
}

void TestDocumentPage::thumbnailsStayInsideTheDocument_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("written");
    // Only a plain subfolder of the document is accepted. "..", a path climbing out and an empty
    // folder are each refused.
    QTest::newRow("screen folder") << "Screen001" << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("escaping path") << "../escaped" << false;
    QTest::newRow("empty") << QString() << false;
}

void TestDocumentPage::thumbnailsStayInsideTheDocument()
{
    QFETCH(QString, folder);
    QFETCH(bool, written);
    // The sibling "escaped" folder exists, so a write that escaped the document would succeed and
    // be caught by the checks below.
    const QString documentFolder = projectsFolderPath() + "00000009";
    QVERIFY(QDir().mkpath(documentFolder + "/Screen001"));
    QVERIFY(QDir().mkpath(projectsFolderPath() + "escaped"));
    DocumentPage page;
    page.setProperty(DocumentPage::FolderKey, folder);
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    page.setProperty(DocumentPage::ThumbnailKey, image);
    // saveThumbnail returns true exactly when it wrote thumbnail.png.
    QCOMPARE(page.saveThumbnail(documentFolder), written);
    QCOMPARE(QFile::exists(documentFolder + "/Screen001/thumbnail.png"), written);
    QVERIFY(!QFile::exists(projectsFolderPath() + "escaped/thumbnail.png"));
    QVERIFY(!QFile::exists(projectsFolderPath() + "thumbnail.png"));
    // Removing the file resets state for the next row. QFile::remove returns false when nothing
    // exists, so it equals written in every row.
    QVERIFY(QFile::remove(documentFolder + "/Screen001/thumbnail.png") == written);
}

QTEST_GUILESS_MAIN(TestDocumentPage)
#include "TestDocumentPage.moc"
