#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace BenchSupport {

// One line on standard output, flushed at once so that a figure shows while the next one is taken.
void print(const QString &line);
// The machine's load averages over 1, 5 and 15 minutes: timings follow them closely.
QString loadAverage();
// The median, or -1 for no values.
double median(QVector<double> values);
// "minimum / median" of timings in seconds, two decimals each.
QString minAndMedian(const QVector<double> &seconds);
// Turns the event loop until done() holds; false when timeoutMs passed first.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);
// The resident memory of a process (VmRSS), or 0 when it cannot be read.
qint64 residentKiB(qint64 pid);
// The process and all its descendants (the web engine's helper processes), found through /proc.
QVector<qint64> processTree(qint64 root);
// A captured screen's page: a heading and `cards` cards, every element with the class a capture gives it
// ("quilletClass<number>-<n>"; the heading is n = 2).
QByteArray screenHtml(int number, int cards);
// Asks the X server whether a window of the process is mapped, so the program itself needs no hook.
bool windowIsMapped(qint64 pid);
// Starts `program` rounds + 1 times with HOME set to home and times each from its start to its first
// window (xdotool); the first run is a warm-up and counts not. Runs without a window within timeoutMs
// count not either.
QVector<double> timeWindowStarts(const QString &program, const QString &home, int rounds, int timeoutMs);

} // namespace BenchSupport
