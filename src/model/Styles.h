#pragma once

#include "model/ContentsStyle.h"

#include <QFileDevice>
#include <QList>
#include <QObject>
#include <QString>

// Permissions for a store file: the owner reads and writes, group and others may at most read.
QFileDevice::Permissions storeFilePermissions(const QString &path);
// Writes a built-in store file from the resources as targetPath when nothing is there (not even a link);
// what is there is never changed. False when it was missing and could not be written.
bool installBuiltInStoreFile(const QString &resourcePath, const QString &targetPath);

// The program's list of content styles, kept in "styles.json" in the library root. The list is in
// file order; addStyle appends. Failures return false and leave a text in errorText().
class Styles : public QObject
{
    Q_OBJECT

public:
    // The one list of the program: created with its static data, never destroyed.
    static Styles *instance();

    // The styles file in the library root.
    static QString filePath();
    // Writes the built-in styles file there when none exists, writable by its owner only.
    static bool installBuiltInFile();

    // Appends the styles of the file (callers clear first). A file that cannot be read is moved aside.
    bool load();
    // Writes the whole list; false when the file could not be written and committed.
    bool save();
    void clear();

    // A new style with default settings, the trimmed name and the lowest free id, saved at once
    // (errorText() tells when that save failed). -1, and nothing added, when the name is not usable
    // or another style has it.
    int addStyle(const QString &name);
    void removeStyle(int id);
    // Gives the first style with the id the trimmed name; false when there is no such style, the
    // name is not usable or another style has it. Does not save.
    bool renameStyle(int id, const QString &name);
    // The style editor's name for renameStyle.
    bool renameItem(int id, const QString &name) { return renameStyle(id, name); }
    // True when the trimmed name can name a style: not empty, not "." or "..", without "/", "\"
    // and control characters, so it is safe in folder names and published addresses.
    static bool isValidName(const QString &name);
    bool nameExists(const QString &name) const;

    // The first style with the id, or null.
    ContentsStyle *item(int id) const;
    // The first style with the id, else the first style, else null.
    ContentsStyle *style(int id) const;

    const QList<ContentsStyle *> &styles() const { return m_styles; }
    // What went wrong in the last load or save; the path the unreadable file was moved to, if any.
    QString errorText() const { return m_errorText; }
    QString movedAsidePath() const { return m_movedAsidePath; }
    // Why the file was moved aside; empty when it was not.
    QString movedAsideReason() const { return m_movedAsideReason; }

    explicit Styles(QObject *parent = nullptr);
    ~Styles() override;

private:
    // Sets errorText() and returns false when name is unusable or taken by a style other than except.
    bool nameIsFree(const QString &name, const ContentsStyle *except);

    QList<ContentsStyle *> m_styles;
    QString m_errorText;
    QString m_movedAsidePath;
    QString m_movedAsideReason;
    // Set when the file exists but could not be opened: saving would replace what we never read.
    bool m_fileBlocked = false;
};
