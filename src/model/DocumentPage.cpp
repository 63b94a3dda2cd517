/*
 * Holds one captured screen: its settings live as dynamic Qt properties under the class's key
 * names, and the StepAction objects it owns are kept in a list. load builds a page from a JsonNode
 * tree, converting a QJsonObject into one first, and sorts the steps by order. The two save
 * overloads emit the same settings and actions, one into a QJsonArray and one through
 * JsonTextWriter. The thumbnail never enters JSON; it is kept as thumbnail.png in the screen's
 * folder, and the remembered cache key and path of the last file read or written let an unchanged
 * image skip re-encoding. Dates are QDateTime properties in memory and ISO text or null in JSON.
 */
#include "model/DocumentPage.h"

#include "model/JsonText.h"
#include "model/JsonTree.h"
#include "model/ScreenPolicy.h"
#include "model/ScreenText.h"
#include "model/StepAction.h"
#include "model/StoreFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QVariant>

#include <algorithm>

namespace {

// Two overloads: the QString one serves save into QJsonArray, the byte view one serves load, so
// neither has to convert the key.
bool isDateKey(const QString &key)
{
    return key == QLatin1String(DocumentPage::CreationDateKey) ||
           key == QLatin1String(DocumentPage::ModifyDateKey);
}

bool isDateKey(QByteArrayView key)
{
    return key == DocumentPage::CreationDateKey || key == DocumentPage::ModifyDateKey;
}

} // namespace

DocumentPage::DocumentPage(QObject *parent) : QObject(parent)
{
    // Defaults make these keys appear in dynamicPropertyNames, so a fresh page saves them even if
    // never set, and a loaded page missing them in its settings still reads 0 or empty.
    setProperty(NumberKey, 0);
    setProperty(ThumbnailKey, QImage());
    setProperty(DescriptionKey, QString());
    setProperty(RootStyleKey, QString());
}

DocumentPage::~DocumentPage()
{
    clearSteps();
}

QString DocumentPage::screenName(int number)
{
    return QStringLiteral("Screen %1").arg(number, 3, 10, QLatin1Char('0'));
}

QString DocumentPage::screenFolderName(int number)
{
    return QStringLiteral("Screen%1").arg(number, 3, 10, QLatin1Char('0'));
}

bool DocumentPage::isValidFolderName(const QString &folder)
{
    return !folder.isEmpty() && folder != QLatin1String(".") && folder != QLatin1String("..") &&
           !folder.contains(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\'));
}

DocumentPage *DocumentPage::load(const QJsonObject &object)
{
    return load(JsonTree::fromJsonObject(object).root());
}

DocumentPage *DocumentPage::load(const JsonNode &object)
{
    auto *page = new DocumentPage;
    const JsonNode &settings = object.object("settings");
    // Keys and values are parallel arrays read by index. A thumbnail entry in the file is ignored;
    // the image comes only through setLoadedThumbnail.
    for (size_t i = 0; i < settings.keys().size(); ++i) {
        const QByteArrayView key = settings.keys()[i];
        const JsonNode &value = settings.values()[i];
        if (key == ThumbnailKey)
            continue;
        const QByteArray name = key.toByteArray();
        if (isDateKey(key)) {
            const QString &text = value.toString();
            // Empty or unparsable text gives an invalid QDateTime, which both save overloads write
            // back as null.
            page->setProperty(name.constData(),
                              text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate));
            continue;
        }
        // Any other key, known or not, becomes a property, so settings this class does not name
        // survive to the next save.
        page->setProperty(name.constData(), value.toVariant());
    }
    // Missing or non-array actions leave the page without steps; elements that are not objects are
    // skipped.
    if (const JsonNode *actions = object.member("actions"); actions && actions->isArray()) {
        for (const JsonNode &action : actions->values()) {
            if (action.isObject())
                page->m_steps.append(StepAction::load(action));
        }
    }
    // Stable: steps that share an order keep the order of the file.
    std::stable_sort(page->m_steps.begin(), page->m_steps.end(),
                     [](const StepAction *a, const StepAction *b) { return a->order() < b->order(); });
    return page;
}

