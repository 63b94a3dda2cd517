// The FTP profile wizard and its remote folder browser against real servers on 127.0.0.1.
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "netkit/FtpClient.h"
#include "platform/CoreDumps.h"
#include "publish/FtpUtil.h"
#include "publish/dialogs/AbstractFolderPage.h"
#include "publish/dialogs/CListWidget.h"
#include "publish/dialogs/FtpWizard.h"
#include "publish/dialogs/FtpWizardPages.h"
#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <sys/resource.h>

using TestSupport::readFile;
using TestSupport::TestServer;
using TestSupport::writeFile;
using Kind = TestServer::Kind;

// Registers the server fault enum with the meta-type system so it can be a column of
// busyFolderSaysWhy_data.
Q_DECLARE_METATYPE(TestServer::Fault)

namespace {

// Start of the message shown when a folder listing fails. The tests match it with startsWith
// because the server's reply or a reason may follow.
const QString kListFailed = QStringLiteral("Failed to display remote file list.");
// Environment variable that marks the child process started by typedPasswordTurnsCoreDumpsOff, so
// that run takes the child branch.
const char kDumpsChild[] = "QUILLET_TEST_DUMPS_CHILD";

// qobject_cast gives null if the page at that id is of another type. Callers dereference the
// result directly, so a wrong id crashes the test.
ConnectLoginPage *loginPage(FtpWizard &wizard)
{
    return qobject_cast<ConnectLoginPage *>(wizard.page(FtpWizard::ConnectLoginPageId));
}

ConfirmPage *confirmPage(FtpWizard &wizard)
{
    return qobject_cast<ConfirmPage *>(wizard.page(FtpWizard::ConfirmPageId));
}

void fillLogin(FtpWizard &wizard, const QString &name, const TestServer &server, const QString &password)
{
    ConnectLoginPage *page = loginPage(wizard);
    page->advancedSettings()->ui_comboProtocol->setCurrentIndex(server.kind() == Kind::Sftp ? 2 : 0);
    page->nameEdit()->setText(name);
    page->addressEdit()->setText(QStringLiteral("ftp://") + server.host());
    page->userNameEdit()->setText(server.userName());
    page->passwordEdit()->setText(password);
    page->advancedSettings()->ui_spinPort->setValue(server.port());
}

// The wizard counts as done waiting only when it is not busy and Cancel is enabled again. Cancel
// is disabled while the animation runs (see animationFrames), so both conditions are checked.
bool idle(FtpWizard &wizard)
{
    return !wizard.isBusy() && wizard.button(QWizard::CancelButton)->isEnabled();
}

// Exact-match lookup in the page's list. It returns the first match, or null so that QVERIFY can
// fail cleanly.
QListWidgetItem *entry(AbstractFolderPage *page, const QString &name)
{
    const QList<QListWidgetItem *> found = page->listWidget()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Drives the real FtpWizard and its folder pages against local test servers. Static hooks set on
// MessageBox, FtpWizard and AbstractFolderPage are shared by all tests, so init and cleanup reset
// them around each one.
class TestFtpWizard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wizardRun_data();
    void wizardRun();
    void failureEndsWithMessage_data();
    void failureEndsWithMessage();
    void sameNameAsksFirst();
    void editKeepsStoredPort();
    void editOpensAtTheStoredFolderAndAddress_data();
    void editOpensAtTheStoredFolderAndAddress();
    void dottedProjectPathIsRefused_data();
    void dottedProjectPathIsRefused();
    void dottedFolderOfTheAddressIsRefused();
    void busyFolderSaysWhy_data();
    void busyFolderSaysWhy();
    void largeFolderFillsInSlices();
    void passwordTheKeyringDidNotGive();
    void warningSqueezesNoField();
    void listingWithoutTheKeyringsPasswordSaysSo();
    void folderListAndKeys();
    void animationFrames();
    void typedPasswordTurnsCoreDumpsOff();

private:
    void preparerFor(const TestServer &server);
};

// Each test starts with no recorded messages, Ok as the answer to the next box, a 30 s folder
// command timeout and no settings file, so profiles saved by one test cannot reach the next.
void TestFtpWizard::init()
{
    MessageBox::clearShownTexts();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    FtpUtil::setFolderCommandTimeoutMs(30000);
    QFile::remove(FtpUtil::settingsFilePath());
}

void TestFtpWizard::cleanup()
{
    // Static hooks outlive the test that set them: clearing the answer, the preparer and the name
    // prompt keeps a later test from inheriting them.
    MessageBox::clearNextAnswer();
    FtpWizard::setFtpUtilPreparer({});
    AbstractFolderPage::setFolderNamePrompt({});
}

// The Sftp fingerprint is captured by value into the preparer, which the wizard applies to its
// FtpUtil so the host key is accepted without asking. For the FTP kinds the key is empty and the
// lambda changes nothing.
void TestFtpWizard::preparerFor(const TestServer &server)
{
    const QString key = server.kind() == Kind::Sftp ? server.hostKeyFingerprint() : QString();
    FtpWizard::setFtpUtilPreparer([key](FtpUtil *util) {
        if (!key.isEmpty())
            util->setTrustedHostKey(key);
    });
}

void TestFtpWizard::wizardRun_data()
{
    // One row per server kind, each in a column named "kind" that the test fetches.
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::Sftp});
}

