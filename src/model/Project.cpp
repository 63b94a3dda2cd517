/*
 * Keeps the library index: one QObject per demo or group, its id, name, url, eight-digit folder,
 * type, parent and order held as dynamic properties, read from and written to the index file
 * through the store file helpers. load() fills the live entries and keeps aside the ones it
 * refuses, which save() writes back unchanged after the live ones. Adding, copying and removing
 * make or remove numbered folders under the projects folder, and ids stay unique across both
 * lists. sort() and renumber() follow changes so siblings keep consecutive orders from 1. The last
 * error text and the unreadable-document notices are kept under m_errorMutex.
 */
#include "model/Project.h"

#include "model/Document.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "platform/ProductName.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <tuple>

namespace {

// Property names of each entry object, and the same keys of each entry in the file's "projects"
// list.
const char *const kId = "id";
const char *const kName = "name";
const char *const kUrl = "url";
const char *const kFolder = "folder";
const char *const kParent = "parent";
const char *const kType = "type";
const char *const kOrder = "order";
// The library file's format version, beside its entries.
const char *const kIndexVersionKey = "document.version";

// Written by save(); load() compares the file's own version with 1.0 and 1.1 to choose its
// migrations.
const QString kIndexVersion = QStringLiteral("1.1");
// The program's version comes from the project version in CMakeLists.txt.
const QString kAppVersion = QStringLiteral(QUILLET_VERSION);
// Values of the "type" property; a file entry without a type is read as a single project.
const QString kGroupType = QStringLiteral("group");
const QString kProjectType = QStringLiteral("single");

// A missing property is an invalid QVariant, so this gives 0 and textOf an empty text.
int intOf(const QObject *entry, const char *key)
{
    return entry->property(key).toInt();
}

QString textOf(const QObject *entry, const char *key)
{
    return entry->property(key).toString();
}

bool isGroupEntry(const QObject *entry)
{
    return textOf(entry, kType) == kGroupType;
}

// Created with the other static data so that every part of the program finds it.
Project *const s_globalProject = Project::instance();

} // namespace

// Created on the first call and never deleted; the namespace-scope pointer above makes that first
// call at start-up.
Project *Project::instance()
{
    static Project *const project = new Project;
    return project;
}

Project::Project(QObject *parent) : QObject(parent) {}

Project::~Project()
{
    clear();
}

QString Project::indexFilePath()
{
    return QDir::cleanPath(projectsFolderPath() + QStringLiteral("/quillet.json"));
}

// Zero-padded to eight digits: 12 gives "00000012", the form isValidFolderName accepts; a number
// above 99999999 gives a longer name, which it refuses.
QString Project::folderNameForNumber(int number)
{
    return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
}

// Anchored at both ends, so "0000001", "000000012" and "0000001a" all fail; only such a name
// joined to the projects folder stays one level inside it.
bool Project::isValidFolderName(const QString &folder)
{
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    return eightDigits.match(folder).hasMatch();
}

namespace {

// A trimmed name that cannot be one folder name whatever its length.
bool isUnsafeName(const QString &trimmed)
{
    // Empty text, the two dot names and text with unpaired surrogates are refused before the scan;
    // a separator of either platform or a control character could not stand in one folder name.
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..") ||
        !trimmed.isValidUtf16())
        return true;
    return std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
}

// Marks and overrides of the text direction, and line breaks that are no control characters.
bool isDirectionOrBreakMark(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// Format characters that draw a sign of their own: the number and end-of-verse marks written before the
// digits they span (Arabic, Syriac, Kaithi).
bool isVisibleFormatCharacter(char32_t c)
{
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 ||
           c == 0x08E2 || c == 0x110BD || c == 0x110CD;
}

// Characters that draw nothing: blanks, format characters, and the fillers and selectors that fonts leave
// empty. A name of these alone looks empty.
bool drawsNothing(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return QChar::isSpace(c) || (category == QChar::Other_Format && !isVisibleFormatCharacter(c)) ||
           category == QChar::Other_Control || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
           c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || c == 0x2800 || c == 0x3164 ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0100 && c <= 0xE01EF);
}

// A format character that hides inside a name ("De\u200Bmo" reads as "Demo"). The joiners stay: emoji
// sequences and several scripts need them, and so do the tags of a flag emoji after its black flag.
bool hasHiddenFormatCharacter(const QList<uint> &characters)
{
    // Tags pass only while they follow the black flag or another tag; the tag 0xE007F ends the
    // sequence, so any tag after it, or outside a flag, falls through to the format-character
    // check below.
    bool inFlagTags = false;
    for (const uint c : characters) {
        const bool tag = c >= 0xE0020 && c <= 0xE007F;
        if (c == 0x1F3F4) {
            inFlagTags = true;
            continue;
        }
        if (tag && inFlagTags) {
            inFlagTags = c != 0xE007F;
            continue;
        }
        inFlagTags = false;
        if (c != 0x200C && c != 0x200D && QChar::category(c) == QChar::Other_Format &&
            !isVisibleFormatCharacter(c))
            return true;
    }
    return false;
}

} // namespace

