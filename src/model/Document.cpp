/*
 * Keeps one project or group of the library in memory and in step with its JSON file in the
 * document's folder. load() reads the file, moving aside files that cannot be read or that name a
 * screen folder outside the project, and records the file's stat state and bytes; save() compares
 * against both, so a copy changed elsewhere is refused rather than overwritten. Screens are
 * DocumentPage objects numbered from 1, each with its own folder, while step orders run across all
 * screens. Removing, duplicating, resetting and recapturing screens move folders, renumber screens
 * and shift step orders and jump targets together, moving folders back when a rename fails.
 */
#include "model/Document.h"

#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/JsonText.h"
#include "model/JsonTree.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "model/StoreFile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QVariant>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Only this value of the type property makes a document a group; any other value, the
// constructor's "project" included, counts as a project.
const QString kGroupType = QStringLiteral("group");
// Menu call-to-action text given to a new document and to a group file that has none.
const QString kDefaultCta = QStringLiteral("Take The Tour");

// Sets the order and then emits orderChanged by hand; insertStep() repeats these same two steps
// for a new step.
void setStepOrder(StepAction *step, int order)
{
    step->setProperty(StepAction::OrderKey, order);
    emit step->orderChanged();
}

// Only buttons whose jumpsToStep() holds; a step without a flow gives an empty list, so callers
// need no null check.
QList<StepFlowCustomButton *> stepJumpButtons(const StepAction *step)
{
    QList<StepFlowCustomButton *> buttons;
    if (!step->flow())
        return buttons;
    for (StepFlowCustomButton *button : step->flow()->customButtons()) {
        if (button->jumpsToStep())
            buttons.append(button);
    }
    return buttons;
}

