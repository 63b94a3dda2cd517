/*
 * Qt Test cases that drive the capture widgets through their public methods, mouse clicks and a
 * keyboard shortcut, then check their child widgets: the bottom bar with its floating capture
 * disc, a project row, a screen row with a thumbnail, and the scroll tip dialog. Data-driven cases
 * pair a `_data` function, which declares columns and adds named rows, with a test function that
 * reads one row at a time through QFETCH. Tests that check visibility or geometry show the widget
 * and wait until it is exposed, because `isVisible` stays false for a widget that was never shown.
 * QSignalSpy counts the signals emitted during a test.
 */
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "widgets/InfiniteProgressBar.h"
#include "capture/CaptureBottomBarWidget.h"
#include "capture/ProjectItemWidget.h"
#include "capture/ProjectScreenWidget.h"
#include "capture/ScrollMessageDialog.h"

namespace {

// An image whose two halves differ, so that a crop or a kept aspect ratio shows in the corners.
QImage splitImage(const QSize &size, Qt::Orientation split, const QColor &first, const QColor &second)
{
    // The image is filled with the second colour, and the first half is then painted over. For
    // example, a 1600 x 200 image split horizontally is red for x below 800 and blue from 800 on.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(second);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Integer division puts the boundary at the floor of half the size, so with an odd
            // size the first half is the smaller one.
            const bool inFirst = split == Qt::Horizontal ? x < size.width() / 2 : y < size.height() / 2;
            if (inFirst)
                image.setPixel(x, y, first.rgb());
        }
    }
    return image;
}

bool isGrey(QRgb pixel)
{
    // Alpha is ignored. A pixel counts as grey only when its red, green and blue channels are
    // equal, so pure red, green or blue fails.
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}

} // namespace

class TestCaptureWidgets : public QObject
{
    Q_OBJECT

private slots:
    void statusLineFollowsTheBarState_data();
    void statusLineFollowsTheBarState();
    void floatingButtonSitsOnTheBarEdge_data();
    void floatingButtonSitsOnTheBarEdge();
    void hideAndShowToggleTheFloatingButton();
    void floatingButtonClicksOnlyWhenIdle();
    void projectRowShowsNameAndCount_data();
    void projectRowShowsNameAndCount();
    void screenRowStretchesTheThumbnail_data();
    void screenRowStretchesTheThumbnail();
    void screenRowNameLooks();
    void scrollTipIsFramelessAndClosesAccepted();
};

// Each action is applied in turn: "busy" and "idle" call setBusy, "cancel" clicks the cancel
// button, and anything else is a "text:" step whose remainder goes to setStatusText. Trace of the
// "idle bar ignores texts" row: "first" is shown on the fresh bar, busy and then idle follow, and
// the last text is dropped, so the label still reads "first".
void TestCaptureWidgets::statusLineFollowsTheBarState_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("cancelVisible");
    QTest::addColumn<bool>("cancelEnabled");
    QTest::addColumn<bool>("floatingEnabled");

    const QString cancelText = QStringLiteral("Cancel in progress. Please wait...");
    QTest::newRow("fresh bar shows texts") << QStringList{"text:Saving Webpage.Please wait..."}
                                           << "Saving Webpage.Please wait..." << false << true << true;
    QTest::newRow("busy bar shows texts")
        << QStringList{"busy", "text:Initializing...", "text:Running scripts..."} << "Running scripts..."
        << true << true << false;
    QTest::newRow("idle bar ignores texts")
        << QStringList{"text:first", "busy", "idle", "text:Saving page thumbnail..."} << "first" << false
        << false << true;
    QTest::newRow("busy again shows texts")
        << QStringList{"busy", "idle", "text:ignored", "busy", "text:Initializing..."} << "Initializing..."
        << true << true << false;
    // After a cancel, the cancel message stays and later texts are dropped, and the cancel button
    // stays visible but disabled.
    QTest::newRow("cancel keeps its text")
        << QStringList{"busy", "text:Parsing Fonts...", "cancel", "text:Processing Page...",
                       "text:ERROR CAPTURING PAGE!"}
        << cancelText << true << false << false;
    QTest::newRow("idle after cancel still ignores texts")
        << QStringList{"busy", "cancel", "idle", "text:Saving Webpage.Please wait..."} << cancelText << false
        << false << true;
    QTest::newRow("busy after cancel shows texts")
        << QStringList{"busy", "cancel", "busy", "text:Initializing..."} << "Initializing..." << true << true
        << false;
}

