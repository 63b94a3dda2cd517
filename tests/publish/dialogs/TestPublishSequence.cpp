// The publish sequence and its profile choice: what is stored, opened and told for each way it can end.
#include "LibraryFixture.h"
#include "ServerProfiles.h"
#include "TestServers.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "model/StepFlowProperties.h"
#include "model/StoreFile.h"
#include "platform/CoreDumps.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"
#include "publish/PublicationRecord.h"
#include "publish/UploadObject.h"
#include "publish/dialogs/PublishSelectDialog.h"
#include "publish/dialogs/PublishSequence.h"
#include "publish/dialogs/UploadDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"
#include "widgets/SystemBrowser.h"

#include <QComboBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// How a cancel that cut a file written in place ends.
const QString kCancelledIncomplete =
    UploadObject::cancelledText() +
    QStringLiteral("\n\nThese published files are incomplete on the server, as writing them in place broke "
                   "off:\nRoad Demo/big.bin (65536 of 1048576 bytes)");

FtpInfo profileWithWebRoot(const QString &webRoot)
{
    FtpInfo info;
    info.host = QStringLiteral("127.0.0.1");
    info.userName = QStringLiteral("someone");
    info.webRoot = webRoot;
    return info;
}

// Writes the whole settings file from (id, web root) pairs. A repeated id replaces the earlier
// entry, because QHash::insert overwrites. The save result is passed back so callers can QVERIFY
// it.
bool saveProfiles(const QList<QPair<QString, QString>> &idsAndWebRoots)
{
    FtpInfoHash profiles;
    for (const auto &entry : idsAndWebRoots)
        profiles.insert(entry.first, profileWithWebRoot(entry.second));
    return FtpUtil::saveFtpSettings(profiles);
}

// Collects the combo's item texts in index order. An empty combo gives an empty list, which lets a
// test compare both the size and the contents of the profile list.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestPublishSequence : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void publishedAddress_data();
    void publishedAddress();
    void selectDialogProfiles();
    void sequenceEnds_data();
    void sequenceEnds();
    void failedBuildIsNotBlamedOnTheServer();
    void groupMemberThatCannotBeOpenedIsNamed();
    void warnsOfWhatStopsTheVisitor_data();
    void warnsOfWhatStopsTheVisitor();
    void unreadPasswordIsAskedForThisRun_data();
    void unreadPasswordIsAskedForThisRun();

private:
    // URLs passed to the browser opener during one test, in call order. init empties it.
    QList<QUrl> m_opened;
    // The value the browser opener returns. False makes the sequence believe no browser could be
    // opened. init resets it to true, and sequenceEnds sets it from its data row.
    bool m_browserOpens = true;
};

// Each test starts from an empty library, no stored profiles (the settings file is removed), no
// recorded message texts and a browser opener that records every URL.
void TestPublishSequence::init()
{
    QVERIFY(LibraryFixture::resetLibraryRoot());
    Project::instance()->clear();
    QFile::remove(FtpUtil::settingsFilePath());
    MessageBox::clearShownTexts();
    // Yes makes any confirmation box go ahead unless a test sets another answer before its run.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    m_opened.clear();
    m_browserOpens = true;
    // The opener captures this test object and only records the URL; it never starts a real
    // browser. cleanup removes it, so it is never called after the object is gone.
    SystemBrowser::setOpenerForTesting([this](const QUrl &url) {
        m_opened << url;
        return m_browserOpens;
    });
}

// Clears every testing hook and the preset answer. Several hooks capture a finished test's locals
// by reference, such as uploads and editorCalls, and must not be called again by a later test.
void TestPublishSequence::cleanup()
{
    ModalDialog::setAnswerForTesting(nullptr);
    PublishSequence::setUploaderForTesting(nullptr);
    PublishSelectDialog::setProfileEditorForTesting(nullptr);
    SystemBrowser::setOpenerForTesting(nullptr);
    MessageBox::clearNextAnswer();
}

