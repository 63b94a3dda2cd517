// Renaming and removing published demos from the library page, and the trust question for servers that
// cannot be verified, against real servers on 127.0.0.1.
#include "FtpManager/CFtpSocket.h"
#include "LibraryFixture.h"
#include "ServerProfiles.h"
#include "TestServers.h"
#include "library/LibraryWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "publish/FtpUtil.h"
#include "publish/PublicationRecord.h"
#include "publish/ServerTrust.h"
#include "publish/dialogs/FtpRemoteOperationsDialog.h"
#include "publish/dialogs/PublishSelectDialog.h"
#include "publish/dialogs/SSLCertificateDlg.h"
#include "publish/dialogs/UploadDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"
#include "widgets/SystemBrowser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSslKey>
#include <QtTest>

using TestSupport::TestServer;
using Kind = TestServer::Kind;

namespace {

// A screen "Screen001" with one step, so that Publish has nothing to warn of.
bool giveOneStep(int id)
{
    // Opens the document for the library item; QScopedPointer deletes it on every return path, and
    // an id that opens nothing makes the helper fail at once.
    QScopedPointer<Document> document(Project::instance()->openDocument(id));
    if (!document)
        return false;
    // LibraryFixture adds one screen with a single step built by makeStep(1), the least a
    // publication needs to pass without a warning.
    const DocumentPage *page =
        LibraryFixture::addScreen(*document, QStringLiteral("page"), {LibraryFixture::makeStep(1)});
    // Its page as the capture stores it, in place of the fixture's text, which the program never writes
    // there: a publication without a page fails, and one with a file of another kind names it.
    const QString folder = page->folderPath(document->folderPath());
    // The order matters: the document is saved first, then the fixture's page.txt is removed and
    // index.html written; the && chain stops and returns false at the first step that fails.
    return document->save() && QFile::remove(folder + QStringLiteral("/page.txt")) &&
           LibraryFixture::writeBytes(folder + QStringLiteral("/index.html"),
                                      "<html><body>page</body></html>");
}

// Profile id shared by saveProfile, addPublishedProject's "document.ftp.id", the keyring helper
// and the certificate checks, so all of them name the same stored profile.
const QString kProfile = QStringLiteral("loopback");

// The server's writable folder with a "demos" folder for the published demos.
FtpInfo loopbackProfile(const TestServer &server)
{
    // Starts from the connection settings TestSupport builds for this server; only the project
    // path and web root are changed here.
    FtpInfo info = TestSupport::profileFor(server);
    const QString writable = server.remoteProjectPath();
    // With no writable subfolder the project path is just "demos"; with a writable subfolder such
    // as "pub" it becomes "pub/demos".
    info.projectPath = writable.isEmpty() ? QStringLiteral("demos") : writable + QStringLiteral("/demos");
    // Every stored address in these tests is built from this root and only compared as text; the
    // browser opener is replaced wherever a publish opens a page.
    info.webRoot = QStringLiteral("http://127.0.0.1:9/demos");
    return info;
}

bool saveProfile(const FtpInfo &info)
{
    // The saved set holds this one profile, under kProfile.
    FtpInfoHash profiles;
    profiles.insert(kProfile, info);
    return FtpUtil::saveFtpSettings(profiles);
}

// A published demo on the server's disk, with the checksum file every publication leaves, owned by the
// server's account so it may rename and remove it.
bool seedPublication(const TestServer &server, const QString &name)
{
    // The server's writable folder as seen on the local disk; files made here are what the server
    // sees under its project path.
    const QString demos = server.localWritableFolder() + QStringLiteral("/demos");
    const QString folder = demos + QLatin1Char('/') + name;
    // mkpath creates "demos", the demo's folder and its "assets" folder in one call.
    if (!QDir().mkpath(folder + QStringLiteral("/assets")))
        return false;
    // The start page, a menu file under assets and a crc.json with an empty "fileCrcs" list; any
    // write that fails makes the seed fail.
    if (!LibraryFixture::writeBytes(folder + QStringLiteral("/index.html"), "<html></html>") ||
        !LibraryFixture::writeBytes(folder + QStringLiteral("/assets/menu.json"), "{}") ||
        !LibraryFixture::writeBytes(folder + QStringLiteral("/crc.json"), "{\"fileCrcs\": []}"))
        return false;
    // chown -R with --reference gives the whole "demos" tree the owner of the writable folder;
    // QProcess::execute returns the exit code, so only a clean run counts as success.
    return QProcess::execute(QStringLiteral("chown"),
                             {QStringLiteral("-R"),
                              QStringLiteral("--reference=") + server.localWritableFolder(), demos}) == 0;
}

// The profile's password as a keyring that cannot be read leaves it: marked as kept there, none in the file.
bool markPasswordInKeyring(const QString &id)
{
    // The profiles file FtpUtil writes; it must already exist, so saveProfile or saveFtpSettings
    // has to run first.
    QFile file(FtpUtil::settingsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Invalid or empty JSON gives an empty object here, so the profile is then simply not found
    // and the check at the end fails.
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray profiles = root.value("ftpInfos").toArray();
    // Iterating by QJsonValueRef lets the assignment at the end of the loop body write the edited
    // profile back into the array copy.
    for (QJsonValueRef value : profiles) {
        QJsonObject profile = value.toObject();
        // Only the profile with the given id is edited; the other profiles are left as they are.
        if (profile.value("id").toString() != id)
            continue;
        // Marks the password as kept in the keyring and puts an encoded empty value in the file's
        // password field in place of any secret.
        profile.insert("passwordInKeyring", true);
        profile.insert("password", QString::fromLatin1(qCompress(QByteArray()).toBase64()));
        value = profile;
    }
    // The array was a copy of the root's value, so it has to be put back before writing.
    root.insert("ftpInfos", profiles);
    if (!LibraryFixture::writeBytes(FtpUtil::settingsFilePath(), QJsonDocument(root).toJson()))
        return false;
    // Reads the file back through FtpUtil to confirm the loader itself treats the password as
    // unread and gives none.
    const FtpInfo loaded = FtpUtil::loadFtpSettings().value(id);
    return loaded.passwordUnread && loaded.password.isEmpty();
}

// Names of the direct subfolders of the server's "demos", sorted by name; a missing folder gives
// an empty list.
QStringList serverDemos(const TestServer &server)
{
    return QDir(server.localWritableFolder() + QStringLiteral("/demos"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The same listing for any folder under the server's writable folder, for checks outside "demos".
QStringList serverFolders(const TestServer &server, const QString &folder)
{
    return QDir(server.localWritableFolder() + QLatin1Char('/') + folder)
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder on the server's disk that the server's account owns.
bool makeServerFolder(const TestServer &server, const QString &folder)
{
    // Creates the folder and every missing parent, then hands that tree to the server's account as
    // seedPublication does.
    const QString path = server.localWritableFolder() + QLatin1Char('/') + folder;
    return QDir().mkpath(path) &&
           QProcess::execute(QStringLiteral("chown"),
                             {QStringLiteral("-R"),
                              QStringLiteral("--reference=") + server.localWritableFolder(), path}) == 0;
}

// The published address stored in the document, or an empty string when the document cannot be
// opened.
QString storedAddress(int id)
{
    QScopedPointer<Document> document(Project::instance()->openDocument(id));
    return document ? document->property("document.publish.url").toString() : QString();
}

} // namespace

// Each test slot runs between init and cleanup, which reset the library, the profiles file, the
// known hosts and the dialog hooks, so no trust or answer carries over from one test to the next.
class TestRemoteOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void publishRenameDelete_data();
    void publishRenameDelete();
    void renameThenDelete_data();
    void renameThenDelete();
    void projectPathIsBelowLoginFolder_data();
    void projectPathIsBelowLoginFolder();
    void dottedProjectPathIsRefused_data();
    void dottedProjectPathIsRefused();
    void stoppedServerChangesNothingWithoutConsent_data();
    void stoppedServerChangesNothingWithoutConsent();
    void refusedRemoteNames_data();
    void refusedRemoteNames();
    void dialogWaitsForItsWorker();
    void commandsGoWhereLastPublished_data();
    void commandsGoWhereLastPublished();
    void changedProfileIsNotGuessed_data();
    void changedProfileIsNotGuessed();
    void unreadKeyringPasswordStopsRemoteCommands();

    // Trust prompts for TLS certificates and SSH host keys, driven through SSLCertificateDlg.
    void certificatePrompt();
    void alwaysTrustTellsOfPasswordsTheKeyringKept_data();
    void alwaysTrustTellsOfPasswordsTheKeyringKept();
    void hostKeyPrompt();
    void certificateDialogShowsRealAlgorithm();
    void hostKeyPromptSaysOnlyWhatIsTrue_data();
    void hostKeyPromptSaysOnlyWhatIsTrue();

private:
    // Helpers that build projects and install dialog answers; each returns -1 or installs a hook
    // for the current test only.
    int addPublishedProject(const QString &name);
    int addProjectWithScreen(const QString &name);
    void answerPublishing(const QString &profileId, bool cancelUpload);
    void trustEverything();
    void publishTrustingEverything(const QString &profileId = QString());
    int answerTrustQuestion(QDialog *dialog);

    // The library page the tests drive; init builds a new one after the library has been reset.
    QScopedPointer<LibraryWidget> m_page;
    // Error texts of the trust prompts answered by answerTrustQuestion, counted to prove that
    // "always trust" stops later questions.
    QStringList m_trustDialogs;
};

void TestRemoteOperations::initTestCase()
{
    // Uploads start at once and remote commands after 10 ms; dialogWaitsForItsWorker raises the
    // latter for itself and sets it back to 10.
    UploadDialog::setStartDelayMs(0);
    FtpRemoteOperationsDialog::setStartDelayMsForTesting(10);
    // Folder commands get up to 30 s, matching the 30 s waits in refusedRemoteNames.
    FtpUtil::setFolderCommandTimeoutMs(30000);
}

void TestRemoteOperations::init()
{
    // The library root is emptied before the project is cleared, so the project reloads nothing
    // from an earlier test.
    QVERIFY(LibraryFixture::resetLibraryRoot());
    Project::instance()->clear();
    // Removing the profiles file and the known hosts drops stored certificate fingerprints and
    // host keys, so every test starts with untrusted servers.
    QFile::remove(FtpUtil::settingsFilePath());
    QFile::remove(CFtpSocket::knownHostsFile());
    MessageBox::clearShownTexts();
    // By default any message box is answered Ok; tests that need No or Yes set it just before the
    // call.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    m_trustDialogs.clear();
    // Created last, so the page is built on the emptied library.
    m_page.reset(new LibraryWidget);
}

void TestRemoteOperations::cleanup()
{
    // The page goes first, before the hooks it might still call are cleared.
    m_page.reset();
    // Clears the modal answer, the browser opener and the pending message answer so the next test
    // starts from the real ones.
    ModalDialog::setAnswerForTesting(nullptr);
    SystemBrowser::setOpenerForTesting(nullptr);
    MessageBox::clearNextAnswer();
}

// Publish takes the given profile (else the first) and uploads; every server question is answered
// "always trust".
void TestRemoteOperations::publishTrustingEverything(const QString &profileId)
{
    // CertificatePrompt::install comes before the answer hook, so trust questions reach it as
    // modal dialogs.
    CertificatePrompt::install();
    // Captures profileId by value, because the hook outlives this call and answers every modal
    // dialog of the test.
    ModalDialog::setAnswerForTesting([this, profileId](QDialog *dialog) {
        if (auto *select = qobject_cast<PublishSelectDialog *>(dialog)) {
            // An empty profileId leaves the combo box on the choice it opened with.
            if (!profileId.isEmpty())
                select->form().ui_cbUploadIds->setCurrentText(profileId);
            // Clicking Publish closes the choice dialog; its result is what the modal call
            // returns.
            select->form().ui_pbPublish->click();
            return select->result();
        }
        if (auto *upload = qobject_cast<UploadDialog *>(dialog))
            return upload->exec();
        // Anything else is treated as a trust question.
        return answerTrustQuestion(dialog);
    });
}

// Every server question is answered "always trust", as a user who checked the server would.
void TestRemoteOperations::trustEverything()
{
    CertificatePrompt::install();
    ModalDialog::setAnswerForTesting([this](QDialog *dialog) { return answerTrustQuestion(dialog); });
}

// "Always trust" for a server question; any other dialog is rejected.
int TestRemoteOperations::answerTrustQuestion(QDialog *dialog)
{
    // Dialogs that are not SSLCertificateDlg are rejected without being recorded.
    auto *prompt = qobject_cast<SSLCertificateDlg *>(dialog);
    if (!prompt)
        return int(QDialog::Rejected);
    // The prompt's error text is kept so tests can count and read the questions asked.
    m_trustDialogs << prompt->form().ui_lblError->text();
    // Checking "always trust" before accepting is what stores the certificate or host key for
    // later connections.
    prompt->form().ui_ckAlwaysTrust->setChecked(true);
    return int(QDialog::Accepted);
}

int TestRemoteOperations::addPublishedProject(const QString &name)
{
    // Adds a library item for a local start address; a negative id means the item was not added.
    const int id =
        Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"), name, QString(), false, -1);
    // The project is saved before the document is opened, so the new item exists on disk.
    if (id < 0 || !Project::instance()->save())
        return -1;
    QScopedPointer<Document> document(Project::instance()->openDocument(id));
    document->setProperty("document.ftp.id", kProfile);
    document->setProperty("document.publish.url", QStringLiteral("http://127.0.0.1:9/demos/") +
                                                      QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                                                      QStringLiteral("/index.html"));
    // Returns the id only when the document with both properties was saved.
    return document->save() ? id : -1;
}

void TestRemoteOperations::publishRenameDelete_data()
{
    // Runs over the same server kinds as renameThenDelete: PyFtp, VsftpdExplicitTls and Sftp.
    renameThenDelete_data();
}

// From the library page: publish a fixture project (the browser opens the published start page), rename
// it (the server folder and the stored address follow), delete it with its online copy.
void TestRemoteOperations::publishRenameDelete()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QVERIFY(saveProfile(loopbackProfile(server)));
    QVERIFY(QDir().mkpath(server.localWritableFolder() + "/demos"));
    // Only "demos" itself is handed to the server's account here; the publish creates everything
    // below it through the server.
    QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                               {QStringLiteral("--reference=") + server.localWritableFolder(),
                                server.localWritableFolder() + "/demos"}),
             0);
    publishTrustingEverything();
    QList<QUrl> opened;
    // Records each address the program asks the browser to open and reports success without
    // opening anything.
    SystemBrowser::setOpenerForTesting([&opened](const QUrl &url) {
        opened << url;
        return true;
    });

    const int id = Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"),
                                                QStringLiteral("Road Demo"), QString(), false, -1);
    // The item must exist and the project be saved before a screen can be added to it.
    QVERIFY(id >= 0 && Project::instance()->save());
    const QString item = Project::instance()->itemFolderPath(id);
    QVERIFY(giveOneStep(id));
    // index.html holds the program's page and index_to_upload.html the web copy; both are written
    // over what giveOneStep left.
    QVERIFY(LibraryFixture::writeBytes(item + "/Screen001/index.html", "<html><body>program</body></html>"));
    QVERIFY(LibraryFixture::writeBytes(item + "/Screen001/index_to_upload.html",
                                       "<html><body>web</body></html>"));
    // Fills the page's project list and selects this item.
    m_page->fillProjects(id);