bool Project::isValidItemName(const QString &name)
{
    // The 255 bound counts UTF-8 bytes, not characters: 90 three-byte characters make 270 bytes
    // and fail here whatever MaxItemNameLength allows.
    const QString trimmed = name.trimmed();
    // No file system takes a longer folder name.
    return !isUnsafeName(trimmed) && trimmed.toUtf8().size() <= 255;
}

// The checks run from the plainest to the subtlest and the first that fails is named; an empty
// result means every check passed, isValidItemName included.
QString Project::itemNameProblem(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return tr("Please enter a name.");
    if (isUnsafeName(trimmed)) {
        return tr("A name cannot be \".\" or \"..\" and cannot hold \"/\", \"\\\" or control characters. "
                  "Please choose another name.");
    }
    // Counted in code points, so a character outside the BMP, two UTF-16 units, counts once.
    const QList<uint> characters = trimmed.toUcs4();
    if (characters.size() > MaxItemNameLength) {
        return tr("A name can have at most %1 characters. Please choose a shorter name.")
            .arg(MaxItemNameLength);
    }
    // Reached only within the character limit, so this catches a name whose UTF-8 form passes 255
    // bytes.
    if (!isValidItemName(trimmed))
        return tr("This name is too long for a folder name. Please choose a shorter name.");
    if (std::any_of(characters.cbegin(), characters.cend(), isDirectionOrBreakMark)) {
        return tr("A name cannot hold line breaks or marks that change the direction of its text. Please "
                  "choose another name.");
    }
    // The trimmed name is not empty here, so all_of cannot pass on no characters.
    if (std::all_of(characters.cbegin(), characters.cend(), drawsNothing))
        return tr("A name needs at least one visible character. Please choose another name.");
    if (hasHiddenFormatCharacter(characters)) {
        return tr("A name cannot hold characters that are not shown, such as zero-width spaces or soft "
                  "hyphens. Please choose another name.");
    }
    return QString();
}

// Stores and logs; storeError alone is used to reset the text at the start of an operation without
// logging.
void Project::setError(const QString &text)
{
    storeError(text);
    qWarning() << "Library index:" << text;
}

void Project::storeError(const QString &text)
{
    const QMutexLocker lock(&m_errorMutex);
    m_lastErrorText = text;
}

QString Project::lastErrorText() const
{
    const QMutexLocker lock(&m_errorMutex);
    return m_lastErrorText;
}

