/*
 * Builds a fresh one-demo library on disk and opens an editor on it. makeDemo first empties the
 * library root, then clears the Project singleton, adds and saves the demo, writes a screen folder
 * for each page given, lets the caller add to the document and saves it. It returns -1 and warns
 * at the first step that fails. openEditor builds the editor on the caller's profile, readDemoFile
 * reads the saved file back, and waitForLoad waits for the screen.
 */
#include "EditorFixture.h"

#include "BrowserTestKit.h"
#include "LibraryFixture.h"
#include "editor/EditorView.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/Project.h"

#include <QDebug>
#include <QTest>

#include <memory>

namespace EditorFixture {

int makeDemo(const QString &name, const QList<QByteArray> &screens,
             const std::function<void(Document *)> &fill)
{
    // This fails outside a temporary home, so a real library is never emptied.
    if (!LibraryFixture::resetLibraryRoot()) {
        qWarning() << "The library root could not be made afresh";
        return -1;
    }
    Project *project = Project::instance();
    project->clear();
    const int id = project->addItem(QStringLiteral("https://127.0.0.1/"), name, QString(), false, -1);
    // An id of zero or below counts as a failure, as does a library that could not be saved.
    if (id <= 0 || !project->save()) {
        qWarning() << "The library did not take the demo";
        return -1;
    }
    // The unique_ptr frees the document on every return below.
    std::unique_ptr<Document> document(project->openDocument(id));
    if (!document) {
        qWarning() << "The demo's document did not open";
        return -1;
    }
    // Screens are numbered from 1, and screen n gets the n-th bytes given, so three byte arrays
    // give screens 1, 2 and 3.
    for (int n = 1; n <= screens.size(); ++n) {
        DocumentPage *page = document->createPage();
        // The folder name is set on the page before the page's folder path is asked for.
        page->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(n));
        const QString folder = page->folderPath(document->folderPath());
        if (!makePath(folder) ||
            !LibraryFixture::writeBytes(folder + QStringLiteral("/index.html"), screens.at(n - 1))) {
            qWarning() << "The screen could not be written into" << folder;
            return -1;
        }
    }
    // fill runs after the screens exist and before the single save, so its changes are saved with
    // them.
    if (fill)
        fill(document.get());
    if (!document->save()) {
        qWarning() << "The demo's document was not saved:" << document->lastErrorText();
        return -1;
    }
    return id;
}

EditorView *openEditor(QWebEngineProfile *profile, int id, bool subProject)
{
    auto *editor = new EditorView;
    editor->resize(1332, 846);
    editor->setProfile(profile);
    editor->prepareView();
    editor->show();
    editor->setSubProject(subProject);
    // The demo is set last, after the profile, the prepared view, the subproject flag and the
    // window being shown.
    editor->setCurrentDocument(id);
    editor->updateView();
    return editor;
}

QJsonObject readDemoFile(int id)
{
    return LibraryFixture::readJson(Project::instance()->itemFolderPath(id) +
                                    QStringLiteral("/project.json"));
}

bool waitForLoad(EditorView *editor)
{
    // Never sleeping between rounds: the engine's side of the page (and of each of its frames) runs on
    // this thread, and a screen with frames asks it many times before it is loaded.
    return BrowserTestKit::waitUntil([editor] { return !editor->isLoading(); }, 30000);
}

} // namespace EditorFixture
