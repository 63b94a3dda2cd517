#pragma once

#include <QString>

#include <functional>

class Document;
class QWidget;

// Publishing one project or group: the profile choice (PublishSelectDialog), the public address, the
// upload run and, after success, the stored address opened in the system browser. The library page runs it
// on a document it opened, the editor on its own document. GUI thread only; every dialog is modal.
namespace PublishSequence {

struct Hooks
{
    // Saves the document (the editor saves through itself); false when the save failed.
    std::function<bool()> save;
    // Called after a successful publication with the stored address (the caller shows its View control).
    std::function<void(const QString &address)> published;
};

// True when the demo was uploaded and its address stored and opened.
bool run(Document *document, int projectId, QWidget *parent, const Hooks &hooks);

// The upload run: true when the demo is on the server, else false with the reason in `error`.
using Uploader = std::function<bool(int projectId, Document *document, const QString &address,
                                    QWidget *parent, QString *error)>;
void setUploaderForTesting(Uploader uploader);

} // namespace PublishSequence
