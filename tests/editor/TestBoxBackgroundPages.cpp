/*
 * Opens an EditorView on a one-screen demo holding a tooltip step and a text step, and exercises
 * the box and background property pages. Every control is set the way a user would set it. Its
 * value is then read back from the step, from the document's last box or background, from the
 * theme choice, and from the control after saving and reopening. Fill tests count every dynamic
 * property write with an event filter, because merely showing a step must write nothing. Other
 * tests check which sections show for each widget type, that switched-off sections stay closed,
 * that blur input is clamped, and that the preview and the back/close button frames follow edits.
 */
#include "BrowserTestKit.h"
#include "editor/BackgroundPage.h"
#include "editor/BoxPage.h"
#include "editor/EditorView.h"
#include "editor/PreviewOverlayWidget.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "widgets/ColorPushButton.h"
#include "widgets/MessageBox.h"

#include "EditorFixture.h"
#include "TestHome.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWebEngineProfile>

#include <memory>

namespace {

// Both steps and the document start on this theme id, which the theme combo lists as "Night".
// Edits that reset the theme drop it to -1, the "User Settings" entry.
const int kThemeId = 7;

// Counts every write on the objects a fill might touch.
class WriteCounter : public QObject
{
public:
    // Null objects are skipped, so a missing default object does not stop the watch.
    void watch(QObject *object)
    {
        if (object)
            object->installEventFilter(this);
    }
    // Public so that the test reads it after the edits; each counter starts at zero.
    int count = 0;

protected:
    // Qt sends DynamicPropertyChange whenever setProperty adds, changes or removes a property the
    // class does not declare, so each such write on a watched object adds one. The base filter
    // returns false, so events still reach their object.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// What a control shows, in the form the table's "shown" column uses.
QVariant shownValue(QWidget *control)
{
    // A ColorPushButton is tested first and gives its colour as "#AARRGGBB" before the generic
    // button branch could give its checked state. Spin boxes and sliders give an int, combos and
    // line edits their text, and anything else an invalid QVariant.
    if (auto *button = qobject_cast<ColorPushButton *>(control))
        return button->color().name(QColor::HexArgb);
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return spin->value();
    if (auto *slider = qobject_cast<QSlider *>(control))
        return slider->value();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->isChecked();
    return {};
}

// Sets a control the way the user does.
void setThroughWidget(QWidget *control, const QVariant &input)
{
    // Same type order as shownValue. Rows with a QVariant() input fall through to the last branch,
    // where the click flips a check box or picks a radio button.
    if (auto *button = qobject_cast<ColorPushButton *>(control)) {
        button->colorSelected(QColor(input.toString())); // what the colour dialog's choice does
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setValue(input.toInt());
    } else if (auto *slider = qobject_cast<QSlider *>(control)) {
        slider->setValue(input.toInt());
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // findText returns -1 when no item matches, which leaves the combo with no current item.
        combo->setCurrentIndex(combo->findText(input.toString()));
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // Selecting all first means the typed keys replace the old text one key press at a time,
        // as a user's typing would.
        edit->selectAll();
        QTest::keyClicks(edit, input.toString());
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->click();
    }
}

// A control by its object name, or by "frame/name" where the name recurs in other frames.
QWidget *findControl(QWidget *root, const QString &path)
{
    // Each part but the last names a frame, searched for recursively under the one before; the
    // last part is then searched under that frame. "pulsePropertiesFrame/ui_color" finds the
    // frame, then its ui_color. A plain "ui_arrow" skips the loop, and a missing frame gives
    // nullptr.
    const QStringList parts = path.split(QLatin1Char('/'));
    QWidget *parent = root;
    for (int i = 0; parent && i < parts.size() - 1; ++i)
        parent = parent->findChild<QWidget *>(parts.at(i));
    return parent ? parent->findChild<QWidget *>(parts.last()) : nullptr;
}

} // namespace

class TestBoxBackgroundPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyControlReachesStepPreviewAndFile_data();
    void everyControlReachesStepPreviewAndFile();
    void fillWritesNothing_data();
    void fillWritesNothing();
    void boxSectionsFollowWidgetType_data();
    void boxSectionsFollowWidgetType();
    void switchingOffClosesTheSection();
    void backgroundSectionsOneAtATime();
    void blurEditClamps_data();
    void blurEditClamps();
    void withoutStepNothingIsWritten();
    void previewFollowsTheBox();
    void backAndCloseFramesEditTheStep();

private:
    void openEditor();
    StepAction *step(int index) const;
    void editStep(int index);

