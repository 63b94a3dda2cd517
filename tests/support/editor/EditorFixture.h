#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class Document;
class DocumentPage;
class EditorView;
class QWebEngineProfile;

// A demo in a fresh library and the editor opened on it, as the editor's tests start.
namespace EditorFixture {

// Empties the library root and saves into it one demo named name with a screen for each page given
// ("ScreenNNN/index.html"); fill, where given, adds to the document (steps, thumbnails, settings) before it
// is saved. The demo's id, or -1 with the reason in a warning.
int makeDemo(const QString &name, const QList<QByteArray> &screens,
             const std::function<void(Document *)> &fill = {});

// A new editor set up as the program sets it up, shown at the size its form is laid out for, opening the
// demo's first screen; the caller owns it. It does not wait for the screen to load.
EditorView *openEditor(QWebEngineProfile *profile, int id, bool subProject = false);

// The demo's "project.json" as it is on disk; empty when it cannot be read.
QJsonObject readDemoFile(int id);

// Waits (bounded) until the editor's screen and the page scripts are loaded.
bool waitForLoad(EditorView *editor);

} // namespace EditorFixture