    m_page->publishProject(id);
    // An empty list of shown texts means no warning or error came up during the publish.
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(opened.size(), 1);
    const QString published = QStringLiteral("http://127.0.0.1:9/demos/Road%20Demo/index.html");
    // The query is removed before comparing, and FullyEncoded keeps "%20", so the text matches the
    // stored address exactly.
    QCOMPARE(opened.first().adjusted(QUrl::RemoveQuery).toString(QUrl::FullyEncoded), published);
    // The opened address carries a query starting with "r="; only that start is checked, since the
    // rest changes from run to run.
    QVERIFY(opened.first().query().startsWith("r="));
    QCOMPARE(storedAddress(id), published);
    QVERIFY(QFileInfo::exists(server.localWritableFolder() + "/demos/Road Demo/index.html"));
    QVERIFY(QFileInfo::exists(server.localWritableFolder() + "/demos/Road Demo/assets/menu.json"));
    // PyFtp rows expect no trust question; the TLS and SFTP rows expect exactly one, answered with
    // "always trust".
    QCOMPARE(m_trustDialogs.size(), kind == Kind::PyFtp ? 0 : 1);

    m_page->renameItem(id, QStringLiteral("Road Trip"));
    // The renamed folder replaces the old one on the server; no copy under the old name is left.
    QCOMPARE(serverDemos(server), QStringList{"Road Trip"});
    QCOMPARE(storedAddress(id), QStringLiteral("http://127.0.0.1:9/demos/Road%20Trip/index.html"));