// A web root with or without a trailing slash gives one slash before the name. The name is
// percent-encoded as one path segment. An empty result means no usable address.
void TestPublishSequence::publishedAddress_data()
{
    QTest::addColumn<QString>("webRoot");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("no trailing slash") << "http://example.test/demos"
                                       << "Road"
                                       << "http://example.test/demos/Road/index.html";
    QTest::newRow("trailing slash") << "http://example.test/demos/"
                                    << "Road"
                                    << "http://example.test/demos/Road/index.html";
    QTest::newRow("blank encoded") << "https://example.test"
                                   << "Road Demo"
                                   << "https://example.test/Road%20Demo/index.html";
    // '?', '#' and '%' become %3F, %23 and %25, so they stay inside the folder name instead of
    // starting a query or fragment.
    QTest::newRow("query and fragment characters") << "https://example.test"
                                                   << "A?b#c%"
                                                   << "https://example.test/A%3Fb%23c%25/index.html";
    // Non-ASCII letters are encoded as their UTF-8 bytes: é becomes %C3%A9.
    QTest::newRow("non-ascii") << "https://example.test"
                               << "Démo"
                               << "https://example.test/D%C3%A9mo/index.html";
    // The scheme is recognised regardless of case and kept exactly as typed.
    QTest::newRow("upper-case scheme") << "HTTPS://example.test"
                                       << "Road"
                                       << "HTTPS://example.test/Road/index.html";
    QTest::newRow("empty web root") << ""
                                    << "Road"
                                    << "";
    QTest::newRow("scheme only") << "http://"
                                 << "Road"
                                 << "";
    QTest::newRow("ftp address") << "ftp://example.test/demos"
                                 << "Road"
                                 << "";
    // Only http and https roots give an address: ftp and javascript give none, and so does a root
    // with no host.
    QTest::newRow("script address") << "javascript:alert(1)"
                                    << "Road"
                                    << "";
    // Names that cannot be a single folder (empty, "..", or containing a slash) give no address.
    QTest::newRow("empty name") << "http://example.test"
                                << ""
                                << "";
    QTest::newRow("dot dot name") << "http://example.test"
                                  << ".."
                                  << "";
    QTest::newRow("slash in name") << "http://example.test"
                                   << "a/b"
                                   << "";
}

void TestPublishSequence::publishedAddress()
{
    QFETCH(QString, webRoot);
    QFETCH(QString, name);
    QFETCH(QString, address);
    // Compares the exact string, so any change in encoding or slashes fails the row.
    QCOMPARE(PublicationRecord::publishedAddress(webRoot, name), address);
}

// The choice lists the stored profiles, starts on the document's one, and Add, Edit and Delete change the
// stored profiles at once.
void TestPublishSequence::selectDialogProfiles()
{
    {
        // No document profile and no stored profiles (init removed the file). Only Add can be
        // used, and the title takes the document name.
        PublishSelectDialog empty(QString(), QStringLiteral("Road"));
        QCOMPARE(empty.windowTitle(), QStringLiteral("Publish Road"));
        QCOMPARE(empty.form().ui_cbUploadIds->count(), 0);
        QVERIFY(!empty.form().ui_pbPublish->isEnabled());
        QVERIFY(!empty.form().ui_pbEdit->isEnabled());
        QVERIFY(!empty.form().ui_pbDelete->isEnabled());
        QVERIFY(empty.form().ui_pbAdd->isEnabled());
    }

    // Stored before the dialog is built, so its list holds both profiles from the start.
    QVERIFY(saveProfiles({{"first", "http://a.test"}, {"second", "http://b.test"}}));
    // The document's profile id "second" is preselected, and with a selection Publish is enabled.
    PublishSelectDialog dialog(QStringLiteral("second"), QStringLiteral("Road"));
    QCOMPARE(dialog.form().ui_cbUploadIds->currentText(), QStringLiteral("second"));
    QVERIFY(dialog.form().ui_pbPublish->isEnabled());

    // Add: the wizard's saved id is chosen without the user touching the list.
    QStringList editorCalls;
    // Stands in for the profile wizard. It records the id it was opened with, stores a profile
    // "third" and returns that id padded with blanks. The dialog is still expected to select
    // "third", so the returned id is trimmed. A failed save returns an empty string.
    PublishSelectDialog::setProfileEditorForTesting([&editorCalls](const QString &id, QWidget *) {
        editorCalls << id;
        FtpInfoHash profiles = FtpUtil::loadFtpSettings();
        profiles.insert(QStringLiteral("third"), profileWithWebRoot(QStringLiteral("http://c.test")));
        return FtpUtil::saveFtpSettings(profiles) ? QStringLiteral(" third ") : QString();
    });
    dialog.form().ui_pbAdd->click();
    // Add opens the editor with a null id, meaning a new profile.
    QCOMPARE(editorCalls, QStringList{QString()});
    QCOMPARE(dialog.form().ui_cbUploadIds->currentText(), QStringLiteral("third"));
    QCOMPARE(dialog.selectedProfileId, QStringLiteral("third"));
    // Edit opens the editor on the currently selected id.
    dialog.form().ui_pbEdit->click();
    QCOMPARE(editorCalls.last(), QStringLiteral("third"));

    // Delete asks first; No keeps the profile, Yes removes it from the file and the list.
    MessageBox::setNextAnswer(QMessageBox::No);
    // The answer is No, so Delete must leave the stored profile in place.
    dialog.form().ui_pbDelete->click();
    QVERIFY(FtpUtil::loadFtpSettings().contains(QStringLiteral("third")));
    MessageBox::setNextAnswer(QMessageBox::Yes);
    dialog.form().ui_pbDelete->click();
    // The confirmation text is the last box shown, which checks that Delete asked before removing.
    QVERIFY(MessageBox::shownTexts().last().startsWith("Deleting FTP Profiles cannot be reverted."));
    QVERIFY(!FtpUtil::loadFtpSettings().contains(QStringLiteral("third")));
    // The list shrinks back to the two profiles stored at the start.
    QCOMPARE(comboTexts(dialog.form().ui_cbUploadIds).size(), 2);
    QVERIFY(!comboTexts(dialog.form().ui_cbUploadIds).contains(QStringLiteral("third")));

    // Publish accepts the dialog and reports the chosen id in selectedProfileId.
    dialog.form().ui_cbUploadIds->setCurrentText(QStringLiteral("first"));
    dialog.form().ui_pbPublish->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedProfileId, QStringLiteral("first"));
}

