#include "publish/dialogs/PublishSequence.h"

#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/Project.h"
#include "model/StepAction.h"
#include "platform/CoreDumps.h"
#include "platform/ProductName.h"
#include "publish/FtpProfileStore.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"
#include "publish/PublicationRecord.h"
#include "publish/UploadObject.h"
#include "publish/dialogs/PublishSelectDialog.h"
#include "publish/dialogs/SSLCertificateDlg.h"
#include "publish/dialogs/UploadDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"
#include "widgets/SystemBrowser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QInputDialog>
#include <QLineEdit>
#include <QUrl>

#include <memory>

namespace PublishSequence {

namespace {

Uploader &testUploader()
{
    static Uploader uploader;
    return uploader;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("PublishSequence", text);
}

struct UploadOutcome
{
    QString error;
    QStringList leftAtHome;
    QStringList leftOut;
    // Nothing was sent: the publication's files could not be made.
    bool buildFailed = false;
};

bool upload(int projectId, Document *document, const QString &address, QWidget *parent,
            UploadOutcome *outcome)
{
    if (testUploader())
        return testUploader()(projectId, document, address, parent, &outcome->error);
    UploadDialog dialog(projectId, document, parent);
    dialog.setPublishedAddress(address);
    // The upload dialog ends by itself once its run has stopped.
    const bool sent = ModalDialog::exec(&dialog) == QDialog::Accepted && !dialog.isFailed();
    outcome->leftAtHome = dialog.uploadObject()->leftAtHome();
    outcome->leftOut = dialog.uploadObject()->leftOut();
    if (sent)
        return true;
    outcome->error = dialog.errorText();
    outcome->buildFailed = dialog.uploadObject()->buildFailed();
    return false;
}

// Files in screen folders that are not published: the user hears which, and why each.
void tellLeftAtHome(const QStringList &files, QWidget *parent)
{
    if (files.isEmpty())
        return;
    MessageBox::information(
        parent, kProductName,
        tr("These files in the screen folders were not published:\n\n%1").arg(files.join(QLatin1Char('\n'))));
}

// Members of a group that could not be opened: published without them, its menu does not list them.
void tellLeftOut(const QStringList &demos, QWidget *parent)
{
    if (demos.isEmpty())
        return;
    MessageBox::warning(parent, kProductName,
                        tr("These demos of the group could not be opened and were not published; the "
                           "published menu does not list them:\n\n%1")
                            .arg(demos.join(QLatin1Char('\n'))));
}

bool save(Document *document, const Hooks &hooks, QWidget *parent)
{
    const bool saved = hooks.save ? hooks.save() : document->save();
    if (!saved && !hooks.save)
        MessageBox::critical(parent, kProductName,
                             tr("The project could not be saved. %1").arg(document->lastErrorText()));
    return saved;
}

void noteVisitorProblems(const Document &demo, QStringList &problems)
{
    if (!demo.hasSteps())
        problems << tr("\"%1\" has no steps: its visitors only see its first screen.").arg(demo.name());
    for (const DocumentPage *page : demo.pages()) {
        for (const StepAction *step : page->steps()) {
            if (step->submitsNowhere())
                problems << tr("Step %1 of \"%2\" is a lead form whose Submit button has no address: "
                               "visitors' details can never be sent.")
                                .arg(step->order())
                                .arg(demo.name());
        }
    }
}

// What would stop in the visitor's browser: demos without steps and lead forms that cannot be sent.
QStringList visitorProblems(const Document *document, int projectId)
{
    QStringList problems;
    if (!document->isGroup()) {
        noteVisitorProblems(*document, problems);
        return problems;
    }
    for (const int id : Project::instance()->childIds(projectId)) {
        const std::unique_ptr<Document> member(Project::instance()->openDocument(id));
        if (member)
            noteVisitorProblems(*member, problems);
    }
    return problems;
}

// The keyring did not give the profile's password (locked, silent, or not running): rather than fail to
// log in, the user hears why and may type it for this run. False when they would not.
bool askForUnreadPassword(const QString &profileId, const FtpInfo &profile, QWidget *parent)
{
    if (!profile.useLogin || !profile.passwordUnread || !profile.password.isEmpty())
        return true;
    QInputDialog dialog(parent);
    dialog.setWindowTitle(kProductName);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setLabelText(tr("The password of the FTP profile \"%1\" is not available: %2.\n\nType it to "
                           "publish now. %3 uses it until it closes and does not store it.")
                            .arg(profileId, FtpProfileStore::unreadPasswordReason(), kProductName));
    // What the user types is held from the first key on.
    keepSecretsOutOfCoreDumps();
    if (ModalDialog::exec(&dialog) != QDialog::Accepted || dialog.textValue().isEmpty())
        return false;
    FtpProfileStore::usePasswordForThisRun(profileId, dialog.textValue());
    return true;
}

} // namespace

void setUploaderForTesting(Uploader uploader)
{
    testUploader() = std::move(uploader);
}

bool run(Document *document, int projectId, QWidget *parent, const Hooks &hooks)
{
    if (!document)
        return false;
    CertificatePrompt::install();
    const QString name = document->name();
    PublishSelectDialog dialog(document->ftpProfileId(), name, parent);
    if (ModalDialog::exec(&dialog) != QDialog::Accepted)
        return false;

    const QString profileId = dialog.selectedProfileId;
    document->setFtpProfileId(profileId);
    const FtpInfoHash profiles = FtpUtil::loadFtpSettings();
    if (!save(document, hooks, parent))
        return false;

    if (profileId.isEmpty() || !profiles.contains(profileId)) {
        MessageBox::warning(
            parent, kProductName,
            tr("The FTP profile \"%1\" does not exist. Choose a profile or add one.").arg(profileId));
        return false;
    }
    if (!Project::isValidItemName(name) || document->folderPath().isEmpty()) {
        MessageBox::warning(parent, kProductName,
                            tr("This project has no name that can be used as a folder name on the server. "
                               "Rename it, then publish again."));
        return false;
    }
    const QString address = PublicationRecord::publishedAddress(profiles.value(profileId).webRoot, name);
    if (address.isEmpty()) {
        MessageBox::warning(
            parent, kProductName,
            tr("The FTP profile \"%1\" has no web address (an http or https address). Edit the "
               "profile, then publish again.")
                .arg(profileId));
        return false;
    }

    if (!askForUnreadPassword(profileId, profiles.value(profileId), parent))
        return false;

    const QStringList problems = visitorProblems(document, projectId);
    if (!problems.isEmpty() &&
        MessageBox::warning(parent, kProductName,
                            tr("%1\n\nPublish anyway?").arg(problems.join(QLatin1Char('\n'))),
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;

    UploadOutcome outcome;
    if (!upload(projectId, document, address, parent, &outcome)) {
        const QString error = outcome.error;
        qWarning().noquote() << "Upload failed:" << error;
        // The user stopped it: nothing failed.
        if (error == UploadObject::cancelledText()) {
            MessageBox::information(parent, kProductName, error);
            return false;
        }
        // The user chose not to write files in place, or cancelled where that left files incomplete: that
        // choice, not the settings or the network, is what the end tells.
        if (error.startsWith(IncrementalUpload::inPlaceDeclinedText()) ||
            error.startsWith(UploadObject::cancelledText())) {
            MessageBox::warning(parent, kProductName, error);
            return false;
        }
        // A build that failed never reached the server: its settings are not to blame.
        const QString failed =
            outcome.buildFailed
                ? tr("The demo was not published: its files could not be prepared, and nothing was sent.")
                : tr("Upload Failed! Please check your FTP settings and/or network connection.");
        // What the server or the job said is what the user can act on.
        MessageBox::critical(parent, kProductName,
                             error.trimmed().isEmpty() ? failed
                                                       : failed + QStringLiteral("\n\n") + error.trimmed());
        return false;
    }
    tellLeftOut(outcome.leftOut, parent);
    tellLeftAtHome(outcome.leftAtHome, parent);

    // Only now does the demo live there: remote renames and removals go where this records.
    document->setPublishedAddress(address);
    document->setPublishedPlace(PublicationRecord::placeOf(profileId, profiles.value(profileId)));
    save(document, hooks, parent);
    if (hooks.published)
        hooks.published(address);
    const QString opened = document->publishedUrl();
    qDebug().noquote() << "opening URL: " + QUrl(opened).adjusted(QUrl::RemoveQuery).toString();
    if (!SystemBrowser::open(QUrl(opened, QUrl::TolerantMode))) {
        // Without a browser the user would not learn that it worked, nor where to look.
        MessageBox::information(parent, kProductName,
                                tr("The demo was published. No web browser could be opened to show it: "
                                   "open %1 in your browser.")
                                    .arg(address));
    }
    return true;
}

} // namespace PublishSequence
