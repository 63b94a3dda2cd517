// The profile wizard's Finish with a Secret Service (GNOME Keyring) in a private session bus that is locked
// or does not answer: the new password stays out of the file and the user is told.
#include "PrivateBus.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServers.h"
#include "publish/FtpSecretStore.h"
#include "publish/FtpUtil.h"
#include "publish/dialogs/FtpWizard.h"
#include "publish/dialogs/FtpWizardPages.h"
#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QtTest>

#include <signal.h>

namespace {

ConnectLoginPage *loginPage(FtpWizard &wizard)
{
    return qobject_cast<ConnectLoginPage *>(wizard.page(FtpWizard::ConnectLoginPageId));
}

ConfirmPage *confirmPage(FtpWizard &wizard)
{
    return qobject_cast<ConfirmPage *>(wizard.page(FtpWizard::ConfirmPageId));
}

bool idle(FtpWizard &wizard)
{
    return !wizard.isBusy() && wizard.button(QWizard::CancelButton)->isEnabled();
}

QStringList passwordsInFile()
{
    QStringList passwords;
    const QJsonArray array = QJsonDocument::fromJson(TestSupport::readFile(FtpUtil::settingsFilePath()))
                                 .object()
                                 .value("ftpInfos")
                                 .toArray();
    for (const QJsonValue &value : array) {
        const QByteArray stored = value.toObject().value("password").toString().toLatin1();
        const QString password = QString::fromUtf8(qUncompress(QByteArray::fromBase64(stored)));
        if (!password.isEmpty())
            passwords << password;
    }
    return passwords;
}

} // namespace

class TestFtpWizardKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void newPasswordTheKeyringDoesNotTake_data();
    void newPasswordTheKeyringDoesNotTake();

private:
    TestSupport::PrivateBus m_bus;
    TestSupport::TestKeyring m_keyring;
};

void TestFtpWizardKeyring::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
    MessageBox::setNextAnswer(QMessageBox::Ok);
    if (!TestSupport::PrivateBus::available() || !TestSupport::TestKeyring::available()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("dbus-daemon and gnome-keyring-daemon are needed");
        QSKIP("dbus-daemon and gnome-keyring-daemon are needed");
    }
    QVERIFY(m_bus.start());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
    QVERIFY(m_keyring.start(m_bus.address()));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(FtpSecretStore::isAvailable(), 10000);
}

void TestFtpWizardKeyring::cleanupTestCase()
{
    MessageBox::clearNextAnswer();
    m_keyring.stop();
    m_bus.stop();
}

void TestFtpWizardKeyring::cleanup()
{
    ::kill(pid_t(m_keyring.processId()), SIGCONT);
    MessageBox::clearShownTexts();
    FtpSecretStore::setTimeoutMs(15000);
}

void TestFtpWizardKeyring::newPasswordTheKeyringDoesNotTake_data()
{
    QTest::addColumn<bool>("stalled");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("why");
    QTest::newRow("locked") << false << "were not stored"
                            << "refused";
    // The keyring keeps the request and may still store it.
    QTest::newRow("stalled") << true << "are not stored yet"
                             << "did not answer";
}

// Another profile stands beside the edited one: neither password lands in the file, one message names
// the edited profile and why, the profile has its new password for the rest of the run, and the other
// profile's secret is left as it was.
void TestFtpWizardKeyring::newPasswordTheKeyringDoesNotTake()
{
    QFETCH(bool, stalled);
    QFETCH(QString, what);
    QFETCH(QString, why);
    TestSupport::TestServer server(TestSupport::TestServer::Kind::PyFtp);
    QUILLET_START_SERVER(server);
    const QString id = QStringLiteral("Edited ") + QTest::currentDataTag();
    const QString other = QStringLiteral("Beside ") + QTest::currentDataTag();
    FtpInfo info;
    info.host = server.host();
    info.port = server.port();
    info.useSSL = false;
    info.userName = server.userName();
    info.password = QStringLiteral("before");
    FtpInfo beside = info;
    beside.password = QStringLiteral("beside-secret");
    QVERIFY(FtpUtil::saveFtpSettings({{id, info}, {other, beside}}));

    // The password typed again, then on through the server's folders to Finish.
    FtpWizard wizard(id);
    wizard.show();
    QCOMPARE(loginPage(wizard)->passwordEdit()->text(), QStringLiteral("before"));
    loginPage(wizard)->passwordEdit()->setText(server.password());
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(wizard.currentId(), int(FtpWizard::FolderPageId));
    wizard.button(QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(idle(wizard), 30000);
    QCOMPARE(wizard.currentId(), int(FtpWizard::ConfirmPageId));
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    confirmPage(wizard)->httpEdit()->setText(QStringLiteral("http://example.com/demos"));

    // Long beside what a load costs without waiting: a slow machine still shows how often it waited.
    const int timeout = 3000;
    FtpSecretStore::setTimeoutMs(timeout);
    if (stalled)
        QCOMPARE(::kill(pid_t(m_keyring.processId()), SIGSTOP), 0);
    else
        QVERIFY(TestSupport::TestKeyring::lockLoginKeyring());
    QElapsedTimer clock;
    clock.start();
    wizard.button(QWizard::FinishButton)->click();
    const qint64 took = clock.elapsed();
    const FtpInfoHash loaded = FtpUtil::loadFtpSettings();
    if (stalled)
        QCOMPARE(::kill(pid_t(m_keyring.processId()), SIGCONT), 0);
    else
        QVERIFY(TestSupport::TestKeyring::unlockLoginKeyring());

    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QVERIFY(passwordsInFile().isEmpty());
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    const QString message = MessageBox::shownTexts().first();
    QVERIFY2(message.contains(id) && message.contains(what) && message.contains(why), qPrintable(message));
    // The load and the save of Finish wait for a silent keyring once each.
    QVERIFY2(took < 3 * timeout, qPrintable(QString::number(took)));
    QCOMPARE(loaded.value(id).password, server.password());
    // The other profile's secret, which Finish could not read, is still there, once the keyring is back.
    FtpSecretStore::setTimeoutMs(15000);
    QTRY_VERIFY_WITH_TIMEOUT(!FtpSecretStore::isHeldBack(), 10000);
    QString secret;
    QVERIFY(FtpSecretStore::read(FtpSecretStore::passwordKey(other), &secret));
    QCOMPARE(secret, QStringLiteral("beside-secret"));
}

QTEST_MAIN(TestFtpWizardKeyring)
#include "TestFtpWizardKeyring.moc"