    // Made once in initTestCase as a child of the test object and reused by every editor that
    // openEditor builds.
    QWebEngineProfile *m_profile = nullptr;
    // One editor at a time: openEditor replaces it, destroying the old one, and cleanup resets it
    // after each test.
    std::unique_ptr<EditorView> m_editor;
    // Id of the demo made in init, and -1 until then.
    int m_id = -1;
};

void TestBoxBackgroundPages::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    m_profile = new QWebEngineProfile(this);
}

void TestBoxBackgroundPages::init()
{
    // Any warning matching "No matching signal" fails the test, such as the one
    // QMetaObject::connectSlotsByName prints for an auto-connect slot whose name matches no
    // signal.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No matching signal")));
    // One screen with a tooltip and a text step.
    m_id = EditorFixture::makeDemo(
        QStringLiteral("Looks"),
        {"<!DOCTYPE html><html><body><p class=\"quilletClass1-1\">Hello</p></body></html>"},
        [](Document *document) {
            // The tooltip is added first with order 1 and the text step second with order 2. That
            // matches the data rows, which use index 0 for the tooltip and 1 for the text step.
            int order = 1;
            for (const char *widget : {"tooltip", "text"}) {
                auto *step = new StepAction;
                step->setWidget(QString::fromLatin1(widget));
                step->setClass(1, QStringLiteral("quilletClass1-1"));
                step->setProperty(StepAction::OrderKey, order++);
                // Theme ids on both steps and on the document make a reset to -1 visible on the
                // edited step and on the document.
                step->setProperty("step.theme.id", kThemeId);
                step->addDefaultTextItem();
                document->page(1)->addStep(step);
            }
            document->setThemeId(kThemeId);
        });
    QVERIFY(m_id > 0);
    openEditor();
}

void TestBoxBackgroundPages::cleanup()
{
    m_editor.reset();
}

void TestBoxBackgroundPages::openEditor()
{
    m_editor = std::make_unique<EditorView>();
    m_editor->resize(1332, 846);
    m_editor->setProfile(m_profile);
    m_editor->prepareView();
    m_editor->show();
    // Loading by id is what turns a later openEditor, after saveDocument, into a reopen of the
    // saved demo.
    m_editor->setCurrentDocument(m_id);
    QVERIFY(m_editor->document());
    // The theme choices as the themes fill them: "User Settings" and one theme.
    QComboBox *themes = m_editor->form()->ui_theme;
    // The blocker stops clear, addItem and setCurrentIndex from emitting signals, so no slot
    // connected to the combo reacts while it is filled.
    const QSignalBlocker blocker(themes);
    themes->clear();
    themes->addItem(QStringLiteral("User Settings"), -1);
    themes->addItem(QStringLiteral("Night"), kThemeId);
    themes->setCurrentIndex(1);
}

StepAction *TestBoxBackgroundPages::step(int index) const
{
    // Steps of screen 1 in list order: index 0 is the tooltip and 1 the text step.
    return m_editor->document()->page(1)->steps().at(index);
}

void TestBoxBackgroundPages::editStep(int index)
{
    // Fills the property pages from the step; the fill tests call it repeatedly and expect no
    // writes.
    m_editor->editStep(step(index));
}

