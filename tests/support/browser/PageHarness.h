#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include "browser/JavascriptObject.h"

class QWebChannel;
class QWebEngineView;

// A page that keeps its console messages, so tests can look for script errors.
class ConsolePage : public QWebEnginePage
{
    Q_OBJECT

public:
    using QWebEnginePage::QWebEnginePage;
    QStringList messages;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;
};

// A real view with the bridge, into which a test injects the page scripts stage by stage in the
// isolated world, the way the program's view does.
class PageHarness
{
public:
    PageHarness();
    ~PageHarness();

    QWebEngineView *view() const { return m_view; }
    ConsolePage *page() const { return m_page; }
    JavascriptObject *bridge() const { return m_bridge; }

    bool load(const QUrl &url);
    bool injectBridge();
    bool injectCapture();
    bool injectHighlight();
    bool injectBlur();

    // Runs a script and waits for its value (a few seconds at most).
    QVariant evaluate(const QString &script, quint32 world = JavascriptObject::scriptWorld);

    static QString resourceText(const QString &path);

private:
    bool runStage(const QStringList &parts, void (JavascriptObject::*confirmation)());

    QWebEngineView *m_view = nullptr;
    ConsolePage *m_page = nullptr;
    JavascriptObject *m_bridge = nullptr;
};
