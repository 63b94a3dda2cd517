/*
 * Tests an inline name editor: a label that turns into a line edit on double-click, then accepts
 * or refuses the typed name. A name is refused when it is empty, unchanged, too long, contains a
 * direction override, or matches an existing library entry regardless of letter case. The library
 * checks can be switched off. initTestCase seeds the library once with a project and a group. init
 * builds a shown window holding the label and a second edit that takes focus away. typeIntoEditor
 * opens the editor, clears it and enters text the way a user would.
 */
#include "widgets/EditableLabel.h"

#include "model/Project.h"

#include "TestHome.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

class TestEditableLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void returnAcceptsOrRefuses_data();
    void returnAcceptsOrRefuses();
    void escapeRestoresStoredName();
    void focusLossWithNewNameAccepts();
    void reopeningAfterRefusalShowsStoredName();
    void longNameIsElidedWithFullTooltip();
    void doubleClickOpensEditor();
    void itemTitlesSkipTheLibraryCheck_data();
    void itemTitlesSkipTheLibraryCheck();

private:
    void typeIntoEditor(const QString &text);

    // Rebuilt by init and deleted by cleanup around every test. m_edit and m_shown are the label's
    // own children, found by type.
    QWidget *m_window = nullptr;
    EditableLabel *m_label = nullptr;
    QLineEdit *m_other = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_shown = nullptr;
};

void TestEditableLabel::initTestCase()
{
    // Project::instance works on the real home folder, so the suite refuses to run unless home has
    // been redirected to a temporary one.
    QVERIFY2(TestSupport::homeIsTemporary(), "run through run-test.sh");
    Project *library = Project::instance();
    QVERIFY(library);
    // "Tour" is the library entry that the duplicate and letter-case rows collide with.
    QVERIFY(library->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Tour"), QString(), false,
                             -1) > 0);
    // Added with the flag set and no address. The rows treat it as a group named "Onboarding".
    QVERIFY(library->addItem(QString(), QStringLiteral("Onboarding"), QString(), true, -1) > 0);
    QVERIFY(library->nameExists(QStringLiteral("Tour")));
}

void TestEditableLabel::init()
{
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_label = new EditableLabel(m_window);
    m_other = new QLineEdit(m_window);
    layout->addWidget(m_label);
    layout->addWidget(m_other);
    m_window->resize(400, 100);
    m_window->show();
    // Focus, and so focus loss and key clicks, only work reliably in an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_label->setText(QStringLiteral("Current Name"));
    // The label is expected to hold exactly one QLineEdit and one QLabel. Both pointers die with
    // m_window.
    m_edit = m_label->findChild<QLineEdit *>();
    m_shown = m_label->findChild<QLabel *>();
    QVERIFY(m_edit && m_shown);
    QVERIFY(!m_edit->isVisible());
}

void TestEditableLabel::cleanup()
{
    // Deleting the window deletes the label and the other edit, so no state crosses into the next
    // test.
    delete m_window;
    m_window = nullptr;
}

void TestEditableLabel::typeIntoEditor(const QString &text)
{
    // Opens the editor without a mouse event. doubleClickOpensEditor covers the real double-click.
    m_label->simulateDoubleClick();
    QVERIFY(m_edit->isVisible());
    QTRY_VERIFY(m_edit->hasFocus());
    // The editor starts with the stored name, so it is selected and deleted before typing.
    m_edit->selectAll();
    QTest::keyClick(m_edit, Qt::Key_Delete);
    // Key clicks carry ASCII only; other text arrives as input does.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!text.isEmpty() && ascii)
        QTest::keyClicks(m_edit, text);
    else if (!text.isEmpty())
        m_edit->insert(text);
}

void TestEditableLabel::returnAcceptsOrRefuses_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    const QString current = QStringLiteral("Current Name");
    QTest::newRow("new name") << current << "Fresh Name" << true;
    // A server that ignores case would publish the two into one folder.
    QTest::newRow("other letter case of an entry") << current << "tour" << false;
    // A name that differs from the label's own name only in letter case is a rename of itself, not
    // a clash with "Tour".
    QTest::newRow("own name in other letter case") << "Tour"
                                                   << "TOUR" << true;
    QTest::newRow("empty") << current << "" << false;
    // Confirming the stored name unchanged is no rename, so nothing is emitted.
    QTest::newRow("unchanged") << current << "Current Name" << false;
    QTest::newRow("name of a project") << current << "Tour" << false;
    QTest::newRow("name of a group") << current << "Onboarding" << false;
}

void TestEditableLabel::returnAcceptsOrRefuses()
{
    QFETCH(QString, own);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    m_label->setText(own);

    QSignalSpy changed(m_label, &EditableLabel::labelChanged);
    QSignalSpy hidden(m_label, &EditableLabel::hideEditButton);
    QSignalSpy shownAgain(m_label, &EditableLabel::showEditButton);

    typeIntoEditor(typed);
    QCOMPARE(hidden.count(), 1);
    // Return both ends editing and decides, so the checks below run without any further events.
    QTest::keyClick(m_edit, Qt::Key_Return);

    QVERIFY(!m_edit->isVisible());
    QVERIFY(m_shown->isVisible());
    // At least once, because the later focus change may report the button again.
    QVERIFY(shownAgain.count() >= 1);
    const QString expected = accepted ? typed : own;
    QCOMPARE(m_label->text(), expected);
    QCOMPARE(m_shown->text(), expected);
    QCOMPARE(m_shown->toolTip(), expected);
    // Whatever focus does afterwards, the name is reported at most once.
    m_other->setFocus();
    QCoreApplication::processEvents();
    // The focus change after Return must not emit a second labelChanged for the same name.
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(changed.at(0).at(0).toString(), typed);
}

