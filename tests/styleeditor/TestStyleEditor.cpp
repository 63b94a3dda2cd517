/*
 * Tests the style editor page against the styles file it writes, by reading that file back from
 * disk and not from the model. Before each test, init copies a fixture with three styles (ids 3, 5
 * and 8) into the temporary home. It loads the fixture into the Styles singleton, saves it once
 * and builds a fresh StyleEditorWidget. Name and delete dialogs are answered through
 * ModalDialog::setAnswerForTesting, and message boxes are answered Ok and their texts recorded.
 * cleanup drops any dialog answer and destroys the page before removing a directory that a test
 * may have left where the styles file belongs.
 */
#include "model/ContentsStyleSettings.h"
#include "model/FileHelpers.h"
#include "model/Styles.h"
#include "styleeditor/StyleDeleteDialog.h"
#include "styleeditor/StyleEditorBottomBar.h"
#include "styleeditor/StyleEditorWidget.h"
#include "styleeditor/StyleNameDialog.h"
#include "widgets/ColorPushButton.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"
#include "widgets/SystemBrowser.h"

#include "TestFiles.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using TestSupport::readJson;

namespace {

// The style object with the id as the styles file on disk holds it now.
QJsonObject storedStyle(int id)
{
    // Parses the whole file on every call, so each check sees what the latest save wrote; an id
    // that is not stored gives an empty object.
    const QJsonArray styles = readJson(Styles::filePath()).value("styles").toArray();
    for (const QJsonValue &value : styles) {
        if (value.toObject().value("id").toInt() == id)
            return value.toObject();
    }
    return {};
}

// Names come in file order, so tests can check both which styles remain and their order.
QStringList storedNames()
{
    QStringList names;
    for (const QJsonValue &value : readJson(Styles::filePath()).value("styles").toArray())
        names.append(value.toObject().value("name").toString());
    return names;
}

// Answers the next name dialog by typing the name and pressing OK; the refusal text, if any, lands in
// *status.
ModalDialog::Answer typeName(const QString &name, QString *status)
{
    // The lambda copies the name and the status pointer, so the QString that status points to must
    // live until the dialog has been answered.
    return [=](QDialog *dialog) {
        auto *nameDialog = qobject_cast<StyleNameDialog *>(dialog);
        // Any other dialog shown while this answer is installed is refused.
        if (!nameDialog)
            return int(QDialog::Rejected);
        nameDialog->ui_lineEdit->setText(name);
        // A disabled OK cannot be clicked; Return in the field runs the same check.
        if (nameDialog->ui_btnOK->isEnabled())
            nameDialog->ui_btnOK->click();
        else
            QTest::keyClick(nameDialog->ui_lineEdit, Qt::Key_Return);
        *status = nameDialog->ui_labelStatus->text();
        // Hands back the dialog's own result after the attempt, so a refused name leaves the
        // dialog not accepted and the page sees no new name.
        return nameDialog->result();
    };
}

} // namespace

// Each private slot is one test; QTest runs init before and cleanup after each, so every test gets
// a new page and a freshly loaded fixture.
class TestStyleEditor : public QObject
{
    Q_OBJECT

private slots:
    // Guard so the fixture copies and removals below can only touch a temporary home.
    void initTestCase();
    void init();
    void cleanup();

    void everyKeyLoadsSavesAndReloads_data();
    void everyKeyLoadsSavesAndReloads();
    void valuesThePageDoesNotOfferAreKept();
    void opacityRunsToHundredPercent();
    void namesOfAddAndRename_data();
    void namesOfAddAndRename();
    void nameDialogButtonsFollowTheText();
    void deleteAsksAndKeepsTheLastStyle();
    void goBackReportsTheStyleOnDisplay();
    void failedSaveIsReportedWithoutNotice();
    void sectionsToggleByArrowAndLeftPress();
    void bottomBarFollowsThePageSize();
    void menuOffersBackHelpAndExit();

private:
    // Puts the fixture on disk and in the model; a failed check here ends the current test early.
    void loadFixture();
    ColorPushButton *colorButton(const QString &name) const
    {
        // findChild matches the object name and returns null when no child has it.
        return m_page->findChild<ColorPushButton *>(name);
    }