// Fields filled, Next, a folder entered, a folder made and entered, Next (write test), Finish: the
// stored profile has the server, the chosen folder and the web root; no probe folder stays behind.
void TestFtpWizard::wizardRun()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    // The local directory the server exposes; files made here appear in the remote listing.
    const QString local = server.localWritableFolder();
    // A subfolder with one empty file, so the browser has a folder to enter and a file to show
    // disabled.
    QVERIFY(QDir(local).mkpath(QStringLiteral("sub")));
    QFile note(local + QStringLiteral("/sub/readme.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.close();
    // The server's account owns what it may write to.
    QCOMPARE(
        QProcess::execute(QStringLiteral("chown"),
                          {QStringLiteral("-R"), QStringLiteral("--reference=") + local, local + "/sub"}),
        0);
    preparerFor(server);
    // The prompt stands in for the user's dialog. It answers the suggestion "new_folder" with a
    // name padded by blanks, and the test then looks for "made here", trimmed. Any other
    // suggestion gets an empty string.
    AbstractFolderPage::setFolderNamePrompt([](const QString &suggested) -> std::optional<QString> {
        return suggested == QLatin1String("new_folder") ? QStringLiteral("  made here ") : QString();
    });

    // An empty connection id opens the wizard for a new profile, hence the "Add" title.
    FtpWizard wizard{QString()};
    wizard.show();
    QCOMPARE(wizard.windowTitle(), QStringLiteral("Add Ftp Settings"));
    QCOMPARE(loginPage(wizard)->advancedSettings()->ui_comboProtocol->currentIndex(), 1); // Ftps by default
    fillLogin(wizard, QStringLiteral("My server"), server, server.password());
    QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());

    // Next starts connecting and listing at once, so the animation is already running. QTRY polls
    // while the event loop runs, for up to 30 s, until the wizard is idle.
    wizard.button(QWizard::NextButton)->click();
    QCOMPARE(wizard.currentId(), int(FtpWizard::FolderPageId));
    QVERIFY(wizard.isAnimating());
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    AbstractFolderPage *folders = wizard.folderPage();
    // At the log-in folder there is no parent to go up to.
    QVERIFY(!folders->parentButton()->isEnabled());
    QListWidgetItem *sub = entry(folders, QStringLiteral("sub"));
    QVERIFY(sub);

    // Enter opens the folder the list shows as current.
    folders->listWidget()->setCurrentItem(sub);
    // Return opens the current item, not a selected one.
    QTest::keyClick(folders->listWidget(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(wizard.currentId(), int(FtpWizard::FolderPageId));
    QVERIFY(folders->currentFolderField()->text().endsWith(QStringLiteral("/sub")));
    QVERIFY(folders->parentButton()->isEnabled());
    QListWidgetItem *file = entry(folders, QStringLiteral("readme.txt"));
    QVERIFY(file);
    // Files carry no item flags: they can be neither selected nor activated, so only folders can
    // be picked.
    QCOMPARE(file->flags(), Qt::NoItemFlags);

    // New folder asks for a name, creates the folder on the server and lists again. The wait
    // includes the entry because the list is refilled after the creation; on timeout the message
    // shows any texts the wizard displayed.
    folders->newFolderButton()->click();
    QTRY_VERIFY2_WITH_TIMEOUT(idle(wizard) && entry(folders, QStringLiteral("made here")),
                              qPrintable(MessageBox::shownTexts().join(" | ")), 30000);
    // The folder exists on disk, under the trimmed name, inside the current remote folder.
    QVERIFY(QFileInfo(local + QStringLiteral("/sub/made here")).isDir());
    QListWidgetItem *made = entry(folders, QStringLiteral("made here"));
    // The new folder is both selected and current, so Return can enter it at once.
    QVERIFY(made->isSelected());
    QCOMPARE(folders->listWidget()->currentItem(), made);

    QTest::keyClick(folders->listWidget(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QVERIFY(folders->currentFolderField()->text().endsWith(QStringLiteral("/sub/made here")));
    // The new folder is empty, so the list shows nothing.
    QCOMPARE(folders->listWidget()->count(), 0);

    // Next from the folder page runs the write test in the chosen folder before the confirm page.
    wizard.button(QWizard::NextButton)->click();
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConfirmPageId));
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConfirmPageId));
    // The write test leaves nothing behind in the chosen folder.
    QCOMPARE(
        QDir(local + QStringLiteral("/sub/made here")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList());
    // A numeric host cannot be guessed into a web name: only the scheme is proposed.
    QCOMPARE(confirmPage(wizard)->httpEdit()->text(), QStringLiteral("http://"));

    // A web address with the web root folder and a final slash: the stored webRoot below loses
    // both.
    confirmPage(wizard)->httpEdit()->setText(QStringLiteral("https://www.example.com/public_html/demos/"));
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    wizard.button(QWizard::FinishButton)->click();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(wizard.connectionId(), QStringLiteral("My server"));
    // The first profile of all: no profile file yet is nothing to warn about. Where no keyring runs, the
    // user hears once where the password is kept.
    for (const QString &text : MessageBox::shownTexts())
        QVERIFY2(text.startsWith(QStringLiteral("No keyring is running")), qPrintable(text));

    // Profiles are reloaded from the settings file, so what is checked is what Finish wrote.
    FtpInfoHash profiles;
    QVERIFY(FtpUtil::loadFtpSettings(profiles));
    QVERIFY(profiles.contains(QStringLiteral("My server")));
    const FtpInfo stored = profiles.value(QStringLiteral("My server"));
    QCOMPARE(stored.host, server.host());
    QCOMPARE(stored.port, int(server.port()));
    QCOMPARE(stored.userName, server.userName());
    QCOMPARE(stored.password, server.password());
    QCOMPARE(stored.useSFTP, kind == Kind::Sftp);
    // useSSL is false for both kinds because fillLogin chose plain Ftp (index 0) or Sftp (index
    // 2), never Ftps.
    QCOMPARE(stored.useSSL, false);
    // The project path is stored relative to the log-in folder, with no leading slash.
    QCOMPARE(stored.projectPath, QStringLiteral("sub/made here"));
    QCOMPARE(stored.webRoot, QStringLiteral("https://www.example.com/demos"));
}

void TestFtpWizard::failureEndsWithMessage_data()
{
    // The kind column comes first; newServerKindRow then opens one named row per kind, and each
    // row appends its values in column order.
    TestSupport::addServerKindColumn();
    QTest::addColumn<bool>("stopServer");
    QTest::addColumn<int>("protocol"); // -1: the server's own
    QTest::addColumn<bool>("full");    // another client holds the one connection the server allows
    QTest::addColumn<QString>("message");
    const QString refused =
        QStringLiteral("The server refused the login. Check the user name and the password.");
    const QString noFtps =
        QStringLiteral("The server does not offer FTPS (FTP over TLS). Choose Ftp as the protocol");
    using TestSupport::newServerKindRow;
    // A wrong password gives the same refusal text for Ftp and Sftp.
    newServerKindRow(Kind::PyFtp, "wrong password") << false << -1 << false << refused;
    newServerKindRow(Kind::Sftp, "wrong password") << false << -1 << false << refused;
    // A stopped server fails at listing, not with a login refusal.
    newServerKindRow(Kind::PyFtp, "stopped server") << true << -1 << false << kListFailed;
    newServerKindRow(Kind::Sftp, "stopped server") << true << -1 << false << kListFailed;
    // vsftpd answers AUTH TLS with "530 Please login with USER and PASS": no refused log-in for all that.
    newServerKindRow(Kind::PyFtp, "Ftps chosen") << false << 1 << false << noFtps;
    newServerKindRow(Kind::Vsftpd, "Ftps chosen") << false << 1 << false << noFtps;
    // proftpd's "530 Sorry, the maximum number of clients (1) from your host are already connected."
    newServerKindRow(Kind::Proftpd, "full server") << false << -1 << true << kListFailed;
}

// Every failed wait ends: a message saying what failed, page 0 with the entered values, buttons on.
void TestFtpWizard::failureEndsWithMessage()
{
    QFETCH(Kind, kind);
    QFETCH(bool, stopServer);
    QFETCH(int, protocol);
    QFETCH(bool, full);
    QFETCH(QString, message);
    TestServer::Options options;
    // A limit of one connection is set only for the "full" row; the other rows pass 0.
    options.maxConnections = full ? 1 : 0;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    preparerFor(server);
    // The holder lives until the end of the test, keeping the single allowed connection busy for
    // the whole wizard run.
    netkit::FtpClient holder;
    if (full) {
        holder.setHost(server.host());
        holder.setPort(server.port());
        QVERIFY2(holder.connectOnly() && holder.login(server.userName(), server.password()),
                 qPrintable(holder.lastErrorText()));
    }
    // Only rows with no other cause of failure get a wrong password, so each row fails for one
    // reason.
    const bool wrongPassword = !stopServer && protocol < 0 && !full;
    const QString password = wrongPassword ? QStringLiteral("wrong-password") : server.password();
    FtpWizard wizard{QString()};
    wizard.show();
    fillLogin(wizard, QStringLiteral("Broken"), server, password);
    if (protocol >= 0) {
        // A protocol change proposes its usual port; the test server keeps its own.
        loginPage(wizard)->advancedSettings()->ui_comboProtocol->setCurrentIndex(protocol);
        loginPage(wizard)->advancedSettings()->ui_spinPort->setValue(server.port());
    }
    // The server stops after the fields are filled but before Next, so the failure comes from the
    // connection attempt itself.
    if (stopServer)
        server.stop();

    wizard.button(QWizard::NextButton)->click();
    // The limit here is 60 s, since a failure may only come when a timeout runs out.
    QTRY_VERIFY_WITH_TIMEOUT(!MessageBox::shownTexts().isEmpty(), 60000);
    QVERIFY2(MessageBox::shownTexts().first().startsWith(message),
             qPrintable(MessageBox::shownTexts().first()));
    QTRY_VERIFY(idle(wizard));
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConnectLoginPageId));
    QVERIFY(!wizard.isAnimating());
    QCOMPARE(loginPage(wizard)->nameEdit()->text(), QStringLiteral("Broken"));
    QCOMPARE(loginPage(wizard)->addressEdit()->text(), server.host());
    QCOMPARE(loginPage(wizard)->advancedSettings()->ui_spinPort->value(), int(server.port()));
    // The protocol stays as it was entered: the row's choice, or else the one fillLogin picked for
    // the kind.
    QCOMPARE(loginPage(wizard)->advancedSettings()->ui_comboProtocol->currentIndex(), protocol >= 0 ? protocol
                                                                                      : kind == Kind::Sftp
                                                                                          ? 2
                                                                                          : 0);
    QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
}