void TestCaptureWidgets::statusLineFollowsTheBarState()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, statusText);
    QFETCH(bool, cancelVisible);
    QFETCH(bool, cancelEnabled);
    QFETCH(bool, floatingEnabled);

    CaptureBottomBarWidget bar;
    bar.resize(1000, 500);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The spy must count exactly one cancelClicked per cancel click, including a click made while
    // the bar is busy.
    QSignalSpy cancelled(&bar, &CaptureBottomBarWidget::cancelClicked);

    int cancels = 0;
    for (const QString &action : std::as_const(actions)) {
        if (action == QLatin1String("busy")) {
            bar.setBusy(true);
        } else if (action == QLatin1String("idle")) {
            bar.setBusy(false);
        } else if (action == QLatin1String("cancel")) {
            QTest::mouseClick(bar.ui_btnCancel, Qt::LeftButton);
            ++cancels;
        } else {
            // Every text processes pending events, whether the line takes it or not.
            bool delivered = false;
            // The queued call is posted before setStatusText, so it can only run if setStatusText
            // itself processes pending events. This holds even when the label ignores the text.
            QMetaObject::invokeMethod(
                &bar, [&delivered] { delivered = true; }, Qt::QueuedConnection);
            // mid(5) strips the "text:" prefix.
            bar.setStatusText(action.mid(5));
            QVERIFY2(delivered, qPrintable(action));
        }
    }

    QCOMPARE(bar.ui_progressLabel->text(), statusText);
    QCOMPARE(bar.ui_btnCancel->isVisible(), cancelVisible);
    QCOMPARE(bar.ui_btnCancel->isEnabled(), cancelEnabled);
    QCOMPARE(bar.floatingWidget()->isEnabled(), floatingEnabled);
    QCOMPARE(bar.captureButton()->isEnabled(), floatingEnabled);
    QCOMPARE(cancelled.count(), cancels);
}

void TestCaptureWidgets::floatingButtonSitsOnTheBarEdge_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");

    // The disc is 156 x 156 and centred horizontally, so its left edge is width / 2 - 78. For 1000
    // that gives 422, and 1001 gives the same 422 by integer division. Its top is height - 78 - 1
    // - 78, so 500 gives 343.
    QTest::newRow("1000 x 500") << QSize(1000, 500) << QPoint(422, 343);
    QTest::newRow("odd width") << QSize(1001, 500) << QPoint(422, 343);
    QTest::newRow("design size") << QSize(1387, 487) << QPoint(615, 330);
    QTest::newRow("small") << QSize(400, 300) << QPoint(122, 143);
}

void TestCaptureWidgets::floatingButtonSitsOnTheBarEdge()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, position);

    CaptureBottomBarWidget bar;
    // The bar is first shown at another size, so the position must be recomputed on resize and not
    // only on show. QTRY_COMPARE waits until the window system has applied the new size.
    bar.resize(700, 700);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.resize(size);
    QTRY_COMPARE(bar.size(), size);

    QCOMPARE(bar.floatingWidget()->geometry(), QRect(position, QSize(156, 156)));
    // The disc's centre sits one pixel above the top of the 78-pixel bar.
    const QPoint barTop = bar.ui_bottomBar->mapTo(&bar, QPoint(0, 0));
    QCOMPARE(bar.ui_bottomBar->height(), 78);
    // Half of the 156-pixel disc is 78, so top + 78 is the disc's centre line.
    QCOMPARE(bar.floatingWidget()->geometry().top() + 78, barTop.y() - 1);
}