void TestBoxBackgroundPages::everyControlReachesStepPreviewAndFile_data()
{
    // Each row names the control ("name" or "frame/name") and the input, with QVariant() meaning a
    // click. It names where the value lands, the key and the stored value, and whether the
    // document's last box or background takes the value too. It also says whether the edit drops
    // the theme, and which control shows what after reopening.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("target"); // "box", "background" or "step"
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("toDefault");
    QTest::addColumn<bool>("resetsTheme");
    QTest::addColumn<QString>("shownBy"); // the control that shows the value after reopening
    QTest::addColumn<QVariant>("shown");

    auto row = [](const char *name, const char *control, const QVariant &input, const char *target,
                  const char *key, const QVariant &stored, bool toDefault, bool resetsTheme,
                  const char *shownBy, const QVariant &shown) {
        QTest::newRow(name) << QString::fromLatin1(control) << input << QString::fromLatin1(target)
                            << QString::fromLatin1(key) << stored << toDefault << resetsTheme
                            << QString::fromLatin1(shownBy) << shown;
    };
    // Red at alpha 128, the colour that "#80ff0000" parses to.
    const QColor halfRed(255, 0, 0, 128);

    // Box page: shape and style.
    row("width", "ui_boxWidth", "250 px", "box", "box.width", "250 px", true, false, "ui_boxWidth", "250 px");
    row("height size", "ui_boxHeight", "120 px", "box", "box.height", "120 px", true, false, "ui_boxHeight",
        "120 px");
    row("corner radius", "ui_boxRoundedCornerSpin", 23, "box", "box.corner.radius", 23, true, false,
        "ui_boxRoundedCornerSpin", 23);
    // Read back through the opacity slider: alpha 128 of 255 is 50.2 %, shown as 50.
    row("fill colour", "ui_boxFillColor", "#80ff0000", "box", "box.style.fill.color", halfRed, true, true,
        "ui_boxFillOpacity", 50);
    // Opacity 33 sets alpha 84, since 255 × 0.33 = 84.15. Likewise 66 gives 168 and a typed 71
    // gives 181.
    row("fill opacity 33", "ui_boxFillOpacity", 33, "box", "box.style.fill.color", QColor(255, 255, 255, 84),
        true, true, "ui_boxFillOpacity", 33);
    row("stroke colour", "ui_boxStrokeColor", "#ff102030", "box", "box.style.stroke.color",
        QColor(16, 32, 48), true, true, "ui_boxStrokeColor", "#ff102030");
    row("stroke opacity", "ui_boxStrokeOpacity", 66, "box", "box.style.stroke.color",
        QColor(255, 255, 255, 168), true, true, "ui_boxStrokeOpacity", 66);
    row("stroke weight", "ui_boxStrokeSpin", 4, "box", "box.style.stroke.size", 4, true, true,
        "ui_boxStrokeSpin", 4);
    // The "step" target writes onto the step itself, which has no document-wide last value to
    // check.
    row("format", "ui_format", "Image", "step", "step.use.image", true, false, false, "ui_format", "Image");
    // Arrow.
    row("arrow off", "ui_arrow", QVariant(), "box", "box.arrow", false, true, false, "ui_arrow", false);
    row("arrow bottom", "ui_arrowPositionBottom", QVariant(), "box", "box.arrow.position", "bottom", true,
        false, "ui_arrowPositionBottom", true);
    row("arrow right", "ui_arrowAlignRight", QVariant(), "box", "box.arrow.alignment", "right", true, false,
        "ui_arrowAlignRight", true);
    // Drop shadow.
    row("shadow off", "ui_dropShadow", QVariant(), "box", "box.drop.shadow", false, true, true,
        "ui_dropShadow", false);
    row("shadow x", "ui_dropShadowX", -12, "box", "box.drop.shadow.x", -12, true, false, "ui_dropShadowX",
        -12);
    row("shadow y", "ui_dropShadowY", 9, "box", "box.drop.shadow.y", 9, true, false, "ui_dropShadowY", 9);
    row("shadow blur", "ui_dropShadowBlur", 40, "box", "box.drop.shadow.blur", 40, true, false,
        "ui_dropShadowBlur", 40);
    row("shadow colour", "ui_dropShadowColor", "#ff00ff00", "box", "box.drop.shadow.color", QColor(0, 255, 0),
        true, true, "ui_dropShadowColor", "#ff00ff00");
    // The slider and its edit box mirror each other: slider 33 shows as the text "33", and "71"
    // typed in the box moves the slider to 71.
    row("shadow opacity slider", "ui_dropShadowOpacity", 33, "box", "box.drop.shadow.color",
        QColor(0, 0, 0, 84), true, true, "ui_editOpacity", "33");
    row("shadow opacity typed", "ui_editOpacity", "71", "box", "box.drop.shadow.color", QColor(0, 0, 0, 181),
        true, true, "ui_dropShadowOpacity", 71);
    // Pulse.
    row("pulse off", "ui_pulse", QVariant(), "box", "box.pulse", false, true, false, "ui_pulse", false);
    // "ui_color" recurs in other frames, so the pulse's colour button is named through its frame.
    row("pulse colour", "pulsePropertiesFrame/ui_color", "#ff123456", "box", "box.pulse.color",
        QColor(0x12, 0x34, 0x56), true, true, "pulsePropertiesFrame/ui_color", "#ff123456");
    // Progress bar.
    row("progress on", "ui_progressBar", QVariant(), "box", "box.progressbar", true, true, true,
        "ui_progressBar", true);
    row("progress type text", "ui_type2", QVariant(), "box", "box.progressbar.type", "text", true, true,
        "ui_type2", true);
    row("progress type slash", "ui_type3", QVariant(), "box", "box.progressbar.type", "slash", true, true,
        "ui_type3", true);
    row("progress amount", "ui_steps", 8, "box", "box.progressbar.steps", 8, true, false, "ui_steps", 8);
    row("progress top", "ui_positionTop", QVariant(), "box", "box.progressbar.position", "top", true, false,
        "ui_positionTop", true);
    row("progress centre", "ui_alignCenter", QVariant(), "box", "box.progressbar.alignment", "center", true,
        false, "ui_alignCenter", true);
    row("progress complete colour", "ui_completeColor", "#ff0000ff", "box", "box.progressbar.color.complete",
        QColor(0, 0, 255), true, true, "ui_completeColor", "#ff0000ff");
    row("progress incomplete colour", "ui_incompleteColor", "#ff00ffff", "box",
        "box.progressbar.color.incomplete", QColor(0, 255, 255), true, true, "ui_incompleteColor",
        "#ff00ffff");

    // Background page.
    row("background off", "ui_background", QVariant(), "background", "background", false, true, false,
        "ui_background", false);
    row("highlight on", "ui_highlight", QVariant(), "background", "highlight", true, true, false,
        "ui_highlight", true);
    row("backdrop colour", "ui_backgroundColor", "#ff204060", "background", "background.color",
        QColor(0x20, 0x40, 0x60), true, false, "ui_backgroundColor", "#ff204060");
    row("backdrop opacity 33", "ui_backgroundOpacity", 33, "background", "background.opacity", 33, true,
        false, "ui_editBackgroundOpacity", "33");
    row("backdrop opacity 66", "ui_backgroundOpacity", 66, "background", "background.opacity", 66, true,
        false, "ui_backgroundOpacity", 66);
    row("backdrop opacity typed", "ui_editBackgroundOpacity", "45", "background", "background.opacity", 45,
        true, false, "ui_backgroundOpacity", 45);
    row("backdrop blur", "ui_backgroundBlur", 6, "background", "background.blur", 6, true, false,
        "ui_editBackgroundBlur", "6");
    // A typed "15" is clamped to 10, as blurEditClamps also shows, so 10 is stored and the slider
    // shows 10.
    row("backdrop blur typed", "ui_editBackgroundBlur", "15", "background", "background.blur", 10, true,
        false, "ui_backgroundBlur", 10);
    row("highlight fill", "ui_highlightFillColor", "#80ffff00", "background", "highlight.fill.color",
        QColor(255, 255, 0, 128), true, true, "ui_highlightFillOpacity", 50);
    row("highlight fill opacity", "ui_highlightFillOpacity", 33, "background", "highlight.fill.color",
        QColor(255, 255, 255, 84), true, true, "ui_editHighlightFillOpacity", "33");
    row("highlight stroke", "ui_highlightStrokeColor", "#ff00ff00", "background", "highlight.stroke.color",
        QColor(0, 255, 0), true, false, "ui_highlightStrokeColor", "#ff00ff00");
    // A typed "20" sets the stroke's alpha to 51, which is 20 % of 255.
    row("highlight stroke opacity", "ui_editHighlightStrokeOpacity", "20", "background",
        "highlight.stroke.color", QColor(0x59, 0x4F, 0x99, 51), true, false, "ui_highlightStrokeOpacity", 20);
    row("highlight stroke size", "ui_highlightStrokeSize", 7, "background", "highlight.stroke.size", 7, true,
        false, "ui_highlightStrokeSize", 7);
}