// Each row is one way a run ends. told is text the single box must contain (empty means no box).
// storedProfile and storedAddress are what the document holds on disk afterwards.
void TestPublishSequence::sequenceEnds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("webRoot");
    QTest::addColumn<bool>("choose");
    // -1: the upload must not run; 0 failed, 1 sent, 2 cancelled, 3 writing in place declined, 4 cancelled
    // with a file left incomplete
    QTest::addColumn<int>("uploadResult");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("storedProfile");
    QTest::addColumn<QString>("storedAddress");
    QTest::addColumn<bool>("browserOpens");

    // The address saved before the run; a row that expects it afterwards expects it untouched.
    const QString old = QStringLiteral("http://old.test/Road%20Demo/index.html");
    QTest::newRow("published") << "Road Demo"
                               << "http://example.test/demos" << true << 1 << QString() << "p"
                               << "http://example.test/demos/Road%20Demo/index.html" << true;
    // Where no browser opens, the user still learns that it worked and where the demo is.
    QTest::newRow("published, no browser")
        << "Road Demo"
        << "http://example.test/demos" << true << 1
        << "The demo was published. No web browser could be opened to show it: open "
           "http://example.test/demos/Road%20Demo/index.html in your browser."
        << "p"
        << "http://example.test/demos/Road%20Demo/index.html" << false;
    // Rejecting the choice keeps the document's old profile id "old" and runs no upload.
    QTest::newRow("choice cancelled")
        << "Road Demo"
        << "http://example.test/demos" << false << -1 << QString() << "old" << old << true;
    // The uploader's error text is appended after the fixed failure advice and a blank line.
    QTest::newRow("upload failed")
        << "Road Demo"
        << "http://example.test/demos" << true << 0
        << "Upload Failed! Please check your FTP settings and/or network connection.\n\nrefused by the test"
        << "p" << old << true;
    // A cancel is no failure: the box says that and nothing more.
    QTest::newRow("upload cancelled")
        << "Road Demo"
        << "http://example.test/demos" << true << 2 << "The upload was cancelled."
        << "p" << old << true;
    // Nor is the user's no to writing files in place a matter of settings or the network.
    QTest::newRow("cancelled, a file left incomplete")
        << "Road Demo"
        << "http://example.test/demos" << true << 4 << kCancelledIncomplete << "p" << old << true;
    // Declining in-place writing shows only the declined text, with no settings advice.
    QTest::newRow("in-place writing declined")
        << "Road Demo"
        << "http://example.test/demos" << true << 3 << IncrementalUpload::inPlaceDeclinedText() << "p" << old
        << true;
    // An empty web root stops the run before any upload and names the missing address.
    QTest::newRow("profile without web address") << "Road Demo"
                                                 << "" << true << -1 << "has no web address"
                                                 << "p" << old << true;
    // An empty document name cannot form a folder, so nothing is uploaded.
    QTest::newRow("name that is no folder name")
        << ""
        << "http://example.test/demos" << true << -1 << "no name that can be used"
        << "p" << old << true;
}

