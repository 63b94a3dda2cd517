/*
 * Tests a colour button that keeps a hex label, an opacity label, an opacity line edit and an
 * opacity slider in step with its colour. It also tests the free helpers that convert between
 * alpha and percent, the rgba text round trip, and the placement of the colour dialog. Each test
 * builds a fresh LinkedPanel. Spies are attached after the starting setColor, so only the reaction
 * under test is counted. The dialog tests answer the modal QColorDialog from timers queued before
 * the click, because the click only returns once the dialog has closed.
 */
#include "model/PropertyObject.h"
#include "widgets/ColorPushButton.h"

#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

// A button linked to all four widgets, as a property panel sets it up.
struct LinkedPanel
{
    // Wires the button to its four companion widgets in the order the panel needs. The slider's
    // range is set before the slider is handed to the button.
    LinkedPanel()
    {
        auto *layout = new QVBoxLayout(&panel);
        // Adding the widgets to the layout reparents the unparented widgets below into panel, and
        // panel's destruction then deletes them.
        for (QWidget *widget : {static_cast<QWidget *>(button), static_cast<QWidget *>(hexLabel),
                                static_cast<QWidget *>(opacityLabel), static_cast<QWidget *>(opacityEdit),
                                static_cast<QWidget *>(opacitySlider)})
            layout->addWidget(widget);
        opacitySlider->setRange(0, 100);
        button->setLinkedLabels(hexLabel, opacityLabel);
        // The edit is given the same 0 to 100 range as the slider, so typed and dragged values
        // share one scale.
        button->setOpacityLineEdit(opacityEdit, 0, 100);
        button->setOpacitySlider(opacitySlider);
    }

    QWidget panel;
    ColorPushButton *button = new ColorPushButton;
    QLabel *hexLabel = new QLabel;
    QLabel *opacityLabel = new QLabel;
    QLineEdit *opacityEdit = new QLineEdit;
    QSlider *opacitySlider = new QSlider(Qt::Horizontal);
};

class TestColorPushButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setColorFillsLinkedWidgets_data();
    void setColorFillsLinkedWidgets();
    void sliderSetsOpacity_data();
    void sliderSetsOpacity();
    void typedOpacity_data();
    void typedOpacity();
    void typingKeyByKeyClampsAtTheEnd();
    void everyPercentSurvivesTheProjectFile();
    void dialogPosition_data();
    void dialogPosition();
    void dialogAcceptAndCancel_data();
    void dialogAcceptAndCancel();
    void dialogOpensAboveButtonNearBottomRight();
    void refillWhileTheDialogIsOpen_data();
    void refillWhileTheDialogIsOpen();
    void paintsColourOpaque_data();
    void paintsColourOpaque();
};

void TestColorPushButton::setColorFillsLinkedWidgets_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("percent");

    // The expected percents match rounding alpha × 100 / 255 to the nearest whole number. For
    // example, 128 gives 50.2, so 50, and 1 gives 0.39, so 0.
    QTest::newRow("orange half") << QColor(255, 136, 0, 128) << "ff8800" << 50;
    QTest::newRow("opaque white") << QColor(255, 255, 255) << "ffffff" << 100;
    QTest::newRow("transparent black") << QColor(0, 0, 0, 0) << "000000" << 0;
    QTest::newRow("small digits padded") << QColor(10, 11, 12, 255) << "0a0b0c" << 100;
    QTest::newRow("alpha 1 rounds to 0") << QColor(1, 2, 3, 1) << "010203" << 0;
    // 254 gives 99.6, which rounds to 100, while 252 gives 98.8, which stays at 99. Full opacity
    // is shown only for alpha 254 and 255.
    QTest::newRow("alpha 254 rounds to 100") << QColor(171, 205, 239, 254) << "abcdef" << 100;
    QTest::newRow("alpha 252 is 99") << QColor(171, 205, 239, 252) << "abcdef" << 99;
    QTest::newRow("alpha 3 is 1") << QColor(0, 0, 0, 3) << "000000" << 1;
    // 84 gives 32.9, so 33. This is the alpha the slider produces for 33 percent.
    QTest::newRow("alpha 84 (set as 33) is 33") << QColor(0, 0, 0, 84) << "000000" << 33;
    QTest::newRow("alpha 200 is 78") << QColor(0, 0, 0, 200) << "000000" << 78;
}