void TestBoxBackgroundPages::everyControlReachesStepPreviewAndFile()
{
    QFETCH(QString, control);
    QFETCH(QVariant, input);
    QFETCH(QString, target);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(bool, toDefault);
    QFETCH(bool, resetsTheme);
    QFETCH(QString, shownBy);
    QFETCH(QVariant, shown);

    // Every row edits the tooltip step (index 0).
    editStep(0);
    auto *widget = findControl(m_editor.get(), control);
    QVERIFY2(widget, qPrintable(control));
    Document *document = m_editor->document();
    StepAction *edited = step(0);
    // Picks the object the row's key lives on: the step's box, its background, or the step itself
    // for "step".
    const auto objectOf = [&target](StepAction *s) -> PropertyObject * {
        return target == QLatin1String("box")          ? static_cast<PropertyObject *>(s->box())
               : target == QLatin1String("background") ? static_cast<PropertyObject *>(s->background())
                                                       : s;
    };
    // The document's lastBox or lastBackground, checked against toDefault. The "step" target has
    // none, so its default checks are skipped.
    PropertyObject *defaults =
        target == QLatin1String("box")          ? static_cast<PropertyObject *>(document->lastBox())
        : target == QLatin1String("background") ? static_cast<PropertyObject *>(document->lastBackground())
                                                : nullptr;
    // Read before the edit, so rows with toDefault false can show that the default was left
    // untouched.
    const QVariant defaultBefore = defaults ? defaults->property(key.toLatin1()) : QVariant();
    QSignalSpy repainted(m_editor->editContext(), &StepEditContext::pageChanged);
    DocumentPage *screen = document->page(1);
    // Cleared so that the valid date checked later can only come from this edit.
    screen->setProperty(DocumentPage::ModifyDateKey, QDateTime());

    setThroughWidget(widget, input);

    const QVariant value = objectOf(edited)->property(key.toLatin1());
    // Colours are compared as packed ARGB, so only the channel values count and not how each
    // QColor was built.
    if (stored.userType() == QMetaType::QColor)
        QCOMPARE(value.value<QColor>().rgba(), stored.value<QColor>().rgba());
    else
        QCOMPARE(value, stored);
    if (defaults)
        QCOMPARE(defaults->property(key.toLatin1()), toDefault ? value : defaultBefore);
    // Rows with resetsTheme true must drop both the step's and the document's theme to -1 and
    // select "User Settings"; all other rows keep "Night".
    QCOMPARE(edited->property("step.theme.id").toInt(), resetsTheme ? -1 : kThemeId);
    QCOMPARE(document->themeId(), resetsTheme ? -1 : kThemeId);
    QCOMPARE(m_editor->form()->ui_theme->currentText(),
             resetsTheme ? QStringLiteral("User Settings") : QStringLiteral("Night"));
    QVERIFY(repainted.count() >= 1);
    QVERIFY(screen->property(DocumentPage::ModifyDateKey).toDateTime().isValid());
    // The other step keeps its own look.
    QCOMPARE(objectOf(step(1))->property(key.toLatin1()).isValid(), value.isValid());

    // Saved, reopened from disk, filled again: the control shows what was set.
    QVERIFY(m_editor->saveDocument());
    openEditor();
    editStep(0);
    auto *shownControl = findControl(m_editor.get(), shownBy);
    QVERIFY(shownControl);
    // shownBy may differ from the control that was set; for example, a fill colour set through its
    // button is shown by the opacity slider.
    QCOMPARE(shownValue(shownControl), shown);
    const QVariant reloaded = objectOf(step(0))->property(key.toLatin1());
    if (stored.userType() == QMetaType::QColor)
        QCOMPARE(reloaded.value<QColor>().rgba(), stored.value<QColor>().rgba());
    else
        QCOMPARE(reloaded, stored);
}