bool DocumentPage::save(QJsonArray &pages) const
{
    QJsonObject settings;
    const QList<QByteArray> names = dynamicPropertyNames();
    for (const QByteArray &name : names) {
        const QString key = QString::fromUtf8(name);
        if (key == QLatin1String(ThumbnailKey))
            continue;
        const QVariant value = property(name.constData());
        if (isDateKey(key)) {
            const QDateTime date = value.toDateTime();
            // An invalid date is written as null rather than an empty string.
            settings.insert(key, date.isValid() ? QJsonValue(date.toString(Qt::ISODate)) : QJsonValue());
            continue;
        }
        settings.insert(key, QJsonValue::fromVariant(value));
    }
    QJsonArray actions;
    for (StepAction *step : m_steps)
        step->save(actions);
    QJsonObject object;
    object.insert(QStringLiteral("settings"), settings);
    object.insert(QStringLiteral("actions"), actions);
    pages.append(object);
    return true;
}

// "actions" is written before "settings" and the property names are sorted because the writer's
// key() expects members in key order and warns otherwise.
void DocumentPage::save(JsonTextWriter &writer) const
{
    writer.beginObject();
    writer.key("actions");
    writer.beginArray();
    for (StepAction *step : m_steps)
        step->save(writer);
    writer.endArray();

    writer.key("settings");
    writer.beginObject();
    QList<QByteArray> names = dynamicPropertyNames();
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : std::as_const(names)) {
        if (name == ThumbnailKey)
            continue;
        writer.key(name);
        const QVariant value = property(name.constData());
        if (name == CreationDateKey || name == ModifyDateKey) {
            const QDateTime date = value.toDateTime();
            writer.variantValue(date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant());
            continue;
        }
        writer.variantValue(value);
    }
    writer.endObject();
    writer.endObject();
}

// Round-trips through the JSON form, so every step is a fresh object from StepAction::load and the
// thumbnail and its on-disk record are not carried over.
DocumentPage *DocumentPage::clone() const
{
    QJsonArray pages;
    save(pages);
    if (pages.isEmpty())
        return nullptr;
    return load(pages.first().toObject());
}

bool DocumentPage::writePageFiles(const QString &folder, const QString &html, const QString &uploadHtml,
                                  QString *errorText)
{
    // Whatever of the site the capture's cleaning did not know cannot load when the screen is opened.
    const QByteArray page = ScreenPolicy::withPolicy(html.toUtf8());
    const QByteArray uploadPage = ScreenPolicy::withPolicy(uploadHtml.toUtf8());
    // A page the editor and the publication would refuse is not written at all.
    if (const QString reason = ScreenText::tooLargeText(qMax(page.size(), uploadPage.size()));
        !reason.isNull()) {
        if (errorText)
            *errorText = reason + QLatin1Char('.');
        return false;
    }
    // The upload file is written only if index.html succeeded; if the second write fails, the
    // first file stays on disk.
    return writeWholeFile(QDir::cleanPath(folder + QStringLiteral("/index.html")), page, errorText) &&
           writeWholeFile(QDir::cleanPath(folder + QStringLiteral("/index_to_upload.html")), uploadPage,
                          errorText);
}

QString DocumentPage::folderPath(const QString &documentFolder) const
{
    const QString name = folder();
    // For example, "/p/doc" with folder "Screen007" gives "/p/doc/Screen007"; an empty document
    // folder or a name such as ".." or "a/b" gives an empty path, so nothing is written outside
    // the document folder.
    if (documentFolder.isEmpty() || !isValidFolderName(name))
        return QString();
    return QDir::cleanPath(documentFolder + QLatin1Char('/') + name);
}

QString DocumentPage::thumbnailFilePath(const QString &documentFolder) const
{
    const QString folder = folderPath(documentFolder);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/thumbnail.png");
}

void DocumentPage::setLoadedThumbnail(const QImage &image, const QString &path)
{
    // A null image keeps the previous thumbnail and its disk record.
    if (image.isNull())
        return;
    setProperty(ThumbnailKey, image);
    // QImage's cache key changes whenever the image data is modified, so it tells whether this is
    // still the image that matches the file.
    m_thumbnailKeyOnDisk = image.cacheKey();
    m_thumbnailPathOnDisk = path;
}