void TestColorPushButton::setColorFillsLinkedWidgets()
{
    QFETCH(QColor, color);
    QFETCH(QString, hex);
    QFETCH(int, percent);

    LinkedPanel panel;
    // A programmatic setColor must fill every linked widget without emitting colorChanged.
    QSignalSpy changed(panel.button, &ColorPushButton::colorChanged);
    panel.button->setColor(color);

    QCOMPARE(panel.button->color(), color);
    QCOMPARE(panel.hexLabel->text(), hex);
    QCOMPARE(panel.opacityLabel->text(), QStringLiteral("%1%").arg(percent));
    QCOMPARE(panel.opacityEdit->text(), QString::number(percent));
    QCOMPARE(panel.opacitySlider->value(), percent);
    QCOMPARE(opacityPercent(color), percent);
    // Showing a model value is not a change of the user's.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(panel.button->color(), color);
}

void TestColorPushButton::sliderSetsOpacity_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("alpha");

    // The expected alphas match rounding percent × 2.55: 50 gives 127.5, so 128, 1 gives 2.55, so
    // 3, and 99 gives 252.45, so 252.
    QTest::newRow("half rounds up") << 50 << 128;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("full") << 100 << 255;
    QTest::newRow("one") << 1 << 3;
    QTest::newRow("ninety-nine") << 99 << 252;
}

void TestColorPushButton::sliderSetsOpacity()
{
    QFETCH(int, value);
    QFETCH(int, alpha);

    LinkedPanel panel;
    // The colour is set before the spies exist, so its own updates are not counted.
    panel.button->setColor(QColor(255, 136, 0, 200));
    QSignalSpy changed(panel.button, &ColorPushButton::colorChanged);
    QSignalSpy editChanged(panel.opacityEdit, &QLineEdit::textChanged);

    // Moving the slider changes only the alpha. The colour channels stay 255, 136, 0.
    panel.opacitySlider->setValue(value);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QColor>().alpha(), alpha);
    QCOMPARE(panel.button->color().rgba(), QColor(255, 136, 0, alpha).rgba());
    QCOMPARE(panel.opacityLabel->text(), QStringLiteral("%1%").arg(value));
    QCOMPARE(panel.opacityEdit->text(), QString::number(value));
    // The slider writes the edit without textChanged firing, so the edit's handler cannot run a
    // second time.
    QCOMPARE(editChanged.count(), 0); // the edit's handler does not run again
    QCOMPARE(alphaFromPercent(value), alpha);
}

// What the slider sets is what a reopened project shows: the colour goes through the project file's
// colour text and back into a fresh button.
void TestColorPushButton::everyPercentSurvivesTheProjectFile()
{
    LinkedPanel panel;
    LinkedPanel reopened;
    // reopened keeps one button for the whole loop, so each pass also checks the change from the
    // previous percent.
    panel.button->setColor(QColor(10, 20, 30, 200));
    for (int percent = 0; percent <= 100; ++percent) {
        panel.opacitySlider->setValue(percent);
        // This is the colour as it would be written to the project file and read back: text first,
        // then a colour.
        const QColor stored = colorFromRgbaString(colorToRgbaString(panel.button->color()));
        reopened.button->setColor(stored);
        QCOMPARE(reopened.opacitySlider->value(), percent);
        QCOMPARE(reopened.opacityEdit->text(), QString::number(percent));
        QCOMPARE(stored.alpha(), alphaFromPercent(percent));
    }
}