// Resets what the last read reported first, so a failed read leaves only its own moved-aside path,
// reason and blocked state.
bool Project::load()
{
    qDebug() << "bool Project::load()";
    storeError(QString());
    m_movedAsidePath.clear();
    m_movedAsideReason.clear();
    m_skippedEntriesText.clear();
    m_fileBlocked = false;

    const StoreReadResult read = readStoreFile(indexFilePath(), true, StoreFileLimit::kIndex);
    if (read.status != StoreReadStatus::Ok) {
        m_movedAsidePath = read.movedAsidePath;
        m_movedAsideReason = read.reason;
        // Saving is blocked only when the file could not be read and was not moved aside, since it
        // still stands where save() would write.
        m_fileBlocked = read.status == StoreReadStatus::Unreadable && read.movedAsidePath.isEmpty();
        setError(read.errorText);
        return false;
    }

    bool needsSave = false;
    QStringList refused;
    QStringList skippedTexts;
    const QJsonValue list = read.object.value(QStringLiteral("projects"));
    if (!list.isUndefined() && !list.isArray()) {
        // Nothing in it can be opened, and a save would replace it: the file is kept aside as it was.
        const StoreReadResult aside = moveStoreFileAside(indexFilePath(), QStringLiteral("its list of demos "
                                                                                         "is not a list"));
        skippedTexts
            << tr("The library's list of demos could not be read, so the library opens without it: %1")
                   .arg(aside.errorText);
    }
    // A missing or moved-aside list gives an empty array, so no entries are read from it.
    const QJsonArray entries = list.toArray();
    QHash<int, QJsonObject> objectsById;
    for (const QJsonValue &value : entries) {
        // An element that is no object reads as an empty object, whose empty folder fails the
        // check and is refused.
        const QJsonObject object = value.toObject();
        const QString folder = object.value(QLatin1String(kFolder)).toString();
        // An entry whose folder is not ours could make a removal delete the library root or a folder
        // outside it: it is not opened, but it stays in the file as it was.
        if (!isValidFolderName(folder)) {
            refused.append(QStringLiteral("\"%1\"").arg(object.value(QLatin1String(kName)).toString()));
            m_refusedEntries.append(object);
            continue;
        }
        auto *entry = new QObject(this);
        entry->setProperty(kId, object.value(QLatin1String(kId)).toInt());
        entry->setProperty(kName, object.value(QLatin1String(kName)).toString());
        entry->setProperty(kUrl, object.value(QLatin1String(kUrl)).toString());
        entry->setProperty(kFolder, folder);
        // Entries written before groups lack parent and type; they get top level and the single
        // type, and the index is saved with both written out.
        if (object.contains(QLatin1String(kParent))) {
            entry->setProperty(kParent, object.value(QLatin1String(kParent)).toInt());
        } else {
            entry->setProperty(kParent, -1);
            needsSave = true;
        }
        if (object.contains(QLatin1String(kType))) {
            entry->setProperty(kType, object.value(QLatin1String(kType)).toString());
        } else {
            entry->setProperty(kType, kProjectType);
            needsSave = true;
        }
        // Without a stored order the property stays unset and reads as 0, which sorts the entry
        // first among its siblings until renumber gives it an order.
        if (object.contains(QLatin1String(kOrder)))
            entry->setProperty(kOrder, object.value(QLatin1String(kOrder)).toInt());
        m_items.append(entry);
        // Kept by id so skipEntriesInCircles can keep the original object of each entry it drops;
        // a repeated id keeps the object read last.
        objectsById.insert(intOf(entry, kId), object);
    }
    if (!refused.isEmpty()) {
        skippedTexts << tr("These library entries were skipped because their folder name is not "
                           "valid: %1. They stay in the library file unchanged.")
                            .arg(refused.join(QStringLiteral(", ")));
    }
    const QStringList circular = skipEntriesInCircles(objectsById);
    if (!circular.isEmpty()) {
        skippedTexts << tr("These library entries were skipped because their groups contain each other: "
                           "%1. They stay in the library file unchanged.")
                            .arg(circular.join(QStringLiteral(", ")));
    }
    if (!skippedTexts.isEmpty()) {
        m_skippedEntriesText = skippedTexts.join(QLatin1Char('\n'));
        setError(m_skippedEntriesText);
    }

    // Compared as (major, minor) pairs. A file older than 1.0 also gets every document's steps
    // renumbered; one older than 1.1 has its orders renumbered in file order before sorting and is
    // always saved; any other file is saved only when an entry lacked parent or type.
    const QPair<int, int> version =
        versionMajorMinor(read.object.value(QLatin1String(kIndexVersionKey)).toString());
    const auto olderThan = [&version](int major, int minor) {
        return std::make_pair(version.first, version.second) < std::make_pair(major, minor);
    };
    if (olderThan(1, 0)) {
        migrateDocumentsTo10();
        needsSave = true;
    }
    if (olderThan(1, 1)) {
        renumber();
        sort();
        save();
    } else {
        sort();
        if (needsSave)
            save();
    }
    return true;
}

// Walks each entry's parent chain through the ids in m_items; a walk ends at a parent no entry
// has, such as -1. Example: A (id 1, parent 2) and B (id 2, parent 1) give 1, 2, 1 again, so both
// are refused; C (id 3, parent 1) walks 3, 1, 2, 1 and is refused too, though it lies outside the
// circle. The loop runs from the end so removeAt shifts no entry still to visit, and prepend keeps
// the names in list order.
QStringList Project::skipEntriesInCircles(const QHash<int, QJsonObject> &objectsById)
{
    QHash<int, int> parents;
    for (const QObject *entry : qAsConst(m_items))
        parents.insert(intOf(entry, kId), intOf(entry, kParent));
    // An entry whose chain of parents comes round again never reaches the top, so no page would show it.
    const auto inCircle = [&parents](int id) {
        // Fresh per walk, since one entry's visited ids say nothing about another's chain.
        QSet<int> seen;
        for (int current = id; parents.contains(current); current = parents.value(current)) {
            if (seen.contains(current))
                return true;
            seen.insert(current);
        }
        return false;
    };
    QStringList names;
    for (int i = m_items.size() - 1; i >= 0; --i) {
        QObject *entry = m_items.at(i);
        const int id = intOf(entry, kId);
        if (!inCircle(id))
            continue;
        names.prepend(QStringLiteral("\"%1\"").arg(textOf(entry, kName)));
        // The entry leaves the live list but its read object is kept for save(); parents still
        // holds its id, so the entries after it still see the circle.
        m_refusedEntries.append(objectsById.value(id));
        m_items.removeAt(i);
        delete entry;
    }
    return names;
}

