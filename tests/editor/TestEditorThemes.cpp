// The theme combo of the editor's Box page: choosing a theme styles the current step and becomes the
// document's default look, a hand edit of a themed value returns to "User Settings", new steps start
// from the default look and theme.

#include "editor/EditorView.h"
#include "editor/MediaPage.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "model/WidgetThemes.h"

#include "TestHome.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestEditorThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void comboListsUserSettingsThenThemesByName();
    void choosingAThemeStylesTheStepAndTheDefaults_data();
    void choosingAThemeStylesTheStepAndTheDefaults();
    void choosingUserSettingsKeepsTheLook();
    void handEditsOfThemedValuesReturnToUserSettings_data();
    void handEditsOfThemedValuesReturnToUserSettings();
    void newStepStartsWithTheDocumentsTheme();
    void showingAStepsThemeChangesNothing();

private:
    StepAction *openStep(const QString &widget);
    int comboIndexOf(int themeId) const { return m_editor->m_ui.ui_theme->findData(themeId); }

    QTemporaryDir m_folder;
    EditorView *m_editor = nullptr;
    Document *m_document = nullptr;
    std::unique_ptr<StepAction> m_step;
    const WidgetThemeSettings *m_theme = nullptr;
};

// Runs once for the whole case. homeIsTemporary must hold first, so that installing the built-in
// theme file writes only under a temporary home. load() then reads the file that
// installBuiltInFile() wrote, so the two calls must stay in this order.
void TestEditorThemes::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(makePath(projectsFolderPath()));
    QVERIFY(WidgetThemes::installBuiltInFile());
    QVERIFY(WidgetThemes::instance()->load());
    // Takes the list's last theme, which by the ordering checked in
    // comboListsUserSettingsThenThemesByName is the last by name. It needs a non-empty list. The
    // pointer stays owned by the WidgetThemes instance.
    m_theme = WidgetThemes::instance()->themes().last();
}

// Wires a fresh editor to a fresh one-page document by setting its members directly, with no
// project opened and no page loaded. The current page is 1, which matches the m_document->page(1)
// that the tests read.
void TestEditorThemes::init()
{
    m_editor = new EditorView;
    m_document = new Document;
    m_document->setFolderPath(m_folder.path());
    // The page's folder key names the screen folder that the editor and the page's modify date
    // belong to.
    m_document->createPage()->setProperty(DocumentPage::FolderKey, QStringLiteral("Screen001"));
    m_editor->m_pDocument = m_document;
    m_editor->m_pEditContext->setDocument(m_document);
    m_editor->m_nCurrentPage = 1;
}

// Deletes the editor before freeing the step, so the editor's m_pCurrentStep never points at freed
// memory while the editor still exists.
void TestEditorThemes::cleanup()
{
    delete m_editor;
    m_editor = nullptr;
    m_step.reset();
}

// Each call replaces the previous step, and the unique_ptr frees the old one. The editor's current
// step is set before syncThemeComboBox and updateMediaSettings, so both of them read the new step
// rather than the old one.
StepAction *TestEditorThemes::openStep(const QString &widget)
{
    m_step = std::make_unique<StepAction>();
    m_step->setWidget(widget);
    m_step->addDefaultTextItem();
    m_editor->m_pCurrentStep = m_step.get();
    m_editor->syncThemeComboBox();
    m_editor->updateMediaSettings();
    return m_step.get();
}

// Index 0 holds "User Settings" with data -1, and every theme follows at its list position plus
// one. For example, the first theme sits at index 1 and carries its id as item data.
void TestEditorThemes::comboListsUserSettingsThenThemesByName()
{
    QComboBox *combo = m_editor->m_ui.ui_theme;
    const auto themes = WidgetThemes::instance()->themes();
    QCOMPARE(combo->count(), themes.size() + 1);
    QCOMPARE(combo->itemText(0), QStringLiteral("User Settings"));
    QCOMPARE(combo->itemData(0).toInt(), -1);
    for (int i = 0; i < themes.size(); ++i) {
        QCOMPARE(combo->itemText(i + 1), themes.at(i)->name());
        QCOMPARE(combo->itemData(i + 1).toInt(), themes.at(i)->id());
        // Each name must sort strictly after the one before it, so the list is ordered by name
        // with no two themes sharing a name.
        if (i > 0)
            QVERIFY(themes.at(i - 1)->name() < themes.at(i)->name());
    }
}