// A new profile named like a stored one replaces it only when the user says so; No keeps the wizard open.
void TestFtpWizard::sameNameAsksFirst()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // The stored profile points at another host, so the file shows whether it was replaced.
    FtpInfo old;
    old.host = QStringLiteral("old.example.com");
    QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("Taken"), old}}));

    FtpWizard wizard{QString()};
    wizard.show();
    fillLogin(wizard, QStringLiteral("Taken"), server, server.password());
    // The first Next lists the log-in folder; the second runs the write test and reaches the
    // confirm page.
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConfirmPageId));
    confirmPage(wizard)->httpEdit()->setText(QStringLiteral("http://example.com"));

    // With No, Finish leaves the wizard open and the stored profile untouched.
    MessageBox::setNextAnswer(QMessageBox::No);
    wizard.button(QWizard::FinishButton)->click();
    QVERIFY(wizard.isVisible());
    QVERIFY(MessageBox::shownTexts().last().contains(QStringLiteral("\"Taken\" already exists")));
    QCOMPARE(FtpUtil::loadFtpSettings().value(QStringLiteral("Taken")).host, old.host);

    // With Yes, the same Finish replaces the stored profile with the server's host.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    wizard.button(QWizard::FinishButton)->click();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(FtpUtil::loadFtpSettings().value(QStringLiteral("Taken")).host, server.host());
}