// Live entries are written from their properties and the refused ones as they were read, so
// skipped entries survive every save.
bool Project::save()
{
    qDebug() << "bool Project::save()";
    storeError(QString());
    // Only while the unreadable file still exists: once it is gone a new index may be written.
    if (m_fileBlocked && QFileInfo::exists(indexFilePath())) {
        setError(tr("%1 could not be read, so it was not replaced. Check that you may read it, then start "
                    "%2 again.")
                     .arg(QDir::toNativeSeparators(indexFilePath()), QString(kProductName)));
        return false;
    }
    QJsonArray entries;
    for (const QObject *entry : qAsConst(m_items)) {
        QJsonObject object;
        object.insert(QLatin1String(kId), intOf(entry, kId));
        object.insert(QLatin1String(kParent), intOf(entry, kParent));
        object.insert(QLatin1String(kName), textOf(entry, kName));
        object.insert(QLatin1String(kUrl), textOf(entry, kUrl));
        object.insert(QLatin1String(kFolder), textOf(entry, kFolder));
        object.insert(QLatin1String(kType), textOf(entry, kType));
        // An entry without an order property writes 0.
        object.insert(QLatin1String(kOrder), intOf(entry, kOrder));
        entries.append(object);
    }
    for (const QJsonObject &refused : qAsConst(m_refusedEntries))
        entries.append(refused);
    QJsonObject root;
    root.insert(QStringLiteral("copyright"), storeCopyrightText());
    root.insert(QLatin1String(kIndexVersionKey), kIndexVersion);
    root.insert(QStringLiteral("app.version"), kAppVersion);
    root.insert(QStringLiteral("projects"), entries);

    QString error;
    if (!writeStoreFile(indexFilePath(), root, &error)) {
        setError(error);
        return false;
    }
    return true;
}

// Deletes the entry objects, so no pointer from item() may be used afterwards.
void Project::clear()
{
    qDeleteAll(m_items);
    m_items.clear();
    m_refusedEntries.clear();
}

// Empty for a null entry or a folder name that is not eight digits, and every caller takes empty
// as having no folder.
QString Project::folderPathOf(const QObject *entry) const
{
    if (!entry)
        return QString();
    const QString folder = textOf(entry, kFolder);
    if (!isValidFolderName(folder))
        return QString();
    return QDir::cleanPath(projectsFolderPath() + QLatin1Char('/') + folder);
}

QString Project::itemFolderPath(int id) const
{
    return folderPathOf(item(id));
}

// Counts up from 1 past the ids of live and refused entries: with 1, 2 and 4 taken it gives 3.
int Project::smallestFreeId() const
{
    int id = 1;
    while (!isIdFree(id))
        ++id;
    return id;
}

// Starts at firstNumber and passes over any name already on disk, so the folder number may differ
// from the id. folderName must not be null and is written only on success.
QString Project::createItemFolder(int firstNumber, QString *folderName)
{
    if (!makePath(projectsFolderPath())) {
        setError(QStringLiteral("The library folder %1 cannot be created.").arg(projectsFolderPath()));
        return QString();
    }
    for (int number = firstNumber; number <= 99999999; ++number) {
        const QString name = folderNameForNumber(number);
        const QString path = QDir::cleanPath(projectsFolderPath() + QLatin1Char('/') + name);
        const QFileInfo info(path);
        // isSymLink also catches a link whose target is gone, which exists() reports as absent.
        if (info.exists() || info.isSymLink())
            continue;
        if (!QDir().mkdir(path)) {
            setError(QStringLiteral("The folder %1 cannot be created.").arg(path));
            return QString();
        }
        *folderName = name;
        return path;
    }
    setError(QStringLiteral("The library has no free folder number left."));
    return QString();
}

// Refuses any path outside the projects folder; a path already gone counts as removed, so a
// removal can be retried.
bool Project::removeItemFolder(const QString &path)
{
    if (path.isEmpty() || !pathIsInside(path, projectsFolderPath())) {
        setError(QStringLiteral("Refused to remove %1: it is not inside the library.").arg(path));
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!removeDirectory(path, false)) {
        setError(QStringLiteral("The folder %1 could not be removed completely.").arg(path));
        return false;
    }
    return true;
}

// Validates the name, writes the new document into its folder and only then adds the entry,
// removing the folder again if that write fails. A group always goes to the top level, whatever
// parentId says. The index file is not written here.
int Project::addItem(const QString &url, const QString &name, const QString &description, bool group,
                     int parentId)
{
    storeError(QString());
    if (const QString problem = itemNameProblem(name); !problem.isEmpty()) {
        setError(problem);
        return -1;
    }
    const int id = smallestFreeId();
    QString folderName;
    const QString folderPath = createItemFolder(id, &folderName);
    if (folderPath.isEmpty())
        return -1;

    {
        // Scoped so the document is written and released before the entry is added.
        Document document;
        document.setFolderPath(folderPath);
        document.setProperty(Document::UrlKey, url);
        document.setName(name.trimmed());
        document.setDescription(description);
        document.setProperty(Document::TypeKey, group ? kGroupType : kProjectType);
        if (!document.save()) {
            setError(document.lastErrorText());
            removeItemFolder(folderPath);
            return -1;
        }
    }

    auto *entry = new QObject(this);
    entry->setProperty(kName, name.trimmed());
    entry->setProperty(kUrl, url);
    entry->setProperty(kType, group ? kGroupType : kProjectType);
    entry->setProperty(kParent, group ? -1 : parentId);
    entry->setProperty(kId, id);
    entry->setProperty(kFolder, folderName);
    // sort() places the entry by LastOrder, then renumber() gives every sibling consecutive
    // orders.
    entry->setProperty(kOrder, LastOrder);
    m_items.append(entry);
    sort();
    renumber();
    return id;
}

