/*
 * Drives the create-project wizard panels with the keyboard and mouse against a loopback HTTP
 * server whose routes answer 200, answer 404, never answer, or answer after a delay. Each
 * CreateDemoWidget test types an address and presses Next. It then reads the panel's step, stored
 * url, status label and line edit to see whether the address was given a scheme, checked, accepted
 * or refused. Name tests first add existing items to the Project singleton so that duplicate and
 * case-clash refusals show. The group and project-in-group panels are walked to completion and
 * their wizardCompleted signal is watched.
 */
#include "createpanels/CreateDemoWidget.h"
#include "createpanels/CreateGroupWidget.h"
#include "createpanels/CreateProjectInGroupWidget.h"
#include "createpanels/UrlChecker.h"
#include "model/FileHelpers.h"
#include "model/Project.h"
#include "widgets/WaitCursorClass.h"

#include "LoopbackHttpServer.h"
#include "TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Qt Test runs each private slot as a test: initTestCase runs once before all of them, init runs
// before each, and each *_data slot supplies rows that its namesake runs once per row.
class TestCreatePanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void checksAddresses_data();
    void checksAddresses();
    void plainHttpSiteWithoutSchemeFallsBack();
    void certificateProblemKeepsHttps();
    void addsSchemeOnlyWhenNoneIsGiven_data();
    void addsSchemeOnlyWhenNoneIsGiven();
    void returnRunsTheTestOnAnEmptyAddress();
    void refusesUnreachableAddressesInTime_data();
    void refusesUnreachableAddressesInTime();
    void cancelDuringTheCheckIgnoresTheAnswer();
    void refusalIsGoneOnceTheSameAddressAnswers();
    void checksNames_data();
    void checksNames();
    void backShowsTheStoredAddress();
    void completesAfterTheProgress();
    void groupPanelStepsAndRefusals();
    void projectInGroupPanelKeepsItsGroup();

private:
    // For any non-empty text, Next must already be enabled. For empty text a disabled Next makes
    // click() do nothing, so the panel stays where it is.
    void typeAndNext(CreateWizardPanel *panel, QLineEdit *edit, QPushButton *next, const QString &text);

    // One server is shared by every test. Its routes are set once in initTestCase, and the data
    // functions read its port while building rows.
    LoopbackHttpServer m_server;
};

void TestCreatePanels::initTestCase()
{
    // Checked before the server starts or any panel writes, so project folders land in a throwaway
    // home.
    QVERIFY(TestSupport::homeIsTemporary());
    QVERIFY(m_server.start());
    // "/" answers 200 and "/missing" answers 404, which still counts as reachable. "/silent"
    // accepts but never replies, so only the checker's timeout ends a request to it.
    m_server.setRoute(QStringLiteral("/"), 200, "<html><body>site</body></html>");
    m_server.setRoute(QStringLiteral("/missing"), 404, "no");
    m_server.setNeverAnswer(QStringLiteral("/silent"));
    // Makes "nowhere.invalid" fail to resolve without a real lookup.
    // refusalIsGoneOnceTheSameAddressAnswers swaps this list for a moment and then puts this same
    // entry back.
    UrlChecker::setUnresolvableHostsForTesting({QStringLiteral("nowhere.invalid")});
}

void TestCreatePanels::init()
{
    // Runs before each test, so each one starts with an empty project; checksNames adds its two
    // items again on every row.
    makePath(projectsFolderPath());
    Project::instance()->clear();
}

void TestCreatePanels::typeAndNext(CreateWizardPanel *, QLineEdit *edit, QPushButton *next,
                                   const QString &text)
{
    edit->setText(text);
    QVERIFY(next->isEnabled() || text.isEmpty());
    next->click();
}