// The screen folder names a project file holds, as written, empty ones left out.
QStringList screenFolderNames(const JsonNode &root)
{
    QStringList names;
    const JsonNode *pages = root.member("pages");
    if (!pages || !pages->isArray())
        return names;
    for (const JsonNode &page : pages->values()) {
        const JsonNode *folder =
            page.isObject() ? page.object("settings").member(DocumentPage::FolderKey) : nullptr;
        const QString name = folder ? folder->toVariant().toString() : QString();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// Example: folder "/lib/p" and name "s" give "/lib/p/s/index.html".
QString screenPagePath(const QString &documentFolder, const QString &folderName)
{
    return documentFolder + QLatin1Char('/') + folderName + QStringLiteral("/index.html");
}

// Why the first screen folder a project file names cannot be the screen's: no plain name inside the
// project's folder ("../x", "/tmp/x"), or a symbolic link, which would lead anywhere; null when every
// screen's folder is a plain one, or not set yet (a capture sets it when it succeeds). A page in a plain
// folder costs only its own screen (see setAsideUnfitScreenPages()).
QString strayScreenFolder(const JsonNode &root, const QString &documentFolder)
{
    for (const QString &name : screenFolderNames(root)) {
        if (!DocumentPage::isValidFolderName(name))
            return QStringLiteral("the screen folder \"%1\" is not a folder inside the project").arg(name);
        if (QFileInfo(documentFolder + QLatin1Char('/') + name).isSymLink())
            return QStringLiteral("the screen folder \"%1\" is a link to another place").arg(name);
    }
    return QString();
}

void turnIntoNextButton(StepFlowCustomButton *button)
{
    // A jump whose target step is gone becomes a plain Next button; its jump target is reset to 1
    // as well.
    button->setProperty(FlowButtonKey::actionClick, QString::fromLatin1(StepFlowCustomButton::NextAction));
    button->setJumpTarget(1);
}

bool pathExists(const QString &path)
{
    // QFileInfo::exists() follows links, so a link to nothing reports false; asking isSymLink() as
    // well makes such a dangling link count as present, so it is still found and cleared.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whatever is at path goes; a link is removed as a link: nothing is ever written or deleted through one.
bool removePath(const QString &path, QString *errorText)
{
    // Fails only when something is still there after removeDirectory(): a missing path succeeds at
    // once, and a removal that reports failure but leaves the path gone still succeeds.
    if (pathExists(path) && !removeDirectory(path, false) && pathExists(path)) {
        *errorText = QStringLiteral("The folder %1 could not be removed.").arg(path);
        return false;
    }
    return true;
}

} // namespace

// The six last-used objects hold the members of a project file's "last.item.settings", read in
// readProjectFile() and written in writeProjectMembers(); they have no parent and are deleted in
// the destructor.
Document::Document(QObject *parent)
    : m_lastBox(new StepBoxProperties), m_lastBackground(new StepBackgroundProperties),
      m_lastFlow(new StepFlowProperties), m_lastInputField(new StepInputFieldProperties),
      m_lastTextItem(new StepTextItem), m_lastButton(new StepFlowCustomButton)
{
    setParent(parent);
    setProperty(DescriptionKey, QString());
    setProperty(MetaDescriptionKey, QString());
    setProperty(MetaTitleKey, QString());
    setProperty(AnalyticsIdKey, QString());
    setProperty(TypeKey, QStringLiteral("project"));
    setProperty(MenuStyleKey, 1);
    setProperty(MenuCtaKey, kDefaultCta);
}

Document::~Document()
{
    // Pages first, through clearPages(), then the six last-used objects, which nothing else
    // deletes.
    clearPages();
    delete m_lastBox;
    delete m_lastBackground;
    delete m_lastFlow;
    delete m_lastInputField;
    delete m_lastTextItem;
    delete m_lastButton;
}

void Document::setError(const QString &text)
{
    // Only the latest error is kept; operations that report through it clear it at their start.
    m_lastErrorText = text;
    qWarning() << "Document:" << text;
}

bool Document::isGroup() const
{
    return property(TypeKey).toString() == kGroupType;
}

QString Document::filePath() const
{
    // Without a folder there is no file: a bare "/project.json" would land in the file system root.
    if (m_folderPath.isEmpty())
        return QString();
    // Example: folder "/lib/a/" gives "/lib/a/project.json", cleanPath() dropping the doubled
    // slash.
    return QDir::cleanPath(m_folderPath +
                           (isGroup() ? QStringLiteral("/group.json") : QStringLiteral("/project.json")));
}

void Document::clearPages()
{
    qDeleteAll(m_pages);
    m_pages.clear();
}

bool Document::load()
{
    qDebug() << "bool Document::load()";
    // Cleared first, so after a failed load the error and the moved-aside record describe this
    // load only.
    m_lastErrorText.clear();
    m_movedAsidePath.clear();
    m_movedAsideReason.clear();
    const bool group = isGroup();
    if (m_folderPath.isEmpty()) {
        setError(QStringLiteral("The document has no folder."));
        return false;
    }
    // Looked at before the read: a file replaced in between then counts as newer than this copy.
    const FileState state = fileStateOf(filePath());
    bool read = false;
    QByteArray text;
    if (group) {
        const StoreReadResult result = readStoreFile(filePath(), true, StoreFileLimit::kGroup);
        if (result.status != StoreReadStatus::Ok) {
            // The reader may have moved an unusable file aside; its new path and the reason are
            // kept for the caller to report.
            m_movedAsidePath = result.movedAsidePath;
            m_movedAsideReason = result.reason;
            setError(result.errorText);
            return false;
        }
        read = readGroupFile(result.object);
        text = result.bytes;
    } else {
        // Project files are large: read without a QJsonObject in between.
        JsonTree tree;
        StoreReadResult result = readStoreFile(filePath(), true, StoreFileLimit::kProject, &tree);
        // A screen folder outside the project would have every later read, write and publication of the
        // screen reach there: such a file is set aside whole, as one that cannot be read.
        if (const QString stray = strayScreenFolder(tree.root(), m_folderPath);
            result.status == StoreReadStatus::Ok && !stray.isNull())
            result = moveStoreFileAside(filePath(), stray);
        // Reached with the reader's own result or, after a stray screen folder, with the result of
        // moving the file aside.
        if (result.status != StoreReadStatus::Ok) {
            m_movedAsidePath = result.movedAsidePath;
            m_movedAsideReason = result.reason;
            setError(result.errorText);
            return false;
        }
        // Runs on the tree before readProjectFile() builds the screens from it.
        setAsideUnfitScreenPages(tree.root());
        read = readProjectFile(tree.root());
        text = result.bytes;
    }
    // The synced state is taken only on a successful read; since the stat came before the read, a
    // replacement in between makes the next isOutdated() true.
    if (read) {
        m_synced = true;
        m_fileState = state;
        m_syncedText = text;
    }
    return read;
}

// Rebuilds the notice list on each call: one error text for each screen page moved aside. An
// absent page is skipped; an existing one is moved aside only when plainFileSize() gives a
// negative value, with the reason unfitFileReason() gives against the screen-page limit.
void Document::setAsideUnfitScreenPages(const JsonNode &root)
{
    m_screenPageNotices.clear();
    for (const QString &name : screenFolderNames(root)) {
        const QString page = screenPagePath(m_folderPath, name);
        // A plain page past the size bound stays: it is no danger to look at, and the editor and the
        // publication tell its size. A link, even one to nowhere, goes as a link.
        if (!pathExists(page) || plainFileSize(page) >= 0)
            continue;
        m_screenPageNotices
            << moveStoreFileAside(page, unfitFileReason(page, StoreFileLimit::kScreenPage)).errorText;
    }
}

bool Document::FileState::operator==(const FileState &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs;
}

Document::FileState Document::fileStateOf(const QString &path)
{
    // The file is replaced whole by every save (a new inode) and each write sets its times to the
    // nanosecond: together they tell another copy's save apart from our own.
    FileState state;
    struct stat status;
    // lstat() describes a link itself, not its target; an empty path or a failed lstat() leaves
    // exists false.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return state;
    state.exists = true;
    state.device = quint64(status.st_dev);
    state.inode = quint64(status.st_ino);
    state.size = qint64(status.st_size);
    // Example: 12 s and 345 ns give 12000000345.
    state.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return state;
}

bool Document::isOutdated() const
{
    // A file that is gone holds nothing newer: writing this copy brings the project back.
    if (!m_synced)
        return false;
    // Outdated means the file exists now and its device, inode, size or modification time differs
    // from what the last load or save recorded.
    const FileState now = fileStateOf(filePath());
    return now.exists && !(now == m_fileState);
}

bool Document::refuseWhenOutdated()
{
    // Returns true, with an error naming the file, when the copy is outdated; screen operations
    // call this first and stop on true, so they never act on a file another copy has changed.
    if (!isOutdated())
        return false;
    setError(QStringLiteral("%1 was changed elsewhere in the program after this copy was opened; open the "
                            "project again to work on it.")
                 .arg(QDir::toNativeSeparators(filePath())));
    return true;
}

bool Document::thumbnailsChanged() const
{
    // Groups have no screens, so for them this is always false.
    if (isGroup())
        return false;
    return std::any_of(m_pages.cbegin(), m_pages.cend(),
                       [this](const DocumentPage *page) { return page->thumbnailChanged(m_folderPath); });
}

bool Document::readGroupFile(const QJsonObject &root)
{
    const QJsonObject settings = root.value(QStringLiteral("settings")).toObject();
    readProperties(settings);
    // Missing keys get defaults after readProperties(): the title falls back to the name, the
    // description to empty text and the menu CTA to the default. Always returns true.
    if (!settings.contains(QLatin1String(TitleKey)))
        setProperty(TitleKey, property(NameKey));
    if (!settings.contains(QLatin1String(DescriptionKey)))
        setProperty(DescriptionKey, QString());
    if (!settings.contains(QLatin1String(MenuCtaKey)))
        setProperty(MenuCtaKey, kDefaultCta);
    return true;
}

bool Document::readProjectFile(const JsonNode &root)
{
    // The settings and the last-used look are small and keep the readers that merge into defaults.
    const QJsonObject settings = root.object("settings").toJsonValue().toObject();
    const QJsonObject last = root.object("last.item.settings").toJsonValue().toObject();
    // Stays -1 when last.item.settings has no theme.id; it is written back as it stands.
    m_themeId = -1;
    if (last.contains(QStringLiteral("theme.id")))
        m_themeId = last.value(QStringLiteral("theme.id")).toInt();

    clearPages();
    // A missing or non-array "pages" leaves the document with no screens. Always returns true.
    if (const JsonNode *pages = root.member("pages"); pages && pages->isArray()) {
        // Decoding the screens' thumbnails takes as long as building their steps: it is done on
        // other threads meanwhile. Each task writes only its own element.
        QThreadPool decoders;
        // Example: 8 ideal threads give 4 decoders, 3 give 2, and 1 gives 1 because qBound()
        // raises 0 to 1.
        decoders.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 4));
        // Sized once before any task starts, so the vector never reallocates and each task's
        // reference to its element stays valid until waitForDone().
        std::vector<std::pair<QString, QImage>> thumbnails(pages->values().size());
        for (const JsonNode &value : pages->values()) {
            // A non-object element still yields a screen, loaded from an empty object, so the
            // screens keep step with the array's elements.
            DocumentPage *page = DocumentPage::load(value.isObject() ? value : JsonNode::emptyObject());
            // m_pages.size() is this page's index: clearPages() emptied the list and each element
            // appends exactly one page below.
            auto &thumbnail = thumbnails[size_t(m_pages.size())];
            thumbnail.first = page->thumbnailFilePath(m_folderPath);
            // Read as every library file is (a FIFO there would hold this wait for ever), and never by
            // QImage's own name, which would look for the file under a dozen suffixes.
            if (!thumbnail.first.isEmpty()) {
                decoders.start([&thumbnail] { thumbnail.second = readLibraryPicture(thumbnail.first); });
            }
            m_pages.append(page);
        }
        // Thumbnails are handed over after every decoder has finished and before the sort, while
        // the indexes still match the file's order.
        decoders.waitForDone();
        for (qsizetype i = 0; i < m_pages.size(); ++i)
            m_pages.at(i)->setLoadedThumbnail(thumbnails[size_t(i)].second, thumbnails[size_t(i)].first);
    }
    readProperties(settings);
    // Stable: screens that share a number keep the order of the file.
    std::stable_sort(m_pages.begin(), m_pages.end(),
                     [](const DocumentPage *a, const DocumentPage *b) { return a->number() < b->number(); });

    // Each last-used object reads its own member of last.item.settings; a missing member gives an
    // empty object.
    m_lastBox->load(last.value(QLatin1String(BoxKey::object)).toObject());
    m_lastFlow->load(last.value(QLatin1String(FlowKey::object)).toObject());
    m_lastBackground->load(last.value(QLatin1String(BackgroundKey::object)).toObject());
    m_lastInputField->load(last.value(QLatin1String(InputFieldKey::object)).toObject());
    m_lastTextItem->load(last.value(QLatin1String(LastTextItemKey)).toObject());
    m_lastButton->load(last.value(QLatin1String(LastButtonKey)).toObject());
    return true;
}