void TestColorPushButton::typedOpacity_data()
{
    QTest::addColumn<QString>("text");
    // A row with -1 expects the alpha to stay at 200.
    QTest::addColumn<int>("alpha");     // -1: the colour stays
    QTest::addColumn<QString>("shown"); // what the edit reads afterwards
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("emits");

    QTest::newRow("half") << "50" << 128 << "50" << 50 << 1;
    // Values out of range are held at the edge, and the edit is rewritten to the held value ("150"
    // becomes "100", "-5" becomes "0").
    QTest::newRow("over the maximum") << "150" << 255 << "100" << 100 << 1;
    QTest::newRow("zero") << "0" << 0 << "0" << 0 << 1;
    // Text that is empty or not a number changes nothing, and the edit keeps what was typed.
    QTest::newRow("empty") << "" << -1 << "" << 78 << 0;
    QTest::newRow("not a number") << "ab" << -1 << "ab" << 78 << 0;
    QTest::newRow("negative") << "-5" << 0 << "0" << 0 << 1;
}

void TestColorPushButton::typedOpacity()
{
    QFETCH(QString, text);
    QFETCH(int, alpha);
    QFETCH(QString, shown);
    QFETCH(int, slider);
    QFETCH(int, emits);

    LinkedPanel panel;
    // 200 × 100 / 255 = 78.4, which shows as 78 percent.
    const QColor start(255, 136, 0, 200); // 78%
    panel.button->setColor(start);
    QSignalSpy changed(panel.button, &ColorPushButton::colorChanged);
    QSignalSpy sliderMoved(panel.opacitySlider, &QSlider::valueChanged);

    panel.opacityEdit->setText(text);

    QCOMPARE(changed.count(), emits);
    QCOMPARE(panel.button->color().alpha(), alpha < 0 ? start.alpha() : alpha);
    // Only the alpha may change. rgb() drops alpha, so it compares just the channels.
    QCOMPARE(panel.button->color().rgb(), start.rgb());
    QCOMPARE(panel.opacityEdit->text(), shown);
    QCOMPARE(panel.opacitySlider->value(), slider);
    QCOMPARE(sliderMoved.count(), 0); // the slider's handler does not run again
    // The edit leaves the opacity label as it was.
    QCOMPARE(panel.opacityLabel->text(), QStringLiteral("78%"));
}

void TestColorPushButton::typingKeyByKeyClampsAtTheEnd()
{
    LinkedPanel panel;
    // Key clicks are sent to a shown widget.
    panel.panel.show();
    panel.button->setColor(QColor(0, 0, 255, 255));
    // Cleared so the typed keys build "1", "15", "150" from nothing rather than appending to
    // "100".
    panel.opacityEdit->clear();
    QSignalSpy changed(panel.button, &ColorPushButton::colorChanged);

    QTest::keyClicks(panel.opacityEdit, QStringLiteral("150"));

    // Each keystroke applies at once: "1" gives alpha 3, "15" gives 15 × 2.55 = 38.25, so 38, and
    // "150" is held at 100, so 255.
    QCOMPARE(changed.count(), 3); // 1, 15, then 150 held at 100
    QCOMPARE(changed.at(0).at(0).value<QColor>().alpha(), 3);
    QCOMPARE(changed.at(1).at(0).value<QColor>().alpha(), 38);
    QCOMPARE(panel.opacityEdit->text(), QStringLiteral("100"));
    QCOMPARE(panel.opacitySlider->value(), 100);
    QCOMPARE(panel.button->color().alpha(), 255);
}

void TestColorPushButton::dialogPosition_data()
{
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QPoint>("expected");

    // A 300 x 400 dialog on a 1920 x 1040 available area.
    QTest::newRow("room below") << QRect(100, 100, 40, 20) << QPoint(100, 120);
    // Below the button the dialog would end at 920 + 400 = 1320, past 1040, so it opens above at
    // 900 − 400 = 500.
    QTest::newRow("bottom edge: above") << QRect(100, 900, 40, 20) << QPoint(100, 500);
    // At x 1800 the dialog would reach 2100, so it is right-aligned to the button's right edge
    // 1840: 1840 − 300 = 1540.
    QTest::newRow("right edge: right-aligned") << QRect(1800, 100, 40, 20) << QPoint(1540, 120);
    // Both rules apply together: x = 1900 − 300 = 1600 and y = 1000 − 400 = 600.
    QTest::newRow("bottom right corner") << QRect(1860, 1000, 40, 20) << QPoint(1600, 600);
    // Neither below (1000 + 400) nor above (300 − 400 = −100) fits, so y is clamped to the top
    // edge, 0.
    QTest::newRow("short screen: kept inside top") << QRect(100, 300, 40, 700) << QPoint(100, 0);
    QTest::newRow("wide button at left: kept inside left") << QRect(0, 100, 200, 20) << QPoint(0, 120);
}