void TestCreatePanels::checksAddresses_data()
{
    // Each row holds the typed address, the step afterwards (2 means accepted), the stored url,
    // the status text and the line edit's text afterwards. An empty lineEdit value skips that last
    // check.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("lineEdit");

    const QString site = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    const QString invalid =
        QStringLiteral("The URL you entered is not valid! Please enter a valid URL to continue.");
    const QString unreachable =
        QStringLiteral("Domain cannot be reached! Please enter a valid URL to continue.");

    QTest::newRow("http kept") << "http://" + site + "/" << 2 << "http://" + site + "/"
                               << ""
                               << "";
    QTest::newRow("capital scheme kept") << "HTTP://" + site + "/" << 2 << "HTTP://" + site + "/"
                                         << ""
                                         << "";
    // A 404 still proves that the host answered, so the address is accepted like a 200.
    QTest::newRow("error status counts as reachable")
        << "http://" + site + "/missing" << 2 << "http://" + site + "/missing"
        << ""
        << "";
    QTest::newRow("no dot") << "localhost" << 1 << "" << invalid << "https://localhost";
    QTest::newRow("other scheme") << "ftp://" + site << 1 << "" << invalid << "ftp://" + site;
    QTest::newRow("file address") << "file:///etc/passwd" << 1 << "" << invalid << "file:///etc/passwd";
    QTest::newRow("host not found") << "nowhere.invalid" << 1 << "" << unreachable << "nowhere.invalid";
}

void TestCreatePanels::checksAddresses()
{
    QFETCH(QString, typed);
    QFETCH(int, step);
    QFETCH(QString, stored);
    QFETCH(QString, status);
    QFETCH(QString, lineEdit);

    // Shown and made active so that the focus check below has an active window to read
    // QApplication::focusWidget from.
    CreateDemoWidget panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, typed);
    QCOMPARE(panel.currentStep, step);
    QCOMPARE(panel.url, stored);
    QCOMPARE(panel.ui_labelStatus->text(), status);
    if (!lineEdit.isEmpty())
        QCOMPARE(panel.ui_lineEdit->text(), lineEdit);
    // Nothing is left switched off after the check, and typing goes on in the line edit.
    QCOMPARE(panel.ui_btnNext->isEnabled(), true);
    QCOMPARE(QApplication::focusWidget(), panel.ui_lineEdit);
    QVERIFY(panel.ui_lineEdit->isEnabled());
    // overrideCursor returns null when no override cursor is set, so this asserts that none
    // remains once the check ends.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The address typed without a scheme goes to https first; a server there that does not speak TLS, or
// nobody listening there, makes it plain http, and the check then sees whether that answers.
void TestCreatePanels::plainHttpSiteWithoutSchemeFallsBack()
{
    const QString site = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    CreateDemoWidget panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    // Counts restart here, so the single "/" request counted below is the plain http attempt; the
    // failed https attempt must add none.
    m_server.clearRequests();
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, site + "/");
    QCOMPARE(panel.currentStep, 2);
    QCOMPARE(panel.url, "http://" + site + "/");
    QCOMPARE(m_server.requestCount(QStringLiteral("/")), 1);

    // Typed with https, it stays https: the user asked for a secure connection.
    CreateDemoWidget typedSecure;
    typedSecure.show();
    QVERIFY(QTest::qWaitForWindowActive(&typedSecure));
    typeAndNext(&typedSecure, typedSecure.ui_lineEdit, typedSecure.ui_btnNext, "https://" + site + "/");
    QCOMPARE(typedSecure.url, "https://" + site + "/");

    // Nobody on that port at all: neither answers.
    QTcpServer probe;
    // Listening on port 0 lets the system pick a free port. Closing it at once leaves a port with
    // no listener, so both the https and the http attempt fail.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // Never shown, because the address check does not need an active window.
    CreateDemoWidget closed;
    typeAndNext(&closed, closed.ui_lineEdit, closed.ui_btnNext,
                QStringLiteral("127.0.0.1:%1/").arg(closedPort));
    QCOMPARE(closed.currentStep, 1);
    QVERIFY(closed.url.isEmpty());
    QCOMPARE(closed.ui_labelStatus->text(),
             QStringLiteral("Domain cannot be reached! Please enter a valid URL to continue."));
}