namespace {

// name followed by tail, name shortened where needed so that the whole stays a name one may give.
QString withTail(const QString &name, const QString &tail)
{
    // Drops the last code point until both limits hold. Example: a name already at
    // MaxItemNameLength characters with tail "-1" loses two. An empty name stops the loop with the
    // tail alone.
    QList<uint> characters = name.toUcs4();
    QString joined = name + tail;
    while (!characters.isEmpty() &&
           (characters.size() + tail.size() > Project::MaxItemNameLength || joined.toUtf8().size() > 255)) {
        characters.removeLast();
        joined =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), characters.size()) +
            tail;
    }
    return joined;
}

} // namespace

// Tries "-1", "-2" and on, each added to the whole name: "Demo" gives "Demo-1", or "Demo-2" when
// "Demo-1" exists.
QString Project::uniqueCopyName(const QString &name) const
{
    int suffix = 1;
    QString candidate = withTail(name, QStringLiteral("-%1").arg(suffix));
    while (nameExists(candidate))
        candidate = withTail(name, QStringLiteral("-%1").arg(++suffix));
    return candidate;
}

// Loads the source first so its damage is reported there, copies its whole folder into a new
// numbered folder, then loads the copy and clears its profile, published address and place before
// saving it. The entry is appended only; sorting, renumbering and saving the index are left to the
// caller.
int Project::copyItem(const QObject *source, int parentId, int order)
{
    const QString sourcePath = folderPathOf(source);
    // A source folder that is a link is refused, since what it leads to may lie outside the
    // library.
    if (sourcePath.isEmpty() || !pathIsInside(sourcePath, projectsFolderPath()) ||
        QFileInfo(sourcePath).isSymLink()) {
        setError(
            QStringLiteral("The entry \"%1\" has no folder inside the library.").arg(textOf(source, kName)));
        return -1;
    }
    {
        // A damaged source is set aside and reported where it lies, not in a copy that goes away again.
        Document sourceDocument;
        sourceDocument.setFolderPath(sourcePath);
        sourceDocument.setProperty(Document::TypeKey, textOf(source, kType));
        if (!sourceDocument.load()) {
            setError(sourceDocument.lastErrorText());
            noteUnreadableDocument(textOf(source, kName), sourceDocument);
            return -1;
        }
    }
    const int id = smallestFreeId();
    const QString name = uniqueCopyName(textOf(source, kName));
    QString folderName;
    const QString folderPath = createItemFolder(id, &folderName);
    if (folderPath.isEmpty())
        return -1;

    if (!copyDirectory(QDir(sourcePath), QDir(folderPath), true, false)) {
        setError(QStringLiteral("The folder %1 could not be copied.").arg(sourcePath));
        removeItemFolder(folderPath);
        return -1;
    }
    Document document;
    document.setFolderPath(folderPath);
    document.setProperty(Document::TypeKey, textOf(source, kType));
    // A failed load or save of the copy removes the new folder again.
    bool documentSaved = document.load();
    if (documentSaved) {
        document.setName(name);
        document.setFtpProfileId(QString());
        document.setPublishedAddress(QString());
        document.setPublishedPlace({});
        documentSaved = document.save();
    }
    if (!documentSaved) {
        setError(document.lastErrorText());
        removeItemFolder(folderPath);
        return -1;
    }

    auto *entry = new QObject(this);
    entry->setProperty(kName, name);
    entry->setProperty(kUrl, source->property(kUrl));
    entry->setProperty(kType, source->property(kType));
    entry->setProperty(kParent, parentId);
    entry->setProperty(kOrder, order);
    entry->setProperty(kId, id);
    entry->setProperty(kFolder, folderName);
    m_items.append(entry);
    return id;
}

// Copies beside the source under the same parent and saves the index; when that save fails the
// copy is removed and the save's error replaces any text the removal left.
int Project::duplicateItem(int id)
{
    storeError(QString());
    const QObject *source = item(id);
    if (!source)
        return -1;
    const int copyId = copyItem(source, intOf(source, kParent), LastOrder);
    if (copyId < 0)
        return -1;
    sort();
    renumber();
    if (!save()) {
        const QString error = lastErrorText();
        removeItem(copyId);
        storeError(error);
        return -1;
    }
    return copyId;
}

