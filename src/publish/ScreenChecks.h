#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>

// What the program knows of published screen pages, so that a screen is cleaned once and not again while
// its text stays the same: which page texts are the cleaner's own output, and the cleaner's output for
// each text it rewrote. A text is known only by the SHA-256 of the very bytes a publication read, so a
// verdict can never pass to other bytes. The record lives in the program's cache folder, never beside the
// screens: a file made or edited by hand cannot vouch for itself. The folder and every file in it are
// used only when they are the user's own and no links; anything else counts as no record. Every verdict
// holds for one cleaner only (the cleaner's identity, which changes with its script); a record of another
// cleaner counts as none.
//
// Not thread-safe: one user at a time (the publication build hands it from its task to the GUI thread);
// its const members may be used from several threads while nothing changes it.
class ScreenChecks
{
public:
    explicit ScreenChecks(const QString &cleanerIdentity);

    // Reads the record once the captured pages being recorded are in it (rememberCapturedPageLater); a
    // missing or unfit one, or one of another cleaner, starts empty. Reads none when `stop` is set first.
    void load(const std::atomic_bool *stop = nullptr);
    // Writes the record when it changed; false with errorText when it could not be written.
    bool save(QString *errorText = nullptr);

    // The hex SHA-256 of text; empty when `stop` was set before it was done.
    static QByteArray sumOf(const QByteArray &text, const std::atomic_bool *stop = nullptr);
    // True when the text of that sum is the cleaner's own output.
    bool isClean(const QByteArray &sum) const { return m_clean.contains(sum); }
    // The cleaner's output for the text of that sum, when a copy is kept and fit to be read.
    bool cleanedCopy(const QByteArray &sum, QByteArray *text) const;

    // The stored file at path was published with the text of that sum: sums no stored file names any more
    // are dropped from the record.
    void noteFile(const QString &path, const QByteArray &sum);
    void rememberClean(const QByteArray &sum);
    // Keeps a copy of `cleanedFile` as what the text of that sum becomes.
    bool rememberCleaned(const QByteArray &sum, const QString &cleanedFile);

    // A stored screen page as a capture wrote it, cleaned by the capture itself: the published form of
    // its text is clean when publishing changes nothing in it. False when the record was not written.
    static bool rememberCapturedPage(const QString &path, const QString &cleanerIdentity);
    // The same on a thread of the pool, so that the caller's thread does not read or sum the page.
    static void rememberCapturedPageLater(const QString &path, const QString &cleanerIdentity);

    // Where the record and the cleaned copies live.
    static QString folder();

private:
    void readRecord();

    QString m_cleaner;
    // The folder, once it was found fit for use; empty when it is not.
    QString m_folder;
    QHash<QString, QByteArray> m_files;
    QSet<QByteArray> m_clean;
    QSet<QByteArray> m_cleaned;
    bool m_changed = false;
};