void TestFtpWizard::editKeepsStoredPort()
{
    FtpInfo sftp;
    sftp.host = QStringLiteral("example.com");
    sftp.initialFolder = QStringLiteral("/www");
    sftp.useSFTP = true;
    // A port other than the usual one for Sftp, so the edit shows whether the stored value or a
    // proposal wins.
    sftp.port = 2222;
    FtpInfo plain;
    plain.host = QStringLiteral("example.org");
    QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("ssh"), sftp}, {QStringLiteral("plain"), plain}}));

    FtpWizard wizard(QStringLiteral("ssh"));
    QCOMPARE(wizard.windowTitle(), QStringLiteral("Edit Ftp Settings"));
    FTPAdvancedSettings *advanced = loginPage(wizard)->advancedSettings();
    QCOMPARE(advanced->ui_comboProtocol->currentIndex(), 2);
    QCOMPARE(advanced->ui_spinPort->value(), 2222);
    // The address field shows the stored host joined with the initial folder.
    QCOMPARE(loginPage(wizard)->addressEdit()->text(), QStringLiteral("example.com/www"));
    // For Sftp the encryption choice is disabled and the plain-text warning is hidden.
    QVERIFY(!advanced->ui_comboEncryption->isEnabled());
    QVERIFY(advanced->ui_labelPlainWarning->isHidden());
    // Choosing a protocol proposes its usual port; plain Ftp says what it sends in clear.
    advanced->ui_comboProtocol->setCurrentIndex(1);
    // Each protocol choice proposes its usual port: 21 for Ftps, 22 for Sftp.
    QCOMPARE(advanced->ui_spinPort->value(), 21);
    QVERIFY(advanced->ui_comboEncryption->isEnabled());
    advanced->ui_comboProtocol->setCurrentIndex(2);
    QCOMPARE(advanced->ui_spinPort->value(), 22);
    advanced->ui_comboProtocol->setCurrentIndex(0);
    QVERIFY(!advanced->ui_labelPlainWarning->isHidden());

    // A profile saved with default fields opens on plain Ftp, with the warning shown.
    FtpWizard stored(QStringLiteral("plain"));
    QCOMPARE(loginPage(stored)->advancedSettings()->ui_comboProtocol->currentIndex(), 0);
    QVERIFY(!loginPage(stored)->advancedSettings()->ui_labelPlainWarning->isHidden());
}