// A TLS server whose certificate is not trusted is a secure site with a certificate problem: the address
// keeps https (the browser then says what is wrong with the certificate).
void TestCreatePanels::certificateProblemKeepsHttps()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                              "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", certificate});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        QSKIP("openssl could not make a certificate");
    QFile keyFile(key);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate::fromPath(certificate).value(0));
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(configuration);
    // Port 0 again; serverPort reads the chosen port back for the typed address.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Handshakes run in the accepted sockets; the server only has to keep them.
    connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server] {
        // Each pending socket is taken and parented to the server, so it lives until the server
        // goes out of scope and its handshake can run.
        while (QTcpSocket *socket = server.nextPendingConnection())
            socket->setParent(&server);
    });

    CreateDemoWidget panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext,
                QStringLiteral("127.0.0.1:%1/").arg(server.serverPort()));
    QCOMPARE(panel.currentStep, 2);
    // No scheme was typed, yet https is kept because a TLS server answered. Only a port that does
    // not speak TLS, or an empty port, falls back to http.
    QCOMPARE(panel.url, QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()));
}

void TestCreatePanels::addsSchemeOnlyWhenNoneIsGiven_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tested");
    QTest::newRow("none") << "example.com/a"
                          << "https://example.com/a";
    QTest::newRow("https") << "https://example.com"
                           << "https://example.com";
    QTest::newRow("http") << "http://example.com"
                          << "http://example.com";
    QTest::newRow("capitals") << "HTTPS://example.com"
                              << "HTTPS://example.com";
    QTest::newRow("other scheme kept for refusal") << "ftp://example.com"
                                                   << "ftp://example.com";
    // By URL syntax "example.com:8080" could be read as scheme "example.com" with path "8080".
    // withScheme must treat it as host and port and prefix https.
    QTest::newRow("host with port") << "example.com:8080"
                                    << "https://example.com:8080";
}

void TestCreatePanels::addsSchemeOnlyWhenNoneIsGiven()
{
    QFETCH(QString, typed);
    QFETCH(QString, tested);
    // A static call, so no panel or server is involved.
    QCOMPARE(CreateWizardPanel::withScheme(typed), tested);
}

void TestCreatePanels::returnRunsTheTestOnAnEmptyAddress()
{
    CreateDemoWidget panel;
    QVERIFY(!panel.ui_btnNext->isEnabled());
    QTest::keyClick(panel.ui_lineEdit, Qt::Key_Return);
    QCOMPARE(panel.currentStep, 1);
    QCOMPARE(panel.ui_lineEdit->text(), QStringLiteral("https://"));
    QCOMPARE(panel.ui_labelStatus->text(),
             QStringLiteral("The URL you entered is not valid! Please enter a valid URL to continue."));
}

void TestCreatePanels::refusesUnreachableAddressesInTime_data()
{
    QTest::addColumn<QString>("address");
    // A port nobody listens on: take one, then let it go.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/").arg(closedPort);
    // A URL on "/silent": the server accepts the connection and never replies, so only
    // UrlChecker's timeout can end the check.
    QTest::newRow("never answers") << m_server.url(QStringLiteral("/silent")).toString();
}

void TestCreatePanels::refusesUnreachableAddressesInTime()
{
    QFETCH(QString, address);
    CreateDemoWidget panel;
    QElapsedTimer clock;
    clock.start();
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, address);
    // The refusal must arrive within the checker's timeout plus 5 s of slack. A check that hung
    // past that fails here.
    QVERIFY(clock.elapsed() < UrlChecker::timeoutMs + 5000);
    QCOMPARE(panel.currentStep, 1);
    QCOMPARE(panel.ui_labelStatus->text(),
             QStringLiteral("Domain cannot be reached! Please enter a valid URL to continue."));
    QVERIFY(panel.url.isEmpty());
}

