#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Document;

// The library index "quillet.json": one plain entry per project or group with the dynamic properties
// "id", "name", "url", "folder", "parent", "type" and "order". It is the only way to reach a demo.
//
// Threads: the index lives on the GUI thread, and only the GUI thread changes it. The publication build
// reads it and calls openDocument() from its own thread while the upload dialog holds every change off;
// the error text and the notices that such a call leaves behind are kept under a lock.
class Project : public QObject
{
    Q_OBJECT

public:
    // The order that puts a new entry last among its siblings until the next renumbering.
    static constexpr int LastOrder = 2147483646;

    // The program's one index, created while static data are initialised and never destroyed.
    static Project *instance();

    explicit Project(QObject *parent = nullptr);
    ~Project() override;

    static QString indexFilePath();
    // Eight decimal digits with leading zeros: the only folder names an entry may carry.
    static QString folderNameForNumber(int number);
    static bool isValidFolderName(const QString &folder);
    // A name that is safe as one folder name and as one segment of a published address, once trimmed.
    static bool isValidItemName(const QString &name);
    // The most characters a name given to a project or group may have: it becomes a folder name, locally
    // and on the server, and a percent-encoded segment of the published address.
    static constexpr int MaxItemNameLength = 100;
    // Why a name cannot be given to a project or group, in words for the user; empty when it can. Stricter
    // than isValidItemName, which names stored earlier still pass: no marks that change the direction of
    // its text and no hidden format characters (the name would read otherwise than it is), at least one
    // visible character and at most MaxItemNameLength characters. Every place that names items shows it.
    static QString itemNameProblem(const QString &name);

    // Appends the entries of the index file, then migrates older versions and sorts. False when the
    // file is missing or unreadable; a damaged file is moved aside (see movedAsidePath()), one that
    // cannot be opened stays and blocks saving (see isFileBlocked()).
    bool load();
    // False, with lastErrorText(), when the file could not be written or is blocked.
    bool save();
    void clear();

    // Creates a project or group with its folder and first document file; -1 (and nothing left
    // behind) when the name is refused or a folder or file cannot be made.
    int addItem(const QString &url, const QString &name, const QString &description, bool group,
                int parentId);
    int duplicateItem(int id);
    int duplicateGroup(int groupId);
    bool duplicateChild(int id, int newParentId, int order);
    // False when nothing was removed, or when a folder could not be removed completely (lastErrorText()
    // says which); an entry whose folder is not gone stays in the index, and so does its group.
    bool removeItem(int id);
    // False when a folder could not be removed (or was refused for lying outside the library); the
    // projects whose folders are gone leave the index.
    bool removeChildren(int groupId);
    bool renameItem(int id, const QString &name);

    // What a rename left to its caller: the files it could not write, and the published folder that
    // should follow the new name.
    struct Renamed
    {
        // Error texts of the index and the document file that could not be saved; the new name holds
        // in memory all the same.
        QString indexError;
        QString documentError;
        // The folder the demo is published in and the one its new name calls for; both empty when no
        // published copy follows (never published, no profile, or the folder keeps its name).
        QString oldPublishedFolder;
        QString newPublishedFolder;
    };
    // Renames the entry, saves the index, and gives its document the name; `edit` may change more of
    // the document before its one save. False, with lastErrorText(), when the entry is gone or the name
    // is refused: nothing changed then.
    bool renameEntry(int id, const QString &name, Renamed *renamed,
                     const std::function<void(Document &)> &edit = nullptr);
    // The folder the entry's demo is published in on the server; empty when it has no published copy
    // that can be reached by its name (never published, no profile, or no folder name).
    QString publishedFolderName(int id);
    // Stores where the demo is online after its published folder moved. False, with lastErrorText(),
    // when the document could not be opened or saved.
    bool storePublishedAddress(int id, const QString &address);

    // A new document loaded from the entry's folder, owned by the caller; null when it cannot be read.
    // A damaged document file is moved aside and noted for the user (takeUnreadableNotices()). errorText,
    // when given, says why it could not be read.
    Document *openDocument(int id, QString *errorText = nullptr);
    // False when the entry's project or group file is not there, as after it was found damaged and
    // moved aside: such an item cannot be opened.
    bool hasDocumentFile(int id) const;
    // Texts for the user about project and group files found damaged and moved aside since the last
    // call, each with the name the file was kept under; whoever shows the library shows them.
    QStringList takeUnreadableNotices();
    // Where the entry's project or group file was moved when it could not be read (the newest such
    // file); empty while the file itself is there or when none was moved aside.
    QString movedAsideDocumentPath(int id) const;

    QObject *item(int id) const;
    const QList<QObject *> &items() const { return m_items; }
    // Absolute item folder of the entry; empty when the entry has no valid folder inside the library.
    QString itemFolderPath(int id) const;
    bool isIdFree(int id) const;
    // Names of projects and groups are told apart the same way everywhere: without letter case (and
    // without blanks at their ends), since a server that ignores case puts "Demo" and "demo" into one
    // published folder.
    static bool sameName(const QString &name, const QString &other);
    // The entry other than exceptId that already has the name, or null.
    QObject *entryNamed(const QString &name, int exceptId = -1) const;
    bool nameExists(const QString &name, int exceptId = -1) const { return entryNamed(name, exceptId); }
    bool isChild(int id) const;
    QList<int> childIds(int parentId) const;
    int childCount(int parentId) const;
    // True when the group has projects and every one of them has a step; a project whose document
    // cannot be opened counts as having none.
    bool allChildrenHaveSteps(int groupId);

    void sort();
    void renumber();
    void migrateDocumentsTo10();

    // What went wrong in the last operation that failed, for the user.
    QString lastErrorText() const;
    // Where the last load put an unreadable index file; empty when it did not.
    QString movedAsidePath() const { return m_movedAsidePath; }
    // Why the index was moved aside ("it is not a plain file"); empty when it was not.
    QString movedAsideReason() const { return m_movedAsideReason; }
    // True after a load found an index file it could not open: saving would lose every entry in it.
    bool isFileBlocked() const { return m_fileBlocked; }
    // For the user, once after a load: which entries were skipped and why; empty when none were.
    QString skippedEntriesText() const { return m_skippedEntriesText; }

private:
    QString folderPathOf(const QObject *entry) const;
    int smallestFreeId() const;
    QString uniqueCopyName(const QString &name) const;
    QString createItemFolder(int firstNumber, QString *folderName);
    bool removeItemFolder(const QString &path);
    int copyItem(const QObject *source, int parentId, int order);
    void deleteEntry(QObject *entry);
    void setError(const QString &text);
    void storeError(const QString &text);
    void noteUnreadableDocument(const QString &name, const Document &document);
    // Moves the loaded entries that no page can reach, their groups containing each other, to the refused
    // ones; their quoted names.
    QStringList skipEntriesInCircles(const QHash<int, QJsonObject> &objectsById);

    QList<QObject *> m_items;
    // Guards the two members below, which openDocument() also writes from the publication build's thread.
    mutable QMutex m_errorMutex;
    QStringList m_unreadableNotices;
    QString m_lastErrorText;
    QString m_movedAsidePath;
    QString m_movedAsideReason;
    bool m_fileBlocked = false;
    // Entries refused at load, kept as they were so that a save never drops them from the file.
    QList<QJsonObject> m_refusedEntries;
    QString m_skippedEntriesText;
};
