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

// Trace (debug and info) lines are let through only while the log is on; without it only warnings and
// errors reach the terminal. Call before the application object exists, so none slip out early.
void applyLogFilter(bool logEnabled);

// The message as it may be written to the log: addresses lose their query and fragment, where tokens
// and session ids live.
QString withoutAddressSecrets(const QString &message);

// Appends the start banner (version, start time, the default web profile's cache path).
void writeLogStartBanner(const QString &path);

// The program's Qt message handler: one line per message, with the call stack for critical and fatal ones.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Turns logging on for the rest of the run (the file is owner-only): drops an oversized log file, writes the
// banner and installs the handler. The desktop folder is created when missing, so the lines are not lost.
void startLogFile();