void Document::saveThumbnails()
{
    for (const DocumentPage *page : qAsConst(m_pages)) {
        // A failed thumbnail write is only logged; save() goes on to write the file.
        if (!page->saveThumbnail(m_folderPath))
            qWarning() << "Thumbnail not written for" << page->name();
    }
}

QJsonObject Document::projectFileObject()
{
    // Builds the project members as a QJsonObject for fileObject(): each screen appends itself to
    // the array; box, background and input field save into last on their own, while flow, text
    // item and button each get an object inserted under their key.
    QJsonArray pages;
    for (const DocumentPage *page : qAsConst(m_pages))
        page->save(pages);
    QJsonObject last;
    m_lastBox->save(last);
    m_lastBackground->save(last);
    m_lastInputField->save(last);
    QJsonObject flow;
    m_lastFlow->save(flow);
    last.insert(QLatin1String(FlowKey::object), flow);
    QJsonObject text;
    m_lastTextItem->save(text);
    last.insert(QLatin1String(LastTextItemKey), text);
    QJsonObject button;
    m_lastButton->save(button);
    last.insert(QLatin1String(LastButtonKey), button);
    last.insert(QStringLiteral("theme.id"), m_themeId);

    QJsonObject root;
    root.insert(QStringLiteral("pages"), pages);
    root.insert(QStringLiteral("last.item.settings"), last);
    return root;
}

void Document::writeProjectMembers(JsonTextWriter &writer)
{
    // Streams the same members as projectFileObject() straight into the writer, last.item.settings
    // before pages, in a fixed member order that fileText() then checks through isInKeyOrder().
    writer.key("last.item.settings");
    writer.beginObject();
    writer.key(BackgroundKey::object);
    m_lastBackground->writeProperties(writer);
    writer.key(BoxKey::object);
    m_lastBox->writeProperties(writer);
    writer.key(LastButtonKey);
    m_lastButton->save(writer);
    writer.key(FlowKey::object);
    writer.beginObject();
    m_lastFlow->save(writer);
    writer.endObject();
    writer.key(InputFieldKey::object);
    m_lastInputField->writeProperties(writer);
    writer.key(LastTextItemKey);
    m_lastTextItem->save(writer);
    writer.key("theme.id");
    writer.value(m_themeId);
    writer.endObject();

    writer.key("pages");
    writer.beginArray();
    for (const DocumentPage *page : qAsConst(m_pages))
        page->save(writer);
    writer.endArray();
}