// Each widget type pairs with the box width that choosing the theme gives a step of that type: 180
// px for text, 320 px for image, 400 px for video.
void TestEditorThemes::choosingAThemeStylesTheStepAndTheDefaults_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("boxWidth");
    QTest::newRow("text") << "text"
                          << "180 px";
    QTest::newRow("image") << "image"
                           << "320 px";
    QTest::newRow("video") << "video"
                           << "400 px";
}

void TestEditorThemes::choosingAThemeStylesTheStepAndTheDefaults()
{
    QFETCH(QString, widget);
    QFETCH(QString, boxWidth);
    StepAction *step = openStep(widget);
    DocumentPage *screen = m_document->page(1);
    // Taken before the choice. The modify-date check below allows 1 ms of slack: a stored date of
    // before minus 1 ms still passes.
    const QDateTime before = QDateTime::currentDateTime();

    // The checks run straight after this call, so the editor must apply the theme within its
    // handling of the index change.
    m_editor->m_ui.ui_theme->setCurrentIndex(comboIndexOf(m_theme->id()));

    QCOMPARE(step->property("step.theme.id").toInt(), m_theme->id());
    QCOMPARE(m_document->themeId(), m_theme->id());
    QCOMPARE(step->box()->property("box.width").toString(), boxWidth);
    QCOMPARE(step->box()->property("box.style.fill.color").value<QColor>(),
             m_theme->property("box.style.fill.color").value<QColor>());
    // The theme's key "background.highlight" lands in the step's "highlight.fill.color": the key
    // names differ between theme and step.
    QCOMPARE(step->background()->property("highlight.fill.color").value<QColor>(),
             m_theme->property("background.highlight").value<QColor>());
    // The whole look is the default for the next step now, the media keys excepted.
    QCOMPARE(m_document->lastBox()->property("box.style.fill.color").value<QColor>(),
             m_theme->property("box.style.fill.color").value<QColor>());
    QCOMPARE(m_document->lastBox()->property("box.width").toString(), boxWidth);
    QCOMPARE(m_document->lastBackground()->property("highlight.fill.color").value<QColor>(),
             m_theme->property("background.highlight").value<QColor>());
    // Choosing a theme marks the screen page as modified.
    QVERIFY(screen->property(DocumentPage::ModifyDateKey).toDateTime() >= before.addMSecs(-1));
    if (widget == QLatin1String("image")) {
        // The media page shows the themed values at once.
        QCOMPARE(m_editor->m_ui.ui_boxMediaWidth->currentData().toString(),
                 m_theme->property("box.media.image.width").toString());
    }
}

// Changes the fill through the box itself, not through the form, so the step still carries the
// theme id when User Settings is chosen.
void TestEditorThemes::choosingUserSettingsKeepsTheLook()
{
    StepAction *step = openStep(QStringLiteral("tooltip"));
    m_editor->m_ui.ui_theme->setCurrentIndex(comboIndexOf(m_theme->id()));
    step->box()->setFillColor(QColor(1, 2, 3));

    // Index 0 is User Settings. Both the step and the document drop to theme id -1. The look
    // stays, and the document default takes the hand-set colour as well.
    m_editor->m_ui.ui_theme->setCurrentIndex(0);

    QCOMPARE(step->property("step.theme.id").toInt(), -1);
    QCOMPARE(m_document->themeId(), -1);
    QCOMPARE(step->box()->property("box.style.fill.color").value<QColor>(), QColor(1, 2, 3));
    QCOMPARE(m_document->lastBox()->property("box.style.fill.color").value<QColor>(), QColor(1, 2, 3));
}

// A row resets when the edited value belongs to the theme: the media corner radius and stroke
// weight do, while the video address and autoplay do not.
void TestEditorThemes::handEditsOfThemedValuesReturnToUserSettings_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("resets");
    QTest::newRow("media corners") << "corners" << true;
    QTest::newRow("media stroke weight") << "stroke" << true;
    QTest::newRow("video address") << "address" << false;
    QTest::newRow("autoplay") << "autoplay" << false;
}

