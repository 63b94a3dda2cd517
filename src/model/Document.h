#pragma once

#include "model/PropertyObject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

class DocumentPage;
class JsonNode;
class JsonTextWriter;
class QImage;
class StepAction;
class StepBackgroundProperties;
class StepBoxProperties;
class StepFlowCustomButton;
class StepFlowProperties;
class StepInputFieldProperties;
class StepTextItem;

// One project or group opened from the library. Its settings are "document." dynamic properties;
// it owns its screens in screen order and the last-used look that new steps start from, and reads
// and writes "project.json" or "group.json" in its item folder.
class Document : public PropertyObject
{
    Q_OBJECT

public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    QString folderPath() const { return m_folderPath; }
    void setFolderPath(const QString &folderPath) { m_folderPath = folderPath; }
    bool isGroup() const;
    QString filePath() const;

    // Reads the group or project file. False when it is missing or unreadable; an unreadable file is
    // moved aside (movedAsidePath()).
    bool load();
    // Writes the whole group or project file (and the screens' thumbnails); false when the file could
    // not be written, the old file then stays as it was. Several copies of one document may be open at
    // once: a copy that was not changed since it was read or written writes nothing, and a changed copy
    // of a file that has been written since (by another copy) is refused, never written over the newer
    // file.
    bool save();
    // True when the file on disk is no longer the one this copy read or wrote last.
    bool isOutdated() const;
    // The content of the file save() writes: as a JSON object, and as the text of that object.
    QJsonObject fileObject();
    QByteArray fileText();
    QString lastErrorText() const { return m_lastErrorText; }
    QString movedAsidePath() const { return m_movedAsidePath; }
    // Why the file was moved aside; empty when it was not.
    QString movedAsideReason() const { return m_movedAsideReason; }
    // What the last load() set aside of the screens' page files (a link, a FIFO, a device), for the user:
    // such a screen then shows as one without its page. A page past the size bound stays in place.
    QStringList screenPageNotices() const { return m_screenPageNotices; }

    // Keys of the settings that other libraries read and write.
    static constexpr char PublishUrlKey[] = "document.publish.url";
    static constexpr char FtpProfileKey[] = "document.ftp.id";
    static constexpr char NameKey[] = "document.name";
    static constexpr char TitleKey[] = "document.title";
    static constexpr char DescriptionKey[] = "document.description";
    static constexpr char MetaTitleKey[] = "document.meta.title";
    static constexpr char MetaDescriptionKey[] = "document.meta.description";
    static constexpr char AnalyticsIdKey[] = "document.analytics.id";
    // "group" for a group; anything else is a project.
    static constexpr char TypeKey[] = "document.type";
    static constexpr char MenuStyleKey[] = "document.menu.style";
    static constexpr char MenuCtaKey[] = "document.menu.cta";
    // Never written here; published when a file holds it.
    static constexpr char CtaKey[] = "document.cta";
    // The address the project was captured from.
    static constexpr char UrlKey[] = "document.url";
    // Where the last publication that succeeded went (see PublishedPlace).
    static constexpr char PublishedProfileKey[] = "document.published.ftp.id";
    static constexpr char PublishedHostKey[] = "document.published.host";
    static constexpr char PublishedPortKey[] = "document.published.port";
    static constexpr char PublishedProtocolKey[] = "document.published.protocol";
    static constexpr char PublishedUserKey[] = "document.published.user";
    static constexpr char PublishedFolderKey[] = "document.published.folder";
    // The members of the last settings that hold the last text item and custom button; the others
    // are the step's own ("box", "background", "flow", "input.field.settings").
    static constexpr char LastTextItemKey[] = "text";
    static constexpr char LastButtonKey[] = "button";