void TestColorPushButton::dialogPosition()
{
    QFETCH(QRect, button);
    QFETCH(QPoint, expected);
    QCOMPARE(colorDialogPosition(button, QSize(300, 400), QRect(0, 0, 1920, 1040)), expected);
}

void TestColorPushButton::dialogAcceptAndCancel_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accept") << true;
    QTest::newRow("cancel") << false;
}

void TestColorPushButton::dialogAcceptAndCancel()
{
    QFETCH(bool, accept);

    LinkedPanel panel;
    panel.panel.show();
    const QColor start(255, 136, 0, 128);
    const QColor chosen(10, 20, 30, 64);
    panel.button->setColor(start);
    QSignalSpy changed(panel.button, &ColorPushButton::colorChanged);

    // Answer the dialog from inside its own event loop.
    bool answered = false;
    QColor offered;
    // The lambda reschedules itself every 10 ms until the colour dialog is the active modal
    // widget. It captures itself by reference, which works because answer outlives the click.
    std::function<void()> answer = [&] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, answer);
            return;
        }
        offered = dialog->currentColor();
        answered = true;
        // Both branches set the same new colour first, so the cancel row shows that a changed
        // dialog colour is discarded on reject.
        if (accept) {
            dialog->setCurrentColor(chosen);
            dialog->accept();
        } else {
            dialog->setCurrentColor(chosen);
            dialog->reject();
        }
    };
    // Queued before the click, because the click does not return while the dialog is open.
    QTimer::singleShot(0, answer);
    // Closes whatever modal widget is still up after 10 s, so a missed dialog fails the test
    // instead of blocking it.
    QTimer::singleShot(10000, [] {
        if (auto *dialog = QApplication::activeModalWidget())
            dialog->close(); // never hang on a dialog that was not found
    });
    QTest::mouseClick(panel.button, Qt::LeftButton);

    QVERIFY(answered);
    QCOMPARE(offered, start);
    if (accept) {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QColor>(), chosen);
        QCOMPARE(panel.button->color(), chosen);
        QCOMPARE(panel.hexLabel->text(), QStringLiteral("0a141e"));
        // Alpha 64 gives 64 × 100 / 255 = 25.1, so the slider reads 25.
        QCOMPARE(panel.opacitySlider->value(), 25);
    } else {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(panel.button->color(), start);
        QCOMPARE(panel.hexLabel->text(), QStringLiteral("ff8800"));
    }
    // The dialog may be deleted later than it closes, so the count is retried until no
    // QColorDialog child remains.
    QTRY_COMPARE(panel.button->findChildren<QColorDialog *>().size(), 0);
}

void TestColorPushButton::dialogOpensAboveButtonNearBottomRight()
{
    ColorPushButton button;
    button.resize(40, 20);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Puts the button 60 px from the right and 40 px from the bottom of the available area, so the
    // dialog can fit neither below nor to the right.
    button.move(available.right() - 60, available.bottom() - 40);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    const QRect buttonRect(button.mapToGlobal(QPoint(0, 0)), button.size());

    // Look at the dialog once it has been placed, then close it.
    QRect placed;
    int tries = 0;
    std::function<void()> look = [&] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        // Waits until the dialog lies above the button. After 500 tries, about 5 s at 10 ms each,
        // it takes whatever geometry the dialog has so the test can fail with a reason.
        if (dialog && (dialog->geometry().bottom() < buttonRect.top() || ++tries > 500)) {
            placed = dialog->frameGeometry();
            dialog->reject();
            return;
        }
        QTimer::singleShot(10, look);
    };
    QTimer::singleShot(0, look);
    QTest::mouseClick(&button, Qt::LeftButton);

    QVERIFY(placed.isValid());
    // Skips the placement checks with an explanation when the space above the button is shorter
    // than the dialog.
    QVERIFY2(placed.height() <= buttonRect.top() - available.top(), "the screen is too small for this test");
    QCOMPARE(placed.bottom() + 1, buttonRect.top()); // directly above the button
    QCOMPARE(placed.right(), buttonRect.right());    // right-aligned with it
    QVERIFY(available.contains(placed));
}

