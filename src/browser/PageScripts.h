#pragma once

#include <QString>
#include <QWebEngineScript>

// Scripts that the engine runs by itself in every frame of a page (the view's stages reach the top frame
// only): the page saver's helpers for capturing, and the editor's frame script.
namespace PageScripts {

// The page saver's font and lazy-content hooks. They must run in the page's main world, before the
// site's own scripts; they never see the bridge.
QWebEngineScript saverHooks();
// The page saver's frame-tree script for sub-frames, in the isolated world, so that a frame of any
// origin hands its content to the saver of the top frame.
QWebEngineScript saverFrames();
// The editor's frame script for sub-frames, in the isolated world; its messages carry the token, so the
// page accepts them only from this script, never from a frame's own scripts. It first attaches the
// frame's declared shadow roots.
QWebEngineScript frameScript(const QString &token);
// Statement that gives the top frame's highlight script the same token.
QString frameTokenStatement(const QString &token);
// text as a script's string literal, quotes included.
QString stringLiteral(const QString &text);

} // namespace PageScripts