QJsonObject Document::fileObject()
{
    QJsonObject root = isGroup() ? QJsonObject() : projectFileObject();
    QJsonObject settings;
    writeProperties(settings);
    root.insert(QStringLiteral("copyright"), storeCopyrightText());
    root.insert(QStringLiteral("settings"), settings);
    return root;
}

QByteArray Document::fileText()
{
    // Written straight from the steps: building the QJsonObject first took most of a save.
    JsonTextWriter writer;
    writer.beginObject();
    writer.key("copyright");
    writer.value(storeCopyrightText());
    if (!isGroup())
        writeProjectMembers(writer);
    writer.key("settings");
    writeProperties(writer);
    writer.endObject();
    if (writer.isInKeyOrder())
        return writer.takeText();
    // A key of our own that does not sort as plain ASCII: the object puts it in its place.
    return indentedJsonText(fileObject());
}

// Thumbnails are written before the unchanged check, so a changed thumbnail reaches disk even when
// the JSON text is the same. A matching text with the file still present writes nothing; otherwise
// the file is written whole and its new stat state and text become the synced ones.
bool Document::save()
{
    m_lastErrorText.clear();
    if (m_folderPath.isEmpty()) {
        setError(QStringLiteral("The document has no folder."));
        return false;
    }
    const QByteArray text = fileText();
    // Always false before the first successful load or save, since m_synced is false then.
    const bool unchanged = m_synced && text == m_syncedText;
    if (isOutdated()) {
        // The newer file stays: a copy with nothing of its own to add has nothing to say, and one that
        // was changed must not wipe out what was written meanwhile.
        if (unchanged && !thumbnailsChanged())
            return true;
        refuseWhenOutdated();
        return false;
    }
    if (!isGroup())
        saveThumbnails();
    // A deleted file whose text did not change is written again, which brings it back.
    if (unchanged && fileStateOf(filePath()).exists)
        return true;
    QString error;
    if (!writeWholeFile(filePath(), text, &error)) {
        setError(error);
        return false;
    }
    m_synced = true;
    // The state is read after the write, so the new inode and time are this copy's own and do not
    // make it outdated.
    m_fileState = fileStateOf(filePath());
    m_syncedText = text;
    return true;
}

QString Document::name() const
{
    return property(NameKey).toString();
}

void Document::setName(const QString &name)
{
    // The title follows the name; readGroupFile() applies the same rule when a group file has no
    // title.
    setProperty(NameKey, name);
    setProperty(TitleKey, name);
}

QString Document::description() const
{
    return property(DescriptionKey).toString();
}

void Document::setDescription(const QString &description)
{
    setProperty(DescriptionKey, description);
}

QString Document::metaTitle() const
{
    return property(MetaTitleKey).toString();
}

void Document::setMetaTitle(const QString &title)
{
    setProperty(MetaTitleKey, title);
}

QString Document::metaDescription() const
{
    return property(MetaDescriptionKey).toString();
}

void Document::setMetaDescription(const QString &description)
{
    setProperty(MetaDescriptionKey, description);
}

QString Document::analyticsId() const
{
    return property(AnalyticsIdKey).toString();
}

void Document::setAnalyticsId(const QString &analyticsId)
{
    setProperty(AnalyticsIdKey, analyticsId);
}

QString Document::menuCta() const
{
    return property(MenuCtaKey).toString();
}

void Document::setMenuCta(const QString &text)
{
    setProperty(MenuCtaKey, text);
}

int Document::menuStyleId() const
{
    return property(MenuStyleKey).toInt();
}

void Document::setMenuStyleId(int styleId)
{
    setProperty(MenuStyleKey, styleId);
}

DocumentPage *Document::createPage()
{
    // Appends a screen numbered one past the last, e.g. the fourth when there are three; its name
    // comes from screenName() and its creation date is now. No folder is created and no step order
    // changes.
    auto *page = new DocumentPage;
    const int number = pageCount() + 1;
    page->setNumber(number);
    page->setProperty(DocumentPage::NameKey, DocumentPage::screenName(number));
    page->setProperty(DocumentPage::CreationDateKey, QDateTime::currentDateTime());
    m_pages.append(page);
    return page;
}

DocumentPage *Document::page(int number) const
{
    // Screens are numbered from 1; 0, negatives and numbers past the count give null.
    if (number < 1 || number > m_pages.size())
        return nullptr;
    return m_pages.at(number - 1);
}

int Document::stepCount() const
{
    int count = 0;
    for (const DocumentPage *page : m_pages)
        count += page->stepCount();
    return count;
}

bool Document::hasSteps() const
{
    return std::any_of(m_pages.cbegin(), m_pages.cend(),
                       [](const DocumentPage *page) { return page->stepCount() > 0; });
}

// The last step order on the given screen or, when it has none, on the nearest earlier screen with
// steps; 0 when none up to number has steps or number is out of range. Example: last orders 4, 0,
// 0 on screens 1 to 3 give 4 for number 3.
int Document::lastStepOrderUpTo(int number) const
{
    if (number < 1 || number > m_pages.size())
        return 0;
    for (int position = number; position >= 1; --position) {
        const int order = m_pages.at(position - 1)->lastStepOrder();
        if (order > 0)
            return order;
    }
    return 0;
}