// Leaves sorting, renumbering and saving to duplicateGroup.
bool Project::duplicateChild(int id, int newParentId, int order)
{
    const QObject *source = item(id);
    if (!source)
        return false;
    return copyItem(source, newParentId, order) >= 0;
}

int Project::duplicateGroup(int groupId)
{
    storeError(QString());
    const QObject *source = item(groupId);
    if (!source)
        return -1;
    // Child ids are taken before the copy exists; the copy gets the group's parent, so it is never
    // among them.
    const QList<int> children = childIds(groupId);
    const int copyId = copyItem(source, intOf(source, kParent), LastOrder);
    if (copyId < 0)
        return -1;

    // All or nothing: a group copy that lacks some of its projects is removed again.
    bool complete = true;
    // Orders from 1 keep the copies in the children's own order, as childIds follows m_items,
    // which sort keeps by order.
    int order = 1;
    for (const int child : children) {
        if (!duplicateChild(child, copyId, order++)) {
            complete = false;
            break;
        }
    }
    sort();
    renumber();
    // On failure removeItem takes the group copy and, through removeChildren, every child already
    // copied.
    if (complete && save())
        return copyId;
    const QString error = lastErrorText();
    removeItem(copyId);
    storeError(error);
    return -1;
}

void Project::deleteEntry(QObject *entry)
{
    m_items.removeOne(entry);
    delete entry;
}

bool Project::removeItem(int id)
{
    storeError(QString());
    QObject *entry = item(id);
    if (!entry)
        return false;
    const bool group = isGroupEntry(entry);

    // Refuse before anything is touched when any folder involved lies outside the library.
    QList<QObject *> affected{entry};
    // A group's affected entries are it and every entry naming it as parent.
    if (group) {
        for (QObject *other : qAsConst(m_items)) {
            if (intOf(other, kParent) == id && other != entry)
                affected.append(other);
        }
    }
    for (const QObject *target : qAsConst(affected)) {
        const QString path = folderPathOf(target);
        if (path.isEmpty() || !pathIsInside(path, projectsFolderPath())) {
            setError(QStringLiteral("Refused to remove \"%1\": its folder is not inside the library.")
                         .arg(textOf(target, kName)));
            return false;
        }
    }

    // An entry leaves the index only when its folder is gone, so a failed removal is never shown as done
    // and the entry still points at what is left of it.
    bool removedAll = group ? removeChildren(id) : true;
    // Reached with removedAll false when a child stayed, so the group's folder and entry stay with
    // it.
    if (removedAll && removeItemFolder(folderPathOf(entry)))
        deleteEntry(entry);
    else
        removedAll = false;
    sort();
    renumber();
    return removedAll;
}

bool Project::removeChildren(int groupId)
{
    bool removedAll = true;
    // Iterates over a copy, since deleteEntry removes from m_items inside the loop.
    const QList<QObject *> entries = m_items;
    for (QObject *entry : entries) {
        if (intOf(entry, kParent) != groupId)
            continue;
        const QString path = folderPathOf(entry);
        if (path.isEmpty() || !pathIsInside(path, projectsFolderPath())) {
            setError(QStringLiteral("Refused to remove the folder of \"%1\": it is not inside the library.")
                         .arg(textOf(entry, kName)));
            removedAll = false;
            continue;
        }
        if (removeItemFolder(path))
            deleteEntry(entry);
        else
            removedAll = false;
    }
    return removedAll;
}

// Changes only the entry in memory; neither the index file nor the document is written.
bool Project::renameItem(int id, const QString &name)
{
    QObject *entry = item(id);
    if (!entry)
        return false;
    if (const QString problem = itemNameProblem(name); !problem.isEmpty()) {
        setError(problem);
        return false;
    }
    entry->setProperty(kName, name.trimmed());
    return true;
}

namespace {

// The folder a demo was published to: the segment before "index.html" in its stored address (a rename the
// server refused leaves the old one there), else the demo's name. Empty when nothing was published through
// a profile, or when the folder has no name a server command may carry.
QString onlineFolderOf(const Document &document)
{
    // Example: the decoded path "/demos/My Demo/index.html" splits into "demos", "My Demo" and
    // "index.html" and gives "My Demo".
    if (!document.isPublished() || document.ftpProfileId().isEmpty())
        return QString();
    const QUrl address(document.publishedAddress());
    const QStringList segments = address.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() >= 2 && segments.last() == QLatin1String("index.html") &&
        Project::isValidItemName(segments.at(segments.size() - 2)))
        return segments.at(segments.size() - 2);
    return Project::isValidItemName(document.name()) ? document.name() : QString();
}

} // namespace