    // Owned by the test object and replaced in init, so widget state never carries from one test
    // to the next.
    QScopedPointer<StyleEditorWidget> m_page;
};

void TestStyleEditor::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
}

void TestStyleEditor::init()
{
    // Any message box answers Ok at once instead of blocking, and earlier texts are cleared so
    // each test sees only its own.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::clearShownTexts();
    loadFixture();
    // Built after loadFixture, so the page starts from the freshly loaded styles.
    m_page.reset(new StyleEditorWidget);
    m_page->resize(1280, 860);
}

void TestStyleEditor::cleanup()
{
    // Answers installed by tests capture locals such as status, asked and answer by reference;
    // clearing them keeps a later dialog from calling into a finished test's stack.
    ModalDialog::setAnswerForTesting({});
    // The page goes before the files, so nothing it holds is still tied to the styles file while
    // that file is removed.
    m_page.reset();
    const QString path = Styles::filePath();
    // Gives the owner full rights on the folder holding the styles file, so the removal below and
    // the next fixture copy can work there.
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // failedSaveIsReportedWithoutNotice puts a directory at the file's path; it must go or the
    // next fixture copy fails.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
}

void TestStyleEditor::loadFixture()
{
    // The folder must exist before a file can be copied into it.
    QVERIFY(makePath(projectsFolderPath()));
    // QFile::copy refuses to overwrite an existing file, so the previous test's styles file is
    // removed first.
    QFile::remove(Styles::filePath());
    QVERIFY(QFile::copy(TestSupport::dataPath("styleeditor/styles.json"), Styles::filePath()));
    // The copy can keep the source's read-only permission; owner read and write let the page's
    // saves succeed.
    QFile::setPermissions(Styles::filePath(), QFile::ReadOwner | QFile::WriteOwner);
    // Empties the model so load reads only the fixture and no styles left from an earlier test.
    Styles::instance()->clear();
    QVERIFY(Styles::instance()->load());
    QCOMPARE(Styles::instance()->styles().size(), 3);
    // Written once in the model's own form, so that any later difference is the page's doing.
    QVERIFY(Styles::instance()->save());
}