void TestEditorThemes::handEditsOfThemedValuesReturnToUserSettings()
{
    QFETCH(QString, edit);
    QFETCH(bool, resets);
    StepAction *step = openStep(QStringLiteral("video"));
    m_editor->m_ui.ui_theme->setCurrentIndex(comboIndexOf(m_theme->id()));

    Ui::EditorViewClass &ui = m_editor->m_ui;
    // Every edit goes through a control on the form, so the editor's own change handlers run.
    // Adding 5 moves each spin away from its themed value.
    if (edit == QLatin1String("corners"))
        ui.ui_boxMediaRoundedCornerSpin->setValue(ui.ui_boxMediaRoundedCornerSpin->value() + 5);
    else if (edit == QLatin1String("stroke"))
        ui.ui_boxMediaStrokeSpin->setValue(ui.ui_boxMediaStrokeSpin->value() + 5);
    else if (edit == QLatin1String("address"))
        ui.ui_boxVideoURL->setText(QStringLiteral("https://example.org/"));
    else
        ui.ui_boxVideoPlayAuto->click();

    // The step, the document and the combo must all agree: either all hold -1 or all keep the
    // theme's id.
    const int expected = resets ? -1 : m_theme->id();
    QCOMPARE(step->property("step.theme.id").toInt(), expected);
    QCOMPARE(m_document->themeId(), expected);
    QCOMPARE(ui.ui_theme->currentData().toInt(), expected);
}

void TestEditorThemes::newStepStartsWithTheDocumentsTheme()
{
    openStep(QStringLiteral("tooltip"));
    m_editor->m_ui.ui_theme->setCurrentIndex(comboIndexOf(m_theme->id()));
    // Sets a font size on the document's default text item that differs from the theme's, so the
    // check below can tell where the value came from.
    m_document->lastTextItem()->setProperty("text.item.font.size", 31);

    StepAction fresh;
    // The fresh step is never made current. applyDocumentDefaults alone gives it the document's
    // theme id, background and input field look.
    m_editor->applyDocumentDefaults(&fresh);
    QCOMPARE(fresh.property("step.theme.id").toInt(), m_theme->id());
    QCOMPARE(fresh.background()->property("highlight.fill.color").value<QColor>(),
             m_theme->property("background.highlight").value<QColor>());
    QCOMPARE(fresh.inputFieldSettings()->property("fill.color").value<QColor>(),
             m_theme->property("input.fill.color").value<QColor>());

    // The type choice that follows: the first text item takes the default text item, not the theme.
    fresh.setWidget(QStringLiteral("text"));
    // Passing the document's last text item makes the new text item a copy of it, so the size
    // reads 31 and not the theme's value.
    fresh.addDefaultTextItem(m_document->lastTextItem());
    QCOMPARE(fresh.textItems().first()->property("text.item.font.size").toInt(), 31);

    // An image step gets the theme's media widths when it becomes one.
    StepAction image;
    // The media widths arrive only through applyThemeMediaSettings after setWidget, because the
    // type decides which widths apply. An image gets 320 px, as in the image row above.
    m_editor->applyDocumentDefaults(&image);
    image.setWidget(QStringLiteral("image"));
    m_editor->applyThemeMediaSettings(&image);
    QCOMPARE(image.box()->property("box.width").toString(), QStringLiteral("320 px"));
    QCOMPARE(image.box()->property("box.media.width").toString(),
             m_theme->property("box.media.image.width").toString());
}

void TestEditorThemes::showingAStepsThemeChangesNothing()
{
    // The step carries the theme's id without being styled by it. The 7,7,7 fill differs from the
    // theme, which lets the checks show that nothing was applied.
    StepAction *step = openStep(QStringLiteral("tooltip"));
    step->setProperty("step.theme.id", m_theme->id());
    step->box()->setFillColor(QColor(7, 7, 7));
    QSignalSpy changed(m_editor->m_ui.ui_theme, &QComboBox::currentIndexChanged);

    // Syncing only selects the matching item. It does not restyle the step or set the document's
    // theme, which stays at the -1 it had after init.
    m_editor->syncThemeComboBox();
    QCOMPARE(m_editor->m_ui.ui_theme->currentData().toInt(), m_theme->id());
    QCOMPARE(step->box()->property("box.style.fill.color").value<QColor>(), QColor(7, 7, 7));
    QCOMPARE(m_document->themeId(), -1);

    // No item carries 4242, so findData gives -1 and the combo ends up with no selection while the
    // step keeps its look.
    step->setProperty("step.theme.id", 4242);
    m_editor->syncThemeComboBox();
    QCOMPARE(m_editor->m_ui.ui_theme->currentIndex(), -1);
    QCOMPARE(step->box()->property("box.style.fill.color").value<QColor>(), QColor(7, 7, 7));
}

// QTEST_MAIN builds main() for this class. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp.
QTEST_MAIN(TestEditorThemes)
#include "TestEditorThemes.moc"
