/*
 * Helpers for library tests: resetLibraryRoot and installIndexFixture prepare the library folder
 * on disk, writeBytes writes a file whole, and makeStep, addScreen and stepSummary build a
 * document's screens and steps in memory and read their jump structure back. resetLibraryRoot
 * refuses to run unless the home is temporary, which keeps the other helpers' writes inside it.
 */
#include "LibraryFixture.h"

#include "TestHome.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/StepAction.h"
#include "model/StepFlowProperties.h"
#include "model/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace LibraryFixture {

bool resetLibraryRoot()
{
    if (!TestSupport::homeIsTemporary())
        return false;
    const QString root = projectsFolderPath();
    // An existing root is removed first; a root that is not there yet only needs creating.
    if (QFileInfo::exists(root) && !removeDirectory(root, false))
        return false;
    return QDir().mkpath(root);
}

bool installIndexFixture(const QString &fixtureName)
{
    QByteArray bytes = readBytes(TestSupport::dataPath(QStringLiteral("documents/") + fixtureName));
    // A missing or empty fixture fails here instead of writing an empty index.
    if (bytes.isEmpty())
        return false;
    // Every occurrence of the placeholder is replaced, not only the first.
    bytes.replace("@MARKER@", storeCopyrightText().toUtf8());
    return writeBytes(projectsFolderPath() + QStringLiteral("quillet.json"), bytes);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate drops any old contents, and the result is true only when every byte was written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

StepAction *makeStep(int order, const QList<int> &jumpTargets)
{
    auto *step = new StepAction;
    step->setWidget(QStringLiteral("walkthrough"));
    step->setProperty(StepAction::OrderKey, order);
    for (const int target : jumpTargets) {
        // Each target adds one button and then sets the jump on the button just added, so targets
        // {3, 5} give two buttons that jump to 3 and 5.
        step->addCustomButton(QStringLiteral("Go"),
                              QString::fromLatin1(StepFlowCustomButton::StepJumpAction));
        step->flow()->customButtons().last()->setJumpTarget(target);
    }
    return step;
}

DocumentPage *addScreen(Document &document, const QString &text, const QList<StepAction *> &steps)
{
    DocumentPage *page = document.createPage();
    // The folder name comes from the number the page was just given, so screens are named in the
    // order they are added.
    const QString folder = DocumentPage::screenFolderName(page->number());
    page->setProperty(DocumentPage::FolderKey, folder);
    const QString path = document.folderPath() + QLatin1Char('/') + folder;
    // mkpath also creates the screen folder above "assets".
    QDir().mkpath(path + QStringLiteral("/assets"));
    writeBytes(path + QStringLiteral("/page.txt"), text.toUtf8());
    // Steps are added in the order given; nothing here changes their order values.
    for (StepAction *step : steps)
        page->addStep(step);
    return page;
}

QList<QPair<int, QList<int>>> stepSummary(const Document &document)
{
    QList<QPair<int, QList<int>>> summary;
    for (const DocumentPage *page : document.pages()) {
        for (const StepAction *step : page->steps()) {
            QList<int> targets;
            for (const StepFlowCustomButton *button : step->flow()->customButtons())
                targets.append(button->jumpsToStep() ? button->jumpTarget() : 0);
            summary.append({step->order(), targets});
        }
    }
    return summary;
}

} // namespace LibraryFixture
