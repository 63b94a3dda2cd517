/*
 * Qt Test cases for the shell's small helpers. They check that the wait-cursor guard pushes and
 * pops the application override cursor, and that the menu style sheets set item sizes and colours,
 * read back from grabbed pixels. They also check the busy bar's single timer, its stop and
 * restart, and where it paints its segment. The page backdrop must draw a new size off the paint
 * path, and each message-box helper must show its text as plain text. The cursor tests expect the
 * override stack to start empty and leave it empty.
 */
#include "widgets/InfiniteProgressBar.h"
#include "widgets/MenuStyleSheets.h"
#include "widgets/MessageBox.h"
#include "widgets/PageBackdrop.h"
#include "widgets/WaitCursorClass.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The small shared pieces of the shell: wait cursor guard, menu style sheets, busy bar.
class TestShellHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitCursorGuardsNest();
    void waitCursorRestoredOnEarlyReturn();
    void menuStyleSheetsShapeItems_data();
    void menuStyleSheetsShapeItems();
    void busyBarAnimatesAndStops();
    void busyBarStopWithoutStartOnlyHides();
    void busyBarPaintsSegmentAtPosition();
    void busyBarRestartRunsOneTimer();
    void backdropIsDrawnAgainOffTheGuiThread();
    void messageBoxesShowTextAsWritten_data();
    void messageBoxesShowTextAsWritten();
};

namespace {

// Pops every override cursor and counts the pops, so it measures the stack and also empties it.
// For example, one cross cursor left under a finished guard gives 1 and leaves no override.
int overrideDepth()
{
    int depth = 0;
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    return depth;
}

// The guard is alive on both branches, so its destructor must restore the cursor whether the
// function returns early or not.
bool workThatReturnsEarly(bool early)
{
    WaitCursorClass guard;
    if (early)
        return false;
    return true;
}

} // namespace

