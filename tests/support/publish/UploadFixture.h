#pragma once

#include <QString>

#include <memory>

class Document;
class UploadDialog;

// A demo ready for the upload dialog, and the dialog run to its end, as the upload dialog's tests use them.
namespace UploadFixture {

// Adds a demo named name to the library with screens "Screen001"... each holding its "index.html", the
// "index_to_upload.html" the build leaves, and filesPerScreen asset files of fileSize random bytes; opens
// its document into document and binds it to the FTP profile. The demo's id, or -1 (document empty) when a
// file could not be written.
int makeDemo(const QString &name, const QString &profileId, int screens, int filesPerScreen, int fileSize,
             std::unique_ptr<Document> &document);

// Runs the dialog to its end (open, or exec when asked); false when it did not end in time.
bool runToEnd(UploadDialog &dialog, bool useExec = false);

} // namespace UploadFixture