// Closes the gap left by removing orders after-count+1 to after. Example: after 7, count 3: step 9
// becomes 6; jumps to 8 or more drop by 3, jumps to 5, 6 or 7 become Next buttons, and jumps to 4
// or less stay. A count of 0 or less does nothing.
void Document::shiftStepOrdersDown(int after, int count)
{
    if (count <= 0)
        return;
    const int removedFrom = after - count + 1;
    for (const DocumentPage *page : qAsConst(m_pages)) {
        for (StepAction *step : page->steps()) {
            if (step->order() > after)
                setStepOrder(step, step->order() - count);
            // Every step, also the earlier ones, may jump past the removed steps or into them.
            for (StepFlowCustomButton *button : stepJumpButtons(step)) {
                const int target = button->jumpTarget();
                if (target > after)
                    button->setJumpTarget(target - count);
                else if (target >= removedFrom)
                    turnIntoNextButton(button);
            }
        }
    }
}

// Opens a gap of count orders at from: every step order and jump target at from or beyond rises by
// count, e.g. from 5 and count 2 turn 5 into 7.
void Document::shiftStepOrdersUp(int from, int count)
{
    if (count <= 0)
        return;
    for (const DocumentPage *page : qAsConst(m_pages)) {
        for (StepAction *step : page->steps()) {
            if (step->order() >= from)
                setStepOrder(step, step->order() + count);
            for (StepFlowCustomButton *button : stepJumpButtons(step)) {
                if (button->jumpTarget() >= from)
                    button->setJumpTarget(button->jumpTarget() + count);
            }
        }
    }
}

DocumentPage *Document::pageOfStep(const StepAction *step) const
{
    // Linear search over every screen's steps; null for a null step or a step on no screen.
    if (!step)
        return nullptr;
    for (DocumentPage *page : m_pages) {
        if (page->steps().contains(step))
            return page;
    }
    return nullptr;
}

bool Document::insertStep(int number, StepAction *step)
{
    DocumentPage *page = this->page(number);
    if (!page || !step) {
        // The same message covers a null step on an existing screen.
        setError(QStringLiteral("There is no screen %1.").arg(number));
        return false;
    }
    // The screen's own steps come first; an empty screen follows the nearest earlier screen's steps.
    const int order = page->stepCount() > 0 ? page->lastStepOrder() + 1 : lastStepOrderUpTo(number) + 1;
    // The gap opens before the step joins the screen, so the new step itself is not shifted.
    shiftStepOrdersUp(order, 1);
    page->addStep(step);
    page->setProperty(DocumentPage::ModifyDateKey, QDateTime::currentDateTime());
    step->setProperty(StepAction::OrderKey, order);
    emit step->orderChanged();
    return true;
}

// Returns false when the step is on no screen or its image could not be removed; in the second
// case the step is still removed, the orders still close up and the step is deleted.
bool Document::removeStep(StepAction *step)
{
    DocumentPage *page = pageOfStep(step);
    if (!page) {
        setError(QStringLiteral("The step is on no screen of the document."));
        return false;
    }
    // Read before removal, since shiftStepOrdersDown() needs the order the step held.
    const int order = step->order();
    page->removeStep(step);
    const bool imageRemoved = removeStepImage(page, step);
    shiftStepOrdersDown(order, 1);
    page->setProperty(DocumentPage::ModifyDateKey, QDateTime::currentDateTime());
    delete step;
    return imageRemoved;
}

bool Document::removeStepImage(const DocumentPage *page, const StepAction *step)
{
    // Only a file the editor itself wrote, and only inside the step's own screen folder.
    const QString name = step->imageFile();
    if (name.isEmpty() || !StepAction::isImageFileName(name))
        return true;
    const QString folder = page->folderPath(m_folderPath);
    if (folder.isEmpty())
        return true;
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    const QFileInfo file(path);
    // Anything else, a folder, a link or a path that leaves the folder after cleanPath(), is left
    // in place and counts as success.
    if (!file.isFile() || file.isSymLink() || !pathIsInside(path, folder))
        return true;
    if (!QFile::remove(path)) {
        setError(QStringLiteral("A deleted step's image could not be removed: %1").arg(name));
        return false;
    }
    return true;
}