    // Sets the check box of the next message box before the delete asks, so the online copy is
    // removed too.
    MessageBox::setNextCheckBoxState(true);
    m_page->deleteProject(id, true);
    QCOMPARE(serverDemos(server), QStringList());
    QVERIFY(!QFileInfo::exists(item));
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    // "Always trust" was remembered: nothing was asked after the first connection.
    QCOMPARE(m_trustDialogs.size(), kind == Kind::PyFtp ? 0 : 1);
}

void TestRemoteOperations::renameThenDelete_data()
{
    // One row for each server kind under test: plain FTP, explicit TLS and SFTP.
    TestSupport::addServerKindRows({Kind::PyFtp, Kind::VsftpdExplicitTls, Kind::Sftp});
}

// A rename moves the server folder and the stored address with it; a delete with "Also delete online
// project" removes the server folder and then the local one.
void TestRemoteOperations::renameThenDelete()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QVERIFY(saveProfile(loopbackProfile(server)));
    // Two publications are seeded; "Neighbour" must come through rename and delete untouched.
    QVERIFY(seedPublication(server, QStringLiteral("Road Demo")));
    QVERIFY(seedPublication(server, QStringLiteral("Neighbour")));
    // Only trust questions are answered; any other modal dialog would be rejected.
    trustEverything();
    const int id = addPublishedProject(QStringLiteral("Road Demo"));
    QVERIFY(id >= 0);
    m_page->fillProjects(id);

    m_page->renameItem(id, QStringLiteral("Road Trip"));
    // serverDemos sorts by name, so "Neighbour" comes before "Road Trip".
    QCOMPARE(serverDemos(server), (QStringList{"Neighbour", "Road Trip"}));
    QCOMPARE(storedAddress(id), QStringLiteral("http://127.0.0.1:9/demos/Road%20Trip/index.html"));
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    // The certificate or host key was asked about once and is trusted from then on.
    QCOMPARE(m_trustDialogs.size(), kind == Kind::PyFtp ? 0 : 1);

    const QString folder = Project::instance()->itemFolderPath(id);
    QVERIFY(QFileInfo(folder).isDir());
    // The second argument asks for the online copy to be deleted as well.
    m_page->deleteProject(id, true);
    QCOMPARE(serverDemos(server), QStringList{"Neighbour"});
    // The neighbour's start page proves the delete removed only the one folder.
    QVERIFY(QFileInfo::exists(server.localWritableFolder() + "/demos/Neighbour/index.html"));
    QVERIFY(!QFileInfo::exists(folder));
    // The item is gone from the project as well as from disk.
    QVERIFY(!Project::instance()->item(id));
    QCOMPARE(m_trustDialogs.size(), kind == Kind::PyFtp ? 0 : 1);
}

void TestRemoteOperations::projectPathIsBelowLoginFolder_data()
{
    QTest::addColumn<QString>("projectPath");
    // Three spellings of the same folder: with a leading slash, with slashes on both sides, and
    // with a trailing one.
    QTest::newRow("leading slash") << "/demos";
    QTest::newRow("slashes around") << "/demos/";
    QTest::newRow("trailing slash") << "demos/";
}

// However the project path is written, publication, rename and removal all mean the same folder below the
// log-in folder, on a server whose log-in folder is not "/" (sshd logs in to the account's home).
void TestRemoteOperations::projectPathIsBelowLoginFolder()
{
    QFETCH(QString, projectPath);
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    // Preconditions: the log-in folder is not "/" and there is no writable subfolder, so the rows'
    // paths are relative to the log-in folder.
    QVERIFY(server.remoteLoginFolder() != QLatin1String("/"));
    QVERIFY(server.remoteProjectPath().isEmpty());
    FtpInfo profile = loopbackProfile(server);
    // Replaces the "demos" that loopbackProfile set with the row's spelling.
    profile.projectPath = projectPath;
    QVERIFY(saveProfile(profile));
    QVERIFY(makeServerFolder(server, "demos"));
    QVERIFY(seedPublication(server, QStringLiteral("Neighbour")));
    publishTrustingEverything();
    SystemBrowser::setOpenerForTesting([](const QUrl &) { return true; });
    const int id = addProjectWithScreen(QStringLiteral("Road Demo"));
    QVERIFY(id >= 0);
    m_page->fillProjects(id);

    m_page->publishProject(id);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    const QString published = server.localWritableFolder() + "/demos/Road Demo";
    // Each of the three published files must exist; the failure message names the one that is
    // missing.
    for (const char *file : {"/index.html", "/assets/menu.json", "/crc.json"})
        QVERIFY2(QFileInfo::exists(published + file), file);
    QCOMPARE(storedAddress(id), QStringLiteral("http://127.0.0.1:9/demos/Road%20Demo/index.html"));

    m_page->renameItem(id, QStringLiteral("Road Trip"));
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    // The folder was found under the log-in folder whatever the spelling, so the rename reached
    // it.
    QCOMPARE(serverDemos(server), (QStringList{"Neighbour", "Road Trip"}));
    QCOMPARE(storedAddress(id), QStringLiteral("http://127.0.0.1:9/demos/Road%20Trip/index.html"));

    m_page->deleteProject(id, true);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(serverDemos(server), QStringList{"Neighbour"});
    QVERIFY(!Project::instance()->item(id));
}

