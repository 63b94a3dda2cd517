#pragma once

#include "publish/ScreenCleaner.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

// Cleans screen pages with the capture's own cleaner (page-cleaner.js), run in a blank page of the web
// engine that loads nothing: every page is written as the cleaner serialises it, so that nothing its
// parser did not see is published. One file at a time, each with a deadline that grows with its size. A file
// goes to the page and comes back in pieces, so that no script or answer holds a whole page of tens of
// megabytes.
class PageCleaner : public ScreenCleaner
{
    Q_OBJECT

public:
    explicit PageCleaner(QObject *parent = nullptr);
    ~PageCleaner() override;

    void clean(const QStringList &files) override;
    void stop() override;

    // What the program hands to the publication build and the capture's record of clean screens.
    static ScreenCleanerFactory factory();
    // The cleaner script's SHA-256: a new script checks every screen once more.
    static QString identity();

    // How long one file of that many bytes may take, from its start: a busy machine cleans a page of
    // inlined pictures at well over a second per megabyte.
    static int fileDeadlineMs(qint64 bytes);
    // The most characters one piece of a file carries to or from the page.
    static constexpr int pieceChars = 1 << 20;

private:
    void cleanNext();
    void sendPiece();
    void fetchPiece();
    void finish(const QString &error);

    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QStringList m_files;
    qsizetype m_next = 0;
    bool m_ready = false;
    bool m_stopped = false;
    bool m_finished = false;
    // Answers about an earlier file that come after its deadline are not taken for the next one's.
    quint64 m_request = 0;
    QTimer m_deadline;
    // The file in hand: read in pieces, and its cleaned text written in pieces, committed when whole.
    QFile m_input;
    QStringDecoder m_decoder;
    std::unique_ptr<QSaveFile> m_output;
    qint64 m_outputLength = 0;
    qint64 m_outputDone = 0;
};
