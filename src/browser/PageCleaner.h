#pragma once

#include "publish/ScreenCleaner.h"

#include <QStringList>
#include <QTimer>

class QWebEnginePage;
class QWebEngineProfile;

// Cleans screen pages with the capture's own cleaner (page-cleaner.js), run in a blank page of the web
// engine that loads nothing: a page that the cleaning leaves as it is keeps its file untouched, any
// other is written cleaned. One file at a time, each with a deadline.
class PageCleaner : public ScreenCleaner
{
    Q_OBJECT

public:
    explicit PageCleaner(QObject *parent = nullptr);
    ~PageCleaner() override;

    void clean(const QStringList &files) override;
    void stop() override;

    // What the program hands to the publication build.
    static ScreenCleanerFactory factory();

    // How long one file may take, from its start.
    static constexpr int fileDeadlineMs = 60000;

private:
    void cleanNext();
    void finish(const QString &error);

    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QStringList m_files;
    qsizetype m_next = 0;
    bool m_ready = false;
    bool m_stopped = false;
    bool m_finished = false;
    // Answers of an earlier file that come after its deadline are not taken for the next one's.
    quint64 m_request = 0;
    QTimer m_deadline;
};