void TestFtpWizard::editOpensAtTheStoredFolderAndAddress_data()
{
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::Sftp});
}

// Editing a profile, say for a new password: the browser opens at the folder the profile holds and the last
// page shows its web address, so Next, Next, Finish keeps both; addresses name the profile's protocol.
void TestFtpWizard::editOpensAtTheStoredFolderAndAddress()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    const QString local = server.localWritableFolder();
    QVERIFY(QDir(local).mkpath(QStringLiteral("site/demos")));
    QVERIFY(writeFile(local + QStringLiteral("/site/demos/page.txt"), "x"));
    QCOMPARE(
        QProcess::execute(QStringLiteral("chown"),
                          {QStringLiteral("-R"), QStringLiteral("--reference=") + local, local + "/site"}),
        0);
    // profileFor gives a profile that reaches this server; useSSL is cleared so the FTP kind
    // connects without TLS.
    FtpInfo stored = TestSupport::profileFor(server);
    stored.useSSL = false;
    const QString project = server.remoteProjectPath();
    // The server's project path may be empty; otherwise the stored path joins it and "site/demos"
    // with one slash.
    stored.projectPath =
        project.isEmpty() ? QStringLiteral("site/demos") : project + QStringLiteral("/site/demos");
    stored.webRoot = QStringLiteral("https://www.example.com/demos");
    QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("Stored"), stored}}));
    preparerFor(server);

    FtpWizard wizard(QStringLiteral("Stored"));
    wizard.show();
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    AbstractFolderPage *folders = wizard.folderPage();
    const QString scheme = kind == Kind::Sftp ? QStringLiteral("sftp://") : QStringLiteral("ftp://");
    const QString shown = folders->currentFolderField()->text();
    // The folder field names the profile's protocol and host at its start and the stored project
    // path at its end.
    QVERIFY2(shown.startsWith(scheme + server.host()) && shown.endsWith('/' + stored.projectPath),
             qPrintable(shown));
    QVERIFY(entry(folders, QStringLiteral("page.txt")));

    wizard.button(QWizard::NextButton)->click();
    // The wait also needs the confirm page, since the write test runs before that page is reached.
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard) && wizard.currentId() == FtpWizard::ConfirmPageId, 30000);
    // The confirm page opens with the stored web address rather than a new proposal.
    QCOMPARE(confirmPage(wizard)->httpEdit()->text(), stored.webRoot);
    wizard.button(QWizard::FinishButton)->click();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    FtpInfoHash profiles;
    QVERIFY(FtpUtil::loadFtpSettings(profiles));
    QCOMPARE(profiles.value(QStringLiteral("Stored")).projectPath, stored.projectPath);
    QCOMPARE(profiles.value(QStringLiteral("Stored")).webRoot, stored.webRoot);
}

void TestFtpWizard::dottedProjectPathIsRefused_data()
{
    QTest::addColumn<QString>("projectPath");
    // Each row has "." or ".." somewhere in the path, which projectPathProblem must report.
    QTest::newRow("up") << "..";
    QTest::newRow("dot first") << "./demos";
    QTest::newRow("up in the middle") << "demos/../demos2";
    QTest::newRow("dot in the middle") << "/demos/./x";
}

// A stored project path with "." or ".." segments (edited by hand) is neither browsed nor saved again: the
// wizard says why, and the user picks a folder anew.
void TestFtpWizard::dottedProjectPathIsRefused()
{
    QFETCH(QString, projectPath);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(QDir(server.localWritableFolder()).mkpath(QStringLiteral("demos/x")));
    FtpInfo stored = TestSupport::profileFor(server);
    stored.projectPath = projectPath;
    stored.webRoot = QStringLiteral("https://www.example.com/demos");
    QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("Stored"), stored}}));
    // The file's bytes are kept so the test can show that a refused accept writes nothing.
    const QByteArray file = readFile(FtpUtil::settingsFilePath());
    // The expected message comes from the same check the wizard uses, so the test does not repeat
    // its wording.
    const QString reason = FtpInfo::projectPathProblem(projectPath);
    QVERIFY(!reason.isEmpty());

    FtpWizard wizard(QStringLiteral("Stored"));
    wizard.show();
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    // Exactly one message, the reason, and the wizard is back on its first page instead of
    // browsing.
    QCOMPARE(MessageBox::shownTexts(), QStringList{reason});
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConnectLoginPageId));

    MessageBox::clearShownTexts();
    // Accepting directly gives the same reason, keeps the wizard open and leaves the settings file
    // byte for byte as before.
    wizard.accept();
    QCOMPARE(MessageBox::shownTexts(), QStringList{reason});
    QVERIFY(wizard.isVisible());
    QCOMPARE(readFile(FtpUtil::settingsFilePath()), file);

    // The next try opens at the log-in folder, and a folder picked there is taken.
    MessageBox::clearShownTexts();
    // After the refusal the dotted path is no longer used: Next lists the log-in folder without
    // any message.
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(wizard.currentId(), int(FtpWizard::FolderPageId));
    QVERIFY(entry(wizard.folderPage(), QStringLiteral("demos")));
}

