// The upload dialog against servers that are not simply there and well: an SSH host key trusted once or
// for always, a server that freezes in the middle of an upload, one whose disk is full, and ones that will
// not rename onto an existing name.
#include "FtpManager/CFtpSession.h"
#include "FtpManager/CFtpSocket.h"
#include "ServerProfiles.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServers.h"
#include "UploadFixture.h"
#include "model/Document.h"
#include "model/Project.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"
#include "publish/ServerTrust.h"
#include "publish/UploadObject.h"
#include "publish/dialogs/SSLCertificateDlg.h"
#include "publish/dialogs/UploadDialog.h"
#include "ui_SSLCertificateDlg.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QMessageAuthenticationCode>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using TestSupport::readFile;
using TestSupport::TestServer;
using TestSupport::writeFile;
using Kind = TestServer::Kind;

namespace {

const QString kProfileId = QStringLiteral("loopback");
const QString kDemo = QStringLiteral("Tour");

// Publications go straight into the login folder.
FtpInfo loopbackProfile(const TestServer &server)
{
    FtpInfo info = TestSupport::profileFor(server);
    info.projectPath.clear();
    info.webRoot = QStringLiteral("https://demos.test");
    return info;
}

// A made-up ed25519 public key line for `host`, as ssh writes it.
QByteArray fakeKeyLine(const QByteArray &host, char seed)
{
    QByteArray blob;
    const auto string = [&blob](const QByteArray &bytes) {
        const quint32 size = quint32(bytes.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            blob += char((size >> shift) & 0xff);
        blob += bytes;
    };
    string("ssh-ed25519");
    string(QByteArray(32, seed));
    return host + " ssh-ed25519 " + blob.toBase64() + '\n';
}

// The hashed form ssh writes with HashKnownHosts: "|1|salt|HMAC-SHA1(salt, host)".
QByteArray hashedHost(const QByteArray &host)
{
    const QByteArray salt(20, 's');
    return "|1|" + salt.toBase64() + '|' +
           QMessageAuthenticationCode::hash(host, salt, QCryptographicHash::Sha1).toBase64();
}

} // namespace

Q_DECLARE_METATYPE(TestServer::Kind)

class TestUploadServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hostKeyOnceOrAlways();
    void frozenServer_data();
    void frozenServer();
    void fullDiskNamesTheReason();
    void republishWhereRenamesDoNotReplace_data();
    void republishWhereRenamesDoNotReplace();

private:
    void makeProject(int files, int fileSize);
    bool run(UploadDialog &dialog);

    int m_id = -1;
    std::unique_ptr<Document> m_document;
};

void TestUploadServers::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    CFtpSocket::setKnownHostsFile(QDir::homePath() + QStringLiteral("/known_hosts"));
    CFtpSocket::setRetryDelayMs(50);
}

void TestUploadServers::init()
{
    Project::instance()->clear();
    MessageBox::clearShownTexts();
    MessageBox::clearNextAnswer();
    UploadDialog::setStartDelayMs(0);
    QFile::remove(CFtpSocket::knownHostsFile());
    m_document.reset();
}

