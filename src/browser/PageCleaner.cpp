#include "browser/PageCleaner.h"

#include "browser/JavascriptObject.h"
#include "browser/PageScripts.h"
#include "model/FileHelpers.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

const QString kCleanerResource = QStringLiteral(":/scripts/Resources/Javascript/page-cleaner.js");

// What the page keeps between the pieces of one file: the text coming in, the cleaned text going out.
const QString kPieceStore =
    QStringLiteral("globalThis.quilletCleanerPieces = globalThis.quilletCleanerPieces || [];"
                   "globalThis.quilletCleanerPieces.push(%1); true");

// Cleans the pieces sent; answers the length of the cleaned text, which is what is published.
const QString kCleanPieces =
    QStringLiteral("(function () {"
                   "  const text = (globalThis.quilletCleanerPieces || []).join('');"
                   "  globalThis.quilletCleanerPieces = [];"
                   "  globalThis.quilletCleanerOutput = null;"
                   "  try {"
                   "    const cleaned = quilletCleanScreenText(text);"
                   "    if (typeof cleaned !== 'string') return { error: 'no page' };"
                   "    globalThis.quilletCleanerOutput = cleaned;"
                   "    return { length: cleaned.length };"
                   "  } catch (error) { return { error: String(error) }; }"
                   "})()");

// One piece of the cleaned text from `from`, never ending between the halves of a surrogate pair. It comes
// behind a dot: the way back takes a byte order mark off the start of a string, and a piece may start with
// one.
const QString kFetchPiece =
    QStringLiteral("(function (from, most) {"
                   "  const text = globalThis.quilletCleanerOutput || '';"
                   "  let to = Math.min(text.length, from + most);"
                   "  const last = text.charCodeAt(to - 1);"
                   "  if (to < text.length && to - 1 > from && last >= 0xd800 && last < 0xdc00)"
                   "    to -= 1;"
                   "  const piece = text.slice(from, to);"
                   "  if (to >= text.length) globalThis.quilletCleanerOutput = null;"
                   "  return '.' + piece;"
                   "})(%1, %2)");

} // namespace

PageCleaner::PageCleaner(QObject *parent) : ScreenCleaner(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { finish(tr("The screen cleaner did not answer for %1.").arg(m_files.value(m_next))); });
}

PageCleaner::~PageCleaner()
{
    // Answers the page still owes, if they come while it goes, find the cleaning over.
    m_finished = true;
    // The page goes before its profile.
    delete m_page;
    delete m_profile;
}

ScreenCleanerFactory PageCleaner::factory()
{
    return {[](QObject *parent) -> ScreenCleaner * { return new PageCleaner(parent); }, identity()};
}

QString PageCleaner::identity()
{
    static const QString sum = [] {
        const QByteArray script = readResourceFile(kCleanerResource);
        return script.isEmpty() ? QString()
                                : QString::fromLatin1(
                                      QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex());
    }();
    return sum;
}

int PageCleaner::fileDeadlineMs(qint64 bytes)
{
    const qint64 megabytes = bytes / (1024 * 1024) + 1;
    return int(std::min<qint64>(60000 + megabytes * 10000, std::numeric_limits<int>::max()));
}

void PageCleaner::clean(const QStringList &files)
{
    m_files = files;
    m_next = 0;
    if (m_files.isEmpty()) {
        QTimer::singleShot(0, this, [this] { finish(QString()); });
        return;
    }
    const QString cleaner = readTextFile(kCleanerResource);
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
    m_deadline.setInterval(fileDeadlineMs(0));
    m_deadline.start();
    m_page->setHtml(QStringLiteral("<!DOCTYPE html><title>Cleaner</title>"));
}

void PageCleaner::stop()
{
    if (m_stopped || m_finished)
        return;
    m_stopped = true;
    // The page may be busy with a large file for a long while: nothing of it is waited for.
    QTimer::singleShot(0, this, [this] { finish(tr("The cleaning of the screens was stopped.")); });
}

