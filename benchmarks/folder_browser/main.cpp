// The profile wizard's remote folder browser over a folder of many empty files on loopback servers: the
// longest the GUI thread is held from Next until the list shows every name, the time until then, and the
// process's resident memory before the wizard opens, with the list full, and after the wizard is gone.
// Run by hand as root (sshd's throw-away account), offscreen or under a display; see --help.
#include "BenchSupport.h"
#include "FtpManager/CFtpSocket.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "publish/FtpUtil.h"
#include "publish/dialogs/AbstractFolderPage.h"
#include "publish/dialogs/CListWidget.h"
#include "publish/dialogs/FtpWizard.h"
#include "publish/dialogs/FtpWizardPages.h"
#include "widgets/MessageBox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

using BenchSupport::minAndMedian;
using BenchSupport::print;
using BenchSupport::waitUntil;
using TestSupport::TestServer;
using Kind = TestServer::Kind;

namespace {

// Printed for --help (exit 0) and for any unknown or malformed option (exit 2).
const char *const kUsage =
    "usage: bench_folder_browser [--rounds N] [--names COUNT,...] [--servers NAME,...] [--accessible]\n"
    "Fills the login folder of each loopback server with COUNT empty files (default 100000,199000),\n"
    "opens the profile wizard, presses Next and waits until the folder browser lists every name; N rounds\n"
    "(default 2). Prints the longest stall of the GUI thread and the time until the list is full (seconds,\n"
    "minimum / median), and the resident memory (MiB, last round) before the wizard, with the list full and\n"
    "once the wizard is gone. --servers picks some of: pyftpdlib, sshd-sftp (default both). --accessible\n"
    "turns Qt's accessibility on, as an assistive technology would.\n"
    "Needs root; run with QT_QPA_PLATFORM=offscreen or under xvfb-run -a.";

// The process's resident set in KiB, divided by 1024.
double residentMiB()
{
    return BenchSupport::residentKiB(QCoreApplication::applicationPid()) / 1024.0;
}

// The longest gap between turns of the event loop while it runs.
class StallWatch : public QObject
{
public:
    // The timer fires every 1 ms while the loop turns. Each tick records the time since the
    // previous tick, so a GUI thread busy for 2 s shows as one 2,000 ms gap.
    StallWatch()
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_clock.restart()); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    // Also counts the time since the last tick, so a stall still running when stop is called is
    // included.
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Times in seconds and memory in MiB. failure stays empty when the list filled.
struct Round
{
    double stallSeconds = 0;
    double fullSeconds = 0;
    double before = 0;
    double full = 0;
    double after = 0;
    QString failure;
};

Round runRound(const TestServer &server, int names)
{
    Round round;
    round.before = residentMiB();
    // The fingerprint is fetched only for SFTP servers; for other kinds the key stays empty and
    // the preparer sets nothing.
    const QString key = server.kind() == Kind::Sftp ? server.hostKeyFingerprint() : QString();
    FtpWizard::setFtpUtilPreparer([key](FtpUtil *util) {
        if (!key.isEmpty())
            util->setTrustedHostKey(key);
    });
    auto wizard = std::make_unique<FtpWizard>(QString());
    wizard->show();
    auto *login = qobject_cast<ConnectLoginPage *>(wizard->page(FtpWizard::ConnectLoginPageId));
    // The combo index is 2 for SFTP and 0 for every other server kind.
    login->advancedSettings()->ui_comboProtocol->setCurrentIndex(server.kind() == Kind::Sftp ? 2 : 0);
    login->nameEdit()->setText(QStringLiteral("bench"));
    login->addressEdit()->setText(server.host());
    login->userNameEdit()->setText(server.userName());
    login->passwordEdit()->setText(server.password());
    login->advancedSettings()->ui_spinPort->setValue(server.port());

    // The stall watch and the clock start right before Next, so they cover connecting and listing.
    StallWatch watch;
    QElapsedTimer clock;
    watch.start();
    clock.start();
    wizard->button(QWizard::NextButton)->click();
    AbstractFolderPage *folders = wizard->folderPage();
    // Any message box shown ends the wait early. Otherwise the wait lasts until the wizard is
    // idle, Cancel is enabled again and the list holds at least `names` entries, or until 600,000
    // ms (ten minutes) have passed.
    const bool full = waitUntil(
        [&] {
            return !MessageBox::shownTexts().isEmpty() ||
                   (!wizard->isBusy() && wizard->button(QWizard::CancelButton)->isEnabled() &&
                    folders->listWidget()->count() >= names);
        },
        600000);
    round.fullSeconds = clock.elapsed() / 1000.0;
    round.stallSeconds = watch.stop() / 1000.0;
    // The failure text joins the message box texts with " | ". They are then cleared, so the next
    // check starts from none.
    if (!full || folders->listWidget()->count() < names) {
        round.failure = QStringLiteral("%1 of %2 names shown; %3")
                            .arg(folders->listWidget()->count())
                            .arg(names)
                            .arg(MessageBox::shownTexts().join(QStringLiteral(" | ")));
        MessageBox::clearShownTexts();
    }
    // Memory with the list full is read before the wizard closes.
    round.full = residentMiB();
    wizard->reject();
    wizard.reset();
    // Runs deferred deletions first, then turns the event loop for 500 ms with a condition that
    // never holds, before memory is read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitUntil([] { return false; }, 500);
    round.after = residentMiB();
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    // HOME points into a temporary folder, so the known hosts file and anything else the wizard
    // stores there leave the real home untouched.
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    CFtpSocket::setKnownHostsFile(home.filePath(QStringLiteral("known_hosts")));
    int rounds = 2;
    QList<int> counts{100000, 199000};
    const QList<Kind> allKinds{Kind::PyFtp, Kind::Sftp};
    QList<Kind> kinds = allKinds;
    const QStringList args = app.arguments().mid(1);
    // Options that take a value need one after them. Without it, the option falls to the last
    // branch and counts as malformed.
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = args.at(++i).toInt(&ok);
            ok = ok && rounds > 0;
        } else if (args.at(i) == QLatin1String("--names") && i + 1 < args.size()) {
            counts.clear();
            for (const QString &count : args.at(++i).split(QLatin1Char(','))) {
                counts << count.toInt(&ok);
                ok = ok && counts.last() > 0;
            }
        } else if (args.at(i) == QLatin1String("--servers") && i + 1 < args.size()) {
            ok = TestSupport::serverKindsNamed(args.at(++i), allKinds, &kinds);
        } else if (args.at(i) == QLatin1String("--accessible")) {
            QAccessible::setActive(true);
        } else {
            ok = false;
        }
        // --help also reaches the last branch with ok false, which is why the exit code is chosen
        // by the argument itself.
        if (!ok || args.at(i) == QLatin1String("--help")) {
            print(QString::fromUtf8(kUsage));
            return args.at(i) == QLatin1String("--help") ? 0 : 2;
        }
    }
    print(QStringLiteral("%1 rounds; accessibility %2; load %3")
              .arg(rounds)
              .arg(QAccessible::isActive() ? QStringLiteral("on") : QStringLiteral("off"),
                   BenchSupport::loadAverage()));
    print(QStringLiteral(
        "| server | names | longest GUI stall (s) | list full after (s) | memory before / full / "
        "after close (MiB) |"));
    print(QStringLiteral("|---|---|---|---|---|"));
    int status = 0;
    for (const Kind kind : std::as_const(kinds)) {
        const QString label = TestSupport::serverKindName(kind);
        QString why;
        if (!TestServer::available(kind, &why)) {
            print(QStringLiteral("| %1 | | skipped: %2 | | |").arg(label, why));
            continue;
        }
        TestServer server(kind);
        if (!server.start()) {
            print(QStringLiteral("| %1 | | %2 | | |").arg(label, server.errorString()));
            status = 1;
            continue;
        }
        // Each count empties the login folder, hidden files included, before making exactly
        // `names` empty files.
        for (const int names : std::as_const(counts)) {
            const QString folder = server.localWritableFolder();
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(folder + QLatin1Char('/') + name);
            if (!TestSupport::makeEmptyFiles(folder, names)) {
                print(QStringLiteral("| %1 | %2 | could not make the files | | |").arg(label).arg(names));
                status = 1;
                continue;
            }
            QVector<double> stalls;
            QVector<double> fulls;
            Round last;
            // Rounds stop at the first failure. That failure prints as the row, and the stall and
            // fill times of earlier rounds are dropped.
            for (int i = 0; i < rounds; ++i) {
                last = runRound(server, names);
                if (!last.failure.isEmpty())
                    break;
                stalls << last.stallSeconds;
                fulls << last.fullSeconds;
            }
            if (!last.failure.isEmpty()) {
                print(QStringLiteral("| %1 | %2 | failed: %3 | | |").arg(label).arg(names).arg(last.failure));
                status = 1;
                continue;
            }
            // Stall and fill times show minimum and median over rounds; the three memory figures
            // come from the last round.
            print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 / %6 / %7 |")
                      .arg(label)
                      .arg(names)
                      .arg(minAndMedian(stalls), minAndMedian(fulls))
                      .arg(last.before, 0, 'f', 0)
                      .arg(last.full, 0, 'f', 0)
                      .arg(last.after, 0, 'f', 0));
        }
    }
    return status;
}
