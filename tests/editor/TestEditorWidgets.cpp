/*
 * Tests the editor's widgets one at a time under QtTest. It checks the generated editor form's
 * starting state and page switching, the popup overlay's fade and bounded wait, the preview
 * label's painting, and the screen overview's navigation and signal counts. It also checks the
 * analytics dialog's help button. Each slot builds its own widgets on the stack, so nothing
 * carries over between tests. The help test replaces the system browser's opener with a recording
 * lambda and puts the default back through a scope guard.
 */
#include "editor/AnalyticsDialog.h"
#include "editor/EditorView.h"
#include "editor/PopupOverlayWidget.h"
#include "editor/ScreensLayoutWidget.h"
#include "editor/panels/ImagePreviewLabel.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "widgets/SystemBrowser.h"

#include "TestFiles.h"
#include "TestHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A page that counts the resizes it handles itself.
class CountingPage : public QWidget
{
public:
    // Read by overviewMovesBetweenScreens to prove that the page still gets its own resize after
    // the overview has reacted to it.
    int resizes = 0;

protected:
    // Only counts the event and does not call the base handler.
    void resizeEvent(QResizeEvent *) override { ++resizes; }
};

} // namespace

class TestEditorWidgets : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void formKeepsNamesAndRanges();
    void formKeepsAnExistingObjectName();
    void popupFadesInAndOut();
    void popupWaitIsBounded();
    void previewLabelDrawsPictureOrCheckerboard_data();
    void previewLabelDrawsPictureOrCheckerboard();
    void overviewMovesBetweenScreens();
    void settingsHelpOpensItsSection();
};

void TestEditorWidgets::init()
{
    // Runs before every test slot, so a signal/slot connection that fails while any widget is
    // built becomes a test failure rather than a log line.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No matching signal")));
}

void TestEditorWidgets::formKeepsNamesAndRanges()
{
    EditorView editor;
    // form() exposes the generated form, so the test can reach each widget through its member
    // name.
    Ui::EditorViewClass *ui = editor.form();
    QCOMPARE(editor.objectName(), QStringLiteral("EditorViewClass"));
    QCOMPARE(ui->ui_btnAddStep->size(), QSize(24, 24));
    QCOMPARE(ui->ui_btnAddStep->iconSize(), QSize(32, 32));
    QVERIFY(ui->ui_btnAddStep->text().isEmpty());
    QCOMPARE(ui->ui_btnPublish->text(), QStringLiteral(" Publish"));
    QCOMPARE(ui->stackedWidgetPopertiesSettings->currentWidget(), ui->stackedBox);
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageSteps);
    QVERIFY(ui->ui_btnShowSteps->isChecked());
    QVERIFY(!ui->ui_btnShowProperties->isEnabled());
    // Each listed widget must start hidden, and the object name in the failure message tells which
    // one was not.
    for (QWidget *hidden :
         {static_cast<QWidget *>(ui->ui_btnView), static_cast<QWidget *>(ui->ui_btnPlay),
          static_cast<QWidget *>(ui->ui_btnUndo), static_cast<QWidget *>(ui->ui_btnRedo),
          static_cast<QWidget *>(ui->ui_btnEdit), static_cast<QWidget *>(ui->ui_btnCopy),
          static_cast<QWidget *>(ui->ui_btnDelete), static_cast<QWidget *>(ui->arrowPropertiesFrame),
          static_cast<QWidget *>(ui->ui_frameBackgroundProperties)})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    // Every opacity slider reaches full opacity, the blur stops at 10 like its edit.
    for (QSlider *slider : editor.findChildren<QSlider *>()) {
        // Only the blur slider is picked out by name, and every other slider found among the
        // children must end at 100.
        if (slider->objectName() == QLatin1String("ui_backgroundBlur"))
            QCOMPARE(slider->maximum(), 10);
        else
            QCOMPARE(slider->maximum(), 100);
    }
    int pos = 0;
    QString blur = QStringLiteral("11");
    // "11" is above the blur maximum of 10, so the validator answers Intermediate: the text is not
    // accepted as it stands but may still be edited into range.
    QCOMPARE(ui->ui_editBackgroundBlur->validator()->validate(blur, pos), QValidator::Intermediate);
    // Every spin box in the form, whatever its role, tops out at 99.
    for (QSpinBox *spin : editor.findChildren<QSpinBox *>())
        QCOMPARE(spin->maximum(), 99);
    QCOMPARE(ui->ui_highlightStrokeSize->value(), 3);
    // Switching the side panel and the property pages follows the buttons.
    ui->ui_btnShowProperties->setEnabled(true);
    ui->ui_btnShowProperties->click();
    QCOMPARE(ui->stackedWidgetMainSideProperties->currentWidget(), ui->mainPageProperties);
    ui->ui_btnShowPropertiesFlow->click();
    QCOMPARE(ui->stackedWidgetPopertiesSettings->currentWidget(), ui->stackedFlow);
}