void TestBoxBackgroundPages::fillWritesNothing_data()
{
    QTest::addColumn<int>("stepIndex");
    QTest::newRow("tooltip") << 0;
    QTest::newRow("text") << 1;
}

void TestBoxBackgroundPages::fillWritesNothing()
{
    QFETCH(int, stepIndex);

    StepAction *filled = step(stepIndex);
    // Values no list or range holds, and a progress step past its amount.
    filled->box()->setWidth(QStringLiteral("185 px"));
    filled->box()->setProgressBarSteps(5);
    filled->box()->setProgressBarCurrentStep(7);
    filled->box()->setArrowPosition(QStringLiteral("Top"));
    filled->background()->setBlur(3);

    Document *document = m_editor->document();
    WriteCounter writes;
    // Watches the step, its box and background, the document, its last box and background, and the
    // screen: every object a fill could write to.
    for (QObject *object :
         std::initializer_list<QObject *>{filled, filled->box(), filled->background(), document,
                                          document->lastBox(), document->lastBackground(), document->page(1)})
        writes.watch(object);
    QSignalSpy repainted(m_editor->editContext(), &StepEditContext::pageChanged);
    QSignalSpy themeReset(m_editor->editContext(), &StepEditContext::themeReset);

    // Ten fills in a row, so that writes caused by filling over a previous fill would also show.
    for (int i = 0; i < 10; ++i)
        editStep(stepIndex);

    QCOMPARE(writes.count, 0);
    QCOMPARE(repainted.count(), 0);
    QCOMPARE(themeReset.count(), 0);
    QCOMPARE(m_editor->form()->ui_theme->currentText(), QStringLiteral("Night"));
    // The stored current step stays 7 while the combo shows 5, so the fill shows a clamped value
    // without storing it; the stored blur 3 shows as "3".
    QCOMPARE(filled->box()->property("box.progressbar.current.step").toInt(), 7);
    QCOMPARE(m_editor->findChild<QComboBox *>("ui_currentStep")->currentText(), QStringLiteral("5"));
    QCOMPARE(m_editor->form()->ui_editBackgroundBlur->text(), QStringLiteral("3"));

    // After ten fills one change is one write and one repaint (which stamps the screen).
    m_editor->findChild<QComboBox *>("ui_format")->setCurrentIndex(1);
    QCOMPARE(repainted.count(), 1);
    QCOMPARE(writes.count, 2);
    QVERIFY(filled->property("step.use.image").toBool());
}