// The folder typed after the server's address ("ftp://host/demos/..") is where the browser starts: Next
// on the browser refuses it before the write test makes anything there.
void TestFtpWizard::dottedFolderOfTheAddressIsRefused()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(QDir(server.localWritableFolder()).mkpath(QStringLiteral("demos")));
    // The log-in folder's contents before the run, to show afterwards that the write test created
    // nothing.
    const QStringList before =
        QDir(server.localWritableFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    FtpWizard wizard{QString()};
    wizard.show();
    fillLogin(wizard, QStringLiteral("Dotted"), server, server.password());
    // This address replaces the one fillLogin typed and adds a folder that steps up again.
    loginPage(wizard)->addressEdit()->setText(QStringLiteral("ftp://") + server.host() + "/demos/..");
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    // Browsing the dotted folder itself raises no message; the refusal comes only on Next from the
    // browser.
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(wizard.currentId(), int(FtpWizard::FolderPageId));

    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard) && !MessageBox::shownTexts().isEmpty(), 30000);
    // The reason names the folder without its leading slash, in the form the project path would be
    // stored.
    QCOMPARE(MessageBox::shownTexts(), QStringList{FtpInfo::projectPathProblem("demos/..")});
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConnectLoginPageId));
    QCOMPARE(QDir(server.localWritableFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestFtpWizard::busyFolderSaysWhy_data()
{
    QTest::addColumn<TestServer::Fault>("fault");
    // One row per listing command: with MLSD offered, and without it so that LIST is used.
    QTest::newRow("MLSD") << TestServer::Fault::BusyListing;
    QTest::newRow("LIST") << TestServer::Fault::BusyListingWithoutMlsd;
}

// A folder that the server enters but will not list now ("450") is no empty folder the user could pick:
// the browser says that the listing failed, with the server's reply.
void TestFtpWizard::busyFolderSaysWhy()
{
    QFETCH(TestServer::Fault, fault);
    TestServer::Options options;
    options.fault = fault;
    TestServer server(Kind::PyFtp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(QDir(server.localWritableFolder()).mkpath(QStringLiteral("busy")));
    FtpWizard wizard{QString()};
    wizard.show();
    fillLogin(wizard, QStringLiteral("Busy"), server, server.password());
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    AbstractFolderPage *folders = wizard.folderPage();
    QListWidgetItem *busy = entry(folders, QStringLiteral("busy"));
    QVERIFY(busy);

    folders->listWidget()->setCurrentItem(busy);
    QTest::keyClick(folders->listWidget(), Qt::Key_Return);
    // Entering the busy folder ends in a message rather than an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(!MessageBox::shownTexts().isEmpty(), 30000);
    const QString shown = MessageBox::shownTexts().first();
    QVERIFY2(shown.startsWith(kListFailed) && shown.contains("450 busy: Temporarily unavailable."),
             qPrintable(shown));
    QTRY_VERIFY(idle(wizard));
    // After the failure the wizard returns to its first page.
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConnectLoginPageId));
}

// A folder of many names goes into the list over several turns of the event loop, folders first; its
// names are all known at once, and the row to select is selected once it is in.
void TestFtpWizard::largeFolderFillsInSlices()
{
    // A plain QWizard hosts the page alone, so fillList can be tested without any server.
    QWizard wizard;
    auto *page = new ProjectFolderPage;
    wizard.addPage(page);
    wizard.show();
    QList<QUrlInfo> entries;
    // 60000 files come before a single folder at the end, so the check shows folders moved first
    // rather than kept in listing order.
    for (int i = 0; i < 60000; ++i) {
        QUrlInfo info;
        info.setName(QStringLiteral("file%1.txt").arg(i));
        info.setFile(true);
        entries << info;
    }
    QUrlInfo folder;
    folder.setName(QStringLiteral("last folder"));
    folder.setDir(true);
    entries << folder;

    // The second argument is the name to make current once its row has been added.
    page->fillList(entries, QStringLiteral("file59999.txt"));
    // entryNames is complete as soon as fillList returns, while the widget still holds only part
    // of the rows.
    QCOMPARE(page->entryNames().size(), 60001);
    QCOMPARE(page->entryNames().first(), QStringLiteral("last folder"));
    QVERIFY(page->isFilling());
    QVERIFY(page->listWidget()->count() < 60001);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 60000);
    QCOMPARE(page->listWidget()->count(), 60001);
    QCOMPARE(page->listWidget()->item(0)->text(), QStringLiteral("last folder"));
    QCOMPARE(page->listWidget()->currentItem()->text(), QStringLiteral("file59999.txt"));

    // A new listing replaces the one still going in.
    page->fillList(entries);
    page->fillList({folder});
    QVERIFY(!page->isFilling());
    QCOMPARE(page->entryNames(), QStringList{"last folder"});
    QCOMPARE(page->listWidget()->count(), 1);
}