void TestStyleEditor::everyKeyLoadsSavesAndReloads_data()
{
    // part is the top-level group in the style object, key the entry inside it, and control the
    // object name of the widget that edits it.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("shown");   // what the control shows for the fixture
    QTest::addColumn<QVariant>("changed"); // what the user sets
    QTest::addColumn<QJsonValue>("stored");

    // Colours are given as the file's rgba text and read with colorFromRgbaString; the stored
    // value is whatever colorToRgbaString makes of the changed colour, so this expects a round
    // trip through the same helpers the page uses.
    auto colour = [](const char *part, const char *key, const char *control, const char *shown,
                     QColor changed) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(part, key)))
            << part << key << control << QVariant(colorFromRgbaString(shown)) << QVariant(changed)
            << QJsonValue(colorToRgbaString(changed));
    };
    auto font = [](const char *part, const char *key, const char *control, const char *shown,
                   const char *changed) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(part, key)))
            << part << key << control << QVariant(shown) << QVariant(changed) << QJsonValue(changed);
    };

    colour("cta", "background.color", "ui_ctaBackColor", "rgba(10,20,30,1.00)", QColor(200, 0, 0, 128));
    colour("cta", "text.color", "ui_ctaTextColor", "rgba(11,21,31,0.90)", QColor(1, 2, 3));
    colour("cta", "circle.background.color", "ui_ctaCircleColor", "rgba(12,22,32,0.80)", QColor(4, 5, 6));
    colour("cta", "circle.text.color", "ui_ctaCircleTextColor", "rgba(13,23,33,1.00)", QColor(7, 8, 9, 26));
    font("cta", "text.font", "ui_ctaTitleFont", "Lora", "Verdana");
    font("cta", "circle.text.font", "ui_ctaCircleFont", "Oswald", "Archivo Narrow");
    // A spin box row: it shows 24 from the fixture, the user sets 150, and the number 150 must be
    // written.
    QTest::newRow("cta corner.radius") << "cta"
                                       << "corner.radius"
                                       << "ui_ctaRadius" << QVariant(24) << QVariant(150) << QJsonValue(150);
    // The position combo is matched by item data, not by its text, as the test body shows.
    QTest::newRow("cta position") << "cta"
                                  << "position"
                                  << "ui_ctaPosition" << QVariant("TopRight") << QVariant("BottomCentre")
                                  << QJsonValue("BottomCentre");

    colour("contents", "background.color", "ui_contentsBackgroundColor", "rgba(40,50,60,1.00)",
           QColor(9, 9, 9));
    colour("contents", "title.color", "ui_contentsTitleColor", "rgba(41,51,61,1.00)", QColor(8, 8, 8));
    font("contents", "title.font", "ui_contentsTitleFont", "Karla", "Comfortaa");
    colour("contents", "strapline.color", "ui_contentsStraplineColor", "rgba(42,52,62,0.50)",
           QColor(7, 7, 7));
    font("contents", "strapline.font", "ui_contentsStraplineFont", "Nunito", "Josefin Sans");
    colour("contents", "selection.background.color", "ui_contentsSelectionBackgroundColor",
           "rgba(43,53,63,1.00)", QColor(6, 6, 6));
    colour("contents", "selection.circle.background.color", "ui_contentsSelectedCircleColor",
           "rgba(44,54,64,1.00)", QColor(5, 5, 5));
    colour("contents", "selection.circle.text.color", "ui_contentsSelectedCircleTextColor",
           "rgba(45,55,65,1.00)", QColor(4, 4, 4));
    font("contents", "circle.font", "ui_contentsSelectedCircleFont", "Poppins", "PT Sans");
    colour("contents", "group.title.color", "ui_contentsGroupedTitleColor", "rgba(46,56,66,1.00)",
           QColor(3, 3, 3));
    font("contents", "group.title.font", "ui_contentsGroupedTitleFont", "Raleway", "Tahoma");
    colour("contents", "group.strapline.color", "ui_contentsGroupedStraplineColor", "rgba(47,57,67,1.00)",
           QColor(2, 2, 2));
    font("contents", "group.strapline.font", "ui_contentsGroupedStraplineFont", "Ubuntu", "Open Sans");
    colour("contents", "unselected.circle.background.color", "ui_contentsUnselectedCircleColor",
           "rgba(48,58,68,1.00)", QColor(1, 1, 1));
    colour("contents", "unselected.circle.text.color", "ui_contentsUnselectedCircleTextColor",
           "rgba(49,59,69,0.25)", QColor(0, 0, 0));
    colour("contents", "percentage.loader.color", "ui_contentsPercentageColor", "rgba(50,60,70,1.00)",
           QColor(255, 255, 0));

    colour("overlay", "background.color", "ui_overlayBackgroundColor", "rgba(70,80,90,0.40)",
           QColor(0, 128, 255, 230));
    // Uses the same key as the overlay colour row, but only the alpha changes: from 0.40 (slider
    // 40) to 0.75, while red, green and blue stay 70, 80 and 90.
    QTest::newRow("overlay opacity slider")
        << "overlay"
        << "background.color"
        << "ui_overlayBackgroundColorOpacity" << QVariant(40)
        << QVariant(75)
        // The percent is kept exactly: the file says 0.75, so the page shows 75 % again.
        << QJsonValue(QStringLiteral("rgba(70,80,90,0.75)"));
}