void TestRemoteOperations::dottedProjectPathIsRefused_data()
{
    QTest::addColumn<QString>("projectPath");
    // Each row puts "." or ".." somewhere in the path: alone, first, or in the middle.
    QTest::newRow("up") << "..";
    QTest::newRow("dot first") << "./demos";
    QTest::newRow("up in the middle") << "demos/../demos2";
    QTest::newRow("dot in the middle") << "/demos/./x";
}

// A project path with "." or ".." segments has no one meaning (sshd would put ".." above the log-in folder):
// publication, rename and removal refuse it with the same reason and change nothing on the server.
void TestRemoteOperations::dottedProjectPathIsRefused()
{
    QFETCH(QString, projectPath);
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    // With no writable subfolder, each row's path is taken as given, relative to the log-in
    // folder.
    QVERIFY(server.remoteProjectPath().isEmpty());
    FtpInfo profile = loopbackProfile(server);
    profile.projectPath = projectPath;
    QVERIFY(saveProfile(profile));
    // A "Road Demo" folder is placed wherever a dotted path could lead: "demos/../demos2" reaches
    // "demos2" and "/demos/./x" reaches "demos/x", so any command sent there would change the
    // tree.
    QVERIFY(seedPublication(server, QStringLiteral("Road Demo")));
    QVERIFY(makeServerFolder(server, "demos2/Road Demo"));
    QVERIFY(makeServerFolder(server, "demos/x/Road Demo"));
    // The folder above the writable one is listed too, because ".." can point above the log-in
    // folder.
    const QString parent = QFileInfo(server.localWritableFolder()).absolutePath();
    const QStringList parentBefore = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Every entry below the writable folder, hidden ones included, recursively and sorted, so the
    // before and after lists compare regardless of listing order.
    const auto tree = [&server] {
        QStringList all;
        QDirIterator it(server.localWritableFolder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    };
    const QStringList before = tree();
    publishTrustingEverything();
    SystemBrowser::setOpenerForTesting([](const QUrl &) { return true; });
    const int id = addProjectWithScreen(QStringLiteral("Road Demo"));
    QVERIFY(id >= 0);
    m_page->fillProjects(id);
    // The reason is taken from FtpInfo itself, and it must speak of "." or "..", so each refusal
    // below is checked against the same text.
    const QString reason = FtpInfo::projectPathProblem(projectPath);
    QVERIFY(reason.contains(QStringLiteral("holds \".\" or \"..\"")));

    m_page->publishProject(id);
    // Exactly one message, and it carries the reason.
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().contains(reason), qPrintable(MessageBox::shownTexts().first()));
    {
        // Published before places were recorded: its stored address names the profile's web root.
        QScopedPointer<Document> document(Project::instance()->openDocument(id));
        document->setProperty("document.publish.url",
                              QStringLiteral("http://127.0.0.1:9/demos/Road%20Demo/index.html"));
        QVERIFY(document->save());
    }

    MessageBox::clearShownTexts();
    m_page->renameItem(id, QStringLiteral("Road Trip"));
    // The rename is refused with the same reason, before any connection.
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().contains(reason), qPrintable(MessageBox::shownTexts().first()));

    MessageBox::clearShownTexts();
    // No answers the question asked after the refusal, so the local project must stay.
    MessageBox::setNextAnswer(QMessageBox::No);
    m_page->deleteProject(id, true);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().contains(reason), qPrintable(MessageBox::shownTexts().first()));
    QVERIFY(Project::instance()->item(id));
    // Neither the tree below the writable folder nor the folder above it changed through the three
    // refused operations.
    QCOMPARE(tree(), before);
    QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), parentBefore);
}

void TestRemoteOperations::stoppedServerChangesNothingWithoutConsent_data()
{
    // Runs over PyFtp, VsftpdExplicitTls and Sftp, as renameThenDelete does.
    renameThenDelete_data();
}

// With the server gone, a rename keeps the published address (the folder there still has the old name),
// and a delete asks before removing anything local: No keeps the project, Yes removes it.
void TestRemoteOperations::stoppedServerChangesNothingWithoutConsent()
{
    QFETCH(Kind, kind);
    TestServer server(kind);
    QUILLET_START_SERVER(server);
    QVERIFY(saveProfile(loopbackProfile(server)));
    QVERIFY(seedPublication(server, QStringLiteral("Road Demo")));
    // The publication is seeded while the server runs, then it is stopped so every later
    // connection fails.
    server.stop();
    trustEverything();
    const int id = addPublishedProject(QStringLiteral("Road Demo"));
    m_page->fillProjects(id);
    // Kept to show that a failed rename leaves the stored address as it was.
    const QString oldAddress = storedAddress(id);

    m_page->renameItem(id, QStringLiteral("Road Trip"));
    QCOMPARE(storedAddress(id), oldAddress);
    // One message, saying the rename did not happen on the server.
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().contains("could not be renamed on the server"));

    const QString folder = Project::instance()->itemFolderPath(id);
    MessageBox::clearShownTexts();
    // No answers the question after the failed server delete, so the local folder and item stay.
    MessageBox::setNextAnswer(QMessageBox::No);
    m_page->deleteProject(id, true);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().contains("\"Road Demo\" could not be deleted from the server"));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(Project::instance()->item(id));

    // The same delete answered Yes goes on and removes the local project despite the server
    // failure.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    m_page->deleteProject(id, true);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!Project::instance()->item(id));
    // With the server stopped no connection got far enough to ask a trust question.
    QCOMPARE(m_trustDialogs.size(), 0);
}

void TestRemoteOperations::refusedRemoteNames_data()
{
    // Columns: the operation, the remote path, the folder name passed with it, and for renames the
    // new name.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newName");
    QTest::newRow("remove empty name") << "remove"
                                       << "demos/"
                                       << ""
                                       << "";
    QTest::newRow("remove dot") << "remove"
                                << "demos/."
                                << "."
                                << "";
    QTest::newRow("remove dot dot") << "remove"
                                    << "demos/.."
                                    << ".."
                                    << "";
    QTest::newRow("remove the project folder") << "remove"
                                               << "demos"
                                               << "demos"
                                               << "";
    // "/" is the log-in folder itself, with an empty name.
    QTest::newRow("remove the login folder") << "remove"
                                             << "/"
                                             << ""
                                             << "";
    // "Keep" lies outside the project folder; "demos/../Keep" reaches it through "..".
    QTest::newRow("remove outside the project") << "remove"
                                                << "Keep"
                                                << "Keep"
                                                << "";
    QTest::newRow("remove through dot dot") << "remove"
                                            << "demos/../Keep"
                                            << "Keep"
                                            << "";
    // A control character in the name; the next rows carry a carriage return and line feed, so the
    // text after them would read as a separate command line.
    QTest::newRow("remove with a control character") << "remove"
                                                     << "demos/Ke\x01p"
                                                     << "Ke\x01p"
                                                     << "";
    QTest::newRow("remove another command") << "remove"
                                            << "demos/x\r\nDELE Keep"
                                            << "x\r\nDELE Keep"
                                            << "";
    QTest::newRow("rename to empty") << "rename"
                                     << "demos/Road Demo"
                                     << "Road Demo"
                                     << "";
    QTest::newRow("rename to dot dot") << "rename"
                                       << "demos/Road Demo"
                                       << "Road Demo"
                                       << "..";
    // A new name with a slash and ".." would move the folder out of "demos".
    QTest::newRow("rename into a folder") << "rename"
                                          << "demos/Road Demo"
                                          << "Road Demo"
                                          << "../Keep2";
    QTest::newRow("rename with a line break") << "rename"
                                              << "demos/Road Demo"
                                              << "Road Demo"
                                              << "a\r\nRMD Keep";
    // The name does not match the last part of the path, so the pair does not name one folder.
    QTest::newRow("rename another folder") << "rename"
                                           << "demos/Road Demo"
                                           << "Other"
                                           << "New";
}