void TestBoxBackgroundPages::boxSectionsFollowWidgetType_data()
{
    QTest::addColumn<int>("stepIndex");
    QTest::addColumn<bool>("pointsAtElement");
    QTest::newRow("tooltip") << 0 << true;
    QTest::newRow("text") << 1 << false;
}

void TestBoxBackgroundPages::boxSectionsFollowWidgetType()
{
    QFETCH(int, stepIndex);
    QFETCH(bool, pointsAtElement);

    Ui::EditorViewClass *ui = m_editor->form();
    // Enabled by hand before the click, since clicking a disabled button does nothing.
    ui->ui_btnShowProperties->setEnabled(true);
    ui->ui_btnShowProperties->click();
    ui->ui_btnShowPropertiesBox->click();
    // Open Style before the fill: the fill reopens Shape alone.
    editStep(stepIndex);
    ui->ui_btnShowStyle->click();
    QVERIFY(ui->stylePropertiesFrame->isVisible());
    editStep(stepIndex);

    // Whatever was open before, the fill leaves Shape as the only open section.
    QCOMPARE(m_editor->boxPage()->sections()->expandedSection(), int(BoxPage::Shape));
    QVERIFY(ui->shapePropertiesFrame->isVisible());
    QVERIFY(!ui->stylePropertiesFrame->isVisible());
    // Arrow and pulse show only for the tooltip, which points at an element; fill opacity shows
    // only for the text step.
    QCOMPARE(ui->arrowProperties->isVisible(), pointsAtElement);
    QCOMPARE(ui->pulseProperties->isVisible(), pointsAtElement);
    QVERIFY(ui->dropShadowProperties->isVisible());
    QVERIFY(!ui->frameBoxSelector->isVisible());
    ui->ui_btnShowStyle->click();
    QCOMPARE(m_editor->findChild<QWidget *>("ui_boxFillOpacity")->isVisible(), !pointsAtElement);

    // On the background page the highlight frame shows for the tooltip, and the empty-space frame
    // for the text step.
    ui->ui_btnShowPropertiesBackground->click();
    QCOMPARE(ui->frameBackHighlight->isVisible(), pointsAtElement);
    QCOMPARE(ui->frameAdjustEmptySpace->isVisible(), !pointsAtElement);
}