bool Document::writeStepImage(StepAction *step, const QImage &image)
{
    const DocumentPage *page = pageOfStep(step);
    const QString folder = page ? page->folderPath(m_folderPath) : QString();
    // The name comes from the current time; the step's image name and size are replaced, and the
    // previous image file is not removed here.
    const QString name = StepAction::imageFileName(QDateTime::currentDateTime());
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    // A step on no screen gives an empty folder, which fails this check before any write, so
    // nothing is written at "/" plus the name. The image goes out as JPG at quality 100.
    if (folder.isEmpty() || image.isNull() || !writeLibraryPicture(path, image, "JPG", 100)) {
        setError(tr("The step's image could not be saved in the screen's folder %1.")
                     .arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    step->setProperty(StepAction::ImageFileKey, name);
    step->setProperty(StepAction::ImageWidthKey, image.width());
    step->setProperty(StepAction::ImageHeightKey, image.height());
    return true;
}

// Moves every step of one screen by delta and shifts its jump targets at or above jumpTargetsFrom
// by the same delta; targets below stay. Example: duplicating a screen with steps 3 and 4 (delta
// 2, from 3) turns the copy's steps into 5 and 6, a jump to 4 into 6, a jump to 7 into 9, and
// leaves a jump to 2.
void shiftPageStepOrders(Document *document, int delta, DocumentPage *screen, int jumpTargetsFrom)
{
    Q_UNUSED(document)
    if (!screen)
        return;
    for (StepAction *step : screen->steps()) {
        setStepOrder(step, step->order() + delta);
        for (StepFlowCustomButton *button : stepJumpButtons(step)) {
            if (button->jumpTarget() >= jumpTargetsFrom)
                button->setJumpTarget(button->jumpTarget() + delta);
        }
    }
}

// Gives steps the orders 1, 2, 3 and so on in screen order, and rewrites each jump target as first
// + target - 1, reading it as a 1-based position within its own screen. Example: a screen whose
// first step gets order 4 turns a target of 2 into 5.
void Document::renumberSteps()
{
    int next = 1;
    for (const DocumentPage *page : qAsConst(m_pages)) {
        const int first = next;
        for (StepAction *step : page->steps())
            setStepOrder(step, next++);
        for (const StepAction *step : page->steps()) {
            for (StepFlowCustomButton *button : stepJumpButtons(step))
                button->setJumpTarget(first + button->jumpTarget() - 1);
        }
    }
}

QString Document::screenFolderPath(int number) const
{
    // The path a screen with this number has by the naming rule, not the folder its page records.
    return screenFolderPath(DocumentPage::screenFolderName(number));
}

QString Document::screenFolderPath(const QString &folderName) const
{
    return QDir::cleanPath(m_folderPath + QLatin1Char('/') + folderName);
}

bool Document::renameScreenFolder(const QString &from, const QString &to)
{
    // On failure an error names both paths; nothing is moved back here.
    if (QDir().rename(from, to))
        return true;
    setError(QStringLiteral("The screen folder %1 cannot be moved to %2.").arg(from, to));
    return false;
}

namespace {

using FolderMoves = QList<QPair<QString, QString>>;

// Puts folders moved so far back, the last move first.
void undoFolderMoves(const FolderMoves &moves)
{
    for (auto it = moves.crbegin(); it != moves.crend(); ++it) {
        if (!QDir().rename(it->second, it->first))
            qWarning() << "Screen folder could not be moved back:" << it->second << "to" << it->first;
    }
}

} // namespace

// Refuses an outdated copy and a document without a folder. The removed screen's folder moves
// aside first, and each later folder moves down one number in ascending order, each into the name
// just freed; a failed rename moves everything back and changes no page.
bool Document::removePage(int number)
{
    m_lastErrorText.clear();
    if (refuseWhenOutdated())
        return false;
    DocumentPage *removed = m_folderPath.isEmpty() ? nullptr : page(number);
    if (!removed) {
        setError(QStringLiteral("There is no screen %1.").arg(number));
        return false;
    }
    const int lastOrder = removed->lastStepOrder();
    const int removedSteps = removed->stepCount();

    // The folder goes aside first and is deleted only after every later folder has moved, so that a
    // failed move can put everything back.
    FolderMoves moves;
    const QString removedFolder = screenFolderPath(number);
    const QString aside =
        screenFolderPath(QStringLiteral(".removing-") + DocumentPage::screenFolderName(number));
    if (pathExists(removedFolder)) {
        // A leftover from an earlier removal is cleared; if that fails, the rename below fails
        // while nothing has moved yet.
        if (pathExists(aside))
            removeDirectory(aside, false);
        if (!renameScreenFolder(removedFolder, aside))
            return false;
        moves.append({removedFolder, aside});
    }
    for (int position = number + 1; position <= pageCount(); ++position) {
        const QString from = m_pages.at(position - 1)->folderPath(m_folderPath);
        const QString to = screenFolderPath(position - 1);
        // A folder that is missing, unnamed or already under its new name is skipped and not
        // recorded for undo.
        if (from.isEmpty() || !pathExists(from) || from == to)
            continue;
        if (!renameScreenFolder(from, to)) {
            undoFolderMoves(moves);
            return false;
        }
        moves.append({from, to});
    }

    bool folderRemoved = true;
    // A failure to delete the aside folder is reported but does not stop the removal; the folder
    // moves are kept.
    if (pathExists(aside) && !removeDirectory(aside, false)) {
        setError(QStringLiteral("The folder %1 could not be removed completely.").arg(aside));
        folderRemoved = false;
    }
    // Pages change only once every folder is in place: later screens take their new number, name
    // and folder name.
    m_pages.removeAt(number - 1);
    delete removed;
    for (int position = number; position <= pageCount(); ++position) {
        DocumentPage *later = m_pages.at(position - 1);
        later->setNumber(position);
        later->setProperty(DocumentPage::NameKey, DocumentPage::screenName(position));
        later->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(position));
    }
    // Shifts as if the removed steps held the orders ending at lastOrder; true only when both the
    // save and the folder removal succeed.
    shiftStepOrdersDown(lastOrder, removedSteps);
    const bool saved = save();
    return saved && folderRemoved;
}

// Clears the screen's steps and leaves an empty folder under the screen's name. Folder errors are
// recorded but do not stop the reset, and the save's result is ignored; a missing screen still
// saves, its counts staying 0 so no orders shift.
DocumentPage *Document::resetPage(int number)
{
    m_lastErrorText.clear();
    if (refuseWhenOutdated())
        return nullptr;
    DocumentPage *screen = page(number);
    int lastOrder = 0;
    int removedSteps = 0;
    if (screen) {
        lastOrder = screen->lastStepOrder();
        removedSteps = screen->stepCount();
        screen->clearSteps();
        const QString folder = screenFolderPath(number);
        if (m_folderPath.isEmpty()) {
            setError(QStringLiteral("The document has no folder."));
        } else {
            if (pathExists(folder) && !removeDirectory(folder, false))
                setError(QStringLiteral("The folder %1 could not be emptied.").arg(folder));
            if (!makePath(folder))
                setError(QStringLiteral("The folder %1 cannot be created.").arg(folder));
        }
    }
    shiftStepOrdersDown(lastOrder, removedSteps);
    save();
    return screen;
}

// Inserts a copy of screen number as number+1, with its own copied folder and steps placed right
// after the source's. Later folders move up one, from the last down, and move back if a rename or
// the copy fails.
bool Document::duplicatePage(int number)
{
    m_lastErrorText.clear();
    if (refuseWhenOutdated())
        return false;
    DocumentPage *source = m_folderPath.isEmpty() ? nullptr : page(number);
    if (!source) {
        setError(QStringLiteral("There is no screen %1.").arg(number));
        return false;
    }
    const QString sourceFolder = source->folderPath(m_folderPath);
    // A folder that is a link is never copied through: it would bring in a folder from elsewhere.
    if (sourceFolder.isEmpty() || !QFileInfo(sourceFolder).isDir() || QFileInfo(sourceFolder).isSymLink()) {
        setError(QStringLiteral("Screen %1 has no folder to copy.").arg(number));
        return false;
    }
    DocumentPage *copy = source->clone();
    if (!copy) {
        setError(QStringLiteral("Screen %1 could not be copied.").arg(number));
        return false;
    }

    // From the end, so that every new folder name is free when its screen moves.
    FolderMoves moves;
    for (int position = pageCount(); position > number; --position) {
        const QString from = m_pages.at(position - 1)->folderPath(m_folderPath);
        const QString to = screenFolderPath(position + 1);
        if (from.isEmpty() || !pathExists(from) || from == to)
            continue;
        if (!renameScreenFolder(from, to)) {
            undoFolderMoves(moves);
            delete copy;
            return false;
        }
        moves.append({from, to});
    }
    const QString copyFolder = screenFolderPath(number + 1);
    // A folder already at the copy's name fails the duplication rather than being merged or
    // removed; after a failed copy the partly written folder is removed.
    bool copied = !pathExists(copyFolder);
    if (copied && !copyDirectory(QDir(sourceFolder), QDir(copyFolder), true, true)) {
        removeDirectory(copyFolder, false);
        copied = false;
    }
    if (!copied) {
        setError(QStringLiteral("The folder %1 could not be copied to %2.").arg(sourceFolder, copyFolder));
        undoFolderMoves(moves);
        delete copy;
        return false;
    }

    const int copiedSteps = source->stepCount();
    const int firstOrder = source->firstStepOrder();
    // Later screens take their new numbers only after the folders are in place.
    for (int position = pageCount(); position > number; --position) {
        DocumentPage *later = m_pages.at(position - 1);
        later->setNumber(position + 1);
        later->setProperty(DocumentPage::NameKey, DocumentPage::screenName(position + 1));
        later->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(position + 1));
    }
    // The gap opens while the copy is not yet in m_pages, so the copy's steps and jumps move only
    // through shiftPageStepOrders() below, not twice.
    if (copiedSteps > 0)
        shiftStepOrdersUp(source->lastStepOrder() + 1, copiedSteps);
    copy->setNumber(number + 1);
    copy->setProperty(DocumentPage::NameKey, DocumentPage::screenName(number + 1));
    copy->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(number + 1));
    // The copy's steps follow the source's; its jumps into the source screen now reach the copies,
    // jumps to later steps follow them, and jumps to earlier steps stay.
    if (copiedSteps > 0)
        shiftPageStepOrders(this, copiedSteps, copy, firstOrder);
    copy->setProperty(DocumentPage::CreationDateKey, QDateTime::currentDateTime());
    // The copy starts with a null modify date.
    copy->setProperty(DocumentPage::ModifyDateKey, QDateTime());
    // Index number is position number+1, just after the source.
    m_pages.insert(number, copy);
    return save();
}