void TestStyleEditor::everyKeyLoadsSavesAndReloads()
{
    QFETCH(QString, part);
    QFETCH(QString, key);
    QFETCH(QString, control);
    QFETCH(QVariant, shown);
    QFETCH(QVariant, changed);
    QFETCH(QJsonValue, stored);

    // Snapshots taken before any edit let the test show that only one key of one style changed.
    const QJsonObject before = storedStyle(3);
    // The other two fixture styles must come back unchanged after the save.
    const QJsonObject others[] = {storedStyle(5), storedStyle(8)};
    m_page->setStyles(3);
    QWidget *widget = m_page->findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));

    // Picks how to read and change the value from the control's actual widget class; the branches
    // are tried in this order.
    if (auto *button = qobject_cast<ColorPushButton *>(widget)) {
        QCOMPARE(button->color(), shown.value<QColor>());
        // Derives the hex label's name from the control's, for example ui_ctaBackColor becomes
        // ui_ctaLabelBackColor.
        auto *hex = m_page->findChild<QLabel *>(
            QString(control).replace(QRegularExpression("^ui_(cta|contents|overlay)"), "ui_\\1Label"));
        QVERIFY(hex);
        // QColor::name gives #rrggbb without alpha, so rgba(10,20,30,1.00) must show as 0a141e.
        QCOMPARE(hex->text(), shown.value<QColor>().name().mid(1));
        // What the colour dialog does when the user picks a colour.
        button->colorSelected(changed.value<QColor>());
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        QCOMPARE(spin->value(), shown.toInt());
        spin->setValue(changed.toInt());
    } else if (auto *slider = qobject_cast<QSlider *>(widget)) {
        QCOMPARE(slider->value(), shown.toInt());
        QCOMPARE(m_page->ui_overlayBackgroundColorOpacityLabel->text(), QString("%1%").arg(shown.toInt()));
        slider->setValue(changed.toInt());
        QCOMPARE(m_page->ui_overlayBackgroundColorOpacityLabel->text(), QString("%1%").arg(changed.toInt()));
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // Positions are compared by item data and fonts by visible text; the plain lists hold 6
        // positions and 18 font families.
        const bool position = control == "ui_ctaPosition";
        QCOMPARE(position ? combo->currentData().toString() : combo->currentText(), shown.toString());
        QCOMPARE(combo->count(), position ? 6 : 18);
        // findData or findText returns -1 when nothing matches, which would leave the combo with
        // no selection.
        combo->setCurrentIndex(position ? combo->findData(changed) : combo->findText(changed.toString()));
    } else {
        QFAIL("unknown control kind");
    }

    // Saving through the bottom bar button must show the saved label and raise no message box.
    m_page->bottomBar()->ui_save->click();
    QVERIFY(m_page->ui_labelSaved->isVisibleTo(m_page.get()));
    QVERIFY(MessageBox::shownTexts().isEmpty());

    // Only the changed key differs on disk.
    QJsonObject expected = before;
    // The expected object is the snapshot with only this one key replaced inside its group.
    QJsonObject group = expected.value(part).toObject();
    group.insert(key, stored);
    expected.insert(part, group);
    const QJsonObject after = storedStyle(3);
    QCOMPARE(after, expected);
    QCOMPARE(storedStyle(5), others[0]);
    QCOMPARE(storedStyle(8), others[1]);

    // And the style reads back as saved.
    Styles reloaded;
    QVERIFY(reloaded.load());
    QJsonObject again;
    // Serialising the reloaded style must give back exactly the object on disk.
    reloaded.item(3)->save(again);
    QCOMPARE(again, expected);
}