    QString name() const;
    // Sets the name and the title the published demo shows.
    void setName(const QString &name);
    QString description() const;
    void setDescription(const QString &description);
    // The title and description the published page gives search engines.
    QString metaTitle() const;
    void setMetaTitle(const QString &title);
    QString metaDescription() const;
    void setMetaDescription(const QString &description);
    QString analyticsId() const;
    void setAnalyticsId(const QString &analyticsId);
    // The text of the button that opens a group's projects.
    QString menuCta() const;
    void setMenuCta(const QString &text);
    // The content style of a group's menu: 1 unless the file names another.
    int menuStyleId() const;
    void setMenuStyleId(int styleId);
    // Where the demo was last published, empty before the first publication.
    QString publishedAddress() const;
    void setPublishedAddress(const QString &address);
    bool isPublished() const { return !publishedAddress().isEmpty(); }
    // The id of the FTP profile chosen for the next publication, empty when none was chosen.
    QString ftpProfileId() const;
    void setFtpProfileId(const QString &profileId);

    // Where the last publication that succeeded went: the profile, and the server and folder that profile
    // named then. Files written before it was recorded have none (isEmpty()).
    struct PublishedPlace
    {
        QString profileId;
        QString host;
        int port = 0;
        QString protocol; // "ftp", "ftps" or "sftp"
        QString user;
        QString folder; // the profile's project path: the demo's folder is "<folder>/<name>"
        bool isEmpty() const { return profileId.isEmpty(); }
    };
    PublishedPlace publishedPlace() const;
    // Recorded only after a publication that succeeded; an empty place clears the record.
    void setPublishedPlace(const PublishedPlace &place);

    // Appends a screen numbered after the last one; it has no folder until a capture gives it one.
    DocumentPage *createPage();
    // The screen at number (from 1); null when out of range.
    DocumentPage *page(int number) const;
    const QList<DocumentPage *> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    int stepCount() const;
    bool hasSteps() const;
    // "step.order" of the last step on screen number or the nearest earlier screen with steps; 0 when
    // there is none or the number is out of range.
    int lastStepOrderUpTo(int number) const;

    // After the steps with orders (after - count, after] were removed: later steps move down by count,
    // and on every step a jump into the removed range becomes "next" and a jump past it moves along.
    void shiftStepOrdersDown(int after, int count);
    // Before count steps are inserted at order from: steps from there on, and every jump to them,
    // move up by count.
    void shiftStepOrdersUp(int from, int count);
    // Numbers every step 1..n over the screens; jump targets counted within a screen become global.
    void renumberSteps();

    // The step's life in the document. Each stamps the screen as modified; none saves.
    // The screen holding step; null when no screen of this document holds it.
    DocumentPage *pageOfStep(const StepAction *step) const;
    // Appends step to screen number and takes it, ordered after the steps before it; later steps and
    // the jumps to them move up by one. False (with lastErrorText(), the step not taken) when there is
    // no screen number.
    bool insertStep(int number, StepAction *step);
    // Takes step out of its screen, removes its image file when the editor wrote it inside the screen's
    // folder, closes the gap in the orders (jumps to it become "next") and deletes it. False with
    // lastErrorText() when no screen holds it (nothing changed) or its image could not be removed (the
    // step is gone all the same).
    bool removeStep(StepAction *step);
    // Writes image as the step's JPEG in its screen's folder and names the file and its size on the
    // step. False with lastErrorText() when no file was written; the step then keeps its keys.
    bool writeStepImage(StepAction *step, const QImage &image);

    // Removes a screen and its folder, moves the later screens' folders down and saves. False (and
    // nothing changed) when the number is out of range or a folder cannot be moved.
    bool removePage(int number);
    // Empties a screen and its folder for a new capture and saves; null when no screen has number.
    DocumentPage *resetPage(int number);
    // Inserts a copy of a screen, with a copy of its folder, right after it and saves. False (and
    // nothing changed) when the number is out of range or a folder cannot be moved or copied.
    bool duplicatePage(int number);