QString Document::captureFolderPath(int number) const
{
    // A hidden sibling of the screen's folder: its name with a leading dot and ".capture" after
    // it.
    return screenFolderPath(QLatin1Char('.') + DocumentPage::screenFolderName(number) +
                            QStringLiteral(".capture"));
}

bool Document::clearPath(const QString &path)
{
    QString error;
    if (!removePath(path, &error)) {
        setError(error);
        return false;
    }
    return true;
}

bool Document::beginScreenCapture(int number)
{
    // Starts a capture in an empty capture folder, first clearing whatever is left there, a link
    // included; fails for a document without a folder or a missing screen.
    m_lastErrorText.clear();
    if (m_folderPath.isEmpty() || !page(number)) {
        setError(QStringLiteral("There is no screen %1.").arg(number));
        return false;
    }
    const QString folder = captureFolderPath(number);
    if (!clearPath(folder))
        return false;
    if (!makePath(folder)) {
        setError(QStringLiteral("The folder %1 cannot be created.").arg(folder));
        return false;
    }
    return true;
}

void Document::discardScreenCapture(int number)
{
    // Cleanup whose failures are ignored; the screen need not exist, so the capture of a screen
    // removed meanwhile is still cleaned up.
    if (m_folderPath.isEmpty() || number < 1)
        return;
    const QString folder = captureFolderPath(number);
    if (pathExists(folder))
        removeDirectory(folder, false);
}

bool Document::writeCaptureFolder(const QString &folder, const QString &html, const QString &uploadHtml,
                                  QString *errorText)
{
    const QFileInfo info(folder);
    // A link or anything that is not a folder is removed as itself and a new folder made, so the
    // page files are never written through a link.
    if (info.isSymLink() || !info.isDir()) {
        if (!removePath(folder, errorText))
            return false;
        if (!makePath(folder)) {
            *errorText = QStringLiteral("The folder %1 cannot be created.").arg(folder);
            return false;
        }
    }
    return DocumentPage::writePageFiles(folder, html, uploadHtml, errorText);
}