// A profile whose password is in a keyring that could not be read (here there is none): the wizard says so,
// saving keeps the keyring's entry named and tells the user, and the profile cannot take a new name, which
// would part it from its secret.
void TestFtpWizard::passwordTheKeyringDidNotGive()
{
    FtpInfo info;
    info.host = QStringLiteral("example.com");
    info.userName = QStringLiteral("someone");
    QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("locked"), info}}));
    QByteArray stored = readFile(FtpUtil::settingsFilePath());
    // The saved JSON is edited by hand so the profile claims its password is in a keyring. The key
    // is inserted before the "id" key, and loading with no keyring running marks the password as
    // unread.
    stored.replace("\"id\"", "\"passwordInKeyring\": true, \"id\"");
    QVERIFY(writeFile(FtpUtil::settingsFilePath(), stored));
    QVERIFY(FtpUtil::loadFtpSettings().value(QStringLiteral("locked")).passwordUnread);

    FtpWizard wizard(QStringLiteral("locked"));
    // The password field stays empty and shows a placeholder instead.
    QCOMPARE(loginPage(wizard)->passwordEdit()->text(), QString());
    QVERIFY(!loginPage(wizard)->passwordEdit()->placeholderText().isEmpty());
    confirmPage(wizard)->httpEdit()->setText(QStringLiteral("http://example.com/demos"));

    // With a new name, accept is refused: the result is Rejected, a message explains why, and only
    // the old name is in the file.
    loginPage(wizard)->nameEdit()->setText(QStringLiteral("renamed"));
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QVERIFY(MessageBox::shownTexts().last().contains(QStringLiteral("keyring could not be read")));
    QVERIFY(FtpUtil::loadFtpSettings().contains(QStringLiteral("locked")));
    QVERIFY(!FtpUtil::loadFtpSettings().contains(QStringLiteral("renamed")));

    // Under its own name the profile saves, with one message naming it. The keyring flag stays in
    // the file, so the profile still reads as unread.
    loginPage(wizard)->nameEdit()->setText(QStringLiteral("locked"));
    MessageBox::clearShownTexts();
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().last().contains(QStringLiteral("locked")));
    QVERIFY(readFile(FtpUtil::settingsFilePath()).contains("\"passwordInKeyring\": true"));
    QVERIFY(FtpUtil::loadFtpSettings().value(QStringLiteral("locked")).passwordUnread);
}

// The clear-text warning of plain Ftp takes no height from the fields: each is as high as with Ftps.
void TestFtpWizard::warningSqueezesNoField()
{
    FtpWizard wizard{QString()};
    wizard.show();
    // Heights mean nothing until the window is laid out, so the test waits for it to be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    FTPAdvancedSettings *advanced = loginPage(wizard)->advancedSettings();
    const QList<QWidget *> fields{advanced->ui_comboProtocol, advanced->ui_chkPassive, advanced->ui_spinPort,
                                  advanced->ui_spinConnections};
    // Ftps hides the warning and shows the encryption choice. The field heights are recorded in
    // that state.
    advanced->ui_comboProtocol->setCurrentIndex(1);
    QVERIFY(advanced->ui_labelPlainWarning->isHidden());
    QTRY_VERIFY(advanced->ui_comboEncryption->isVisible());
    QList<int> encrypted;
    for (QWidget *field : fields)
        encrypted.append(field->height());

    advanced->ui_comboProtocol->setCurrentIndex(0);
    QTRY_VERIFY(advanced->ui_labelPlainWarning->isVisible());
    // The event loop runs once more so the layout reacts to the warning before heights are
    // compared.
    QCoreApplication::processEvents();
    for (int i = 0; i < fields.size(); ++i) {
        QTRY_VERIFY2(fields.at(i)->height() >= encrypted.at(i),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(fields.at(i)->objectName())
                                    .arg(fields.at(i)->height())
                                    .arg(encrypted.at(i))));
    }
    // The warning gets at least its hinted height, so its text is not squeezed either.
    QVERIFY(advanced->ui_labelPlainWarning->height() >= advanced->ui_labelPlainWarning->sizeHint().height());
}

// Next with a stored profile whose password the keyring did not give: no log-in with an empty password,
// the message says why, and the wizard is back on its first page.
void TestFtpWizard::listingWithoutTheKeyringsPasswordSaysSo()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // No password is set, so a log-in could only be tried with an empty one.
    FtpInfo info;
    info.host = server.host();
    info.port = server.port();
    info.userName = server.userName();
    QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("locked"), info}}));
    QByteArray stored = readFile(FtpUtil::settingsFilePath());
    stored.replace("\"id\"", "\"passwordInKeyring\": true, \"id\"");
    QVERIFY(writeFile(FtpUtil::settingsFilePath(), stored));

    FtpWizard wizard(QStringLiteral("locked"));
    wizard.show();
    // Plain Ftp matches the test server.
    loginPage(wizard)->advancedSettings()->ui_comboProtocol->setCurrentIndex(0);
    wizard.button(QWizard::NextButton)->click();
    // The message must give both the listing failure and the keyring as the cause.
    QTRY_VERIFY_WITH_TIMEOUT(!MessageBox::shownTexts().isEmpty(), 60000);
    QVERIFY2(MessageBox::shownTexts().first().startsWith(kListFailed),
             qPrintable(MessageBox::shownTexts().first()));
    QVERIFY2(MessageBox::shownTexts().first().contains(QStringLiteral("keyring could not be read")),
             qPrintable(MessageBox::shownTexts().first()));
    QTRY_VERIFY(idle(wizard));
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConnectLoginPageId));
}