void TestBoxBackgroundPages::switchingOffClosesTheSection()
{
    Ui::EditorViewClass *ui = m_editor->form();
    ui->ui_btnShowProperties->setEnabled(true);
    ui->ui_btnShowProperties->click();
    editStep(0);
    const PropertySectionGroup *sections = m_editor->boxPage()->sections();

    // A press on the header's label opens the section like its show button.
    QTest::mouseClick(ui->ui_labelDropShadow, Qt::LeftButton);
    QCOMPARE(sections->expandedSection(), int(BoxPage::DropShadow));
    // Clicking the drop-shadow switch turns the shadow off and closes its section (-1 means no
    // section is open). As in the data table's "shadow off" row, it also resets the theme to User
    // Settings.
    QTest::mouseClick(ui->ui_dropShadow, Qt::LeftButton);
    QCOMPARE(sections->expandedSection(), -1);
    QVERIFY(!step(0)->box()->isDropShadowEnabled());
    QCOMPARE(ui->ui_theme->currentText(), QStringLiteral("User Settings"));

    // Switched off it cannot be opened; switched on it stays closed.
    ui->ui_btnShowDropShadow->click();
    QCOMPARE(sections->expandedSection(), -1);
    ui->ui_dropShadow->click();
    QCOMPARE(sections->expandedSection(), -1);
    ui->ui_btnShowDropShadow->click();
    QCOMPARE(sections->expandedSection(), int(BoxPage::DropShadow));
    QVERIFY(ui->dropShadowFrame->isVisible());
}

void TestBoxBackgroundPages::backgroundSectionsOneAtATime()
{
    Ui::EditorViewClass *ui = m_editor->form();
    ui->ui_btnShowProperties->setEnabled(true);
    ui->ui_btnShowProperties->click();
    ui->ui_btnShowPropertiesBackground->click();
    // Highlight is switched on before the fill so that its section can be opened.
    step(0)->background()->setProperty("highlight", true);
    editStep(0);
    const PropertySectionGroup *sections = m_editor->backgroundPage()->sections();
    // The fill itself opens no background section.
    QCOMPARE(sections->expandedSection(), -1);

    ui->ui_btnShowHighlight->click();
    QCOMPARE(sections->expandedSection(), int(BackgroundPage::Highlight));
    // A click at (150, 5) on the background header opens that section and closes Highlight, since
    // only one section is open at a time.
    QTest::mouseClick(ui->widgetColin_background, Qt::LeftButton, {}, QPoint(150, 5));
    QCOMPARE(sections->expandedSection(), int(BackgroundPage::Background));
    QVERIFY(ui->ui_frameBackgroundProperties->isVisible());
    QVERIFY(!ui->ui_frameHighlightProperties->isVisible());

    // With highlight off, its show button no longer opens it, and Background stays open.
    ui->ui_highlight->click();
    QVERIFY(!step(0)->background()->isHighlightEnabled());
    ui->ui_btnShowHighlight->click();
    QCOMPARE(sections->expandedSection(), int(BackgroundPage::Background));
}

void TestBoxBackgroundPages::blurEditClamps_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("stored");

    // Each row holds the typed text, the text shown afterwards and the blur stored: leading zeros
    // are dropped, 15 is clamped to 10, and empty text keeps the earlier 2.
    QTest::newRow("leading zeros") << "007"
                                   << "7" << 7;
    QTest::newRow("above the range") << "15"
                                     << "10" << 10;
    QTest::newRow("empty changes nothing") << ""
                                           << "" << 2;
}

void TestBoxBackgroundPages::blurEditClamps()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, stored);

    // Blur 2 is set before the fill so that the empty row has a value to keep.
    step(0)->background()->setBlur(2);
    editStep(0);
    QLineEdit *edit = m_editor->form()->ui_editBackgroundBlur;
    edit->setValidator(nullptr); // what gets past the keyboard's validator is still clamped
    edit->setText(typed);
    // setText alone triggers the clamp, and the edit's text is rewritten at once to the shown
    // value.
    QCOMPARE(edit->text(), shown);
    QCOMPARE(step(0)->background()->property("background.blur").toInt(), stored);
    QCOMPARE(m_editor->form()->ui_backgroundBlur->value(), stored);
}