// The user tries again without editing the address (the site was down a moment ago).
void TestCreatePanels::refusalIsGoneOnceTheSameAddressAnswers()
{
    CreateDemoWidget panel;
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(m_server.port());
    // Makes the test server's own host unresolvable, so the first try is refused even though the
    // server is up.
    UrlChecker::setUnresolvableHostsForTesting({QStringLiteral("127.0.0.1")});
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, address);
    UrlChecker::setUnresolvableHostsForTesting({QStringLiteral("nowhere.invalid")});
    QCOMPARE(panel.currentStep, 1);
    QVERIFY(!panel.ui_labelStatus->text().isEmpty());

    // The text is unchanged, so Next is still enabled, and the click runs the check again; this
    // time it reaches the server.
    panel.ui_btnNext->click();
    QCOMPARE(panel.currentStep, 2);
    QCOMPARE(panel.url, address);
    QCOMPARE(panel.ui_labelStatus->text(), QString());
}

void TestCreatePanels::cancelDuringTheCheckIgnoresTheAnswer()
{
    // "/slow" answers only after 1500 ms, which gives the 300 ms timer time to act while the check
    // still waits.
    m_server.setDelay(QStringLiteral("/slow"), 1500);
    CreateDemoWidget panel;
    QSignalSpy cancelled(&panel, &CreateDemoWidget::cancelClicked);
    bool buttonsWereOff = false;
    // buttonsWereOff is read only after typeAndNext returns. The timer must therefore fire inside
    // that click, which means the check keeps the event loop running while it waits.
    QTimer::singleShot(300, &panel, [&] {
        buttonsWereOff = !panel.ui_btnNext->isEnabled() && !panel.ui_btnBack->isEnabled();
        // A second Next (Return) during the check starts nothing.
        QTest::keyClick(panel.ui_lineEdit, Qt::Key_Return);
        // Cancel during the check must emit cancelClicked once. The late answer must then neither
        // store the url, nor advance the step, nor set a status.
        panel.ui_btnCancel->click();
    });
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext,
                m_server.url(QStringLiteral("/slow")).toString());
    QVERIFY(buttonsWereOff);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(panel.currentStep, 1);
    QVERIFY(panel.url.isEmpty());
    QVERIFY(panel.ui_labelStatus->text().isEmpty());
}