// The list: folders before files, unusable names left out, files disabled, and the keyboard never
// trapped: Tab leaves the list, Up and Down stop at the ends.
void TestFtpWizard::folderListAndKeys()
{
    QWizard wizard;
    auto *page = new ProjectFolderPage;
    // A second focusable widget gives Tab somewhere to go.
    auto *other = new QLineEdit(page);
    page->layout()->addWidget(other);
    wizard.addPage(page);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));

    QList<QUrlInfo> entries;
    auto add = [&entries](const QString &name, bool dir) {
        QUrlInfo info;
        info.setName(name);
        info.setDir(dir);
        info.setFile(!dir);
        entries << info;
    };
    // "." and ".." are dropped, and so is the name with a line break in it. The folders keep their
    // listing order (b before a) ahead of the file c.
    add(QStringLiteral("."), true);
    add(QStringLiteral(".."), true);
    add(QStringLiteral("c"), false);
    add(QStringLiteral("b"), true);
    add(QStringLiteral("x\r\nDELE y"), true);
    add(QStringLiteral("a"), true);
    page->fillList(entries);
    QCOMPARE(page->entryNames(), (QStringList{"b", "a", "c"}));
    CListWidget *list = page->listWidget();
    // Row 2 is the file c, which has no flags.
    QCOMPARE(list->item(2)->flags(), Qt::NoItemFlags);

    list->setFocus();
    list->setCurrentRow(0);
    // Up on the first row stays there, rather than wrapping or leaving the list.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 1);
    // Two Downs from row 1 stop at row 2, the last row, even though that row is the disabled file.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 2);
    // Delete is reported once through deleteKeyPressed.
    QSignalSpy deletes(list, &CListWidget::deleteKeyPressed);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(deletes.count(), 1);

    QTRY_VERIFY(list->hasFocus());
    // Tab leaves the list for the line edit rather than being taken by the list.
    QTest::keyClick(list, Qt::Key_Tab);
    QTRY_VERIFY(!list->hasFocus());
    QVERIFY(QApplication::focusWidget() != list);

    // Escape goes on to the wizard, which closes.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // The list does not swallow Escape, so the wizard gets it and closes.
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!wizard.isVisible());
}

void TestFtpWizard::animationFrames()
{
    FtpWizard wizard{QString()};
    wizard.show();
    // The busy animation has more than one frame to cycle through.
    QVERIFY(wizard.frameCount() > 1);
    // Disabling the buttons starts the animation and disables Cancel too; enabling them stops it.
    wizard.setButtonsEnabled(false);
    QVERIFY(wizard.isAnimating());
    QVERIFY(!wizard.button(QWizard::CancelButton)->isEnabled());
    wizard.setButtonsEnabled(true);
    QVERIFY(!wizard.isAnimating());
    QVERIFY(wizard.button(QWizard::CancelButton)->isEnabled());
}

// Dumps go off once for the whole run, so the wizard is opened in a fresh copy of this program whose
// limits allow dumps, as a user may have set them.
void TestFtpWizard::typedPasswordTurnsCoreDumpsOff()
{
    // Child branch: the soft core limit is raised to the hard one so dumps are allowed, whatever
    // the environment set.
    if (qEnvironmentVariableIsSet(kDumpsChild)) {
        rlimit limit{};
        getrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_CORE, &limit);
        FtpWizard wizard{QString()};
        wizard.show();
        // Opening the wizard and typing a user name leave dumps allowed; the first key typed into
        // the password field turns them off.
        QVERIFY(coreDumpsAllowed());
        QTest::keyClicks(loginPage(wizard)->userNameEdit(), QStringLiteral("someone"));
        QVERIFY(coreDumpsAllowed());
        QTest::keyClick(loginPage(wizard)->passwordEdit(), Qt::Key_S);
        QVERIFY(!coreDumpsAllowed());
        // The child's result reaches the parent only through its exit code.
        return;
    }
    // Parent branch: this program runs again with the marker set and only this test function
    // named, so the child's limits start fresh.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kDumpsChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("typedPasswordTurnsCoreDumpsOff")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // On failure the child's merged output is shown.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

// QTEST_MAIN makes a full QApplication, which the widget tests need.
QTEST_MAIN(TestFtpWizard)
#include "TestFtpWizard.moc"