// Unsafe names and paths are refused before anything reaches the server, and nothing there changes.
void TestRemoteOperations::refusedRemoteNames()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, newName);
    // One plain FTP server suffices: the refusals happen before anything is sent.
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    QVERIFY(seedPublication(server, QStringLiteral("Road Demo")));
    // "Keep" sits at the root of the writable folder, beside "demos", as the target the rows try
    // to reach.
    QVERIFY(QDir().mkpath(server.localWritableFolder() + "/Keep"));
    // Snapshot of the writable folder's top level, compared after the command.
    const QStringList before =
        QDir(server.localWritableFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // FtpUtil is used directly, so the refusal is checked below the library page and its messages.
    FtpUtil util;
    util.connectToServer(loopbackProfile(server));
    // The spies are attached before the command is issued, so an answer that comes at once is not
    // missed.
    QSignalSpy removed(&util, &FtpUtil::directoryRemoved);
    QSignalSpy renamed(&util, &FtpUtil::directoryRenamed);
    if (operation == "remove")
        util.removeDirectory(path, name);
    else
        util.renameDirectory(path, name, newName);
    // Only the signal of the operation in this row is awaited.
    QSignalSpy &answer = operation == "remove" ? removed : renamed;
    // Exactly one answer within 30 seconds, the folder command timeout set in initTestCase.
    QTRY_COMPARE_WITH_TIMEOUT(answer.count(), 1, 30000);
    // The first argument of the answer is the success flag; false means the command was refused.
    QCOMPARE(answer.first().at(0).toBool(), false);
    QCOMPARE(QDir(server.localWritableFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(serverDemos(server), QStringList{"Road Demo"});
    // The seeded start page is still there, so nothing below "demos" was touched.
    QVERIFY(QFileInfo::exists(server.localWritableFolder() + "/demos/Road Demo/index.html"));
}

int TestRemoteOperations::addProjectWithScreen(const QString &name)
{
    // Same steps as addPublishedProject's start, without any stored profile or address.
    const int id =
        Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"), name, QString(), false, -1);
    if (id < 0 || !Project::instance()->save())
        return -1;
    const QString item = Project::instance()->itemFolderPath(id);
    // giveOneStep adds the screen, then the program's page and the web copy are written; any
    // failure returns -1.
    if (!giveOneStep(id) ||
        !LibraryFixture::writeBytes(item + "/Screen001/index.html", "<html><body>program</body></html>") ||
        !LibraryFixture::writeBytes(item + "/Screen001/index_to_upload.html",
                                    "<html><body>web</body></html>"))
        return -1;
    return id;
}

// The publish choice takes `profileId`; the upload runs, or is cancelled before it starts.
void TestRemoteOperations::answerPublishing(const QString &profileId, bool cancelUpload)
{
    // Captured by value, because the hook answers dialogs after this call has returned.
    ModalDialog::setAnswerForTesting([profileId, cancelUpload](QDialog *dialog) {
        if (auto *select = qobject_cast<PublishSelectDialog *>(dialog)) {
            // Chooses the profile by its id shown in the combo box.
            select->form().ui_cbUploadIds->setCurrentText(profileId);
            select->form().ui_pbPublish->click();
            return select->result();
        }
        if (auto *upload = qobject_cast<UploadDialog *>(dialog))
            return cancelUpload ? int(QDialog::Rejected) : upload->exec();
        // Any other dialog, trust questions included, is rejected.
        return int(QDialog::Rejected);
    });
}

void TestRemoteOperations::commandsGoWhereLastPublished_data()
{
    // Each row pairs how the publication with B fails with the operation then tried.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("operation");
    QTest::newRow("no web address, remove") << "no web address"
                                            << "remove";
    QTest::newRow("upload cancelled, rename") << "cancelled"
                                              << "rename";
    QTest::newRow("log-in refused, remove") << "log-in refused"
                                            << "remove";
    QTest::newRow("log-in refused, rename") << "log-in refused"
                                            << "rename";
}

// Published with profile A, then a publication with profile B that did not succeed: the demo now names B,
// whose folder holds a folder of the same name. Rename and removal still act on A's copy only.
void TestRemoteOperations::commandsGoWhereLastPublished()
{
    QFETCH(QString, failure);
    QFETCH(QString, operation);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    const FtpInfo a = loopbackProfile(server);
    FtpInfo b = a;
    // B uses the same server as A but another folder: with no writable subfolder "other", with a
    // subfolder such as "pub" "pub/other".
    const QString writable = server.remoteProjectPath();
    b.projectPath = writable.isEmpty() ? QStringLiteral("other") : writable + QStringLiteral("/other");
    // The "no web address" row gives B an empty web root.
    b.webRoot = failure == "no web address" ? QString() : QStringLiteral("http://127.0.0.1:9/other");
    // A wrong password makes the server refuse B's log-in.
    if (failure == "log-in refused")
        b.password = QStringLiteral("wrong");
    // Profiles "A" and "B" are stored together.
    QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("A"), a}, {QStringLiteral("B"), b}}));
    // A "Road Demo" is seeded under "demos", then "demos" is renamed to "other" and made again
    // empty, so B's folder holds a same-named copy while A's is empty until the first publish.
    QVERIFY(makeServerFolder(server, "demos"));
    QVERIFY(seedPublication(server, QStringLiteral("Road Demo")));
    QVERIFY(QFile::rename(server.localWritableFolder() + "/demos", server.localWritableFolder() + "/other"));
    QVERIFY(makeServerFolder(server, "demos"));
    SystemBrowser::setOpenerForTesting([](const QUrl &) { return true; });
    const int id = addProjectWithScreen(QStringLiteral("Road Demo"));
    QVERIFY(id >= 0);
    m_page->fillProjects(id);

    // First publish with A, which uploads for real.
    answerPublishing(QStringLiteral("A"), false);
    m_page->publishProject(id);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QVERIFY(QFileInfo::exists(server.localWritableFolder() + "/demos/Road Demo/assets/menu.json"));
    const QString address = storedAddress(id);
    // The address stored after A's publish, which B's failed attempt must not replace.
    QCOMPARE(address, QStringLiteral("http://127.0.0.1:9/demos/Road%20Demo/index.html"));

    // Second publish with B; only the "cancelled" row cancels the upload, the other rows fail on
    // their own.
    answerPublishing(QStringLiteral("B"), failure == "cancelled");
    m_page->publishProject(id);
    // Each way of failing shows exactly one message, which is then cleared.
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    MessageBox::clearShownTexts();
    {
        QScopedPointer<Document> document(Project::instance()->openDocument(id));
        // The document now names B as its profile, while the recorded place of the last
        // publication still names A.
        QCOMPARE(document->ftpProfileId(), QStringLiteral("B"));
        QCOMPARE(document->publishedPlace().profileId, QStringLiteral("A"));
    }
    QCOMPARE(storedAddress(id), address);
    // The start page written by seedPublication, used to show B's copy kept its content.
    const QByteArray bCopy = "<html></html>";

    if (operation == "remove") {
        m_page->deleteProject(id, true);
        // The removal worked silently and emptied A's "demos" folder.
        QCOMPARE(MessageBox::shownTexts(), QStringList());
        QCOMPARE(serverFolders(server, "demos"), QStringList());
        QVERIFY(!Project::instance()->item(id));
    } else {
        m_page->renameItem(id, QStringLiteral("Road Trip"));
        QCOMPARE(MessageBox::shownTexts(), QStringList());
        // Only A's folder was renamed.
        QCOMPARE(serverFolders(server, "demos"), QStringList{"Road Trip"});
        QCOMPARE(storedAddress(id), QStringLiteral("http://127.0.0.1:9/demos/Road%20Trip/index.html"));
    }
    // B's folder still holds its "Road Demo", unchanged in name and content.
    QCOMPARE(serverFolders(server, "other"), QStringList{"Road Demo"});
    QCOMPARE(LibraryFixture::readBytes(server.localWritableFolder() + "/other/Road Demo/index.html"), bCopy);
}