void TestUploadServers::cleanup()
{
    m_document.reset();
    MessageBox::clearNextAnswer();
    ModalDialog::setAnswerForTesting({});
    CFtpSocket::setTimeouts(netkit::Timeouts());
    CFtpSession::setSilenceLimitMs(120000);
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

void TestUploadServers::makeProject(int files, int fileSize)
{
    m_id = UploadFixture::makeDemo(kDemo, kProfileId, 1, files, fileSize, m_document);
    QVERIFY(m_id > 0);
}

bool TestUploadServers::run(UploadDialog &dialog)
{
    return UploadFixture::runToEnd(dialog);
}

// A key trusted once serves this publication only: the next one asks again. A key trusted always is
// recorded and not asked about again; when it replaced a changed key, the host's old entries are gone
// (plain and hashed), other hosts' entries stay.
void TestUploadServers::hostKeyOnceOrAlways()
{
    TestServer server(Kind::ParamikoSftp);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    makeProject(2, 1024);
    CertificatePrompt::install();
    struct Question
    {
        QString fingerprint;
        bool changed = false;
    };
    QList<Question> asked;
    bool always = false;
    ModalDialog::setAnswerForTesting([&](QDialog *dialog) {
        auto *prompt = qobject_cast<SSLCertificateDlg *>(dialog);
        if (!prompt)
            return int(QDialog::Rejected);
        asked << Question{prompt->form().ui_lblFingerprintSHA256->text(),
                          prompt->form().ui_lblError->text().contains("has changed")};
        prompt->form().ui_ckAlwaysTrust->setChecked(always);
        return int(QDialog::Accepted);
    });
    const auto publish = [&] {
        UploadDialog dialog(m_id, m_document.get());
        return run(dialog) && dialog.result() == QDialog::Accepted;
    };
    const QString knownHosts = CFtpSocket::knownHostsFile();
    const QByteArray host = QStringLiteral("[127.0.0.1]:%1").arg(server.port()).toLatin1();

    QVERIFY(publish());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.last().fingerprint, server.hostKeyFingerprint());
    QVERIFY(!asked.last().changed);
    QVERIFY(!ServerTrust::knownHostsHasEntry(server.host(), server.port()));
    QVERIFY(publish());
    QCOMPARE(asked.size(), 2);
    QVERIFY(!ServerTrust::knownHostsHasEntry(server.host(), server.port()));

    always = true;
    QVERIFY(publish());
    QCOMPARE(asked.size(), 3);
    QVERIFY(ServerTrust::knownHostsHasEntry(server.host(), server.port()));
    QVERIFY(publish());
    QCOMPARE(asked.size(), 3);

    // The server's key changes (the file holds other keys for it); accepted for always, it replaces them.
    const QByteArray otherHost = fakeKeyLine("[127.0.0.1]:1", 'c');
    const QByteArray otherNamed = fakeKeyLine("example.test", 'd');
    QVERIFY(writeFile(knownHosts, fakeKeyLine(host, 'a') + otherHost + fakeKeyLine(hashedHost(host), 'b') +
                                      otherNamed + fakeKeyLine("example.test," + host, 'e')));
    QVERIFY(publish());
    QCOMPARE(asked.size(), 4);
    QVERIFY(asked.last().changed);
    const QList<QByteArray> lines = readFile(knownHosts).trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.contains(otherHost.trimmed()));
    QVERIFY(lines.contains(otherNamed.trimmed()));
    QVERIFY(lines.contains(fakeKeyLine("example.test", 'e').trimmed()));
    const auto named = std::count_if(lines.cbegin(), lines.cend(),
                                     [&host](const QByteArray &line) { return line.startsWith(host + ' '); });
    QCOMPARE(int(named), 1);
    QVERIFY(publish());
    QCOMPARE(asked.size(), 4);
}

void TestUploadServers::frozenServer_data()
{
    TestSupport::addServerKindColumn();
    // A write to a silent SSH server waits without end inside the SSH library: no retry comes before the
    // limit there.
    QTest::addColumn<bool>("retries");
    TestSupport::newServerKindRow(Kind::PyFtp) << true;
    TestSupport::newServerKindRow(Kind::ParamikoSftp) << false;
}