void TestBoxBackgroundPages::withoutStepNothingIsWritten()
{
    Document *document = m_editor->document();
    WriteCounter writes;
    writes.watch(document->lastBox());
    writes.watch(document->lastBackground());
    // Fills with no step, then changes the arrow, a section button, the backdrop opacity, the
    // highlight stroke and the corner radius.
    m_editor->editStep(nullptr);
    Ui::EditorViewClass *ui = m_editor->form();
    ui->ui_arrow->click();
    ui->ui_btnShowArrow->click();
    ui->ui_backgroundOpacity->setValue(70);
    ui->ui_highlightStrokeSize->setValue(9);
    m_editor->findChild<QSpinBox *>("ui_boxRoundedCornerSpin")->setValue(31);
    // None of these reach the document's last box or background, and the arrow's show button opens
    // no section.
    QCOMPARE(writes.count, 0);
    QCOMPARE(m_editor->boxPage()->sections()->expandedSection(), -1);
    // A themed value picked without a step still leaves the theme.
    m_editor->findChild<QSpinBox *>("ui_boxStrokeSpin")->setValue(5);
    // The theme drops to -1 even with no step, yet the defaults still record no write.
    QCOMPARE(document->themeId(), -1);
    QCOMPARE(writes.count, 0);
}

void TestBoxBackgroundPages::previewFollowsTheBox()
{
    editStep(0);
    QWidget *preview = m_editor->preview();
    QVERIFY(preview);
    // The tooltip's preview starts narrower than 300 pixels.
    QUILLET_TRY_VERIFY(preview->width() < 300);
    m_editor->findChild<QComboBox *>("ui_boxWidth")->setCurrentIndex(20); // "300 px"
    QCOMPARE(step(0)->box()->property("box.width").toString(), QStringLiteral("300 px"));
    // The box now stores "300 px", and the preview widens to at least 300 pixels.
    QUILLET_TRY_VERIFY(preview->width() >= 300);
}

void TestBoxBackgroundPages::backAndCloseFramesEditTheStep()
{
    // Colour (1, 2, 3) is set before the fill so that the frame's label shows it as the six hex
    // digits "010203".
    step(0)->flow()->backButton()->setProperty("color", QColor(1, 2, 3));
    editStep(0);
    QWidget *backFrame = m_editor->form()->backIconPropertiesFrame;
    QCOMPARE(backFrame->findChild<QLabel *>("ui_fixedbutton_labelRGB")->text(), QStringLiteral("010203"));
    // Cleared so that the valid date at the end can only come from these edits.
    m_editor->document()->page(1)->setProperty(DocumentPage::ModifyDateKey, QDateTime());

    // Opacity 50 gives alpha 128 (50 % of 255 is 127.5), on the step's back button and on the
    // document's last flow alike.
    backFrame->findChild<QSlider *>("ui_fixedbutton_opacity")->setValue(50);
    QCOMPARE(step(0)->flow()->backButton()->property("color").value<QColor>().alpha(), 128);
    QCOMPARE(m_editor->document()->lastFlow()->backButton()->property("color").value<QColor>().alpha(), 128);

    // Setting the close frame's address writes action.url both to the step's close button and to
    // the document's last flow.
    QLineEdit *address = m_editor->form()->closeIconPropertiesFrame->findChild<QLineEdit *>("ui_actionUrl");
    address->setText(QStringLiteral("https://example.org/bye"));
    QCOMPARE(step(0)->flow()->closeButton()->property("action.url").toString(),
             QStringLiteral("https://example.org/bye"));
    QCOMPARE(m_editor->document()->lastFlow()->closeButton()->property("action.url").toString(),
             QStringLiteral("https://example.org/bye"));
    QVERIFY(m_editor->document()->page(1)->property(DocumentPage::ModifyDateKey).toDateTime().isValid());
}

QTEST_MAIN(TestBoxBackgroundPages)
#include "TestBoxBackgroundPages.moc"