void TestRemoteOperations::changedProfileIsNotGuessed_data()
{
    // Columns: how profile A differs from when the demo was published, and a text the message must
    // contain.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said");
    QTest::newRow("folder edited") << "folder"
                                   << "has changed since the project was published";
    QTest::newRow("host edited") << "host"
                                 << "has changed since the project was published";
    QTest::newRow("profile removed") << "removed"
                                     << "\"A\" that the project was published with no longer exists";
    QTest::newRow("unrecorded, web address elsewhere") << "unrecorded"
                                                       << "It is not known where the project was published";
    QTest::newRow("unrecorded, folder and web address one level up")
        << "unrecorded, up"
        << "It is not known where the project was published";
    QTest::newRow("unrecorded, folder moved, same web address")
        << "unrecorded, moved"
        << "It is not known where the project was published: the folder \"moved/Road Demo\"";
}

// When the profile of the last publication now names another server or folder, or is gone, rename and
// removal say so and leave the server and the library as they were.
void TestRemoteOperations::changedProfileIsNotGuessed()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // The profile as it was at publication, recorded below as the place of the demo.
    const FtpInfo published = loopbackProfile(server);
    QVERIFY(seedPublication(server, QStringLiteral("Road Demo")));
    // "Road Demo" folders are also put under "moved" and at the root of the writable folder, so
    // every changed profile finds a folder of the same name that must stay untouched.
    QVERIFY(makeServerFolder(server, "moved/Road Demo"));
    QVERIFY(makeServerFolder(server, "Road Demo"));
    const int id = addPublishedProject(QStringLiteral("Road Demo"));
    QVERIFY(id >= 0);
    {
        QScopedPointer<Document> document(Project::instance()->openDocument(id));
        // The document names profile A; the place is recorded only for the rows not called
        // "unrecorded".
        document->setFtpProfileId(QStringLiteral("A"));
        if (!change.startsWith("unrecorded"))
            document->setPublishedPlace(PublicationRecord::placeOf(QStringLiteral("A"), published));
        QVERIFY(document->save());
    }
    // A's current settings start from the published ones and each row changes one thing.
    FtpInfo now = published;
    if (change == "folder")
        now.projectPath = server.remoteProjectPath().isEmpty() ? QStringLiteral("moved")
                                                               : server.remoteProjectPath() + "/moved";
    else if (change == "host")
        now.host = QStringLiteral("localhost");
    else if (change == "unrecorded")
        now.webRoot = QStringLiteral("http://127.0.0.1:9/moved");
    else if (change == "unrecorded, moved")
        // Its folder of the demo's name holds no publication.
        now.projectPath = server.remoteProjectPath().isEmpty() ? QStringLiteral("moved")
                                                               : server.remoteProjectPath() + "/moved";
    else if (change == "unrecorded, up") {
        // Its web address still begins the stored one, and its folder holds an unrelated "Road Demo".
        now.projectPath = server.remoteProjectPath();
        // Project path is the bare writable subfolder and the web root the server root, which
        // still begins the stored address.
        now.webRoot = QStringLiteral("http://127.0.0.1:9/");
    }
    FtpInfoHash profiles;
    // In the "removed" row the settings are saved under B, so A no longer exists.
    profiles.insert(change == "removed" ? QStringLiteral("B") : QStringLiteral("A"), now);
    QVERIFY(FtpUtil::saveFtpSettings(profiles));
    m_page->fillProjects(id);
    const QString oldAddress = storedAddress(id);

    // The rename is refused with one message containing the row's text, and the stored address
    // stays as it was.
    m_page->renameItem(id, QStringLiteral("Road Trip"));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().contains(said), qPrintable(MessageBox::shownTexts().first()));
    QCOMPARE(storedAddress(id), oldAddress);

    MessageBox::clearShownTexts();
    // No keeps the project after the refused delete.
    MessageBox::setNextAnswer(QMessageBox::No);
    m_page->deleteProject(id, true);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().contains(said), qPrintable(MessageBox::shownTexts().first()));
    QVERIFY(Project::instance()->item(id));
    // "demos", "moved" and the root each still hold their "Road Demo".
    QCOMPARE(serverDemos(server), QStringList{"Road Demo"});
    QCOMPARE(serverFolders(server, "moved"), QStringList{"Road Demo"});
    QVERIFY(QFileInfo(server.localWritableFolder() + "/Road Demo").isDir());
}

// Escape and the window's close leave the dialog open while its worker runs; it then says what failed.
void TestRemoteOperations::dialogWaitsForItsWorker()
{
    const int id = addPublishedProject(QStringLiteral("Road Demo")); // its profile does not exist
    // A 300 ms start delay keeps the operation running when the 50 ms timer tries to close the
    // dialog.
    FtpRemoteOperationsDialog::setStartDelayMsForTesting(300);
    // Remove operation for an item whose profile is missing, so the worker must fail once it
    // starts.
    FtpRemoteOperationsDialog dialog(
        *Project::instance(), id, RemoteOperation::Remove, QStringLiteral("Road Demo"),
        QStringLiteral("Road Demo"),
        QStringLiteral("Please wait! We're removing your online published project."));
    bool stayedOpen = false;
    // The timer is owned by the dialog and fires inside exec's event loop.
    QTimer::singleShot(50, &dialog, [&dialog, &stayedOpen] {
        // Escape, close and reject are tried in turn; the dialog is then checked to be still shown
        // and its worker still running.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        dialog.reject();
        stayedOpen = dialog.isVisible() && dialog.isRunning();
    });
    // Blocks until the worker has finished and the dialog closes itself.
    const int result = dialog.exec();
    // Set back to 10 ms before the checks, since a failing QVERIFY returns at once and would leave
    // 300 ms for later tests.
    FtpRemoteOperationsDialog::setStartDelayMsForTesting(10);
    QVERIFY(stayedOpen);
    // The dialog still ends as rejected, and its error text names the profile as the cause.
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(dialog.errorText().contains("profile"));
}

