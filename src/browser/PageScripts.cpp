/*
 * Builds the scripts that the engine injects into frames by itself. Each is read from a resource
 * file under the script folder and wrapped by allFramesScript with a name, a world and an
 * injection point, and it runs in sub-frames too. frameScript joins the frame token statement, the
 * shadow-root helper and the iframe script into one source that runs only when the frame is not
 * the top window. stringLiteral gives frameTokenStatement and the view's follower script a quoted,
 * escaped string.
 */
#include "browser/PageScripts.h"

#include "browser/JavascriptObject.h"
#include "model/FileHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char scriptFolder[] = ":/scripts/Resources/Javascript/";

// The name is what WebView::installFrameScripts looks up to remove an earlier copy of the same
// script from a page's collection before inserting this one.
QWebEngineScript allFramesScript(const QString &name, const QString &source, quint32 world,
                                 QWebEngineScript::InjectionPoint point)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(world);
    script.setInjectionPoint(point);
    script.setRunsOnSubFrames(true);
    return script;
}

} // namespace

namespace PageScripts {

QWebEngineScript saverHooks()
{
    return allFramesScript(QStringLiteral("quillet-saver-hooks"),
                           readTextFile(QLatin1String(scriptFolder) + QLatin1String("single-file-hooks.js")),
                           QWebEngineScript::MainWorld, QWebEngineScript::DocumentCreation);
}

QWebEngineScript saverFrames()
{
    return allFramesScript(QStringLiteral("quillet-saver-frames"),
                           readTextFile(QLatin1String(scriptFolder) + QLatin1String("single-file-frames.js")),
                           JavascriptObject::scriptWorld, QWebEngineScript::DocumentCreation);
}

QWebEngineScript frameScript(const QString &token)
{
    // The window.top guard keeps the top frame out: its highlight stage injects the same token and
    // shadow-root helpers itself.
    const QString source =
        QStringLiteral("if (window !== window.top) {\n") + frameTokenStatement(token) + QLatin1Char('\n') +
        readTextFile(QLatin1String(scriptFolder) + QLatin1String("quillet-shadow-roots.js")) +
        QStringLiteral("\nquilletAttachDeclaredRoots(document);\n") +
        readTextFile(QLatin1String(scriptFolder) + QLatin1String("quillet-iframe.js")) +
        QStringLiteral("\n}\n");
    return allFramesScript(QStringLiteral("quillet-frame-script"), source, JavascriptObject::scriptWorld,
                           QWebEngineScript::DocumentReady);
}

QString frameTokenStatement(const QString &token)
{
    return QStringLiteral("var quilletFrameToken = %1;").arg(stringLiteral(token));
}

QString stringLiteral(const QString &text)
{
    // Encoding a one-element JSON array escapes quotes, backslashes and control characters. For
    // ab"c the array is ["ab\"c"], and the slice keeps "ab\"c" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Strip the array brackets around the one encoded string.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace PageScripts
