#pragma once

#include <QDateTime>
#include <QString>

class Document;
class DocumentPage;

// Media files of image and video steps: copies kept in the screen's "assets" folder, the step's
// "box.media.file" holding the copy's name alone, and a video's thumbnail beside its copy.

// "<document folder>/<screen folder>/assets"; empty when the screen has no valid folder.
QString screenAssetsFolder(const QString &documentFolder, const DocumentPage &screen);

// The thumbnail of the video copy named copyName: the whole copy name followed by "_screenshot.png",
// so two copies never share one thumbnail.
QString videoThumbnailFileName(const QString &copyName);

// The name a copy of fileName gets when the name is taken: the part before the first dot, "_", the
// time as "yyyyMMdd_hhmmss", "." and the part after the last dot.
QString stampedCopyName(const QString &fileName, const QDateTime &time);

// Copies source into folder (created with its parents when missing) under its own name, or under a
// stamped name while that name, or the thumbnail that name would have, is taken; an existing file is
// never overwritten. Returns the copy's name alone; an empty text and errorText when it failed.
QString copyFileUnique(const QString &source, const QString &folder, QString *errorText = nullptr);