// Whatever the end, the choice of profile is kept once made; an address is stored and opened only after
// an upload that succeeded, and every other end says why.
void TestPublishSequence::sequenceEnds()
{
    QFETCH(QString, name);
    QFETCH(QString, webRoot);
    QFETCH(bool, choose);
    QFETCH(int, uploadResult);
    QFETCH(QString, told);
    QFETCH(QString, storedProfile);
    QFETCH(QString, storedAddress);
    QFETCH(bool, browserOpens);
    // The browser opener installed by init reads this field.
    m_browserOpens = browserOpens;

    // "p" is the only stored profile, and it carries the row's web root.
    QVERIFY(saveProfiles({{"p", webRoot}}));
    // A plain demo item with no parent group (-1). The id is checked against the one the uploader
    // receives.
    const int id = Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"),
                                                QStringLiteral("Road Demo"), QString(), false, -1);
    // QScopedPointer owns the opened document and deletes it when the test ends.
    QScopedPointer<Document> document(Project::instance()->openDocument(id));
    // One screen with one step, so the no-steps warning never adds a box here.
    LibraryFixture::addScreen(*document, QStringLiteral("page"), {LibraryFixture::makeStep(1)});
    document->setProperty("document.name", name);
    // "old" is not a stored profile. A profile id read back as "p" therefore proves the choice was
    // saved.
    document->setProperty("document.ftp.id", "old");
    document->setProperty("document.publish.url", "http://old.test/Road%20Demo/index.html");
    // Saved so that the reread below compares against what is on disk.
    QVERIFY(document->save());

    // Answers every modal dialog without showing it. The profile choice clicks Publish when the
    // row chooses; any other dialog, and a choice not made, is rejected.
    ModalDialog::setAnswerForTesting([choose](QDialog *dialog) {
        auto *select = qobject_cast<PublishSelectDialog *>(dialog);
        if (!select || !choose)
            return int(QDialog::Rejected);
        select->form().ui_pbPublish->click();
        return select->result();
    });
    // Counts uploader calls; uploadAddress keeps the address the uploader was given.
    int uploads = 0;
    QString uploadAddress;
    // The uploader rejects any other project or document. It sets the error text for the row's
    // result and succeeds only for result 1. Example: result 3 sets the in-place declined text and
    // returns false.
    PublishSequence::setUploaderForTesting(
        [&](int projectId, Document *uploaded, const QString &address, QWidget *, QString *error) {
            ++uploads;
            uploadAddress = address;
            if (projectId != id || uploaded != document.data())
                return false;
            *error = uploadResult == 2   ? UploadObject::cancelledText()
                     : uploadResult == 3 ? IncrementalUpload::inPlaceDeclinedText()
                     : uploadResult == 4 ? kCancelledIncomplete
                                         : QStringLiteral("refused by the test");
            return uploadResult == 1;
        });
    QString shownAddress;
    PublishSequence::Hooks hooks;
    // The published hook receives the address the sequence reports after a successful upload.
    hooks.published = [&shownAddress](const QString &address) { shownAddress = address; };

    // No parent widget, and the hooks set above.
    const bool published = PublishSequence::run(document.data(), id, nullptr, hooks);
    QCOMPARE(published, uploadResult == 1);
    QCOMPARE(uploads, uploadResult == -1 ? 0 : 1);
    // For cancel-like ends the box list must equal told exactly: nothing else is shown.
    if (uploadResult >= 2)
        QCOMPARE(MessageBox::shownTexts(), QStringList{told});

    // Reopened from disk to see what the run actually stored.
    QScopedPointer<Document> reread(Project::instance()->openDocument(id));
    QCOMPARE(reread->property("document.ftp.id").toString(), storedProfile);
    QCOMPARE(reread->property("document.publish.url").toString(), storedAddress);
    if (told.isEmpty()) {
        QCOMPARE(MessageBox::shownTexts(), QStringList());
    } else {
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY2(MessageBox::shownTexts().first().contains(told),
                 qPrintable(MessageBox::shownTexts().first()));
    }
    // On success the uploader, the hook, the stored value and the opened URL (without its query)
    // all carry one address.
    if (published) {
        QCOMPARE(uploadAddress, storedAddress);
        QCOMPARE(shownAddress, storedAddress);
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().adjusted(QUrl::RemoveQuery).toString(QUrl::FullyEncoded), storedAddress);
        // The opened URL has a query of the form r=n with n from 0 to 100. mid(2) skips "r=", so
        // "r=42" gives 42.
        const int r = m_opened.first().query().mid(2).toInt();
        QVERIFY(m_opened.first().query().startsWith("r=") && r >= 0 && r <= 100);
    } else {
        // Any other end opens nothing and never calls the published hook.
        QVERIFY(m_opened.isEmpty());
        QVERIFY(shownAddress.isEmpty());
    }
}