void TestCaptureWidgets::hideAndShowToggleTheFloatingButton()
{
    CaptureBottomBarWidget bar;
    bar.resize(1000, 500);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    QSignalSpy captured(&bar, &CaptureBottomBarWidget::captureClicked);
    QVERIFY(bar.ui_showCaptureButton->isChecked());

    // Radio buttons react on their indicator; click in the middle of the 48 px button.
    QTest::mouseClick(bar.ui_hideCaptureButton, Qt::LeftButton, {}, QPoint(24, 24));
    QVERIFY(bar.ui_hideCaptureButton->isChecked());
    QVERIFY(!bar.ui_showCaptureButton->isChecked());
    QVERIFY(!bar.floatingWidget()->isVisible());
    // A shortcut presses the button at once and clicks it a moment later.
    QTest::keyClick(&bar, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // While the disc is hidden, the shortcut must not press the capture button.
    QVERIFY(!bar.captureButton()->isDown());

    QTest::mouseClick(bar.ui_showCaptureButton, Qt::LeftButton, {}, QPoint(24, 24));
    QVERIFY(bar.ui_showCaptureButton->isChecked());
    QVERIFY(bar.floatingWidget()->isVisible());
    QTest::keyClick(&bar, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(bar.captureButton()->isDown());
    // QTRY_COMPARE is used because captureClicked arrives only after the delayed click.
    QTRY_COMPARE(captured.count(), 1);

    // Opening a project brings the button back.
    QTest::mouseClick(bar.ui_hideCaptureButton, Qt::LeftButton, {}, QPoint(24, 24));
    QVERIFY(!bar.floatingWidget()->isVisible());
    // The spies are created after the hide click, so they see only what resetCaptureButtonChoice
    // does. Zero counts mean the reset changes the checked state without emitting toggled.
    QSignalSpy hideToggled(bar.ui_hideCaptureButton, &QRadioButton::toggled);
    QSignalSpy showToggled(bar.ui_showCaptureButton, &QRadioButton::toggled);
    bar.resetCaptureButtonChoice();
    QVERIFY(bar.ui_showCaptureButton->isChecked());
    QVERIFY(!bar.ui_hideCaptureButton->isChecked());
    QVERIFY(bar.floatingWidget()->isVisible());
    QCOMPARE(hideToggled.count(), 0);
    QCOMPARE(showToggled.count(), 0);
    QTest::keyClick(&bar, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(bar.captureButton()->isDown());
    QTRY_COMPARE(captured.count(), 2);
}

void TestCaptureWidgets::floatingButtonClicksOnlyWhenIdle()
{
    CaptureBottomBarWidget bar;
    bar.resize(1000, 500);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy captured(&bar, &CaptureBottomBarWidget::captureClicked);

    // When idle, a plain click on the capture button emits captureClicked once.
    QTest::mouseClick(bar.captureButton(), Qt::LeftButton);
    QCOMPARE(captured.count(), 1);

    bar.setBusy(true);
    // While busy, the button is disabled, so the click is lost and the count stays at 1.
    QTest::mouseClick(bar.captureButton(), Qt::LeftButton);
    QCOMPARE(captured.count(), 1);
    // The disabled look comes from the form's style sheet.
    QVERIFY(bar.captureButton()->styleSheet().contains(QLatin1String(
        "QPushButton:disabled { border-image: url(:/MainWindow/Resources/capture_disabled.svg)")));

    bar.setBusy(false);
    QTest::mouseClick(bar.captureButton(), Qt::LeftButton);
    QCOMPARE(captured.count(), 2);

    // The animated progress bar and the status label are shown and hidden independently of the
    // busy state.
    bar.startProgress();
    QVERIFY(bar.ui_progressBarAnimated->isVisible());
    bar.stopProgress();
    QVERIFY(!bar.ui_progressBarAnimated->isVisible());
    bar.setStatusVisible(false);
    QVERIFY(!bar.ui_progressLabel->isVisible());
    bar.setStatusVisible(true);
    QVERIFY(bar.ui_progressLabel->isVisible());
}

void TestCaptureWidgets::projectRowShowsNameAndCount_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("countText");

    QTest::newRow("twelve") << "Sales demo" << 12 << "12";
    // A zero count must render as "0", the same as the form's initial text.
    QTest::newRow("none") << "Empty" << 0 << "0";
}

void TestCaptureWidgets::projectRowShowsNameAndCount()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QString, countText);

    ProjectItemWidget row;
    // Before the setters run, the labels hold the form's placeholder texts.
    QCOMPARE(row.ui_projectName->text(), QStringLiteral("{projectName}"));
    QCOMPARE(row.ui_capturesNumber->text(), QStringLiteral("0"));
    row.setProjectName(name);
    row.setCapturesCount(count);
    QCOMPARE(row.ui_projectName->text(), name);
    QCOMPARE(row.ui_capturesNumber->text(), countText);
    // The row keeps a fixed 296 x 48 size whatever name it is given.
    QCOMPARE(row.size(), QSize(296, 48));
}