void TestCreatePanels::checksNames_data()
{
    // Each row holds the typed name, the name stored on acceptance (empty when refused) and the
    // status text. An empty status means the panel moves on to step 3.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("status");

    // The same words as the library's name field and the settings dialogs give.
    const QString empty = QStringLiteral("Please enter a name.");
    const QString invalid =
        QStringLiteral("A name cannot be \".\" or \"..\" and cannot hold \"/\", \"\\\" or "
                       "control characters. Please choose another name.");
    const QString invisible =
        QStringLiteral("A name needs at least one visible character. Please choose another name.");
    const QString hidden = QStringLiteral("A name cannot hold characters that are not shown, such as "
                                          "zero-width spaces or soft hyphens. Please choose another name.");
    const QString taken = QStringLiteral("Project name already exists. Please use another name!");
    QTest::newRow("plain") << "My Demo"
                           << "My Demo"
                           << "";
    QTest::newRow("trimmed") << "  My Demo  "
                             << "My Demo"
                             << "";
    // A server that ignores case would publish the two into one folder.
    QTest::newRow("other case") << "existing demo"
                                << "" << taken;
    QTest::newRow("other case of a group") << "EXISTING GROUP"
                                           << "" << taken;
    QTest::newRow("empty") << ""
                           << "" << empty;
    QTest::newRow("blanks") << "   "
                            << "" << empty;
    QTest::newRow("slash") << "a/b"
                           << "" << invalid;
    QTest::newRow("backslash") << "a\\b"
                               << "" << invalid;
    QTest::newRow("dot dot") << ".."
                             << "" << invalid;
    QTest::newRow("control") << QStringLiteral("a\nb") << "" << invalid;
    // 0xDC00 is a low surrogate with no high surrogate before it. The string is therefore not
    // valid UTF-16, and it is refused with the invalid-name message.
    QTest::newRow("lone surrogate") << QString("a") + QChar(0xDC00) + "b"
                                    << "" << invalid;
    // A name made only of invisible characters gets its own message. The same kind of character
    // between visible ones gets the hidden-characters message instead.
    QTest::newRow("zero-width space only") << QStringLiteral("\u200B") << "" << invisible;
    QTest::newRow("hangul filler only") << QStringLiteral("\u3164\u3164") << "" << invisible;
    QTest::newRow("zero-width space inside") << QStringLiteral("De\u200Bmo") << "" << hidden;
    QTest::newRow("soft hyphen inside") << QStringLiteral("De\u00ADmo") << "" << hidden;
    // A zero-width joiner inside an emoji sequence is accepted and stored unchanged, unlike a
    // zero-width space.
    QTest::newRow("emoji joiner") << QStringLiteral("Team \U0001F469\u200D\U0001F4BB")
                                  << QStringLiteral("Team \U0001F469\u200D\U0001F4BB") << "";
    // 100 characters is the most allowed: 100 x's pass and 101 are refused with the length
    // message.
    QTest::newRow("longest") << QString(100, 'x') << QString(100, 'x') << "";
    QTest::newRow("too long") << QString(101, 'x') << ""
                              << "A name can have at most 100 characters. Please choose a shorter name.";
    // These 90 characters are under the 100-character limit, and 100 ASCII x's pass. Each of these
    // characters takes three bytes in UTF-8, 270 bytes in all, and the folder-name rule refuses
    // them.
    QTest::newRow("too long for a folder")
        << QString(90, QChar(0x6F22)) << ""
        << "This name is too long for a folder name. Please choose a shorter name.";
    const QString direction = QStringLiteral("A name cannot hold line breaks or marks that change the "
                                             "direction of its text. Please choose another "
                                             "name.");
    // Marks that change text direction get their own message. These rows cover the override
    // U+202E, which would show the tail of "Invoice …fdp.exe" reversed, the isolates
    // U+2067/U+2069, and the right-to-left mark U+200F.
    QTest::newRow("direction override") << QStringLiteral("Invoice \u202Efdp.exe") << "" << direction;
    QTest::newRow("direction isolate") << QStringLiteral("\u2067Demo\u2069 x") << "" << direction;
    QTest::newRow("right-to-left mark") << QStringLiteral("Demo\u200F x") << "" << direction;
    QTest::newRow("project taken") << "Existing Demo"
                                   << "" << taken;
    QTest::newRow("group taken") << "Existing Group"
                                 << "" << taken;
}

void TestCreatePanels::checksNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, status);

    Project *project = Project::instance();
    // One existing item is named like a demo and one like a group. The rows expect either name, in
    // any letter case, to block the new name.
    QVERIFY(project->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Existing Demo"), QString(),
                             false, -1) > 0);
    QVERIFY(project->addItem(QString(), QStringLiteral("Existing Group"), QString(), true, -1) > 0);

    CreateDemoWidget panel;
    // Passes the address step with the server's own URL, so the name step (2) is reached.
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, m_server.url().toString());
    QCOMPARE(panel.currentStep, 2);
    panel.ui_lineEdit->setText(typed);
    panel.ui_btnNext->click();
    QCOMPARE(panel.name, stored);
    QCOMPARE(panel.ui_labelStatus->text(), status);
    // Accepted names move the panel to step 3; refused ones keep it on step 2.
    QCOMPARE(panel.currentStep, status.isEmpty() ? 3 : 2);
}

void TestCreatePanels::backShowsTheStoredAddress()
{
    CreateDemoWidget panel;
    const QString address = m_server.url().toString();
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, address);
    QCOMPARE(panel.currentStep, 2);
    // On step 2 the line edit is cleared for the name. Back puts the stored address into it, with
    // Next enabled and Back disabled on the first step.
    QVERIFY(panel.ui_lineEdit->text().isEmpty());
    panel.ui_btnBack->click();
    QCOMPARE(panel.currentStep, 1);
    QCOMPARE(panel.ui_lineEdit->text(), address);
    QVERIFY(panel.ui_btnNext->isEnabled());
    QVERIFY(!panel.ui_btnBack->isEnabled());
}

