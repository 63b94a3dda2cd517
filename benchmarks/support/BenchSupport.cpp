/*
 * Helpers shared by the benchmarks: flushed output lines, /proc readings of load, resident memory
 * and the process tree, medians of timings, polling of the event loop, a generated screen page,
 * and start-up timing of another program. timeWindowStarts spawns the program and repeatedly calls
 * windowIsMapped, which runs xdotool, until a window appears or the time runs out. processTree
 * first maps every running process to its children through each /proc/<pid>/stat, then walks that
 * map from the root. median backs both the benchmarks' figures and minAndMedian.
 */
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace BenchSupport {

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // /proc/loadavg holds five space-separated fields, such as "0.52 0.48 0.40 1/123 4567";
    // sections 0 to 2 keep "0.52 0.48 0.40".
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// values is taken by value, so the sort below leaves the caller's vector in its order.
double median(QVector<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    // Odd count: {3,1,2} sorts to {1,2,3} and gives index 1, which is 2. Even count: {4,1,3,2}
    // sorts to {1,2,3,4} and gives (2+3)/2 = 2.5.
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

QString minAndMedian(const QVector<double> &seconds)
{
    // Precondition: seconds is not empty, since the result of min_element is dereferenced.
    return QStringLiteral("%1 / %2")
        .arg(*std::min_element(seconds.cbegin(), seconds.cend()), 0, 'f', 2)
        .arg(median(seconds), 0, 'f', 2);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // done() is tested before the clock, so a condition that already holds returns true even with
    // timeoutMs 0.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Handles pending events for at most 5 ms per pass, so done() and the timeout are
        // rechecked at least that often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    // Processes without a VmRSS line, such as kernel threads, also give 0.
    return 0;
}

QVector<qint64> processTree(qint64 root)
{
    QHash<qint64, QVector<qint64>> children;
    // Non-numeric entries such as "self" fail toLongLong and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process that ended between the listing and this open is left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the name: state, parent, ...
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        children[fields.value(1).toLongLong()].append(pid);
    }
    QVector<qint64> tree;
    QVector<qint64> pending{root};
    // takeLast makes the walk depth-first. The root comes first and is included even if it has no
    // /proc entry.
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        tree.append(pid);
        pending += children.value(pid);
    }
    return tree;
}

QByteArray screenHtml(int number, int cards)
{
    QByteArray html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Screen " + QByteArray::number(number) +
        "</title><style>body{font-family:sans-serif;margin:0}"
        ".card{display:inline-block;width:220px;margin:8px;padding:12px;border:1px solid #ccd;"
        "border-radius:6px}header{background:#263755;color:#fff;padding:16px}</style></head><body>";
    int element = 1;
    // Each call returns the next number, so class names are distinct within a page, and the screen
    // number keeps them distinct across screens.
    const auto cls = [&] {
        return "quilletClass" + QByteArray::number(number) + "-" + QByteArray::number(element++);
    };
    html += "<header class=\"" + cls() + "\"><h1 class=\"" + cls() + "\">Dashboard " +
            QByteArray::number(number) + "</h1></header><main class=\"" + cls() + "\">";
    for (int card = 0; card < cards; ++card) {
        html += "<div class=\"card " + cls() + "\"><h3 class=\"" + cls() + "\">Card " +
                QByteArray::number(card) + "</h3><p class=\"" + cls() +
                "\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.</p>"
                "<a class=\"" +
                cls() + "\" href=\"https://127.0.0.1/\">Open</a></div>";
    }
    return html + "</main></body></html>";
}

bool windowIsMapped(qint64 pid)
{
    QProcess probe;
    // xdotool prints the ids of the visible windows owned by pid. Empty output, including when
    // xdotool is missing, means no window.
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--pid"), QString::number(pid)});
    probe.waitForFinished(2000);
    return !probe.readAllStandardOutput().trimmed().isEmpty();
}

QVector<double> timeWindowStarts(const QString &program, const QString &home, int rounds, int timeoutMs)
{
    QVector<double> times;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    // Round 0 is the warm-up, so the program starts rounds + 1 times.
    for (int round = 0; round <= rounds; ++round) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        // Started before process.start, so each time includes spawning the process.
        clock.start();
        process.start(program, {});
        if (!process.waitForStarted(10000)) {
            print(QStringLiteral("could not start %1").arg(program));
            return {};
        }
        bool shown = false;
        // There is no sleep: each xdotool probe paces the loop. The loop also ends when the
        // program exits without a window.
        while (clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            if (windowIsMapped(process.processId())) {
                shown = true;
                break;
            }
        }
        // Includes the last probe's run, so a time is accurate only to about one probe's duration.
        const double elapsed = clock.nsecsElapsed() / 1e6;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        // Rounds without a window are dropped, so the result may hold fewer than rounds values, or
        // none.
        if (!shown) {
            print(QStringLiteral("round %1: no window within %2 s").arg(round).arg(timeoutMs / 1000));
            continue;
        }
        if (round == 0)
            print(QStringLiteral("warm-up start: %1 ms").arg(elapsed, 0, 'f', 0));
        else
            times.append(elapsed);
    }
    return times;
}

} // namespace BenchSupport