// Style 8 holds values outside the page's lists; the page shows them as they are and saves them
// unchanged.
void TestStyleEditor::valuesThePageDoesNotOfferAreKept()
{
    const QJsonObject before = storedStyle(8);
    m_page->setStyles(8);
    QCOMPARE(m_page->ui_ctaTitleFont->currentText(), QString("Comic Neue"));
    // One more than the plain 18 families: the page adds an entry for the stored family it does
    // not offer.
    QCOMPARE(m_page->ui_ctaTitleFont->count(), 19);
    QCOMPARE(m_page->ui_ctaCircleFont->currentText(), QString());
    QCOMPARE(m_page->ui_contentsTitleFont->currentText(), QString("montserrat"));
    QCOMPARE(m_page->ui_ctaPosition->currentText(), QString("Middle"));
    // 250 comes straight from the fixture; the spin box must not clamp it.
    QCOMPARE(m_page->ui_ctaRadius->value(), 250);

    m_page->save();
    const QJsonObject keptCta = before.value("cta").toObject();
    // Every cta key must survive a save, including keys the page has no control for.
    for (auto it = keptCta.begin(); it != keptCta.end(); ++it)
        QCOMPARE(storedStyle(8).value("cta").toObject().value(it.key()), it.value());
    QCOMPARE(storedStyle(8).value("contents").toObject().value("title.font").toString(),
             QString("montserrat"));

    // Another style brings back the plain choices, without the kept entries.
    m_page->ui_comboStyle->setCurrentIndex(m_page->ui_comboStyle->findData(3));
    QCOMPARE(m_page->ui_ctaTitleFont->count(), 18);
    QCOMPARE(m_page->ui_ctaPosition->count(), 6);
    QCOMPARE(m_page->ui_ctaTitleFont->currentText(), QString("Lora"));

    // A negative radius is kept as well.
    Styles::instance()->item(8)->cta()->setProperty("corner.radius", -4);
    m_page->setStyles(8);
    QCOMPARE(m_page->ui_ctaRadius->value(), -4);
    // The user picks a family the list offers: the kept entry was only for showing the old one.
    m_page->ui_ctaTitleFont->setCurrentIndex(m_page->ui_ctaTitleFont->findText("Roboto"));
    m_page->save();
    QCOMPARE(storedStyle(8).value("cta").toObject().value("corner.radius").toInt(), -4);
    QCOMPARE(storedStyle(8).value("cta").toObject().value("text.font").toString(), QString("Roboto"));
    // A key the page never shows, kept across a save in which the user did change other values.
    QCOMPARE(storedStyle(8).value("cta").toObject().value("shadow").toString(), QString("soft"));
}

// Style 8's overlay alpha is 1.00, shown as 100; going to 0 and back to 100 must write 1.00 again,
// with red, green and blue from the fixture untouched.
void TestStyleEditor::opacityRunsToHundredPercent()
{
    m_page->setStyles(8);
    QCOMPARE(m_page->ui_overlayBackgroundColorOpacity->value(), 100);
    QCOMPARE(m_page->ui_overlayBackgroundColorOpacityLabel->text(), QString("100%"));
    m_page->ui_overlayBackgroundColorOpacity->setValue(0);
    m_page->ui_overlayBackgroundColorOpacity->setValue(100);
    m_page->save();
    QCOMPARE(storedStyle(8).value("overlay").toObject().value("background.color").toString(),
             QString("rgba(32,37,51,1.00)"));
}

void TestStyleEditor::namesOfAddAndRename_data()
{
    QTest::addColumn<QString>("typed");
    // An empty stored value means the name is refused and message is the text the dialog shows.
    QTest::addColumn<QString>("stored"); // empty: refused with the message
    QTest::addColumn<QString>("message");

    const QString exists = "Style name already exists. Please use another name!";
    const QString invalid = "Please enter a valid name!";
    QTest::newRow("plain") << "Spring"
                           << "Spring" << QString();
    // Blanks are simplified before storing: "  Spring \t  Sale " becomes "Spring Sale".
    QTest::newRow("blanks simplified") << "  Spring \t  Sale "
                                       << "Spring Sale" << QString();
    // Names in use are compared with letter case, so "quillet" is allowed beside "Quillet".
    QTest::newRow("other letter case") << "quillet"
                                       << "quillet" << QString();
    QTest::newRow("blanks only") << "    " << QString() << invalid;
    QTest::newRow("dot dot") << ".." << QString() << invalid;
    QTest::newRow("slash") << "Spring/Sale" << QString()
                           << "Please use a name without \"/\", \"\\\" or control characters!";
    QTest::newRow("name in use") << "Quillet" << QString() << exists;
    QTest::newRow("name in use with extra blanks") << " Quillet  " << QString() << exists;
    // "Hand   edited" simplifies to "Hand edited", a name the fixture already has.
    QTest::newRow("name in use once blanks are simplified") << "Hand   edited" << QString() << exists;
}