void TestCreatePanels::completesAfterTheProgress()
{
    CreateDemoWidget panel;
    // Set before the run, because it must survive resetWizard below.
    panel.parentId = 7;
    QSignalSpy completed(&panel, &CreateDemoWidget::wizardCompleted);
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, m_server.url().toString());
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, QStringLiteral("Fresh"));
    QCOMPARE(panel.currentStep, 3);
    // Step 3 shows only progress, so every button and the line edit are hidden.
    QVERIFY(panel.ui_btnNext->isHidden());
    QVERIFY(panel.ui_btnCancel->isHidden());
    QVERIFY(panel.ui_btnBack->isHidden());
    QVERIFY(panel.ui_lineEdit->isHidden());
    // wizardCompleted is not emitted at once, only after the progress runs, and within 6 s.
    QCOMPARE(completed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 6000);
    QCOMPARE(panel.ui_progressBar->value(), 90);
    QCOMPARE(panel.name, QStringLiteral("Fresh"));

    // resetWizard returns to step 1 with the url cleared and parentId left alone, and shows Cancel
    // with its default text. setExitButtonText then relabels that button.
    panel.resetWizard();
    QCOMPARE(panel.currentStep, 1);
    QVERIFY(panel.url.isEmpty());
    QCOMPARE(panel.parentId, 7);
    QVERIFY(panel.ui_btnCancel->isVisibleTo(&panel));
    QCOMPARE(panel.ui_btnCancel->text(), QStringLiteral("Cancel"));
    panel.setExitButtonText();
    QCOMPARE(panel.ui_btnCancel->text(), QStringLiteral("Exit"));
}

void TestCreatePanels::groupPanelStepsAndRefusals()
{
    QVERIFY(Project::instance()->addItem(QStringLiteral("http://127.0.0.1/"), QStringLiteral("Taken"),
                                         QString(), false, -1) > 0);
    CreateGroupWidget panel;
    QSignalSpy completed(&panel, &CreateGroupWidget::wizardCompleted);
    // Return on an empty name shows the empty-name message. A name already used by a project is
    // then refused with the group wording.
    QTest::keyClick(panel.ui_lineEdit, Qt::Key_Return);
    QCOMPARE(panel.ui_labelStatus->text(), QStringLiteral("Please enter a name."));
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, QStringLiteral("Taken"));
    QCOMPARE(panel.ui_labelStatus->text(),
             QStringLiteral("Group name already exists. Please use another name!"));
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, QStringLiteral("Team"));
    QCOMPARE(panel.currentStep, 2);
    // An empty description is accepted as it is.
    QVERIFY(panel.ui_btnNext->isEnabled());
    // Next on the description step moves to step 3, the last one, where the group completes.
    panel.ui_btnNext->click();
    QCOMPARE(panel.currentStep, 3);
    QCOMPARE(panel.name, QStringLiteral("Team"));
    QVERIFY(panel.menuDescription.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 6000);
}

void TestCreatePanels::projectInGroupPanelKeepsItsGroup()
{
    CreateProjectInGroupWidget panel;
    panel.parentId = 12;
    // Called after parentId is set, to show that the reset keeps it.
    panel.resetWizard();
    QCOMPARE(panel.parentId, 12);
    QSignalSpy completed(&panel, &CreateProjectInGroupWidget::wizardCompleted);
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, m_server.url().toString());
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, QStringLiteral("Member"));
    QCOMPARE(panel.currentStep, 3);
    // Back from the description step (3) shows the name typed on step 2, and Next returns to step
    // 3 without retyping it.
    panel.ui_btnBack->click();
    QCOMPARE(panel.ui_lineEdit->text(), QStringLiteral("Member"));
    panel.ui_btnNext->click();
    typeAndNext(&panel, panel.ui_lineEdit, panel.ui_btnNext, QStringLiteral("What it shows"));
    // This panel has four steps, one more than CreateDemoWidget: address, name, description, then
    // progress.
    QCOMPARE(panel.currentStep, 4);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 6000);
    QCOMPARE(panel.url, m_server.url().toString());
    QCOMPARE(panel.menuDescription, QStringLiteral("What it shows"));
}

QTEST_MAIN(TestCreatePanels)
#include "TestCreatePanels.moc"
