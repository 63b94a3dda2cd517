#pragma once

#include <QMetaType>
#include <QString>

// One file of an upload job as it travels between the session and its workers.
struct TransferFile
{
    QString sourceFile;      // absolute local path
    QString destinationFile; // remote path: the local path with the base folder swapped for the remote folder
    int tries = 0;           // attempts started so far
    int size = 0;            // local size in bytes when queued, capped at the largest int
    qint64 bytes = 0;        // local size in bytes when queued
};

Q_DECLARE_METATYPE(TransferFile)
