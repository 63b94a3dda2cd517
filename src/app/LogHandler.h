#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// An existing log file above this size is deleted when logging starts; one of exactly this size stays.
constexpr qint64 maxLogFileSize = 52428800;

// The desktop folder followed by "/quillet_log.txt".
QString logFilePath();

// True when one of the arguments (the program path included) is exactly "--enable-log".
bool logOptionGiven(const QStringList &arguments);

// Appends the start banner (version, start time, the default web profile's cache path).
void writeLogStartBanner(const QString &path);

// The program's Qt message handler: one line per message, with the call stack for critical and fatal ones.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Turns logging on for the rest of the run: drops an oversized log file, writes the banner and installs
// the handler. The desktop folder is created when missing, so the lines are not lost.
void startLogFile();