// A run whose build fails never reached the server: the box says that the files could not be made and why,
// and does not send the user to the FTP settings.
void TestPublishSequence::failedBuildIsNotBlamedOnTheServer()
{
    QVERIFY(saveProfiles({{"p", "http://example.test/demos"}}));
    const int id = Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"),
                                                QStringLiteral("Gallery"), QString(), false, -1);
    QScopedPointer<Document> document(Project::instance()->openDocument(id));
    const DocumentPage *screen =
        LibraryFixture::addScreen(*document, QStringLiteral("page"), {LibraryFixture::makeStep(1)});
    // The page file the build would publish for this screen.
    const QString page = screen->folderPath(document->folderPath()) + QStringLiteral("/index_to_upload.html");
    {
        QFile file(page);
        // Extends the file to ten MiB past the screen page limit, so preparing the files fails
        // before anything is sent.
        QVERIFY(file.open(QIODevice::WriteOnly) &&
                file.resize(StoreFileLimit::kScreenPage + 10 * 1024 * 1024));
    }
    document->setProperty("document.ftp.id", "p");
    QVERIFY(document->save());

    // Zero delay lets the upload dialog start its work at once.
    UploadDialog::setStartDelayMs(0);
    // No uploader hook is set (cleanup cleared it), so the upload dialog itself runs and meets the
    // oversized file.
    ModalDialog::setAnswerForTesting([](QDialog *dialog) {
        if (auto *upload = qobject_cast<UploadDialog *>(dialog))
            return upload->exec();
        auto *select = qobject_cast<PublishSelectDialog *>(dialog);
        if (!select)
            return int(QDialog::Rejected);
        select->form().ui_pbPublish->click();
        return select->result();
    });
    // Empty hooks; the run must report that nothing was published.
    QVERIFY(!PublishSequence::run(document.data(), id, nullptr, {}));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    const QString told = MessageBox::shownTexts().first();
    QVERIFY2(
        told.startsWith(QStringLiteral("The demo was not published: its files could not be prepared, and "
                                       "nothing was sent.")),
        qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("is too large to publish")), qPrintable(told));
    // The message must not mention FTP, since the server was never reached.
    QVERIFY(!told.contains(QStringLiteral("FTP")));
    QVERIFY(m_opened.isEmpty());
    // No published address is recorded on the document.
    QVERIFY(document->publishedAddress().isEmpty());
}

