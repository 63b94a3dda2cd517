#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class JsonNode;
class QImage;
class JsonTextWriter;
class StepAction;

// One captured screen of a project: its settings as "document.page." dynamic properties, its
// thumbnail and the steps placed on it, which it owns and keeps in "step.order".
class DocumentPage : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *NumberKey = "document.page.number";
    static constexpr const char *NameKey = "document.page.name";
    static constexpr const char *FolderKey = "document.page.folder";
    static constexpr const char *ThumbnailKey = "document.page.thumbnail";
    static constexpr const char *DescriptionKey = "document.page.description";
    static constexpr const char *RootStyleKey = "document.page.root.style";
    static constexpr const char *CreationDateKey = "document.page.creation.date";
    static constexpr const char *ModifyDateKey = "document.page.modify.date";

    explicit DocumentPage(QObject *parent = nullptr);
    ~DocumentPage() override;

    // "Screen %1" and "Screen%1" with the number in three digits.
    static QString screenName(int number);
    static QString screenFolderName(int number);
    // A single folder name below the document's folder: no separators, not "." or "..".
    static bool isValidFolderName(const QString &folder);

    // Builds a screen with its steps from its JSON form; the caller owns it.
    static DocumentPage *load(const QJsonObject &object);
    static DocumentPage *load(const JsonNode &object);
    // Appends the screen's JSON form to pages.
    bool save(QJsonArray &pages) const;
    // Writes the same object as text, as the next element of the array the writer is in.
    void save(JsonTextWriter &writer) const;
    // A copy through the JSON form: same settings and copies of every step, no thumbnail.
    DocumentPage *clone() const;

    // Writes a capture's "index.html" and "index_to_upload.html" into folder, each written whole and
    // flushed before it counts; false with errorText when either is not complete on disk.
    static bool writePageFiles(const QString &folder, const QString &html, const QString &uploadHtml,
                               QString *errorText);

    // The screen folder inside documentFolder; empty when the screen has no valid folder name.
    QString folderPath(const QString &documentFolder) const;
    // The screen's thumbnail file, and giving the screen the image read from it (nothing when it
    // could not be read).
    QString thumbnailFilePath(const QString &documentFolder) const;
    void setLoadedThumbnail(const QImage &image, const QString &path);
    // False when the thumbnail could not be written; a screen without one writes nothing.
    bool saveThumbnail(const QString &documentFolder) const;
    // True when the image is not the one last read from or written to the thumbnail file.
    bool thumbnailChanged(const QString &documentFolder) const;

    int number() const;
    void setNumber(int number);
    QString name() const;
    QString folder() const;

    const QList<StepAction *> &steps() const { return m_steps; }
    int stepCount() const { return int(m_steps.size()); }
    int lastStepOrder() const;
    int firstStepOrder() const;
    StepAction *stepByClassName(const QString &className) const;
    void addStep(StepAction *step);
    void removeStep(StepAction *step);
    void clearSteps();

    // How long ago date was: "%1 seconds ago" up to years, without singular forms.
    static QString ageText(const QDateTime &date);
    static QString ageText(const QDateTime &date, const QDateTime &now);
    // "Modified " or "Added " followed by the age, or empty when neither date is valid.
    QString dateLabel() const;

private:
    QList<StepAction *> m_steps;
    // The thumbnail file already on disk: an unchanged image is not encoded again at every save.
    mutable qint64 m_thumbnailKeyOnDisk = 0;
    mutable QString m_thumbnailPathOnDisk;
};