bool Project::renameEntry(int id, const QString &name, Renamed *renamed,
                          const std::function<void(Document &)> &edit)
{
    *renamed = Renamed();
    // Returns false only for a missing entry or a refused name. Later failures do not undo the
    // rename: index and document errors go into renamed, and a missing document leaves only the
    // index changed.
    if (!item(id)) {
        setError(QStringLiteral("The entry no longer exists."));
        return false;
    }
    if (!renameItem(id, name))
        return false;
    const QString newName = name.trimmed();
    if (!save())
        renamed->indexError = lastErrorText();
    QScopedPointer<Document> document(openDocument(id));
    if (!document)
        return true;
    // Read before setName, since onlineFolderOf falls back to the document's name, which must
    // still be the old one.
    const QString folder = onlineFolderOf(*document);
    document->setName(newName);
    if (edit)
        edit(*document);
    if (!document->save())
        renamed->documentError = document->lastErrorText();
    // Filled only for a demo published through a profile whose online folder is not already the
    // new name.
    if (!folder.isEmpty() && folder != newName) {
        renamed->oldPublishedFolder = folder;
        renamed->newPublishedFolder = newName;
    }
    return true;
}

QString Project::publishedFolderName(int id)
{
    QScopedPointer<Document> document(openDocument(id));
    return document ? onlineFolderOf(*document) : QString();
}

bool Project::storePublishedAddress(int id, const QString &address)
{
    if (!item(id)) {
        setError(QStringLiteral("The entry no longer exists."));
        return false;
    }
    QScopedPointer<Document> document(openDocument(id));
    if (!document)
        return false;
    document->setPublishedAddress(address);
    if (document->save())
        return true;
    setError(document->lastErrorText());
    return false;
}

// The caller owns the returned document. A missing entry sets only errorText; a load failure sets
// both, and a moved-aside file is noted for takeUnreadableNotices. Notices of screens that cannot
// be shown are collected even when the load succeeds.
Document *Project::openDocument(int id, QString *errorText)
{
    const QObject *entry = item(id);
    if (!entry) {
        if (errorText)
            *errorText = QStringLiteral("The entry is no longer in the library.");
        return nullptr;
    }
    const QString folderPath = folderPathOf(entry);
    if (folderPath.isEmpty()) {
        setError(QStringLiteral("The entry \"%1\" has no valid folder.").arg(textOf(entry, kName)));
        if (errorText)
            *errorText = lastErrorText();
        return nullptr;
    }
    auto *document = new Document;
    document->setFolderPath(folderPath);
    document->setProperty(Document::TypeKey, textOf(entry, kType));
    if (!document->load()) {
        setError(document->lastErrorText());
        if (errorText)
            *errorText = document->lastErrorText();
        noteUnreadableDocument(textOf(entry, kName), *document);
        delete document;
        return nullptr;
    }
    if (!document->screenPageNotices().isEmpty()) {
        const QMutexLocker lock(&m_errorMutex);
        for (const QString &notice : document->screenPageNotices())
            m_unreadableNotices.append(
                tr("A screen of \"%1\" cannot be shown: %2").arg(textOf(entry, kName), notice));
    }
    return document;
}

bool Project::hasDocumentFile(int id) const
{
    const QObject *entry = item(id);
    const QString folderPath = folderPathOf(entry);
    if (folderPath.isEmpty())
        return false;
    // A group's document is group.json, every other type's project.json.
    const QString file =
        isGroupEntry(entry) ? QStringLiteral("/group.json") : QStringLiteral("/project.json");
    return QFileInfo(folderPath + file).isFile();
}

void Project::noteUnreadableDocument(const QString &name, const Document &document)
{
    // Only a document whose file was moved aside gives a notice; other load failures leave the
    // error text alone.
    if (document.movedAsidePath().isEmpty())
        return;
    const QMutexLocker lock(&m_errorMutex);
    m_unreadableNotices.append(
        tr("The file of \"%1\" could not be read: %2. It was kept as \"%3\"; the item "
           "cannot be opened.")
            .arg(name, document.movedAsideReason(), QDir::toNativeSeparators(document.movedAsidePath())));
}

QStringList Project::takeUnreadableNotices()
{
    QStringList notices;
    // Swapped under the lock, so each notice is handed out once.
    const QMutexLocker lock(&m_errorMutex);
    notices.swap(m_unreadableNotices);
    return notices;
}

QString Project::movedAsideDocumentPath(int id) const
{
    const QObject *entry = item(id);
    const QString folderPath = folderPathOf(entry);
    if (folderPath.isEmpty())
        return QString();
    const QString fileName =
        isGroupEntry(entry) ? QStringLiteral("group.json") : QStringLiteral("project.json");
    const QDir folder(folderPath);
    // Empty while the document file itself stands: only a folder whose file was moved aside and
    // not replaced points at its newest copy.
    if (folder.exists(fileName))
        return QString();
    // The time stamp in the name sorts the newest last.
    const QStringList movedAside = folder.entryList({fileName + QStringLiteral(".unreadable-*")},
                                                    QDir::Files | QDir::Hidden, QDir::Name);
    return movedAside.isEmpty() ? QString() : folder.absoluteFilePath(movedAside.last());
}