// A group's member whose project file cannot be read is not in the publication, and the user hears which
// and why when the rest of the group was published: the published menu no longer lists it.
void TestPublishSequence::groupMemberThatCannotBeOpenedIsNamed()
{
    // A real local FTP server, so the group's files are actually written.
    TestSupport::TestServer server(TestSupport::TestServer::Kind::PyFtp);
    QUILLET_START_SERVER(server);
    // The profile carries the server's connection details; the web root is set only so a published
    // address can be formed.
    FtpInfo profile = TestSupport::profileFor(server);
    profile.webRoot = QStringLiteral("http://example.test/demos");
    QVERIFY(FtpUtil::saveFtpSettings({{QStringLiteral("p"), profile}}));
    // A group item (true, with no URL) with two demo members parented to it.
    const int group = Project::instance()->addItem(QString(), QStringLiteral("Suite"), QString(), true, -1);
    const int good = Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Good"),
                                                  QString(), false, group);
    const int broken = Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"),
                                                    QStringLiteral("Broken"), QString(), false, group);
    // All three items must have been created before their ids are used.
    QVERIFY(group > 0 && good > 0 && broken > 0);
    {
        // Scoped so the member is saved and closed before the group is opened.
        QScopedPointer<Document> member(Project::instance()->openDocument(good));
        QVERIFY(member);
        const DocumentPage *screen =
            LibraryFixture::addScreen(*member, QStringLiteral("page"), {LibraryFixture::makeStep(1)});
        // Gives the good member a page whose content is uploaded.
        QVERIFY(LibraryFixture::writeBytes(
            screen->folderPath(member->folderPath()) + QStringLiteral("/index.html"), "<p>the good demo</p>"));
        QVERIFY(member->save());
    }
    // Truncated JSON, so the broken member's project file cannot be parsed.
    QVERIFY(LibraryFixture::writeBytes(Project::instance()->itemFolderPath(broken) +
                                           QStringLiteral("/project.json"),
                                       "{ \"pages\": [ cut off"));
    QScopedPointer<Document> document(Project::instance()->openDocument(group));
    QVERIFY(document);
    document->setProperty("document.ftp.id", "p");
    QVERIFY(document->save());

    UploadDialog::setStartDelayMs(0);
    // The upload dialog is executed for real; the profile choice clicks Publish.
    ModalDialog::setAnswerForTesting([](QDialog *dialog) {
        if (auto *upload = qobject_cast<UploadDialog *>(dialog))
            return upload->exec();
        auto *select = qobject_cast<PublishSelectDialog *>(dialog);
        if (!select)
            return int(QDialog::Rejected);
        select->form().ui_pbPublish->click();
        return select->result();
    });
    // Ok answers the informational box about the broken member.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // The run still counts as published because the rest of the group went up.
    QVERIFY(PublishSequence::run(document.data(), group, nullptr, {}));

    // Exactly one box names "Broken" in quotes.
    const QStringList told = MessageBox::shownTexts().filter(QStringLiteral("\"Broken\""));
    QCOMPARE(told.size(), 1);
    QVERIFY2(
        told.first().startsWith(QStringLiteral("These demos of the group could not be opened and were not "
                                               "published; the published menu does not list them:\n\n"
                                               "\"Broken\": ")),
        qPrintable(told.first()));
    // The message also names project.json as the file that could not be read.
    QVERIFY2(told.first().contains(QStringLiteral("project.json")), qPrintable(told.first()));
    // The menu written to the server under the group's folder lists only the good member.
    const QJsonArray projects =
        QJsonDocument::fromJson(
            TestSupport::readFile(server.localWritableFolder() + QStringLiteral("/Suite/assets/menu.json")))
            .object()
            .value(QStringLiteral("projects"))
            .toArray();
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects.first().toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Good"));
    // One browser open for the published group.
    QCOMPARE(m_opened.size(), 1);
}

namespace {

// A lead form whose Submit button sends to address.
StepAction *leadStep(int order, const QString &address)
{
    // The step's widget is set to "lead", and the address goes on the custom button just added,
    // which is the last one.
    StepAction *step = LibraryFixture::makeStep(order);
    step->setWidget(QStringLiteral("lead"));
    step->addCustomButton(QStringLiteral("Submit"), QStringLiteral("submit"));
    step->flow()->customButtons().last()->setProperty(FlowButtonKey::actionUrl, address);
    return step;
}

} // namespace

// Each row builds a demo or a group and says which box, if any, must appear and how the user
// answers it.
void TestPublishSequence::warnsOfWhatStopsTheVisitor_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("leadAddress"); // null: no lead step; the demo (or first member) has no steps
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("told");

    // A lead form posting to a web address draws no warning, so No is never asked.
    QTest::newRow("steps and a lead form that sends")
        << false << "https://leads.test/form" << QMessageBox::No << QString();
    QTest::newRow("lead form on http still sends")
        << false << "http://leads.test/form" << QMessageBox::No << QString();
    // A null leadAddress leaves a plain demo with no screen at all; answering Yes publishes
    // anyway.
    QTest::newRow("no steps, published anyway")
        << false << QString() << QMessageBox::Yes
        << "\"Road Demo\" has no steps: its visitors only see its first screen.\n\nPublish anyway?";
    QTest::newRow("no steps, not published") << false << QString() << QMessageBox::No << "has no steps";
    QTest::newRow("lead form without address")
        << false << "" << QMessageBox::No
        << "Step 2 of \"Road Demo\" is a lead form whose Submit button has no address: visitors' details can "
           "never be sent.";
    // An address of only blanks counts as no address.
    QTest::newRow("lead form with blanks") << false << "   " << QMessageBox::No << "Step 2 of";
    // A mail address is treated as one that cannot send visitors' details.
    QTest::newRow("lead form to a mail address")
        << false << "mailto:a@b.test" << QMessageBox::No << "Step 2 of";
    // Only the first member lacks steps; the warning names it even though the other member has
    // steps.
    QTest::newRow("group member without steps")
        << true << QString() << QMessageBox::No << "\"First Member\" has no steps";
    QTest::newRow("group member's lead form without address")
        << true << "" << QMessageBox::Yes << "Step 2 of \"First Member\" is a lead form";
}

