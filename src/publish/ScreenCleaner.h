#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

// Cleans published screen pages where they are, as a capture cleans a new page: a screen stored before
// today's cleaning, or made by hand, is published as safely as a new one. The publication build hands it
// the screen pages that no earlier cleaning vouches for (see ScreenChecks) once their files are written;
// the program installs one that runs the capture's own cleaner (see UploadObject::setScreenCleanerFactory).
class ScreenCleaner : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Cleans each file in place, in order, leaving in it exactly what the cleaner wrote; finished() follows
    // once, on a later turn of the event loop.
    virtual void clean(const QStringList &files) = 0;
    // Ends the cleaning without waiting for the file in hand, which stays as it was; finished() still
    // follows, with a reason, on a later turn of the event loop.
    virtual void stop() = 0;

signals:
    // One file is done: rewritten with the cleaner's output, else it already was that output, byte for
    // byte, and was left untouched.
    void fileCleaned(const QString &path, bool rewritten);
    // Empty on success, else why the cleaning failed or stopped.
    void finished(const QString &error);
};

// How the program makes its cleaner, and which cleaner it is.
struct ScreenCleanerFactory
{
    std::function<ScreenCleaner *(QObject *parent)> create;
    // Changes whenever what the cleaner does may change: what one cleaner found clean is not taken from
    // another. Empty: nothing is remembered, and every screen page is cleaned at every publication.
    QString identity;

    explicit operator bool() const { return bool(create); }
};