void TestShellHelpers::waitCursorGuardsNest()
{
    // Precondition: an override left by an earlier test would make the nesting and restore checks
    // meaningless.
    QVERIFY(!QGuiApplication::overrideCursor());
    {
        WaitCursorClass outer;
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursorClass inner;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // The inner guard's destruction must pop only its own entry, not clear the stack, so the
        // outer wait cursor is still in force.
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(!QGuiApplication::overrideCursor());

    // A cursor that someone else pushed before stays on top of the stack afterwards.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        WaitCursorClass guard;
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Counting also pops the cross cursor pushed above, so no override outlives this test.
    QCOMPARE(overrideDepth(), 1);
}

void TestShellHelpers::waitCursorRestoredOnEarlyReturn()
{
    QVERIFY(!workThatReturnsEarly(true));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(workThatReturnsEarly(false));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestShellHelpers::menuStyleSheetsShapeItems_data()
{
    QTest::addColumn<bool>("bold");
    QTest::newRow("plain") << false;
    QTest::newRow("bold") << true;
}

void TestShellHelpers::menuStyleSheetsShapeItems()
{
    QFETCH(bool, bold);

    QMenu menu;
    menu.setStyleSheet(bold ? menuStyleSheetBold : menuStyleSheet);
    QAction *first = menu.addAction(QStringLiteral("New Project"));
    QAction *separator = menu.addSeparator();
    QAction *second = menu.addAction(QStringLiteral("New Group"));
    // Geometry and pixels are read only once the menu is shown and exposed, after the style sheet
    // has been applied to the laid-out items.
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    QCOMPARE(menu.actionGeometry(first).height(), 48);
    QCOMPARE(menu.actionGeometry(second).height(), 48);
    QCOMPARE(menu.actionGeometry(separator).height(), 2);

    const QImage image = menu.grab().toImage();
    const QRect item = menu.actionGeometry(second);
    // Two pixels in from the item's right edge at mid-height is clear of the label, so it shows
    // the item background.
    QCOMPARE(image.pixelColor(item.right() - 2, item.center().y()), QColor(29, 35, 46));
    const QRect line = menu.actionGeometry(separator);
    // Five pixels in from the left, the separator row still shows the menu background, while its
    // centre shows the line colour.
    QCOMPARE(image.pixelColor(line.left() + 5, line.center().y()), QColor(29, 35, 46)); // indented
    QCOMPARE(image.pixelColor(line.center().x(), line.center().y()), QColor(43, 61, 93));

    // Only the highlight changes, so the item rectangle measured before is reused for the hovered
    // grab.
    menu.setActiveAction(second);
    const QImage hovered = menu.grab().toImage();
    QCOMPARE(hovered.pixelColor(item.right() - 2, item.center().y()), QColor(0x29, 0xaf, 0x76));

    QVERIFY(menu.actionGeometry(first).width() >= 208);
    menu.close();
}

void TestShellHelpers::busyBarAnimatesAndStops()
{
    QWidget host;
    host.resize(400, 40);
    auto *bar = new InfiniteProgressBar(&host);
    bar->setGeometry(0, 0, 400, 16);
    host.show();
    QCOMPARE(bar->height(), 16);
    QCOMPARE(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(bar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    bar->startAnimation();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->isAnimating());
    QCOMPARE(bar->findChildren<QTimer *>().size(), 1);
    QCOMPARE(bar->findChild<QTimer *>()->interval(), 20);
    // A fresh start begins at the left, with room for a tick or two between the start and this
    // read.
    QVERIFY(bar->position() <= 2);
    QTRY_VERIFY(bar->position() >= 5);

    bar->stopAnimation();
    QVERIFY(!bar->isVisible());
    QVERIFY(!bar->isAnimating());
    // Stopping deletes the timer rather than just pausing it.
    QVERIFY(bar->findChildren<QTimer *>().isEmpty());
    const int stoppedAt = bar->position();
    // No further steps: wait for a later timer of our own, then look again.
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy fired(&later, &QTimer::timeout);
    // 100 ms is five of the bar's 20 ms intervals, so a step still running would have moved the
    // position.
    later.start(100);
    QVERIFY(fired.wait(2000));
    QCOMPARE(bar->position(), stoppedAt);

    bar->startAnimation();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->position() <= 2); // a restart begins again at the left
    bar->stopAnimation();
}

void TestShellHelpers::busyBarStopWithoutStartOnlyHides()
{
    QWidget host;
    auto *bar = new InfiniteProgressBar(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(!bar->isVisible()); // stopped from the start
    bar->stopAnimation();
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->position(), 0);
    QVERIFY(bar->findChildren<QTimer *>().isEmpty());
}

void TestShellHelpers::busyBarPaintsSegmentAtPosition()
{
    InfiniteProgressBar bar;
    bar.resize(400, 16);
    bar.startAnimation();
    QTRY_VERIFY(bar.position() >= 40);
    bar.stopAnimation();
    const int position = bar.position();

    const QImage image = bar.grab().toImage();
    // The test takes position as a percentage of the 400 px width marking the segment's right end,
    // with the segment 200 px wide. For example, position 50 gives left = 400*50/100 - 200 = 0, so
    // the segment spans 0 to 200. Since position is at least 40, left is at least -40.
    const int left = 400 * position / 100 - 200;
    const QColor track(0x54, 0x67, 0x88);
    const auto isSegment = [](const QColor &c) {
        return c.green() >= 0xF0 && c.red() >= 0x60 && c.red() <= 0x8D && c.blue() >= 0xC8;
    };
    // Inside the segment, away from its rounded ends, and the track on either side of it.
    const int y = 8;
    QVERIFY2(isSegment(image.pixelColor(left + 100, y)), qPrintable(image.pixelColor(left + 100, y).name()));
    // qMax keeps the sample inside the image and past the rounded end when the segment starts left
    // of the bar.
    QVERIFY(isSegment(image.pixelColor(qMax(left + 12, 12), y)));
    QCOMPARE(image.pixelColor(left + 200 + 10, y), track);
    // The track pixel left of the segment is checked only when there is room for it.
    if (left > 20)
        QCOMPARE(image.pixelColor(left - 10, y), track);
}

void TestShellHelpers::busyBarRestartRunsOneTimer()
{
    InfiniteProgressBar bar;
    // A second start while already running must reuse or replace the timer, never add one.
    bar.startAnimation();
    bar.startAnimation();
    QCOMPARE(bar.findChildren<QTimer *>().size(), 1);
    bar.stopAnimation();
    QVERIFY(bar.findChildren<QTimer *>().isEmpty());
}

// A resized page paints the last drawing of its picture, stretched, while the new size is drawn on a worker
// thread: the paint itself never draws it.
void TestShellHelpers::backdropIsDrawnAgainOffTheGuiThread()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A minimal one-circle SVG in a temporary folder gives the backdrop a real file to render.
    const QString svg = folder.filePath("picture.svg");
    QFile file(svg);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
               "<circle cx=\"5\" cy=\"5\" r=\"4\" fill=\"#123456\"/></svg>");
    file.close();

    PageBackdrop backdrop(svg);
    QWidget page;
    page.resize(300, 200);
    backdrop.attach(&page);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const qreal ratio = page.devicePixelRatioF();
    // shownSize is in device pixels, so every expected size is scaled by the ratio.
    QTRY_COMPARE(backdrop.shownSize(), QSize(300, 200) * ratio);

    for (const QSize size : {QSize(420, 260), QSize(180, 120)}) {
        page.resize(size);
        // repaint paints at once. The immediate inequality shows the paint did not render the new
        // size, and QTRY then waits for the worker's result.
        page.repaint();
        QVERIFY(backdrop.shownSize() != size * ratio);
        QTRY_COMPARE(backdrop.shownSize(), size * ratio);
    }
}

void TestShellHelpers::messageBoxesShowTextAsWritten_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"question", "warning", "question with check box"})
        QTest::newRow(kind) << kind;
}

// A quoted name that looks like markup ("<i>Intro</i> <!-- ") would turn the whole box into rich text and
// hide the rest of what it says.
void TestShellHelpers::messageBoxesShowTextAsWritten()
{
    QFETCH(QString, kind);
    MessageBox::clearNextAnswer();
    const QString text = QStringLiteral("Are you sure you want to delete \u201C<i>Intro</i> <!-- \u201D? "
                                        "This operation cannot be reversed.");
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    // A zero-delay shot runs once the modal box's event loop is spinning. It records the box's
    // text and format, then closes it with No. A failed QVERIFY here only returns from the lambda.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shownText = box->text();
        format = box->textFormat();
        box->done(QMessageBox::No);
    });
    bool checked = false;
    // The row name picks the helper; the third row uses the check-box variant with its own label
    // and out flag.
    const QMessageBox::StandardButton answer =
        kind == "warning"    ? MessageBox::warning(nullptr, "Quillet", text)
        : kind == "question" ? MessageBox::question(nullptr, "Quillet", text)
                             : MessageBox::questionWithCheckBox(nullptr, "Quillet", text, "Again", &checked);
    QCOMPARE(answer, QMessageBox::No);
    QCOMPARE(shownText, text);
    // Plain text makes the quoted markup appear literally instead of switching the box to rich
    // text.
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(TestShellHelpers)
#include "TestShellHelpers.moc"