// Stopped in the middle of a file, the server answers nothing: the dialog says since when and which retry
// runs, and the run ends once the silence has lasted the limit, long before every retry would have waited
// out its own time-outs.
void TestUploadServers::frozenServer()
{
    QFETCH(Kind, kind);
    QFETCH(bool, retries);
    TestServer::Options options;
    options.bytesPerSecond = 256 * 1024;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    FtpInfo profile = loopbackProfile(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, profile}}));
    makeProject(2, 2 * 1024 * 1024);
    netkit::Timeouts timeouts;
    timeouts.connectSeconds = 2;
    timeouts.replySeconds = 2;
    timeouts.stallSeconds = 2;
    CFtpSocket::setTimeouts(timeouts);
    CFtpSession::setSilenceLimitMs(7000);
    MessageBox::setAnswerFunction([](const QString &) { return QMessageBox::No; });

    UploadDialog dialog(m_id, m_document.get());
    dialog.uploadObject()->ftpUtil()->setTrustedHostKey(server.hostKeyFingerprint(), false);
    QStringList shown;
    connect(dialog.uploadObject(), &UploadObject::statusMessage, this, [&](const QString &text) {
        shown << text;
        QCOMPARE(dialog.statusLabel()->text(), text);
    });
    QDateTime frozenAt;
    connect(dialog.uploadObject(), &UploadObject::uploadJobStarting, this, [&](IncrementalUpload *job) {
        connect(job, &IncrementalUpload::uploadBytesProgress, this, [&](qlonglong sent) {
            if (sent > 0 && !frozenAt.isValid()) {
                QVERIFY(server.freeze());
                frozenAt = QDateTime::currentDateTime();
            }
        });
    });
    const bool ended = run(dialog);
    server.thaw();
    QVERIFY(ended);
    QVERIFY(frozenAt.isValid());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    const QString silent = QStringLiteral("The server has not answered since ");
    const auto silence = std::find_if(shown.cbegin(), shown.cend(),
                                      [&](const QString &text) { return text.startsWith(silent); });
    QVERIFY2(silence != shown.cend(), qPrintable(shown.join('\n')));
    // The time shown is when the last byte moved, just before the freeze.
    const QTime since = QTime::fromString(silence->mid(silent.size(), 8), "HH:mm:ss");
    QVERIFY2(qAbs(since.secsTo(frozenAt.time())) <= 2, qPrintable(*silence));
    if (retries)
        QVERIFY2(std::any_of(shown.cbegin(), shown.cend(),
                             [](const QString &text) {
                                 return text.contains(QRegularExpression("Retry \\d of 4 for \""));
                             }),
                 qPrintable(shown.join('\n')));
    QVERIFY2(dialog.errorText().contains("stopped answering at " + since.toString("HH:mm:ss")),
             qPrintable(dialog.errorText()));
    QVERIFY2(dialog.errorText().contains(" seconds when the upload was stopped"),
             qPrintable(dialog.errorText()));
    // Nothing was asked: there is no one to ask the server again.
    QCOMPARE(MessageBox::shownTexts().size(), 0);
    QVERIFY(dialog.uploadObject()->isIdle());
}

// An SFTP server that fails every write says why; the run ends with its words.
void TestUploadServers::fullDiskNamesTheReason()
{
    TestServer::Options options;
    options.fault = TestServer::Fault::FullDisk;
    TestServer server(Kind::ParamikoSftp, options);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    makeProject(2, 64 * 1024);
    MessageBox::setAnswerFunction([](const QString &) { return QMessageBox::No; });
    UploadDialog dialog(m_id, m_document.get());
    dialog.uploadObject()->ftpUtil()->setTrustedHostKey(server.hostKeyFingerprint(), false);
    QVERIFY(run(dialog));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY2(dialog.errorText().contains("No space left on device"), qPrintable(dialog.errorText()));
}

void TestUploadServers::republishWhereRenamesDoNotReplace_data()
{
    TestSupport::addServerKindColumn();
    TestSupport::newServerKindRow(Kind::PyFtp);
    TestSupport::newServerKindRow(Kind::ParamikoSftp);
}

// A server that will not rename onto an existing name: a second publication still replaces what changed,
// and the server ends with the files as built, with no temporary or set-aside copy left.
void TestUploadServers::republishWhereRenamesDoNotReplace()
{
    QFETCH(Kind, kind);
    TestServer::Options options;
    options.fault = TestServer::Fault::RenameNotOver;
    TestServer server(kind, options);
    QUILLET_START_SERVER(server);
    QVERIFY(FtpUtil::saveFtpSettings({{kProfileId, loopbackProfile(server)}}));
    makeProject(2, 4 * 1024);
    const QString item = Project::instance()->itemFolderPath(m_id);
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            QVERIFY(writeFile(item + "/Screen001/index_to_upload.html", "<html><body>changed</body></html>"));
        UploadDialog dialog(m_id, m_document.get());
        dialog.uploadObject()->ftpUtil()->setTrustedHostKey(server.hostKeyFingerprint(), false);
        QVERIFY(run(dialog));
        QVERIFY2(!dialog.isFailed(), qPrintable(dialog.errorText()));
    }
    const QString built = item + "/upload/" + kDemo;
    const QString published = server.localWritableFolder() + "/" + kDemo;
    QDirIterator files(published, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int compared = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QVERIFY2(!path.endsWith(CFtpSocket::temporaryUploadSuffix()), qPrintable(path));
        const QString relative = QDir(published).relativeFilePath(path);
        QCOMPARE(readFile(path), readFile(built + "/" + relative));
        ++compared;
    }
    QVERIFY(compared > 10);
    QVERIFY(readFile(published + "/assets/project/Screen001/index.html").contains("changed"));
}

QTEST_MAIN(TestUploadServers)
#include "TestUploadServers.moc"