// Publish says before uploading what would stop in the visitor's browser; the upload runs only when the
// user goes on.
void TestPublishSequence::warnsOfWhatStopsTheVisitor()
{
    QFETCH(bool, group);
    QFETCH(QString, leadAddress);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, told);
    MessageBox::setNextAnswer(answer);

    // The profile's web root is valid, so only the visitor warnings can stop the run.
    QVERIFY(saveProfiles({{"p", "http://example.test/demos"}}));
    Project *library = Project::instance();
    int id = -1;
    QScopedPointer<Document> document;
    // The group gets two members. "Full Member" always has a step; "First Member" gets screens
    // only when a lead address is given.
    if (group) {
        id = library->addItem(QString(), QStringLiteral("Road Demo"), QString(), true, -1);
        const int member = library->addItem(QStringLiteral("http://127.0.0.1/"),
                                            QStringLiteral("First Member"), QString(), false, id);
        const int full = library->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Full Member"),
                                          QString(), false, id);
        // Saved and closed before the group document is opened.
        QScopedPointer<Document> withSteps(library->openDocument(full));
        LibraryFixture::addScreen(*withSteps, QStringLiteral("page"), {LibraryFixture::makeStep(1)});
        QVERIFY(withSteps->save());
        if (!leadAddress.isNull()) {
            QScopedPointer<Document> withLead(library->openDocument(member));
            LibraryFixture::addScreen(*withLead, QStringLiteral("page"),
                                      {LibraryFixture::makeStep(1), leadStep(2, leadAddress)});
            QVERIFY(withLead->save());
        }
        // The group is opened after its members are saved, so it sees their content.
        document.reset(library->openDocument(id));
    } else {
        id = library->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Road Demo"), QString(),
                              false, -1);
        document.reset(library->openDocument(id));
        // A plain demo gets its screen only when a lead address is given; otherwise it has no
        // steps.
        if (!leadAddress.isNull())
            LibraryFixture::addScreen(*document, QStringLiteral("page"),
                                      {LibraryFixture::makeStep(1), leadStep(2, leadAddress)});
    }
    QVERIFY(document);
    // The profile's id, so the choice dialog starts on "p".
    document->setProperty("document.ftp.id", "p");
    QVERIFY(document->save());

    ModalDialog::setAnswerForTesting([](QDialog *dialog) {
        auto *select = qobject_cast<PublishSelectDialog *>(dialog);
        if (!select)
            return int(QDialog::Rejected);
        select->form().ui_pbPublish->click();
        return select->result();
    });
    int uploads = 0;
    // Counts uploads and always succeeds, so the result of the run depends only on the warning.
    PublishSequence::setUploaderForTesting([&](int, Document *, const QString &, QWidget *, QString *) {
        ++uploads;
        return true;
    });

    const bool published = PublishSequence::run(document.data(), id, nullptr, {});
    const bool warned = !told.isEmpty();
    // At most one box: the warning, or none.
    QCOMPARE(MessageBox::shownTexts().size(), warned ? 1 : 0);
    if (warned)
        QVERIFY2(MessageBox::shownTexts().first().contains(told),
                 qPrintable(MessageBox::shownTexts().first()));
    // The upload runs when there was no warning or the user said Yes. Example: "no steps, not
    // published" warns, gets No, and neither uploads nor publishes.
    const bool goesOn = !warned || answer == QMessageBox::Yes;
    QCOMPARE(uploads, goesOn ? 1 : 0);
    QCOMPARE(published, goesOn);
}

void TestPublishSequence::unreadPasswordIsAskedForThisRun_data()
{
    QTest::addColumn<QString>("typed"); // null: the user cancels

    // Cancelled first: a password typed is held for the rest of the run.
    QTest::newRow("cancelled") << QString();
    // A non-null password that the upload must receive.
    QTest::newRow("typed") << QStringLiteral("typed-for-now");
}

