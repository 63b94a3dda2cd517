/*
 * Sets up a real, shown view whose page records its console messages and carries the program's
 * frame scripts, plus a bridge object, then lets a test load a page and inject the program's
 * scripts one stage at a time. Each stage joins the text of several script resources into one
 * script, runs it in the bridge's world and waits for the matching confirmation signal on the
 * bridge. injectBridge is the stage that registers the bridge on a web channel for that world and
 * adds the jQuery copy and the channel scripts. The frame scripts go in at construction, so they
 * take effect on every load that follows.
 */
#include "PageHarness.h"

#include "BrowserTestKit.h"

#include "browser/PageScripts.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebChannel>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <memory>

// Errors are marked with an "error: " prefix so a test can pick them out of the list; messages of
// every other level are kept as they are, and the line and source are dropped.
void ConsolePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                           int line, const QString &source)
{
    Q_UNUSED(line)
    Q_UNUSED(source)
    if (level == ErrorMessageLevel)
        messages.append(QStringLiteral("error: ") + message);
    else
        messages.append(message);
}

PageHarness::PageHarness() : m_view(new QWebEngineView)
{
    // The page is a child of the view, so deleting the view frees it too.
    m_page = new ConsolePage(m_view);
    m_view->setPage(m_page);
    m_view->resize(1024, 768);
    m_view->show();
    m_bridge = new JavascriptObject(m_view);
    // The scripts the program's view has the engine run in every frame.
    m_page->scripts().insert(PageScripts::saverHooks());
    m_page->scripts().insert(PageScripts::saverFrames());
    // The frame script is built with the bridge's frame token, so the frames can be matched to
    // this bridge.
    m_page->scripts().insert(PageScripts::frameScript(m_bridge->frameToken()));
}

PageHarness::~PageHarness()
{
    delete m_view;
    delete m_bridge;
}

bool PageHarness::load(const QUrl &url)
{
    // The spy exists before the load starts, so a loadFinished that arrives at once is still
    // counted.
    QSignalSpy finished(m_page, &QWebEnginePage::loadFinished);
    m_page->load(url);
    if (!finished.wait(15000))
        return false;
    // The first argument of the first emission is the engine's success flag.
    return finished.first().first().toBool();
}

QString PageHarness::resourceText(const QString &path)
{
    QFile file(path);
    // A missing resource yields an empty string, so its part of a stage is empty and the rest
    // still runs.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool PageHarness::runStage(const QStringList &parts, void (JavascriptObject::*confirmation)())
{
    // The spy is attached before the script runs, and a confirmation already counted is accepted
    // without waiting, so a signal that fires early is not missed.
    QSignalSpy confirmed(m_bridge, confirmation);
    m_page->runJavaScript(parts.join(QLatin1Char('\n')), JavascriptObject::scriptWorld);
    return confirmed.count() > 0 || confirmed.wait(15000);
}

bool PageHarness::injectBridge()
{
    // The channel is a child of the page.
    auto *channel = new QWebChannel(m_page);
    channel->registerObject(QString::fromLatin1(JavascriptObject::channelName), m_bridge);
    m_page->setWebChannel(channel, JavascriptObject::scriptWorld);
    // The parts run in this order as one script: jQuery, a private copy taken from it with
    // noConflict(true), the channel library, then the script that connects it.
    return runStage({resourceText(QStringLiteral(":/scripts/Resources/Javascript/jquery-3.7.1.min.js")),
                     QStringLiteral("var qtInternal = { 'jQuery': jQuery.noConflict(true) }; "),
                     resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")),
                     resourceText(QStringLiteral(":/scripts/Resources/Javascript/enable_qtwebchannel.js"))},
                    &JavascriptObject::qt_web_channel_injected_signal);
}

bool PageHarness::injectCapture()
{
    return runStage({resourceText(QStringLiteral(":/scripts/Resources/Javascript/single-file.js")),
                     resourceText(QStringLiteral(":/scripts/Resources/Javascript/page-cleaner.js")),
                     resourceText(QStringLiteral(":/scripts/Resources/Javascript/quillet-selectors.js")),
                     resourceText(QStringLiteral(":/scripts/Resources/Javascript/quillet.js"))},
                    &JavascriptObject::capture_functions_injected_signal);
}

bool PageHarness::injectHighlight()
{
    // The frame-token statement comes first in the joined script, so it runs before the highlight
    // code.
    return runStage({PageScripts::frameTokenStatement(m_bridge->frameToken()),
                     resourceText(QStringLiteral(":/scripts/Resources/Javascript/highlight_element.js"))},
                    &JavascriptObject::highlight_functions_injected_signal);
}

bool PageHarness::injectBlur()
{
    return runStage({resourceText(QStringLiteral(":/scripts/Resources/Javascript/add_color_blur.js"))},
                    &JavascriptObject::blur_functions_injected_signal);
}

QVariant PageHarness::evaluate(const QString &script, quint32 world)
{
    return BrowserTestKit::evaluate(m_page, script, world);
}
