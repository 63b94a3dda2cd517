#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

class QFileInfo;

// What the program knows of published screen pages, so that a screen is cleaned once and not again while
// its stored file stays the same: which page texts the cleaning leaves as they are, and the cleaned copy
// of each text it rewrote. A text is known by the SHA-256 of its published form; a stored file's sum is
// taken again only when its path, size or times are not those last seen, so an unchanged publication
// reads no file twice. The record lives in the program's cache folder, never beside the screens: a file
// made or edited by hand cannot vouch for itself. Every verdict holds for one cleaner only (the cleaner's
// identity, which changes with its script); a record of another cleaner counts as none.
//
// Not thread-safe: one user at a time (the publication build hands it from its task to the GUI thread).
class ScreenChecks
{
public:
    explicit ScreenChecks(const QString &cleanerIdentity);

    // Reads the record; a missing or unreadable one, or one of another cleaner, starts empty.
    void load();
    // Writes the record when it changed; false with errorText when it could not be written.
    bool save(QString *errorText = nullptr);

    // The sum of the published form `text` of the stored file `info`: the one last seen when the file
    // is as it was then, else taken from the text and kept for the file.
    QByteArray sumOf(const QFileInfo &info, const QByteArray &text);
    // True when the cleaning leaves the text of that sum as it is.
    bool isClean(const QByteArray &sum) const { return m_clean.contains(sum); }
    // The cleaned copy of the text of that sum, or empty when none is kept.
    QString cleanedCopy(const QByteArray &sum) const;

    void rememberClean(const QByteArray &sum);
    // Keeps a copy of `cleanedFile` as what the text of that sum becomes.
    bool rememberCleaned(const QByteArray &sum, const QString &cleanedFile);

    // A stored screen page as a capture wrote it, cleaned by the capture itself: the published form of
    // its text is clean when publishing changes nothing in it. False when the record was not written.
    static bool rememberCapturedPage(const QString &path, const QString &cleanerIdentity);

    // Where the record and the cleaned copies live.
    static QString folder();

private:
    struct Seen
    {
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        QByteArray sum;
    };
    static Seen seenNow(const QFileInfo &info);

    QString m_cleaner;
    QHash<QString, Seen> m_files;
    QSet<QByteArray> m_clean;
    QSet<QByteArray> m_cleaned;
    bool m_changed = false;
};