DocumentPage *Document::screenTakingCapture(int number)
{
    // A missing screen leaves the "no screen" error, overwriting the outdated one when both hold;
    // either way that screen's capture folder is discarded.
    m_lastErrorText.clear();
    // The screen numbers of an outdated copy may no longer be those of the file.
    DocumentPage *screen = m_folderPath.isEmpty() ? nullptr : page(number);
    if (refuseWhenOutdated() || !screen) {
        if (!screen)
            setError(QStringLiteral("There is no screen %1.").arg(number));
        discardScreenCapture(number);
        return nullptr;
    }
    return screen;
}

// Whatever sits at the screen's folder is removed and the capture folder renamed into its place;
// the folder name and, when given, the root style are recorded. Any failure discards the capture;
// the screen's steps are not touched.
bool Document::adoptCapturedScreen(int number, const QString &rootStyle)
{
    DocumentPage *screen = screenTakingCapture(number);
    if (!screen)
        return false;
    // No screen owns a folder left under this name (a crash during an earlier capture): it gives way.
    const QString folder = screenFolderPath(number);
    if (!clearPath(folder) || !renameScreenFolder(captureFolderPath(number), folder)) {
        discardScreenCapture(number);
        return false;
    }
    screen->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(number));
    if (!rootStyle.isEmpty())
        screen->setProperty(DocumentPage::RootStyleKey, rootStyle);
    return true;
}

// Swaps in a new capture: the old folder moves aside to a hidden ".old" sibling, the capture takes
// its place, and only then is the old one deleted. The screen's steps are then cleared, later
// orders close the gap, and the modify date is set.
bool Document::adoptReplacementScreen(int number, const QString &rootStyle)
{
    DocumentPage *screen = screenTakingCapture(number);
    if (!screen)
        return false;
    // The old folder steps aside rather than being emptied, so a failed swap can put it back whole.
    const QString folder = screenFolderPath(number);
    const QString aside =
        screenFolderPath(QLatin1Char('.') + DocumentPage::screenFolderName(number) + QStringLiteral(".old"));
    const bool hadFolder = pathExists(folder);
    // A leftover ".old" folder is cleared first; if that or the move aside fails, the screen keeps
    // its old folder.
    if (!clearPath(aside) || (hadFolder && !renameScreenFolder(folder, aside))) {
        discardScreenCapture(number);
        return false;
    }
    if (!renameScreenFolder(captureFolderPath(number), folder)) {
        if (hadFolder && !QDir().rename(aside, folder))
            qWarning() << "Screen folder could not be moved back:" << aside << "to" << folder;
        discardScreenCapture(number);
        return false;
    }
    // A leftover old folder is only logged; the new page is already in place.
    if (pathExists(aside) && !removeDirectory(aside, false))
        qWarning() << "The old screen folder could not be removed completely:" << aside;

    const int lastOrder = screen->lastStepOrder();
    const int removedSteps = screen->stepCount();
    screen->clearSteps();
    shiftStepOrdersDown(lastOrder, removedSteps);
    screen->setProperty(DocumentPage::FolderKey, DocumentPage::screenFolderName(number));
    if (!rootStyle.isEmpty())
        screen->setProperty(DocumentPage::RootStyleKey, rootStyle);
    screen->setProperty(DocumentPage::ModifyDateKey, QDateTime::currentDateTime());
    return true;
}

QStringList Document::usedFonts() const
{
    // One entry for each flow button, text item and input field item of every step; duplicates are
    // kept.
    QStringList fonts;
    for (const DocumentPage *page : m_pages) {
        for (const StepAction *step : page->steps()) {
            if (step->flow()) {
                for (const StepFlowCustomButton *button : step->flow()->customButtons())
                    fonts.append(button->font());
            }
            for (const StepTextItem *item : step->textItems())
                fonts.append(item->font());
            for (const StepTextItem *item : step->inputFieldItems())
                fonts.append(item->font());
        }
    }
    return fonts;
}

QString Document::publishedAddress() const
{
    return property(PublishUrlKey).toString();
}

void Document::setPublishedAddress(const QString &address)
{
    setProperty(PublishUrlKey, address);
}

QString Document::ftpProfileId() const
{
    return property(FtpProfileKey).toString();
}

void Document::setFtpProfileId(const QString &profileId)
{
    setProperty(FtpProfileKey, profileId);
}

Document::PublishedPlace Document::publishedPlace() const
{
    PublishedPlace place;
    place.profileId = property(PublishedProfileKey).toString();
    place.host = property(PublishedHostKey).toString();
    // A missing port gives 0 through toInt().
    place.port = property(PublishedPortKey).toInt();
    place.protocol = property(PublishedProtocolKey).toString();
    place.user = property(PublishedUserKey).toString();
    place.folder = property(PublishedFolderKey).toString();
    return place;
}

void Document::setPublishedPlace(const PublishedPlace &place)
{
    const bool empty = place.isEmpty();
    // An empty record leaves no keys behind, as in files written before there was one.
    const auto store = [this, empty](const char *key, const QVariant &value) {
        // Setting a dynamic property to an invalid QVariant removes it, which is how an empty
        // record leaves no keys.
        setProperty(key, empty ? QVariant() : value);
    };
    store(PublishedProfileKey, place.profileId);
    store(PublishedHostKey, place.host);
    store(PublishedPortKey, place.port);
    store(PublishedProtocolKey, place.protocol);
    store(PublishedUserKey, place.user);
    store(PublishedFolderKey, place.folder);
}

QString Document::publishedUrl() const
{
    // Appends a random r from 0 to 100, since generate() % 101 ranges there, e.g. "...?r=37"; the
    // address itself is used as stored.
    return QStringLiteral("%1?r=%2")
        .arg(publishedAddress())
        .arg(QRandomGenerator::global()->generate() % 101);
}