void TestStyleEditor::namesOfAddAndRename()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, message);

    // Adding.
    m_page->setStyles(3);
    QString status;
    // The answer runs when the Add button opens the name dialog.
    ModalDialog::setAnswerForTesting(typeName(typed, &status));
    m_page->ui_btnAddStyle->click();
    QCOMPARE(status, message);
    QSignalSpy back(m_page.get(), &StyleEditorWidget::goBack);
    // back emits goBack with the id on display, so it shows which style the page switched to.
    m_page->back();
    if (stored.isEmpty()) {
        QCOMPARE(storedNames(), QStringList({"Harbour", "Quillet", "Hand edited"}));
        QCOMPARE(back.takeFirst().at(0).toInt(), 3);
    } else {
        QCOMPARE(storedNames(), QStringList({"Harbour", "Quillet", "Hand edited", stored}));
        // The lowest free id, shown at once.
        QCOMPARE(storedStyle(1).value("name").toString(), stored);
        QCOMPARE(m_page->ui_comboStyle->currentText(), stored);
        QCOMPARE(back.takeFirst().at(0).toInt(), 1);
        // Removes the added style and saves, so the rename half starts from the fixture's three
        // styles again.
        Styles::instance()->removeStyle(1);
        QVERIFY(Styles::instance()->save());
    }

    // Renaming the shown style.
    m_page->setStyles(3);
    ModalDialog::setAnswerForTesting(typeName(typed, &status));
    m_page->ui_btnEdit->click();
    QCOMPARE(status, message);
    const QString name = stored.isEmpty() ? QString("Harbour") : stored;
    QCOMPARE(storedStyle(3).value("name").toString(), name);
    QCOMPARE(Styles::instance()->item(3)->name(), name);
    QCOMPARE(m_page->ui_comboStyle->currentText(), name);
    QCOMPARE(m_page->displayedStyleId(), 3);
}

void TestStyleEditor::nameDialogButtonsFollowTheText()
{
    // A bare dialog with an empty field keeps OK disabled, though Return still runs the name
    // check.
    StyleNameDialog dialog;
    QVERIFY(!dialog.ui_btnOK->isEnabled());
    QCOMPARE(dialog.ui_lineEdit->placeholderText(), QString("Example: Quillet Style"));
    QCOMPARE(dialog.ui_labelNewProject->text(), QString("Give your Group Style a name..."));

    // Return in the empty field tells why and keeps the dialog open.
    QTest::keyClick(dialog.ui_lineEdit, Qt::Key_Return);
    QCOMPARE(dialog.ui_labelStatus->text(), QString("Please enter a valid name!"));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    QTest::keyClicks(dialog.ui_lineEdit, "A");
    QVERIFY(dialog.ui_btnOK->isEnabled());
    QVERIFY(dialog.ui_labelStatus->text().isEmpty());
    QTest::keyClick(dialog.ui_lineEdit, Qt::Key_Backspace);
    QVERIFY(!dialog.ui_btnOK->isEnabled());

    // The shown style's own name is a name in use: the user changes it or cancels.
    dialog.setName("Harbour");
    QVERIFY(dialog.ui_btnOK->isEnabled());
    dialog.ui_btnOK->click();
    QCOMPARE(dialog.ui_labelStatus->text(), QString("Style name already exists. Please use another name!"));
    dialog.ui_btnCancel->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Cancel leaves no name for the caller to use.
    QVERIFY(dialog.name().isEmpty());

    // The delete question accepts on OK and rejects on Cancel.
    StyleDeleteDialog question;
    question.ui_btnOK->click();
    QCOMPARE(question.result(), int(QDialog::Accepted));
    question.ui_btnCancel->click();
    QCOMPARE(question.result(), int(QDialog::Rejected));
}