void PageCleaner::cleanNext()
{
    if (m_finished || m_stopped)
        return;
    if (m_next >= m_files.size()) {
        finish(QString());
        return;
    }
    const QString path = m_files.at(m_next);
    m_input.close();
    m_input.setFileName(path);
    if (!m_input.open(QIODevice::ReadOnly)) {
        finish(tr("%1 could not be read.").arg(path));
        return;
    }
    m_decoder = QStringDecoder(QStringDecoder::Utf8);
    ++m_request;
    m_deadline.setInterval(fileDeadlineMs(m_input.size()));
    m_deadline.start();
    sendPiece();
}

void PageCleaner::sendPiece()
{
    const QString path = m_files.at(m_next);
    if (!m_input.atEnd()) {
        // Whole characters only: the decoder keeps a sequence cut at the piece's end for the next one.
        const QByteArray bytes = m_input.read(pieceChars);
        if (m_input.error() != QFileDevice::NoError) {
            finish(tr("%1 could not be read.").arg(path));
            return;
        }
        const QString piece = m_decoder.decode(bytes);
        m_page->runJavaScript(kPieceStore.arg(PageScripts::stringLiteral(piece)),
                              JavascriptObject::scriptWorld, [this, request = m_request](const QVariant &) {
                                  if (!m_finished && !m_stopped && request == m_request)
                                      sendPiece();
                              });
        return;
    }
    m_input.close();
    m_page->runJavaScript(
        kCleanPieces, JavascriptObject::scriptWorld,
        [this, request = m_request, path](const QVariant &answer) {
            if (m_finished || m_stopped || request != m_request)
                return;
            const QVariantMap result = answer.toMap();
            if (!result.contains(QStringLiteral("length"))) {
                finish(tr("%1 could not be cleaned: %2")
                           .arg(path, result.value(QStringLiteral("error"), tr("no answer")).toString()));
                return;
            }
            // Written whatever it holds: the cleaner's own markup is what its verdict is about.
            m_outputLength = result.value(QStringLiteral("length")).toLongLong();
            qInfo().noquote() << "A screen page was cleaned for publication:" << path;
            m_output = std::make_unique<QSaveFile>(path);
            m_outputDone = 0;
            if (!m_output->open(QIODevice::WriteOnly)) {
                finish(tr("%1 could not be written.").arg(path));
                return;
            }
            fetchPiece();
        });
}

void PageCleaner::fetchPiece()
{
    const QString path = m_files.at(m_next);
    if (m_outputDone >= m_outputLength) {
        const bool written = m_output->commit();
        m_output.reset();
        if (!written) {
            finish(tr("%1 could not be written.").arg(path));
            return;
        }
        ++m_next;
        emit fileCleaned(path, true);
        cleanNext();
        return;
    }
    m_page->runJavaScript(kFetchPiece.arg(m_outputDone).arg(pieceChars), JavascriptObject::scriptWorld,
                          [this, request = m_request, path](const QVariant &answer) {
                              if (m_finished || m_stopped || request != m_request)
                                  return;
                              const QString text = answer.toString();
                              const QString piece = text.mid(1);
                              const QByteArray bytes = piece.toUtf8();
                              if (!text.startsWith(QLatin1Char('.')) || piece.isEmpty() ||
                                  m_output->write(bytes) != bytes.size()) {
                                  finish(tr("%1 could not be written.").arg(path));
                                  return;
                              }
                              m_outputDone += piece.size();
                              fetchPiece();
                          });
}

void PageCleaner::finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    m_input.close();
    // A file whose cleaned text did not arrive whole stays as it was.
    if (m_output)
        m_output->cancelWriting();
    m_output.reset();
    if (!error.isEmpty())
        qWarning().noquote() << "Screen cleaning:" << error;
    emit finished(error);
}
