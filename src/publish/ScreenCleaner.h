#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

// Cleans published screen pages where they are, as a capture cleans a new page: a screen stored before
// today's cleaning, or made by hand, is published as safely as a new one. The publication build hands
// every screen page to one once its files are written; the program installs one that runs the
// capture's own cleaner (see UploadObject::setScreenCleanerFactory).
class ScreenCleaner : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Cleans each file in place; finished() follows once, on a later turn of the event loop.
    virtual void clean(const QStringList &files) = 0;
    // Stops after the file under way; finished() still follows, with a reason.
    virtual void stop() = 0;

signals:
    // Empty on success, else why the cleaning failed or stopped.
    void finished(const QString &error);
};

using ScreenCleanerFactory = std::function<ScreenCleaner *(QObject *parent)>;