void TestCaptureWidgets::screenRowStretchesTheThumbnail_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QPoint>("firstAt");
    QTest::addColumn<QPoint>("secondAt");

    const QImage wide = splitImage(QSize(1600, 200), Qt::Horizontal, Qt::red, Qt::blue);
    const QImage tall = splitImage(QSize(90, 1200), Qt::Vertical, Qt::green, Qt::blue);
    // Corners of the 80 x 56 picture: both halves fill it edge to edge, nothing is cropped or padded.
    QTest::newRow("wide, colour") << wide << false << QPoint(1, 28) << QPoint(78, 28);
    QTest::newRow("wide, grey") << wide << true << QPoint(1, 28) << QPoint(78, 28);
    QTest::newRow("tall, colour") << tall << false << QPoint(40, 1) << QPoint(40, 54);
    QTest::newRow("tall, grey") << tall << true << QPoint(40, 1) << QPoint(40, 54);
}

void TestCaptureWidgets::screenRowStretchesTheThumbnail()
{
    QFETCH(QImage, image);
    QFETCH(bool, grey);
    QFETCH(QPoint, firstAt);
    QFETCH(QPoint, secondAt);

    // The constructor takes the grey flag, the source image and the screen name.
    ProjectScreenWidget row(grey, image, QStringLiteral("Screen 004"));
    QCOMPARE(row.ui_screenName->text(), QStringLiteral("Screen 004"));
    QCOMPARE(row.sizeHint(), QSize(296, 79));

    const QImage shown = row.ui_screenImage->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(80, 56));
    // The source colours are read from opposite corners, one in each half.
    const QRgb first = image.pixel(0, 0);
    const QRgb second = image.pixel(image.width() - 1, image.height() - 1);
    const QRgb shownFirst = shown.pixel(firstAt);
    const QRgb shownSecond = shown.pixel(secondAt);
    if (grey) {
        QVERIFY(isGrey(shownFirst));
        QVERIFY(isGrey(shownSecond));
        // When grey, the two halves must still map to different grey levels, so the conversion
        // keeps their difference in brightness.
        QVERIFY(shownFirst != shownSecond);
        Q_UNUSED(first)
        Q_UNUSED(second)
    } else {
        // Setting the alpha byte on both sides compares only the RGB channels.
        QCOMPARE(shownFirst | 0xff000000, first | 0xff000000);
        QCOMPARE(shownSecond | 0xff000000, second | 0xff000000);
    }
}

void TestCaptureWidgets::screenRowNameLooks()
{
    // A null image leaves the thumbnail label without a pixmap.
    ProjectScreenWidget row(false, QImage(), QStringLiteral("Screen 001"));
    QVERIFY(row.ui_screenImage->pixmap().isNull());

    const auto nameColour = [&row] {
        // Polishing applies the style sheet before the palette is read. Without it, the colour
        // could still be the default.
        row.ui_screenName->ensurePolished();
        return row.ui_screenName->palette().color(row.ui_screenName->foregroundRole());
    };
    QCOMPARE(nameColour(), QColor(Qt::white));
    row.setSelectedStyle();
    QCOMPARE(nameColour(), QColor(139, 255, 206));
    row.setUnselectedStyle();
    // The unselected colour differs from the initial white, so setUnselectedStyle does not simply
    // restore the starting look.
    QCOMPARE(nameColour(), QColor(QStringLiteral("gray")));
}

void TestCaptureWidgets::scrollTipIsFramelessAndClosesAccepted()
{
    // The host is shown so the tip has a visible parent. The tip is created with the host as its
    // parent and is deleted along with it.
    QWidget host;
    host.resize(800, 600);
    host.show();
    auto *tip = new ScrollMessageDialog(&host);
    QVERIFY(tip->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(tip->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(tip->ui_labelLightBulb->pixmap().size(), QSize(27, 38));
    QCOMPARE(tip->label->text(), QStringLiteral("Before you begin"));

    QSignalSpy finished(tip, &QDialog::finished);
    // open() returns at once, unlike exec(), so the test can go on and click OK. finished passes
    // the dialog result as its first argument.
    tip->open();
    QVERIFY(QTest::qWaitForWindowExposed(tip));
    QTest::mouseClick(tip->ui_btnOK, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QVERIFY(!tip->isVisible());
}

// QTEST_MAIN creates the application object and runs the private slots as test functions.
QTEST_MAIN(TestCaptureWidgets)
#include "TestCaptureWidgets.moc"
