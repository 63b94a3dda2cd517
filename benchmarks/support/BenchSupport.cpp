#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

QString minAndMedian(const QVector<double> &seconds)
{
    return QStringLiteral("%1 / %2")
        .arg(*std::min_element(seconds.cbegin(), seconds.cend()), 0, 'f', 2)
        .arg(median(seconds), 0, 'f', 2);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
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
    return 0;
}

bool windowIsMapped(qint64 pid)
{
    QProcess probe;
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
    for (int round = 0; round <= rounds; ++round) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(program, {});
        if (!process.waitForStarted(10000)) {
            print(QStringLiteral("could not start %1").arg(program));
            return {};
        }
        bool shown = false;
        while (clock.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            if (windowIsMapped(process.processId())) {
                shown = true;
                break;
            }
        }
        const double elapsed = clock.nsecsElapsed() / 1e6;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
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