QObject *Project::item(int id) const
{
    // The first entry with that id; a linear search over the live entries only.
    for (QObject *entry : m_items) {
        if (intOf(entry, kId) == id)
            return entry;
    }
    return nullptr;
}

bool Project::isIdFree(int id) const
{
    // A skipped entry still owns its id in the file.
    for (const QJsonObject &refused : m_refusedEntries) {
        if (refused.value(QLatin1String(kId)).toInt() == id)
            return false;
    }
    return item(id) == nullptr;
}

// Trimmed and case-insensitive: " demo" and "Demo " are one name.
bool Project::sameName(const QString &name, const QString &other)
{
    return name.trimmed().compare(other.trimmed(), Qt::CaseInsensitive) == 0;
}

QObject *Project::entryNamed(const QString &name, int exceptId) const
{
    for (QObject *entry : m_items) {
        // The entry with exceptId is passed over, so an entry is never matched against itself.
        if (intOf(entry, kId) != exceptId && sameName(textOf(entry, kName), name))
            return entry;
    }
    return nullptr;
}

bool Project::isChild(int id) const
{
    // -1 marks the top level; an unknown id is no child.
    const QObject *entry = item(id);
    return entry && intOf(entry, kParent) != -1;
}

QList<int> Project::childIds(int parentId) const
{
    QList<int> ids;
    for (const QObject *entry : m_items) {
        if (intOf(entry, kParent) == parentId)
            ids.append(intOf(entry, kId));
    }
    return ids;
}

int Project::childCount(int parentId) const
{
    int count = 0;
    for (const QObject *entry : m_items) {
        if (intOf(entry, kParent) == parentId)
            ++count;
    }
    return count;
}

bool Project::allChildrenHaveSteps(int groupId)
{
    // Opens each child in turn; an empty group, or any child that cannot be opened or has no
    // steps, gives false at once, and unreadable children leave notices through openDocument.
    const QList<int> children = childIds(groupId);
    if (children.isEmpty())
        return false;
    for (const int child : children) {
        Document *document = openDocument(child);
        const bool hasSteps = document && document->hasSteps();
        delete document;
        if (!hasSteps)
            return false;
    }
    return true;
}

void Project::sort()
{
    // Top level first, then the projects of each group by group id; by order among siblings. Stable,
    // so siblings with equal orders keep their places.
    const auto key = [](const QObject *entry) {
        // Example keys: a top-level entry (0, -1, order) precedes every child (1, parent, order),
        // and the children of group 3 come before those of group 7 whatever the groups' own
        // places.
        const int parent = intOf(entry, kParent);
        return std::make_tuple(parent == -1 ? 0 : 1, parent, intOf(entry, kOrder));
    };
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&key](const QObject *a, const QObject *b) { return key(a) < key(b); });
    qDebug() << "Sorted objects:";
    for (const QObject *entry : qAsConst(m_items)) {
        qDebug() << "Parent:" << intOf(entry, kParent) << "Order:" << intOf(entry, kOrder)
                 << "ID:" << intOf(entry, kId);
    }
}

void Project::renumber()
{
    // One pass to group the children, so a large library is not scanned once per top-level entry.
    QHash<int, QList<QObject *>> children;
    // Children whose parent is no top-level entry are collected but never reached, so they keep
    // their orders.
    for (QObject *entry : qAsConst(m_items)) {
        const int parent = intOf(entry, kParent);
        if (parent != -1)
            children[parent].append(entry);
    }
    // Top-level entries get 1, 2, 3 in list order and each group's children 1, 2, ... in theirs;
    // the numbers follow the list as it stands, sorted or not.
    int topOrder = 1;
    for (QObject *entry : qAsConst(m_items)) {
        if (intOf(entry, kParent) != -1)
            continue;
        entry->setProperty(kOrder, topOrder++);
        int childOrder = 1;
        for (QObject *child : children.value(intOf(entry, kId))) {
            qDebug() << "Renumbering child" << intOf(child, kId);
            child->setProperty(kOrder, childOrder++);
        }
    }
}

void Project::migrateDocumentsTo10()
{
    // Each entry's document is opened, its steps renumbered and saved; an unreadable document is
    // passed over, and a failed save sets the error without stopping the loop.
    for (const QObject *entry : qAsConst(m_items)) {
        Document *document = openDocument(intOf(entry, kId));
        if (!document)
            continue;
        document->renumberSteps();
        if (!document->save())
            setError(document->lastErrorText());
        delete document;
    }
}