// A profile whose password the keyring did not give never logs in with an empty one: rename and delete
// say why and change nothing, on the server or in the library, without the user's consent.
void TestRemoteOperations::unreadKeyringPasswordStopsRemoteCommands()
{
    TestServer server(Kind::PyFtp);
    QUILLET_START_SERVER(server);
    FtpInfo profile = loopbackProfile(server);
    // The password is cleared before saving, so the file holds none even before it is marked as
    // kept in the keyring.
    profile.password.clear();
    QVERIFY(saveProfile(profile));
    // The profile now loads with passwordUnread set and an empty password.
    QVERIFY(markPasswordInKeyring(kProfile));
    QVERIFY(seedPublication(server, QStringLiteral("Road Demo")));
    const int id = addPublishedProject(QStringLiteral("Road Demo"));
    m_page->fillProjects(id);
    const QString oldAddress = storedAddress(id);

    m_page->renameItem(id, QStringLiteral("Road Trip"));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // The message says both that the rename failed on the server and that the keyring could not be
    // read.
    QVERIFY(MessageBox::shownTexts().first().contains("could not be renamed on the server"));
    QVERIFY2(MessageBox::shownTexts().first().contains("keyring could not be read"),
             qPrintable(MessageBox::shownTexts().first()));
    QCOMPARE(storedAddress(id), oldAddress);
    QCOMPARE(serverDemos(server), QStringList{"Road Demo"});

    MessageBox::clearShownTexts();
    // No keeps the project after the refused delete.
    MessageBox::setNextAnswer(QMessageBox::No);
    m_page->deleteProject(id, true);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().contains("keyring could not be read"),
             qPrintable(MessageBox::shownTexts().first()));
    QVERIFY(Project::instance()->item(id));
    QCOMPARE(serverDemos(server), QStringList{"Road Demo"});
    QVERIFY(QFileInfo::exists(server.localWritableFolder() + "/demos/Road Demo/index.html"));
    // The secret it points to was left alone.
    QVERIFY(FtpUtil::loadFtpSettings().value(kProfile).passwordUnread);
}

void TestRemoteOperations::alwaysTrustTellsOfPasswordsTheKeyringKept_data()
{
    // The certificate question is raised by a publish in one row and by a rename in the other.
    QTest::addColumn<QString>("operation");
    QTest::newRow("publish") << "publish";
    QTest::newRow("rename") << "rename";
}

// "Always trust" stores the certificate with the profiles; when the keyring kept another profile's password
// back, that secret stays where it is and the user is told, as every other save of the profiles does.
void TestRemoteOperations::alwaysTrustTellsOfPasswordsTheKeyringKept()
{
    QFETCH(QString, operation);
    // A TLS server, so the connection asks about its certificate.
    TestServer server(Kind::PyFtpExplicitTls);
    QUILLET_START_SERVER(server);
    // A second profile for another host, whose password is marked below as kept back by the
    // keyring.
    FtpInfo locked = loopbackProfile(server);
    locked.host = QStringLiteral("ftp.example.com");
    QVERIFY(
        FtpUtil::saveFtpSettings({{kProfile, loopbackProfile(server)}, {QStringLiteral("Locked"), locked}}));
    QVERIFY(markPasswordInKeyring(QStringLiteral("Locked")));
    QVERIFY(seedPublication(server, QStringLiteral("Road Demo")));
    // Only trust questions and the publish dialogs are answered; Publish picks kProfile, not
    // "Locked".
    publishTrustingEverything(kProfile);
    SystemBrowser::setOpenerForTesting([](const QUrl &) { return true; });
    // addPublishedProject stores the profile and address; a screen is then added so the publish
    // row has content to upload.
    const int id = addPublishedProject(QStringLiteral("Road Demo"));
    QVERIFY(id >= 0);
    const QString item = Project::instance()->itemFolderPath(id);
    QVERIFY(giveOneStep(id));
    QVERIFY(LibraryFixture::writeBytes(item + "/Screen001/index.html", "<html><body>program</body></html>"));
    QVERIFY(LibraryFixture::writeBytes(item + "/Screen001/index_to_upload.html",
                                       "<html><body>web</body></html>"));
    m_page->fillProjects(id);

    if (operation == "publish") {
        m_page->publishProject(id);
        QVERIFY(QFileInfo::exists(server.localWritableFolder() + "/demos/Road Demo/index.html"));
    } else {
        m_page->renameItem(id, QStringLiteral("Road Trip"));
        QCOMPARE(serverDemos(server), QStringList{"Road Trip"});
    }
    // One certificate question, answered "always trust", and one message telling of the kept-back
    // password.
    QCOMPARE(m_trustDialogs.size(), 1);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY2(MessageBox::shownTexts().first().contains("keyring could not be read"),
             qPrintable(MessageBox::shownTexts().first()));
    // The message names the profile whose secret stayed in the keyring.
    QVERIFY(MessageBox::shownTexts().first().contains("Locked"));
    const FtpInfoHash stored = FtpUtil::loadFtpSettings();
    // The certificate's SHA-256 digest, as lowercase hex, is stored with the profile used.
    QCOMPARE(stored.value(kProfile).trustedCertificateSha256,
             QString::fromLatin1(server.certificate().digest(QCryptographicHash::Sha256).toHex()));
    // Saving the trusted certificate kept the other profile's password marked as unread.
    QVERIFY(stored.value(QStringLiteral("Locked")).passwordUnread);
}

