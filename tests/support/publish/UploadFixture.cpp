/*
 * Builds a demo on disk for the upload dialog's tests and runs that dialog until it finishes.
 * makeDemo registers an item in the project library, fills the item's folder with screen folders
 * and random asset files, then opens its document and binds it to an FTP profile through a
 * property. runToEnd watches the dialog's finished signal, both when the dialog runs modally and
 * when it only opens.
 */
#include "UploadFixture.h"

#include "TestFiles.h"
#include "model/Document.h"
#include "model/Project.h"
#include "publish/dialogs/UploadDialog.h"

#include <QSignalSpy>

namespace UploadFixture {

int makeDemo(const QString &name, const QString &profileId, int screens, int filesPerScreen, int fileSize,
             std::unique_ptr<Document> &document)
{
    // Clearing the pointer first means every early return of -1 leaves document empty.
    document.reset();
    const int id = Project::instance()->addItem("http://127.0.0.1/", name, "A tour", false, -1);
    if (id <= 0)
        return -1;
    const QString item = Project::instance()->itemFolderPath(id);
    for (int screen = 1; screen <= screens; ++screen) {
        // Screen numbers are padded to three digits: screen 7 gives "Screen007" and screen 12
        // gives "Screen012".
        const QString folder = item + QStringLiteral("/Screen%1").arg(screen, 3, 10, QLatin1Char('0'));
        if (!TestSupport::writeFile(folder + "/index.html", "<html><body>in the program</body></html>") ||
            !TestSupport::writeFile(folder + "/index_to_upload.html", "<html><body>published</body></html>"))
            return -1;
        for (int file = 0; file < filesPerScreen; ++file) {
            // Each asset gets fresh random bytes. A failed write of any asset aborts the whole
            // demo with -1.
            if (!TestSupport::writeFile(folder + QStringLiteral("/assets/part%1.mp4").arg(file),
                                        TestSupport::randomBytes(fileSize)))
                return -1;
        }
    }
    // The unique_ptr owns whatever openDocument returns, and a null result is reported as -1.
    document.reset(Project::instance()->openDocument(id));
    if (!document)
        return -1;
    document->setProperty("document.ftp.id", profileId);
    return id;
}

bool runToEnd(UploadDialog &dialog, bool useExec)
{
    // The spy is attached before open or exec, so a finish that happens during that call is still
    // counted.
    QSignalSpy finished(&dialog, &QDialog::finished);
    if (useExec) {
        // exec returns only once the dialog has closed, so the count is read straight away, with
        // no waiting.
        dialog.exec();
        return finished.size() == 1;
    }
    dialog.open();
    // open returns at once. If the dialog already finished inside open, the count is 1; otherwise
    // the test spins the event loop for up to 120000 ms (two minutes) waiting for finished.
    return finished.size() == 1 || finished.wait(120000);
}

} // namespace UploadFixture
