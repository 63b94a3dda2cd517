#include "browser/PageCleaner.h"

#include "browser/JavascriptObject.h"
#include "browser/PageScripts.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"

#include <QDebug>
#include <QFile>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

PageCleaner::PageCleaner(QObject *parent) : ScreenCleaner(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(fileDeadlineMs);
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { finish(tr("The screen cleaner did not answer for %1.").arg(m_files.value(m_next))); });
}

PageCleaner::~PageCleaner()
{
    // The page goes before its profile.
    delete m_page;
    delete m_profile;
}

ScreenCleanerFactory PageCleaner::factory()
{
    return [](QObject *parent) -> ScreenCleaner * { return new PageCleaner(parent); };
}

void PageCleaner::clean(const QStringList &files)
{
    m_files = files;
    m_next = 0;
    if (m_files.isEmpty()) {
        QTimer::singleShot(0, this, [this] { finish(QString()); });
        return;
    }
    const QString cleaner = readTextFile(QStringLiteral(":/scripts/Resources/Javascript/page-cleaner.js"));
    if (cleaner.isEmpty()) {
        QTimer::singleShot(0, this,
                           [this] { finish(tr("The screen cleaner is missing from the program.")); });
        return;
    }
    // A profile of its own, in memory: the blank page shares nothing with the browsing profile.
    m_profile = new QWebEngineProfile;
    m_page = new QWebEnginePage(m_profile);
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this] { finish(tr("The screen cleaner stopped.")); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this, cleaner](bool ok) {
        if (m_ready || m_finished)
            return;
        if (!ok) {
            finish(tr("The screen cleaner could not start."));
            return;
        }
        m_ready = true;
        m_page->runJavaScript(cleaner, JavascriptObject::scriptWorld);
        cleanNext();
    });
    m_deadline.start();
    m_page->setHtml(QStringLiteral("<!DOCTYPE html><title>Cleaner</title>"));
}

void PageCleaner::stop()
{
    m_stopped = true;
}

void PageCleaner::cleanNext()
{
    if (m_finished)
        return;
    if (m_stopped) {
        finish(tr("The cleaning of the screens was stopped."));
        return;
    }
    if (m_next >= m_files.size()) {
        finish(QString());
        return;
    }
    const QString path = m_files.at(m_next);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        finish(tr("%1 could not be read.").arg(path));
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const quint64 request = ++m_request;
    m_deadline.start();
    const QString script = QStringLiteral("(function (text) {"
                                          "  try { return { cleaned: quilletCleanScreenText(text) }; }"
                                          "  catch (error) { return { error: String(error) }; }"
                                          "})(%1)")
                               .arg(PageScripts::stringLiteral(text));
    m_page->runJavaScript(
        script, JavascriptObject::scriptWorld, [this, request, path](const QVariant &answer) {
            if (m_finished || request != m_request)
                return;
            const QVariantMap result = answer.toMap();
            if (!result.contains(QStringLiteral("cleaned"))) {
                finish(tr("%1 could not be cleaned: %2")
                           .arg(path, result.value(QStringLiteral("error"), tr("no answer")).toString()));
                return;
            }
            const QVariant cleaned = result.value(QStringLiteral("cleaned"));
            if (cleaned.typeId() == QMetaType::QString) {
                qInfo().noquote() << "A screen page was cleaned for publication:" << path;
                if (!writeWholeFile(path, cleaned.toString().toUtf8(), nullptr)) {
                    finish(tr("%1 could not be written.").arg(path));
                    return;
                }
            }
            ++m_next;
            cleanNext();
        });
}

void PageCleaner::finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    if (!error.isEmpty())
        qWarning().noquote() << "Screen cleaning:" << error;
    emit finished(error);
}