// Cancel stops, OK connects once, "Always trust" stores the fingerprint with the profile so the next
// connection is not asked about, and a server with another certificate is asked about again as changed.
void TestRemoteOperations::certificatePrompt()
{
    TestServer server(Kind::PyFtpExplicitTls);
    QUILLET_START_SERVER(server);
    FtpInfo profile = loopbackProfile(server);
    QVERIFY(saveProfile(profile));
    // Installs the prompt so certificate questions come up as modal dialogs that the hook below
    // answers.
    CertificatePrompt::install();

    // What each prompt showed: its error text and its SHA-256 fingerprint text.
    struct Shown
    {
        QString error;
        QString fingerprint;
    };
    QList<Shown> shown;
    // The answer and the "always trust" state are captured by reference and changed between
    // connections.
    int answer = QDialog::Rejected;
    bool always = false;
    ModalDialog::setAnswerForTesting([&](QDialog *dialog) {
        auto *prompt = qobject_cast<SSLCertificateDlg *>(dialog);
        if (!prompt)
            return int(QDialog::Rejected);
        shown.append({prompt->form().ui_lblError->text(), prompt->form().ui_lblFingerprintSHA256->text()});
        prompt->form().ui_ckAlwaysTrust->setChecked(always);
        return answer;
    });
    // Each call uses a new FtpUtil, so every listing makes a fresh connection; the profile id ties
    // it to kProfile, whose stored digest is read back later.
    const auto list = [&](const FtpInfo &info, QString *failure) {
        FtpUtil util;
        util.setProfileId(kProfile);
        util.connectToServer(info);
        QSignalSpy listed(&util, &FtpUtil::directoryListComplete);
        QSignalSpy failed(&util, &FtpUtil::directoryListFailed);
        util.listDirectory(QString());
        // Waits up to 60 seconds for either signal; a timeout counts as failure without a reason.
        if (!QTest::qWaitFor([&] { return listed.count() + failed.count() > 0; }, 60000))
            return false;
        // The failure's first argument is its reason, kept for the checks and messages.
        if (!failed.isEmpty())
            *failure = failed.first().at(0).toString();
        return failed.isEmpty();
    };
    QString failure;

    // The first connection is rejected: one question, a "not trusted" failure.
    QVERIFY(!list(profile, &failure));
    QCOMPARE(shown.size(), 1);
    QVERIFY(failure.contains("not trusted"));
    const QString digest =
        QString::fromLatin1(server.certificate().digest(QCryptographicHash::Sha256).toHex());
    // The shown fingerprint has colons between bytes; removing them gives the hex digest.
    QCOMPARE(shown.first().fingerprint.remove(QLatin1Char(':')), digest);

    // OK alone connects once but stores nothing with the profile.
    answer = QDialog::Accepted;
    QVERIFY2(list(profile, &failure), qPrintable(failure));
    QCOMPARE(shown.size(), 2);
    QVERIFY(FtpUtil::loadFtpSettings().value(kProfile).trustedCertificateSha256.isEmpty());

    always = true;
    // With "always trust" checked, the third question stores the digest with the profile.
    QVERIFY2(list(profile, &failure), qPrintable(failure));
    QCOMPARE(shown.size(), 3);
    const FtpInfo stored = FtpUtil::loadFtpSettings().value(kProfile);
    QCOMPARE(stored.trustedCertificateSha256, digest);
    // Connecting with the stored profile asks nothing: the count stays at three, and the last
    // question did not speak of a change.
    QVERIFY2(list(stored, &failure), qPrintable(failure));
    QCOMPARE(shown.size(), 3);
    QVERIFY(!shown.last().error.contains("changed"));

    // The same profile pointed at a server with a new certificate: asked again, told that it changed.
    TestServer renewed(Kind::PyFtpExplicitTls);
    QUILLET_START_SERVER(renewed);
    FtpInfo moved = stored;
    // The stored profile with the trusted digest is pointed at the new server by its port.
    moved.port = renewed.port();
    answer = QDialog::Rejected;
    QVERIFY(!list(moved, &failure));
    QCOMPARE(shown.size(), 4);
    // The fourth question says the certificate has changed.
    QVERIFY(shown.last().error.contains("has changed"));
}

// An unknown SSH host key: Cancel stops, OK connects without writing the known hosts, "Always trust"
// writes them so the next connection is not asked about.
void TestRemoteOperations::hostKeyPrompt()
{
    TestServer server(Kind::Sftp);
    QUILLET_START_SERVER(server);
    const FtpInfo profile = loopbackProfile(server);
    // Host key questions come through the same prompt dialog as certificates.
    CertificatePrompt::install();
    QStringList fingerprints;
    int answer = QDialog::Rejected;
    bool always = false;
    ModalDialog::setAnswerForTesting([&](QDialog *dialog) {
        auto *prompt = qobject_cast<SSLCertificateDlg *>(dialog);
        if (!prompt)
            return int(QDialog::Rejected);
        fingerprints << prompt->form().ui_lblFingerprintSHA256->text();
        prompt->form().ui_ckAlwaysTrust->setChecked(always);
        return answer;
    });
    // A fresh FtpUtil per call, so every listing connects again.
    const auto list = [&] {
        FtpUtil util;
        util.connectToServer(profile);
        QSignalSpy listed(&util, &FtpUtil::directoryListComplete);
        QSignalSpy failed(&util, &FtpUtil::directoryListFailed);
        util.listDirectory(QString());
        // The wait's own result is ignored; only a completed listing counts as success.
        QTest::qWaitFor([&] { return listed.count() + failed.count() > 0; }, 60000);
        return listed.count() == 1;
    };

    QVERIFY(!list());
    // The first question showed exactly the server's host key fingerprint.
    QCOMPARE(fingerprints, QStringList{server.hostKeyFingerprint()});
    answer = QDialog::Accepted;
    QVERIFY(list());
    QCOMPARE(fingerprints.size(), 2);
    // Accepting once connects but writes no known hosts entry.
    QVERIFY(!ServerTrust::knownHostsHasEntry(server.host(), server.port()));
    always = true;
    QVERIFY(list());
    QCOMPARE(fingerprints.size(), 3);
    // With "always trust" the host and port are in the known hosts, and the last listing asks
    // nothing more.
    QVERIFY(ServerTrust::knownHostsHasEntry(server.host(), server.port()));
    QVERIFY(list());
    QCOMPARE(fingerprints.size(), 3);
}

// The key algorithm by its real name and the SHA-256 fingerprint, for the certificate the test server made.
void TestRemoteOperations::certificateDialogShowsRealAlgorithm()
{
    TestServer server(Kind::PyFtpExplicitTls);
    QUILLET_START_SERVER(server);
    const QSslCertificate certificate = server.certificate();
    QVERIFY(!certificate.isNull());
    // The request is built by hand from the test server's certificate; no connection is made.
    ServerTrustRequest request;
    request.host = server.host();
    request.port = server.port();
    request.error = QSslError(QSslError::SelfSignedCertificate, certificate);
    SSLCertificateDlg dialog(nullptr, request);
    // "RSA" for an RSA key, "EC" for an elliptic curve key, "?" for any other.
    const QString expected = certificate.publicKey().algorithm() == QSsl::Rsa  ? "RSA"
                             : certificate.publicKey().algorithm() == QSsl::Ec ? "EC"
                                                                               : "?";
    QCOMPARE(dialog.form().ui_lblPublicKeyAlg->text(), expected);
    QCOMPARE(dialog.form().ui_lblHost->text(), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // With the colons removed, the shown fingerprint equals the certificate's SHA-256 digest in
    // hex.
    QCOMPARE(dialog.form().ui_lblFingerprintSHA256->text().remove(':'),
             QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex()));
    // The label text is compared exactly, two spaces included.
    QCOMPARE(dialog.form().ui_ckAlwaysTrust->text(), QStringLiteral("Always  trust this certificate"));
    QVERIFY(!dialog.form().ui_lblSubjectCommonName->text().isEmpty());
    // Enter alone does not trust a server.
    QVERIFY(dialog.form().ui_bb->button(QDialogButtonBox::Cancel)->isDefault());
}

void TestRemoteOperations::hostKeyPromptSaysOnlyWhatIsTrue_data()
{
    // Whether the key is flagged as changed, and the exact text the prompt must show.
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown key") << false << "The server's host key is not in the list of known hosts.";
    QTest::newRow("changed key")
        << true
        << "The server's host key has changed since you trusted it. Trust the new key "
           "only if you know why it changed.";
}

// A changed key is in the known hosts (under its old value): the prompt does not call it unknown too.
void TestRemoteOperations::hostKeyPromptSaysOnlyWhatIsTrue()
{
    QFETCH(bool, changed);
    QFETCH(QString, text);
    // A host key request built by hand with a fixed fingerprint string; no server is started.
    ServerTrustRequest request;
    request.kind = ServerTrustRequest::Kind::HostKey;
    request.host = QStringLiteral("127.0.0.1");
    request.port = 2222;
    request.hostKeyFingerprint = QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
    request.changed = changed;
    SSLCertificateDlg dialog(nullptr, request);
    // The error label holds exactly the row's text and nothing else.
    QCOMPARE(dialog.form().ui_lblError->text(), text);
}

// QTEST_MAIN creates the application object and runs the slots of TestRemoteOperations in order.
QTEST_MAIN(TestRemoteOperations)
#include "TestRemoteOperations.moc"