    // A capture of screen number is written into a folder of its own beside the screens and takes the
    // screen folder's place only once both page files are complete, so a failed or cancelled capture
    // never leaves a screen with missing or cut-short files.
    QString captureFolderPath(int number) const;
    // Clears what an earlier capture of screen number left behind and makes its capture folder empty.
    bool beginScreenCapture(int number);
    void discardScreenCapture(int number);
    // A capture's page is taken in two steps, so that the first may run away from the window's thread:
    // its two files are written into the capture folder (captureFolderPath), touching no document, on any
    // thread; false with *errorText when they could not be.
    static bool writeCaptureFolder(const QString &folder, const QString &html, const QString &uploadHtml,
                                   QString *errorText);
    // Then, on the document's thread, screen number, a new screen without files, takes the written capture:
    // both files or neither. Does not save; false (with lastErrorText(), nothing of the capture left) when
    // it failed.
    bool adoptCapturedScreen(int number, const QString &rootStyle);
    // Or the written capture replaces the page of screen number. Its steps and old files give way only
    // now that the new files are complete on disk; on failure the screen stays untouched. Does not save.
    bool adoptReplacementScreen(int number, const QString &rootStyle);

    QStringList usedFonts() const;
    // The published address with a random query, so a browser shows the newest publication.
    QString publishedUrl() const;

    // The look new steps start from.
    StepBoxProperties *lastBox() const { return m_lastBox; }
    StepBackgroundProperties *lastBackground() const { return m_lastBackground; }
    StepFlowProperties *lastFlow() const { return m_lastFlow; }
    StepInputFieldProperties *lastInputField() const { return m_lastInputField; }
    StepTextItem *lastTextItem() const { return m_lastTextItem; }
    StepFlowCustomButton *lastButton() const { return m_lastButton; }
    int themeId() const { return m_themeId; }
    void setThemeId(int themeId) { m_themeId = themeId; }

private:
    bool readGroupFile(const QJsonObject &root);
    bool readProjectFile(const JsonNode &root);
    void setAsideUnfitScreenPages(const JsonNode &root);
    QJsonObject projectFileObject();
    void writeProjectMembers(JsonTextWriter &writer);
    void saveThumbnails();
    void clearPages();
    QString screenFolderPath(int number) const;
    QString screenFolderPath(const QString &folderName) const;
    bool renameScreenFolder(const QString &from, const QString &to);
    bool clearPath(const QString &path);
    // Screen number, ready to take a written capture; null (the capture discarded, lastErrorText() set) when
    // there is none or this copy is outdated.
    DocumentPage *screenTakingCapture(int number);
    bool removeStepImage(const DocumentPage *page, const StepAction *step);
    void setError(const QString &text);

    QList<DocumentPage *> m_pages;
    QString m_folderPath;
    StepBoxProperties *m_lastBox = nullptr;
    StepBackgroundProperties *m_lastBackground = nullptr;
    StepFlowProperties *m_lastFlow = nullptr;
    StepInputFieldProperties *m_lastInputField = nullptr;
    StepTextItem *m_lastTextItem = nullptr;
    StepFlowCustomButton *m_lastButton = nullptr;
    int m_themeId = -1;
    QString m_lastErrorText;
    QString m_movedAsidePath;
    QString m_movedAsideReason;
    QStringList m_screenPageNotices;

    // What the file was when this copy last read or wrote it: its identity on disk and its text.
    struct FileState
    {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileState &other) const;
    };
    static FileState fileStateOf(const QString &path);
    bool refuseWhenOutdated();
    bool thumbnailsChanged() const;
    bool m_synced = false;
    FileState m_fileState;
    QByteArray m_syncedText;
};

// Moves the orders of one screen's steps by delta, and their jump targets that are at least
// jumpTargetsFrom (all of them by default).
void shiftPageStepOrders(Document *document, int delta, DocumentPage *screen,
                         int jumpTargetsFrom = std::numeric_limits<int>::min());