void TestStyleEditor::deleteAsksAndKeepsTheLastStyle()
{
    int asked = 0;
    int answer = QDialog::Rejected;
    // Counts every dialog shown; answer is read by reference when each dialog appears, so changing
    // it later changes the reply.
    ModalDialog::setAnswerForTesting([&](QDialog *dialog) {
        ++asked;
        return qobject_cast<StyleDeleteDialog *>(dialog) ? answer : int(QDialog::Rejected);
    });

    // The first delete is refused: one question asked, three styles still stored.
    m_page->setStyles(5);
    m_page->ui_btnDeleteStyle->click();
    QCOMPARE(asked, 1);
    QCOMPARE(storedNames().size(), 3);

    answer = QDialog::Accepted;
    m_page->ui_btnDeleteStyle->click();
    QCOMPARE(storedNames(), QStringList({"Harbour", "Hand edited"}));
    // The model forgets style 5 as well as the file.
    QVERIFY(!Styles::instance()->item(5));
    // The first remaining style is shown, and is what going back reports.
    QCOMPARE(m_page->displayedStyleId(), 3);
    QSignalSpy back(m_page.get(), &StyleEditorWidget::goBack);
    m_page->back();
    QCOMPARE(back.takeFirst().at(0).toInt(), 3);

    // Deleting style 3 asks a third time, and answer is still Accepted.
    m_page->ui_btnDeleteStyle->click();
    QCOMPARE(storedNames(), QStringList({"Hand edited"}));
    QVERIFY(MessageBox::shownTexts().isEmpty());

    // The last one stays, without a question.
    m_page->ui_btnDeleteStyle->click();
    QCOMPARE(asked, 3);
    QCOMPARE(storedNames(), QStringList({"Hand edited"}));
    QCOMPARE(MessageBox::shownTexts(),
             QStringList({"A minimum of one style is required. Please proceed to add a new style before "
                          "deleting the current one"}));
}

void TestStyleEditor::goBackReportsTheStyleOnDisplay()
{
    QSignalSpy back(m_page.get(), &StyleEditorWidget::goBack);
    // -1 is not a style id, so the page shows the first style in the list: Harbour, id 3.
    m_page->setStyles(-1);
    QCOMPARE(m_page->ui_comboStyle->count(), 3);
    QCOMPARE(m_page->ui_comboStyle->currentText(), QString("Harbour"));
    m_page->bottomBar()->ui_back->click();
    QCOMPARE(back.takeFirst().at(0).toInt(), 3);

    // An unknown id also falls back to style 3, which shows Lora as its cta font.
    m_page->setStyles(42);
    QCOMPARE(m_page->ui_ctaTitleFont->currentText(), QString("Lora"));
    m_page->bottomBar()->ui_back->click();
    QCOMPARE(back.takeFirst().at(0).toInt(), 3);

    m_page->setStyles(5);
    m_page->ui_comboStyle->setCurrentIndex(m_page->ui_comboStyle->findData(8));
    QCOMPARE(m_page->ui_ctaTitleFont->currentText(), QString("Comic Neue"));
    // The menu's first action, Back To Library, also emits goBack with the shown id, here 8.
    m_page->pageMenu()->actions().first()->trigger();
    QCOMPARE(back.takeFirst().at(0).toInt(), 8);

    // Unsaved edits are dropped by the next opening.
    m_page->ui_ctaRadius->setValue(77);
    m_page->setStyles(8);
    QCOMPARE(m_page->ui_ctaRadius->value(), 250);

    // With no styles at all, the page has nothing to show and reports -1.
    Styles::instance()->clear();
    m_page->setStyles(3);
    m_page->back();
    QCOMPARE(back.takeFirst().at(0).toInt(), -1);
}