void TestEditableLabel::escapeRestoresStoredName()
{
    QSignalSpy changed(m_label, &EditableLabel::labelChanged);
    typeIntoEditor(QStringLiteral("Abandoned"));
    QTest::keyClick(m_edit, Qt::Key_Escape);

    QVERIFY(!m_edit->isVisible());
    // Escape also puts the stored name back into the edit, not only into the label.
    QCOMPARE(m_edit->text(), QStringLiteral("Current Name"));
    QCOMPARE(m_label->text(), QStringLiteral("Current Name"));
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
}

void TestEditableLabel::focusLossWithNewNameAccepts()
{
    QSignalSpy changed(m_label, &EditableLabel::labelChanged);
    typeIntoEditor(QStringLiteral("Moved Away"));
    m_other->setFocus();
    QTRY_VERIFY(!m_edit->isVisible());
    // Losing focus counts as confirming, so a new name is reported once even without Return.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(m_label->text(), QStringLiteral("Moved Away"));
    QCOMPARE(m_shown->text(), QStringLiteral("Moved Away"));
}

void TestEditableLabel::reopeningAfterRefusalShowsStoredName()
{
    // "Tour" is refused as a library name, so the stored name stays.
    typeIntoEditor(QStringLiteral("Tour"));
    QTest::keyClick(m_edit, Qt::Key_Return);
    QCOMPARE(m_label->text(), QStringLiteral("Current Name"));

    // The reopened editor starts from the stored name, not from the refused text left in it.
    m_label->simulateDoubleClick();
    QCOMPARE(m_edit->text(), QStringLiteral("Current Name"));
}

void TestEditableLabel::longNameIsElidedWithFullTooltip()
{
    // Eight repeats give a name far wider than the 400 px window, which forces elision.
    const QString longName = QStringLiteral("A very long demo name ").repeated(8).trimmed();
    m_label->setText(longName);
    QVERIFY(m_shown->text() != longName);
    // U+2026 is the ellipsis character that marks an elided end.
    QVERIFY(m_shown->text().endsWith(QChar(0x2026)));
    QCOMPARE(m_shown->toolTip(), longName);

    // Leaving the edit with the unchanged full name is no rename.
    QSignalSpy changed(m_label, &EditableLabel::labelChanged);
    m_label->simulateDoubleClick();
    QCOMPARE(m_edit->text(), longName);
    // The editor holds the full name, so confirming it is unchanged even though the label showed
    // less.
    QTest::keyClick(m_edit, Qt::Key_Return);
    m_other->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_label->text(), longName);
}

void TestEditableLabel::doubleClickOpensEditor()
{
    QSignalSpy hidden(m_label, &EditableLabel::hideEditButton);
    QTest::mouseDClick(m_label, Qt::LeftButton);
    QCOMPARE(hidden.count(), 1);
    QVERIFY(m_edit->isVisible());
    QVERIFY(!m_shown->isVisible());
    QTRY_VERIFY(m_edit->hasFocus());
}

void TestEditableLabel::itemTitlesSkipTheLibraryCheck_data()
{
    QTest::addColumn<bool>("libraryCheck");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("reason");

    QTest::newRow("library: name of a project") << true << "Tour" << false << "already the name";
    QTest::newRow("library: blank") << true << "   " << false << "cannot be empty";
    // 101 characters is one more than the library limit named in the reason.
    QTest::newRow("library: too long") << true << QString(101, 'x') << false << "at most 100 characters";
    // The text holds U+202E, a right-to-left override, which the library check refuses.
    QTest::newRow("library: direction override")
        << true << QStringLiteral("Invoice \u202Efdp.exe") << false << "direction of its text";
    // With the library check off, long titles and names already used in the library are accepted.
    QTest::newRow("item: long title") << false << QString(101, 'x') << true << "";
    QTest::newRow("item: name of a project") << false << "Tour" << true << "";
    QTest::newRow("item: name of a group") << false << "Onboarding" << true << "";
    // Emptiness is refused even without the library check, and with the same reason.
    QTest::newRow("item: empty") << false << "" << false << "cannot be empty";
    // Unchanged is refused silently: no labelChanged and no nameRefused.
    QTest::newRow("item: unchanged") << false << "Current Name" << false << "";
}

void TestEditableLabel::itemTitlesSkipTheLibraryCheck()
{
    QFETCH(bool, libraryCheck);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, reason);

    m_label->setLibraryNameCheck(libraryCheck);
    QSignalSpy changed(m_label, &EditableLabel::labelChanged);
    QSignalSpy refused(m_label, &EditableLabel::nameRefused);
    typeIntoEditor(typed);
    QTest::keyClick(m_edit, Qt::Key_Return);
    m_other->setFocus();
    QCoreApplication::processEvents();

    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QCOMPARE(m_label->text(), accepted ? typed : QStringLiteral("Current Name"));
    // A refusal is explained once, an unchanged name needs no explanation.
    QCOMPARE(refused.count(), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty())
        QVERIFY2(refused.at(0).at(0).toString().contains(reason), qPrintable(refused.at(0).at(0).toString()));
}

QTEST_MAIN(TestEditableLabel)
#include "TestEditableLabel.moc"