void TestColorPushButton::refillWhileTheDialogIsOpen_data()
{
    QTest::addColumn<bool>("whileOpen");
    // Another step was opened while the dialog was up: its colour replaces the one the dialog started from.
    QTest::newRow("refilled while open") << true;
    // The write of the choice refills the page, this button too: the choice stands.
    QTest::newRow("refilled by the choice") << false;
}

void TestColorPushButton::refillWhileTheDialogIsOpen()
{
    QFETCH(bool, whileOpen);

    LinkedPanel panel;
    panel.panel.show();
    const QColor start(255, 136, 0);
    const QColor refill(0, 0, 255);
    const QColor chosen(10, 20, 30);
    panel.button->setColor(start);
    QSignalSpy changed(panel.button, &ColorPushButton::colorChanged);
    // Without the refill, this echoes each emitted colour back into setColor, as a page that
    // rereads the model after a write would.
    if (!whileOpen) {
        connect(panel.button, &ColorPushButton::colorChanged, panel.button,
                [&panel](const QColor &color) { panel.button->setColor(color); });
    }

    bool answered = false;
    std::function<void()> answer = [&] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(10, answer);
            return;
        }
        answered = true;
        dialog->setCurrentColor(chosen);
        if (whileOpen) {
            // A setColor while the dialog is up closes the dialog without adopting its colour, and
            // emits nothing.
            panel.button->setColor(refill);
            QVERIFY(!dialog->isVisible());
        } else {
            dialog->accept();
        }
    };
    QTimer::singleShot(0, answer);
    QTimer::singleShot(10000, [] {
        if (auto *dialog = QApplication::activeModalWidget())
            dialog->close(); // never hang on a dialog that was not found
    });
    QTest::mouseClick(panel.button, Qt::LeftButton);

    QVERIFY(answered);
    QCOMPARE(changed.count(), whileOpen ? 0 : 1);
    QCOMPARE(panel.button->color(), whileOpen ? refill : chosen);
    QCOMPARE(panel.hexLabel->text(), whileOpen ? QStringLiteral("0000ff") : QStringLiteral("0a141e"));
    QTRY_COMPARE(panel.button->findChildren<QColorDialog *>().size(), 0);
}

void TestColorPushButton::paintsColourOpaque_data()
{
    QTest::addColumn<QColor>("color");
    QTest::newRow("transparent red") << QColor(200, 30, 40, 0);
    QTest::newRow("half green") << QColor(20, 160, 90, 128);
    QTest::newRow("opaque blue") << QColor(0, 0, 255);
}

void TestColorPushButton::paintsColourOpaque()
{
    QFETCH(QColor, color);

    ColorPushButton button;
    button.resize(60, 30);
    button.setColor(color);
    // grab renders the button off screen, so no window needs to be shown.
    const QImage image = button.grab().toImage();
    QColor expected = color;
    // The swatch is expected to be painted with full alpha whatever the colour's own opacity is,
    // even 0.
    expected.setAlpha(255);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), expected);
    // A second pixel, 5 px in from the lower left, checks that the fill reaches near the edge and
    // not only the centre.
    QCOMPARE(image.pixelColor(5, image.height() - 5), expected);
}

QTEST_MAIN(TestColorPushButton)
#include "TestColorPushButton.moc"