void TestStyleEditor::failedSaveIsReportedWithoutNotice()
{
    m_page->setStyles(3);
    m_page->save();
    QVERIFY(m_page->ui_labelSaved->isVisibleTo(m_page.get()));
    // The saved notice hides itself again within three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->ui_labelSaved->isVisibleTo(m_page.get()), 3000);

    // Something else took the file's place: the save fails and the user hears of it.
    QVERIFY(QFile::remove(Styles::filePath()));
    QVERIFY(QDir().mkpath(Styles::filePath()));
    m_page->ui_ctaRadius->setValue(3);
    m_page->save();
    QVERIFY(!m_page->ui_labelSaved->isVisibleTo(m_page.get()));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().startsWith("The style could not be saved."),
             qPrintable(MessageBox::shownTexts().first()));

    // So do add, rename and delete, which save too.
    QString status;
    // Add and rename save as well, so each failure adds one message box with its own wording: 2,
    // then 3 texts.
    ModalDialog::setAnswerForTesting(typeName("Autumn", &status));
    m_page->ui_btnAddStyle->click();
    QCOMPARE(MessageBox::shownTexts().size(), 2);
    QVERIFY(MessageBox::shownTexts().last().startsWith("The new style could not be saved."));
    ModalDialog::setAnswerForTesting(typeName("Winter", &status));
    m_page->ui_btnEdit->click();
    QCOMPARE(MessageBox::shownTexts().size(), 3);
    QVERIFY(MessageBox::shownTexts().last().startsWith("The new name could not be saved."));
}

void TestStyleEditor::sectionsToggleByArrowAndLeftPress()
{
    // Sizes and animated heights are only settled on a shown, exposed window.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QFrame *body = m_page->frameCTA;
    QTRY_VERIFY(body->height() > 50);
    QVERIFY(body->property("expanded").toBool());

    m_page->ui_btnShowCTA->click();
    QVERIFY(!body->property("expanded").toBool());
    // Collapsing animates the section's frame down to a height of zero, so the check waits for it.
    QTRY_COMPARE(body->height(), 0);
    QVERIFY(m_page->labelCTA->styleSheet().contains("rgb(170, 180, 198)"));

    // A right press on the label is ignored; only a left press toggles the section.
    QTest::mouseClick(m_page->labelCTA, Qt::RightButton);
    QVERIFY(!body->property("expanded").toBool());
    QTest::mouseClick(m_page->labelCTA, Qt::LeftButton);
    QVERIFY(body->property("expanded").toBool());
    QTRY_VERIFY(body->height() > 50);
    QVERIFY(m_page->labelCTA->styleSheet().contains("rgb(89, 222, 169)"));

    // Sections toggle on their own: collapsing the overlay section leaves the contents section
    // open.
    QTest::mouseClick(m_page->labelOverlay, Qt::LeftButton);
    QVERIFY(!m_page->frameOverlay->property("expanded").toBool());
    QVERIFY(m_page->frameContents->property("expanded").toBool());
}

void TestStyleEditor::bottomBarFollowsThePageSize()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    for (const QSize &size : {QSize(1280, 860), QSize(900, 600)}) {
        m_page->resize(size);
        // The bar sits 260 from the left and 130 high, ending one pixel above the bottom: at 1280
        // by 860 that is QRect(260, 729, 1016, 130), and at 900 by 600 QRect(260, 469, 636, 130).
        QTRY_COMPARE(m_page->bottomBar()->geometry(),
                     QRect(260, size.height() - 1 - 130, size.width() - 264, 130));
    }
}

void TestStyleEditor::menuOffersBackHelpAndExit()
{
    QMenu *menu = m_page->pageMenu();
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QString("-") : action->text());
    QCOMPARE(texts, QStringList({"Back To Library", "Help", "-", "Exit"}));
    QCOMPARE(menu->actions().last()->shortcut(), QKeySequence("ALT+F4"));

    QList<QUrl> opened;
    // Records the URL instead of opening a browser; returning true reports the opening as done.
    SystemBrowser::setOpenerForTesting([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    menu->actions().at(1)->trigger();
    // Reset before any check, because a failing QCOMPARE returns early and would leave a handler
    // that refers to the local list.
    SystemBrowser::setOpenerForTesting({});
    QCOMPARE(opened.size(), 1);
    // The help page shipped with the program, never an address on a domain we do not control.
    QVERIFY(opened.first().isLocalFile());
    QVERIFY(opened.first().path().endsWith(QString("/help/index.html")));
}

// Generates main, which creates the application object and runs every private slot in this class.
QTEST_MAIN(TestStyleEditor)
#include "TestStyleEditor.moc"