void TestEditorWidgets::formKeepsAnExistingObjectName()
{
    // The form names the page only when it has no name yet; a named page keeps its name.
    QWidget host;
    host.setObjectName(QStringLiteral("pageEditor"));
    Ui::EditorViewClass ui;
    ui.setupUi(&host);
    QCOMPARE(host.objectName(), QStringLiteral("pageEditor"));
}

void TestEditorWidgets::popupFadesInAndOut()
{
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    // Declared after owner, so the popup is destroyed first at scope exit while its parent still
    // exists.
    PopupOverlayWidget popup(&owner);
    popup.setPopupText(QStringLiteral("Select an element from your captured screen to continue"));

    // Fading out a bubble that was never shown shows nothing.
    popup.hideAnimation();
    // QTRY_COMPARE processes events while it polls, so the fade has time to run before the check
    // gives up.
    QTRY_COMPARE(popup.popupOpacity(), 0.0f);
    QVERIFY(!popup.isVisible());

    popup.show();
    QVERIFY(popup.isVisible());
    QTRY_COMPARE(popup.popupOpacity(), 1.0f);
    QVERIFY(popup.isVisible());
    const QPoint bottomLeft = owner.mapToGlobal(QPoint(0, owner.height() - 1));
    // The bubble sits 36 pixels above the owner's last row in global coordinates: its y is that
    // row mapped to the screen, minus its own height, minus 36.
    QCOMPARE(popup.y(), bottomLeft.y() - popup.height() - 36);

    popup.hideAnimation();
    QElapsedTimer timer;
    timer.start();
    // The wait returns in under half a second, yet the popup is still visible afterwards and only
    // hides later, within three seconds of event processing.
    popup.waitForHideAnimation();
    QVERIFY(timer.elapsed() < 500);
    QVERIFY(popup.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 3000);
}

void TestEditorWidgets::popupWaitIsBounded()
{
    QWidget owner;
    owner.show();
    PopupOverlayWidget popup(&owner);
    popup.show();
    // Nobody starts the fade-out: the wait still ends.
    QElapsedTimer timer;
    timer.start();
    // With a 300 ms limit and no fade-out started, the wait lasts at least the limit and ends well
    // before 3 seconds.
    popup.waitForHideAnimation(300);
    QVERIFY(timer.elapsed() >= 300);
    QVERIFY(timer.elapsed() < 3000);
}

void TestEditorWidgets::previewLabelDrawsPictureOrCheckerboard_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("loadable");
    // An empty name leaves imagePath unset, so the label has no path at all.
    QTest::newRow("no file") << QString() << false;
    QTest::newRow("not a picture") << QStringLiteral("notes.txt") << false;
    QTest::newRow("wide picture") << QStringLiteral("wide.png") << true;
}

void TestEditorWidgets::previewLabelDrawsPictureOrCheckerboard()
{
    QFETCH(QString, picture);
    QFETCH(bool, loadable);
    QTemporaryDir folder;
    ImagePreviewLabel label;
    // The fixed 40 x 32 size makes the pixel positions checked below exact.
    label.setFixedSize(40, 32);
    if (!picture.isEmpty()) {
        const QString path = folder.filePath(picture);
        if (loadable) {
            QImage wide(400, 100, QImage::Format_RGB32);
            wide.fill(Qt::red);
            QVERIFY(wide.save(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("plain text");
        }
        // imagePath is a public member set directly, and the label uses it when grab() makes it
        // paint.
        label.imagePath = path;
    }
    const QImage shown = label.grab().toImage();
    if (!loadable) {
        // Gray at 0,0, white two pixels to the right and gray again at 2,2 describe a checkerboard
        // of 2-pixel squares.
        QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::gray));
        QCOMPARE(shown.pixelColor(2, 0), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(2, 2), QColor(Qt::gray));
        return;
    }
    // 400 x 100 fits as 40 x 10, centred vertically.
    QCOMPARE(shown.pixelColor(20, 16), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(20, 11), QColor(Qt::red));
    QVERIFY(shown.pixelColor(20, 9) != QColor(Qt::red));
    QVERIFY(shown.pixelColor(20, 22) != QColor(Qt::red));
}