bool DocumentPage::thumbnailChanged(const QString &documentFolder) const
{
    const QImage image = property(ThumbnailKey).value<QImage>();
    // Also true when the screen's folder changed, since the expected path then differs from the
    // recorded one.
    return !image.isNull() && (image.cacheKey() != m_thumbnailKeyOnDisk ||
                               thumbnailFilePath(documentFolder) != m_thumbnailPathOnDisk);
}

bool DocumentPage::saveThumbnail(const QString &documentFolder) const
{
    const QImage image = property(ThumbnailKey).value<QImage>();
    if (image.isNull())
        return true;
    const QString folder = folderPath(documentFolder);
    if (folder.isEmpty())
        return false;
    const QString path = folder + QStringLiteral("/thumbnail.png");
    // Rewrites anyway if the file was deleted since it was last written.
    if (image.cacheKey() == m_thumbnailKeyOnDisk && path == m_thumbnailPathOnDisk && QFileInfo::exists(path))
        return true;
    if (!writeLibraryPicture(path, image, "PNG"))
        return false;
    // These members are mutable so that this const save can record what is now on disk.
    m_thumbnailKeyOnDisk = image.cacheKey();
    m_thumbnailPathOnDisk = path;
    return true;
}

int DocumentPage::number() const
{
    return property(NumberKey).toInt();
}

void DocumentPage::setNumber(int number)
{
    setProperty(NumberKey, number);
}

QString DocumentPage::name() const
{
    return property(NameKey).toString();
}

QString DocumentPage::folder() const
{
    return property(FolderKey).toString();
}

int DocumentPage::lastStepOrder() const
{
    // Gives the greatest order only while the list is sorted; load sorts it, but addStep appends
    // without sorting.
    return m_steps.isEmpty() ? 0 : m_steps.last()->order();
}

int DocumentPage::firstStepOrder() const
{
    return m_steps.isEmpty() ? 0 : m_steps.first()->order();
}

StepAction *DocumentPage::stepByClassName(const QString &className) const
{
    for (StepAction *step : m_steps) {
        if (step->className() == className)
            return step;
    }
    return nullptr;
}

void DocumentPage::addStep(StepAction *step)
{
    // A null step is ignored.
    if (step)
        m_steps.append(step);
}

void DocumentPage::removeStep(StepAction *step)
{
    // Only detaches the step; the caller then owns it, while clearSteps and the destructor delete
    // the steps still listed.
    m_steps.removeOne(step);
}

void DocumentPage::clearSteps()
{
    qDeleteAll(m_steps);
    m_steps.clear();
}

QString DocumentPage::ageText(const QDateTime &date)
{
    return ageText(date, QDateTime::currentDateTime());
}

QString DocumentPage::ageText(const QDateTime &date, const QDateTime &now)
{
    // For example, 7200 seconds gives "2 hour(s) ago"; 100 days gives 100 / 30 = 3 months; 359
    // days gives 11 months; 400 days gives 13 > 11, so years are 400 / 360 = 1.
    const int seconds = int(date.secsTo(now));
    // tr() counts only from 0; a clock set back gives a date in the future.
    if (seconds < 0)
        return tr("%1 seconds ago").arg(seconds);
    if (seconds <= 59)
        return tr("%n second(s) ago", nullptr, seconds);
    if (seconds <= 3599)
        return tr("%n minute(s) ago", nullptr, seconds / 60);
    if (seconds <= 86399)
        return tr("%n hour(s) ago", nullptr, seconds / 3600);
    const int days = seconds / 86400;
    if (days <= 29)
        return tr("%n day(s) ago", nullptr, days);
    if (days / 30 <= 11)
        return tr("%n month(s) ago", nullptr, days / 30);
    return tr("%n year(s) ago", nullptr, days / 360);
}

QString DocumentPage::dateLabel() const
{
    // The modify date wins over the creation date when both are valid.
    const QDateTime modified = property(ModifyDateKey).toDateTime();
    if (modified.isValid())
        return tr("Modified %1").arg(ageText(modified));
    const QDateTime created = property(CreationDateKey).toDateTime();
    if (created.isValid())
        return tr("Added %1").arg(ageText(created));
    return QString();
}