// The profile's password is in a keyring that gives nothing now (here none runs, as after a restart with
// the keyring locked): before any upload the user hears which password is missing and why, and may type
// it. The upload gets it; no file and no keyring does.
void TestPublishSequence::unreadPasswordIsAskedForThisRun()
{
    QFETCH(QString, typed);

    // A profile written by hand in the file's stored form: username and password are compressed
    // and then base64-encoded. The password is compressed empty bytes and is marked as kept in a
    // keyring.
    const QJsonObject stored{{"id", "kept"},
                             {"host", "127.0.0.1"},
                             {"webroot", "http://example.test/demos"},
                             {"username", QString::fromLatin1(qCompress(QByteArray("someone")).toBase64())},
                             {"password", QString::fromLatin1(qCompress(QByteArray()).toBase64())},
                             {"passwordInKeyring", true}};
    QFile file(FtpUtil::settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"ftpInfos", QJsonArray{stored}}}).toJson());
    file.close();
    // Loading sees the keyring entry it cannot read and marks the password unread.
    QVERIFY(FtpUtil::loadFtpSettings().value("kept").passwordUnread);

    const int id = Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Road"),
                                                QString(), false, -1);
    QScopedPointer<Document> document(Project::instance()->openDocument(id));
    LibraryFixture::addScreen(*document, QStringLiteral("page"), {LibraryFixture::makeStep(1)});
    // The document uses the hand-written profile, so the sequence has to find its password
    // missing.
    document->setProperty("document.ftp.id", "kept");
    QVERIFY(document->save());

    QString asked;
    // Starts true, so the check below passes only if the prompt ran and saw core dumps off.
    bool dumpsAllowedWhenAsked = true;
    // Publish on the profile choice. For the input dialog it records the prompt and the core-dump
    // state, and answers only a password-mode prompt, and only when a password is given.
    ModalDialog::setAnswerForTesting([&](QDialog *dialog) {
        if (auto *select = qobject_cast<PublishSelectDialog *>(dialog)) {
            select->form().ui_pbPublish->click();
            return select->result();
        }
        auto *input = qobject_cast<QInputDialog *>(dialog);
        if (!input)
            return int(QDialog::Rejected);
        asked = input->labelText();
        dumpsAllowedWhenAsked = coreDumpsAllowed();
        if (input->textEchoMode() != QLineEdit::Password || typed.isNull())
            return int(QDialog::Rejected);
        input->setTextValue(typed);
        return int(QDialog::Accepted);
    });
    QString uploadedWith;
    // Reads the profile the same way the upload would, so the typed password must come back from
    // loading the settings for this run.
    PublishSequence::setUploaderForTesting([&](int, Document *, const QString &, QWidget *, QString *) {
        // As the upload finds the profile.
        uploadedWith = FtpUtil::loadFtpSettings().value("kept").password;
        return true;
    });

    // No parent and no hooks; the run itself must ask for the password.
    const bool published = PublishSequence::run(document.data(), id, nullptr, {});
    QVERIFY2(asked.contains("\"kept\" is not available: it is kept in a keyring, and no keyring is running"),
             qPrintable(asked));
    // Core dumps are off while the password is being typed.
    QVERIFY(!dumpsAllowedWhenAsked);
    // Cancelling stops the run before the upload, so uploadedWith stays null and equals the null
    // typed value.
    QCOMPARE(published, !typed.isNull());
    QCOMPARE(uploadedWith, typed);
    // Asking is done by the input dialog alone; no message box is shown.
    QCOMPARE(MessageBox::shownTexts(), QStringList());

    // Another save of the profiles keeps the keyring's entry named and puts nothing in the file.
    QVERIFY(FtpUtil::saveFtpSettings(FtpUtil::loadFtpSettings()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject written =
        QJsonDocument::fromJson(file.readAll()).object().value("ftpInfos").toArray().first().toObject();
    QCOMPARE(written.value("passwordInKeyring").toBool(), true);
    // The password field keeps the compressed empty value, so the typed password never reaches the
    // file.
    QCOMPARE(written.value("password").toString(), stored.value("password").toString());
}

QTEST_MAIN(TestPublishSequence)
#include "TestPublishSequence.moc"