void TestEditorWidgets::overviewMovesBetweenScreens()
{
    CountingPage editor;
    editor.resize(1000, 800);
    editor.show();
    Document document;
    // Three pages give screens 1 to 3.
    for (int n = 1; n <= 3; ++n)
        document.createPage();
    // The overview is a child of the editor page, and it starts on screen 1 without emitting.
    ScreensLayoutWidget overview(&document, &editor);
    QSignalSpy changed(&overview, &ScreensLayoutWidget::screenChanged);
    QCOMPARE(overview.currentScreen(), 1);
    QCOMPARE(changed.count(), 0);

    overview.nextScreen();
    overview.nextScreen();
    // Two steps from screen 1 emit twice and reach 3, and a third nextScreen on the last screen
    // emits nothing.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toInt(), 3);
    overview.nextScreen();
    QCOMPARE(changed.count(), 2);

    auto *list = overview.findChild<QListWidget *>(QStringLiteral("ui_listWidget"));
    // Double-clicking the current item emits screenChanged once more with screen 3, even though
    // the screen does not change.
    emit list->itemDoubleClicked(list->currentItem());
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().first().toInt(), 3);

    // setCurrentScreen moves to screen 1 without emitting, and previousScreen on screen 1 then
    // emits nothing either.
    overview.setCurrentScreen(1);
    QCOMPARE(overview.currentScreen(), 1);
    QCOMPARE(changed.count(), 3);
    overview.previousScreen();
    QCOMPARE(changed.count(), 3);

    // The overview follows the page's size without taking the resize away from the page.
    const int resizes = editor.resizes;
    editor.resize(900, 700);
    // After the page is resized to 900 x 700, the overview covers x 0, y 104, width 200 and height
    // 700 - 103 = 597.
    QCOMPARE(overview.geometry(), QRect(0, 104, 200, 700 - 103));
    // Exactly one more resize reached the page, so the overview watches the resize without
    // consuming it.
    QCOMPARE(editor.resizes, resizes + 1);
}

// The help button by the Google Analytics ID opens the shipped help page at its section on that ID.
void TestEditorWidgets::settingsHelpOpensItsSection()
{
    QList<QUrl> opened;
    // The opener records each URL and reports success, so no real browser starts.
    SystemBrowser::setOpenerForTesting([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    // The guard resets the opener even when a failing check returns early from this slot.
    auto restore = qScopeGuard([] { SystemBrowser::setOpenerForTesting(nullptr); });
    AnalyticsDialog dialog(QString(), QString(), QString(), nullptr);
    auto *help = dialog.findChild<QPushButton *>(QStringLiteral("ui_showHelp1"));
    QVERIFY(help);
    help->click();
    QCOMPARE(opened.size(), 1);
    // helpPageReached maps the opened URL to the page whose fragment and local file are checked
    // next.
    const QUrl reached = TestSupport::helpPageReached(opened.first());
    QCOMPARE(help->accessibleName(), QStringLiteral("Help on the Google Analytics ID"));
    QCOMPARE(reached.fragment(), QStringLiteral("analytics-id"));
    QFile page(reached.toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    // The help page must carry ids for all four settings sections, not only the one this button
    // targets.
    for (const char *anchor : {"project-settings", "meta-title", "meta-description", "analytics-id"})
        QVERIFY2(html.contains(QByteArray("id=\"") + anchor + '"'), anchor);
}

// QTEST_MAIN creates the application object that the widgets need and runs the private slots.
QTEST_MAIN(TestEditorWidgets)
#include "TestEditorWidgets.moc"
