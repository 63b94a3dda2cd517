#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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

// A kind of file that an image or video step may show: what the media page offers and takes is exactly
// what a publication sends, and what the web player shows.
struct MediaKind
{
    QString name;
    // Lower case, without the dot.
    QStringList suffixes;
    bool video = false;
    // The image reader's name of a picture kind, which reads its bytes; empty for videos.
    QByteArray readerFormat;
};

// Every kind, pictures first. SVG is none of them: opened from the published site by itself, it would
// run its own scripts there.
const QList<MediaKind> &mediaKinds();
// The media page's file dialog filter for a video step or a picture step.
QString mediaFileFilter(bool video);
// Whether fileName has the suffix (in any letter case) of a picture kind, or of a video kind.
bool isMediaFileName(const QString &fileName, bool video);
// Whether fileName has the suffix of any kind.
bool isAnyMediaFileName(const QString &fileName);
// The sentence that names the kinds a step of that sort may show, and their bound.
QString publishedMediaText(bool video);
// Why the file at path, about to be chosen for a step, cannot be shown by a published demo: another kind
// (by its name), not a plain file (a link is looked at where it leads), or larger than a media file may
// be. Null when it can. Never opens the file.
QString unfitMediaReason(const QString &path, bool video);
// The kind fileName's suffix names, of pictures or of videos; null when none.
const MediaKind *mediaKindOf(const QString &fileName, bool video);
// The kind with its article, as a sentence names it: "a PNG picture", "an MP4 video".
QString mediaKindText(const MediaKind &kind);
// Why the picture at path cannot be shown as the kind its name says: its bytes are not a picture of that
// kind that the image reader decodes whole (an SVG, a page or text under a PNG name, a cut picture, a kind
// without its reader). Null when they are. Reads the file; call it only on a file unfitMediaReason passed.
QString unreadablePictureReason(const QString &path);
