/*
 * Builds a demo's or a group's publication folder under "<item>/upload/<name>" and then uploads
 * it. startConversion runs runBuild on the global pool: it empties the folder, counts the files
 * for progress, checks every step's files, copies the player template, fonts and screen folders,
 * writes each screen page in its published form on a pool of its own, and writes the trimmed
 * project and menu files. The watcher brings the end back to this object's thread as
 * createPublicationFinished, which hands pages no record vouches for to the installed cleaner,
 * saves the ScreenChecks record and then starts an IncrementalUpload through FtpUtil. A run ends
 * through setUploaded or uploadFailed, and only the first of them to be called takes effect.
 */
#include "publish/UploadObject.h"

#include "model/ContentsStyle.h"
#include "model/ContentsStyleSettings.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "model/FileHelpers.h"
#include "model/MediaFiles.h"
#include "model/Project.h"
#include "model/ScreenPolicy.h"
#include "model/ScreenText.h"
#include "model/StepAction.h"
#include "model/StepBackgroundProperties.h"
#include "model/StepBoxProperties.h"
#include "model/StepFlowProperties.h"
#include "model/StepInputFieldProperties.h"
#include "model/StepTextItem.h"
#include "model/StoreFile.h"
#include "model/Styles.h"
#include "netkit/NetKit.h"
#include "platform/ProductName.h"
#include "publish/CommentBlocks.h"
#include "publish/FtpUtil.h"
#include "publish/IncrementalUpload.h"
#include "publish/PublicationRecord.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtConcurrent>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

// The Qt resource folder of the player template; every file in it is copied into each publication,
// and its index.html is then filled in place.
const QString kTemplateFolder = QStringLiteral(":/OnlineFiles/Resources/OnlineFiles");
// Marker pairs in the template's index.html. fillIndexHtml replaces each whole span, both markers
// included; when a start marker has no end marker after it, the text is left as it is.
const QByteArray kFontsStart = "<!-- QUILLET_GOOGLE_FONTS_START -->";
const QByteArray kFontsEnd = "<!-- QUILLET_GOOGLE_FONTS_END -->";
const QByteArray kPolicyStart = "<!-- QUILLET_POLICY_START -->";
const QByteArray kPolicyEnd = "<!-- QUILLET_POLICY_END -->";
const QByteArray kPreloadStart = "<!-- QUILLET_PRELOAD_START -->";
const QByteArray kPreloadEnd = "<!-- QUILLET_PRELOAD_END -->";
// The owner reads and writes; group and others only read, as a web server serving the files needs.
const QFileDevice::Permissions kFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The faces a publication may ship, as the build lists them: one WOFF2 file per family, weight, style
// and subset, with the subset's unicode-range. A family a visitor's system has anyway (Tahoma,
// Verdana) is not among them and is left to the browser.
const QString kWebFacesFolder = QStringLiteral(":/Fonts/Web/");

// A face whose file name or unicode range fails its pattern is dropped, so nothing from the list
// can leave the fonts folder or break the CSS rule it goes into. Weight defaults to 400, and only
// "italic" counts as italic; a list that cannot be opened gives no faces.
QList<UploadObject::FontFace> webFaces()
{
    QFile file(kWebFacesFolder + QStringLiteral("faces.json"));
    QList<UploadObject::FontFace> faces;
    if (!file.open(QIODevice::ReadOnly))
        return faces;
    static const QRegularExpression safeFile(QStringLiteral("^[a-z0-9-]+\\.woff2$"));
    static const QRegularExpression safeRange(QStringLiteral("^[0-9A-Fa-fU+?, -]+$"));
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject face = value.toObject();
        const QString fileName = face.value(QStringLiteral("file")).toString();
        const QString range = face.value(QStringLiteral("unicodeRange")).toString();
        if (!safeFile.match(fileName).hasMatch() || !safeRange.match(range).hasMatch())
            continue;
        faces.append({face.value(QStringLiteral("family")).toString(), kWebFacesFolder + fileName, fileName,
                      face.value(QStringLiteral("weight")).toInt(400),
                      face.value(QStringLiteral("style")).toString() == QLatin1String("italic"), range});
    }
    return faces;
}

// Where the publication keeps its fonts.
const QString kFontsFolder = QStringLiteral("assets/fonts");

// The settings of "menu.json" that the web player reads; nothing else of the document is published.
const QStringList &publishedSettings()
{
    // menuFile reads each of these from the document as a Qt property and leaves out any that is
    // not valid.
    static const QStringList keys{Document::PublishUrlKey,  Document::TitleKey, Document::DescriptionKey,
                                  Document::AnalyticsIdKey, Document::CtaKey,   Document::MenuCtaKey};
    return keys;
}

// What the web player reads of a project file, level by level; everything else stays at home.
const QStringList kProjectSettings{Document::PublishUrlKey, Document::NameKey};
// Page settings the player needs: the screen folder and the root style; every other page setting
// is dropped.
const QStringList kPageSettings{DocumentPage::FolderKey, DocumentPage::RootStyleKey};
const QStringList kStepSettings{
    StepAction::OrderKey,     StepAction::WidgetKey,       StepAction::UseImageKey,
    StepAction::ClassNameKey, StepAction::ImageFileKey,    StepAction::HotspotXKey,
    StepAction::HotspotYKey,  StepAction::HotspotWidthKey, StepAction::HotspotHeightKey};
// The box properties the player draws; publishedStep drops anything else stored under the box key.
const QStringList kBoxKeys{BoxKey::width,
                           BoxKey::height,
                           BoxKey::cornerRadius,
                           BoxKey::arrow,
                           BoxKey::arrowPosition,
                           BoxKey::arrowAlignment,
                           BoxKey::styleFillColor,
                           BoxKey::styleStrokeColor,
                           BoxKey::styleStrokeSize,
                           BoxKey::dropShadow,
                           BoxKey::dropShadowX,
                           BoxKey::dropShadowY,
                           BoxKey::dropShadowBlur,
                           BoxKey::dropShadowColor,
                           BoxKey::progressBar,
                           BoxKey::progressBarType,
                           BoxKey::progressBarSteps,
                           BoxKey::progressBarCurrentStep,
                           BoxKey::progressBarPosition,
                           BoxKey::progressBarAlignment,
                           BoxKey::progressBarColorComplete,
                           BoxKey::progressBarColorIncomplete,
                           BoxKey::mediaType,
                           BoxKey::mediaWidth,
                           BoxKey::mediaCornerRadius,
                           BoxKey::mediaFile,
                           BoxKey::mediaUrl,
                           BoxKey::mediaStrokeColor,
                           BoxKey::mediaStrokeSize,
                           BoxKey::mediaAutoplay,
                           BoxKey::mediaLoop,
                           BoxKey::pulse,
                           BoxKey::pulseColor};
const QStringList kBackgroundKeys{BackgroundKey::enabled,
                                  BackgroundKey::color,
                                  BackgroundKey::blur,
                                  BackgroundKey::opacity,
                                  BackgroundKey::highlight,
                                  BackgroundKey::highlightFillColor,
                                  BackgroundKey::highlightStrokeColor,
                                  BackgroundKey::highlightStrokeSize};
const QStringList kButtonKeys{FlowButtonKey::order,       FlowButtonKey::alignment,
                              FlowButtonKey::font,        FlowButtonKey::fontSize,
                              FlowButtonKey::fontColor,   FlowButtonKey::fillColor,
                              FlowButtonKey::strokeColor, FlowButtonKey::actionClick,
                              FlowButtonKey::actionUrl,   FlowButtonKey::actionStep};
const QStringList kIconKeys{FlowButtonKey::active, FlowButtonKey::color, FlowButtonKey::backgroundColor,
                            FlowButtonKey::actionUrl};
const QStringList kTextItemKeys{TextItemKey::order, TextItemKey::font, TextItemKey::fontSize,
                                TextItemKey::fontColor};
const QStringList kFieldSettings{InputFieldKey::fillColor, InputFieldKey::strokeColor,
                                 InputFieldKey::insideColor};

QJsonObject pick(const QJsonValue &value, const QStringList &keys)
{
    // Copies only the listed keys that are present; a value that is no object gives an empty
    // object, never an error.
    const QJsonObject object = value.toObject();
    QJsonObject picked;
    for (const QString &key : keys) {
        const auto it = object.constFind(key);
        if (it != object.constEnd())
            picked.insert(key, *it);
    }
    return picked;
}

// The player shows the plain text and falls back on the editor's rich text only when that is missing.
QJsonObject pickWithText(const QJsonValue &value, const QStringList &keys, const char *textKey,
                         const char *richTextKey)
{
    QJsonObject picked = pick(value, keys);
    const QJsonObject object = value.toObject();
    // The plain text key wins whenever it is present, even with an empty value; the rich text is
    // taken only when the plain key is absent.
    const QString key = QLatin1String(object.contains(QLatin1String(textKey)) ? textKey : richTextKey);
    if (object.contains(key))
        picked.insert(key, object.value(key));
    return picked;
}

QJsonArray pickEach(const QJsonValue &list, const std::function<QJsonObject(const QJsonValue &)> &picker)
{
    QJsonArray picked;
    for (const QJsonValue &item : list.toArray()) {
        // Entries that are no objects are dropped, so the published list can be shorter than the
        // stored one and its indices can differ.
        if (item.isObject())
            picked.append(picker(item));
    }
    return picked;
}

QJsonObject publishedStep(const QJsonObject &step)
{
    // Every sub-object below is present in the result, empty when the stored step lacks it, so the
    // player can read each without a check.
    const auto member = [&step](const char *key) { return step.value(QLatin1String(key)); };
    QJsonObject published{{StepAction::SettingsKey, pick(member(StepAction::SettingsKey), kStepSettings)},
                          {BoxKey::object, pick(member(BoxKey::object), kBoxKeys)},
                          {BackgroundKey::object, pick(member(BackgroundKey::object), kBackgroundKeys)},
                          {FlowKey::backIcon, pick(member(FlowKey::backIcon), kIconKeys)},
                          {FlowKey::closeIcon, pick(member(FlowKey::closeIcon), kIconKeys)},
                          {InputFieldKey::object, pick(member(InputFieldKey::object), kFieldSettings)}};
    published.insert(QLatin1String(FlowKey::customButtons),
                     pickEach(member(FlowKey::customButtons), [](const QJsonValue &button) {
                         return pickWithText(button, kButtonKeys, FlowButtonKey::text,
                                             FlowButtonKey::caption);
                     }));
    published.insert(QLatin1String(StepAction::TextItemsKey),
                     pickEach(member(StepAction::TextItemsKey), [](const QJsonValue &item) {
                         return pickWithText(item, kTextItemKeys, TextItemKey::text, TextItemKey::richText);
                     }));
    published.insert(QLatin1String(StepAction::InputFieldItemsKey),
                     pickEach(member(StepAction::InputFieldItemsKey), [](const QJsonValue &item) {
                         // An input field publishes what a text item does and, besides, its label
                         // when it has one.
                         QJsonObject field =
                             pickWithText(item, kTextItemKeys, TextItemKey::text, TextItemKey::richText);
                         const QJsonObject object = item.toObject();
                         const QString label = QLatin1String(TextItemKey::label);
                         if (object.contains(label))
                             field.insert(label, object.value(label));
                         return field;
                     }));
    return published;
}

// A file of the library read as every one is (regular, bounded, never through a link), or one of the
// program's own resources.
bool readSourceFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *errorText)
{
    // A leading ':' marks a Qt resource, read without the library's checks; maxBytes applies only
    // to library files.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            *bytes = file.readAll();
            return true;
        }
        *errorText = QStringLiteral("%1 could not be read.").arg(path);
        return false;
    }
    QString reason;
    // Anything but an opened library file fails, with readLibraryFile's reason in the message.
    if (readLibraryFile(path, maxBytes, bytes, &reason) == LibraryFileState::Opened)
        return true;
    *errorText = QStringLiteral("%1 could not be read: %2.").arg(path, reason);
    return false;
}

// The publication folder is emptied before each build: every file in it is a new one of ours, never
// written through a link, its mode set on what was created.
bool writeNewFile(const QString &target, const QByteArray &bytes, QString *errorText)
{
    // Removing first means a file or link standing at the target is replaced, not written through;
    // createNewFile then makes a fresh file with kFilePermissions.
    QFile::remove(target);
    QFile out;
    if (!createNewFile(target, kFilePermissions, &out, errorText))
        return false;
    // A short write and a failed flush both fail, with the device's error text.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        *errorText = QStringLiteral("%1 could not be written: %2").arg(target, out.errorString());
        return false;
    }
    return true;
}

// A plain copy: QFile::copy syncs each file to the disk, which costs more than the whole copy on a folder
// that every run rebuilds from sources that stay in place.
bool copyFile(const QString &source, const QString &target, QString *errorText)
{
    QFile::remove(target);
    // Library files go through copyLibraryFile under the media size limit and with the
    // publication's permissions.
    if (!source.startsWith(QLatin1Char(':')))
        return copyLibraryFile(source, target, StoreFileLimit::kMedia, kFilePermissions, errorText);
    QByteArray bytes;
    // Resources are read whole, with limit 0, since readSourceFile ignores the limit for them, and
    // written as new files.
    return readSourceFile(source, 0, &bytes, errorText) && writeNewFile(target, bytes, errorText);
}

int countFiles(const QString &folder)
{
    int count = 0;
    // Hidden files count too, in every subfolder; used only on the template folder, for the
    // build's progress total.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// The item folder's "Screen*" folders in name order.
QStringList screenFolders(const QString &itemFolder)
{
    QStringList folders;
    const QFileInfoList entries =
        QDir(itemFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith(QLatin1String("Screen")))
            folders << entry.absoluteFilePath();
    }
    return folders;
}

// lstat does not follow a link, so a link is neither a plain file here nor, below, a real folder.
bool isPlainFile(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isRealFolder(const QString &path)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The page a screen folder publishes: the upload page the capture wrote beside the editor's page, else that
// page; a link or anything but a plain file is no page. Empty when there is none.
QString screenPageOf(const QString &folder)
{
    // The upload page comes first: when both pages exist, the editor's index.html is never
    // published as the screen's page.
    for (const QString &name : {QStringLiteral("index_to_upload.html"), QStringLiteral("index.html")}) {
        const QString path = folder + QLatin1Char('/') + name;
        if (isPlainFile(path))
            return path;
    }
    return QString();
}

// How sortScreenFolder treats an entry: Page and EditorPage are skipped, Folder is walked,
// Published is copied and Stranger stays at home with a reason.
enum class ScreenFileKind { Page, EditorPage, Folder, Published, Stranger };

// Why what stands at path is no plain file, without following a link.
QString notPlainFileReason(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("it cannot be examined");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("it is a link, not a plain file");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("it is a folder");
    return QStringLiteral("it is not a plain file");
}

// What the capture and the editor write into a screen folder: its pages, its thumbnail, the steps' images
// and, in "assets", the media files of its steps with their video thumbnails; each a plain file. Anything
// else gets the reason it stays at home.
ScreenFileKind screenFileKind(const QString &path, const QString &relative, const QString &page,
                              QString *reason)
{
    // The chosen page is not copied with the files: publishScreenPages writes its published form.
    if (path == page)
        return ScreenFileKind::Page;
    // Only the top-level "assets" is ever walked into, and it must be a real folder, not a link to
    // one.
    if (relative == QLatin1String("assets")) {
        if (isRealFolder(path))
            return ScreenFileKind::Folder;
        *reason = QStringLiteral("it is not a folder");
        return ScreenFileKind::Stranger;
    }
    if (!isPlainFile(path)) {
        *reason = notPlainFileReason(path);
        return ScreenFileKind::Stranger;
    }
    // The editor's index.html is passed over silently only when an upload page stands beside it;
    // otherwise it is the page itself.
    if (relative == QLatin1String("index.html") && page.endsWith(QLatin1String("/index_to_upload.html")))
        return ScreenFileKind::EditorPage;
    const bool stepPicture = StepAction::isImageFileName(relative);
    // Media files sit directly inside "assets/"; the name's kind is checked before its size or
    // readability.
    const bool media = relative.startsWith(QLatin1String("assets/")) && relative.count(QLatin1Char('/')) == 1;
    if (media && !isAnyMediaFileName(relative)) {
        *reason = QStringLiteral("a published demo shows no file of this kind");
        return ScreenFileKind::Stranger;
    }
    if (relative == QLatin1String("thumbnail.png") || stepPicture || media) {
        // What cannot be sent stays at home: the screen's thumbnail, which the player never shows, and a
        // picture or media file no step needs must not fail every publication; a step that needs one
        // fails the build, naming the step.
        *reason = unfitFileReason(path, StoreFileLimit::kMedia);
        // A null reason means the file is fit and is published; any reason keeps it at home.
        return reason->isNull() ? ScreenFileKind::Published : ScreenFileKind::Stranger;
    }
    // Files the library set aside end in ".unreadable-" with a group of eight digits and one of
    // six; they get their own reason instead of the product's.
    static const QRegularExpression setAside(QStringLiteral("\\.unreadable-[0-9]{8}-[0-9]{6}$"));
    *reason = setAside.match(relative).hasMatch()
                  ? QStringLiteral("it was set aside as unreadable")
                  : QStringLiteral("%1 does not write such a file there").arg(kProductName);
    return ScreenFileKind::Stranger;
}

// The files of a screen folder that are published beside its page, and what stays at home, relative to it.
UploadObject::ScreenFiles sortScreenFolder(const QString &root)
{
    UploadObject::ScreenFiles files;
    const QString page = screenPageOf(root);
    // Breadth-first over paths relative to the root, starting from "" for the root itself; only
    // Folder entries are queued, and only "assets" can be one.
    QStringList folders{QString()};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeFirst();
        const QDir dir(folder.isEmpty() ? root : root + QLatin1Char('/') + folder);
        const QStringList names =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            const QString relative = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
            QString reason;
            switch (screenFileKind(root + QLatin1Char('/') + relative, relative, page, &reason)) {
            case ScreenFileKind::Page:
            case ScreenFileKind::EditorPage:
                break;
            case ScreenFileKind::Folder:
                folders << relative;
                break;
            case ScreenFileKind::Stranger:
                files.strangers.append({relative, reason});
                break;
            case ScreenFileKind::Published:
                files.published << relative;
                break;
            }
        }
    }
    return files;
}

// Why a file a step names, which the screen folder does not publish, is not published.
QString unpublishedReason(const QString &path)
{
    // A dangling link exists as a link, so it goes on to unfitFileReason instead of being called
    // missing.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return QStringLiteral("it does not exist");
    const QString unfit = unfitFileReason(path, StoreFileLimit::kMedia);
    // When the file itself is fit but was not published, the folder it sits in is what kept it
    // out.
    return unfit.isNull() ? QStringLiteral("its folder is not a plain folder") : unfit;
}

// Why a file that a step of the project names (its picture of the page, or the picture or video of its box)
// would not reach the published demo, or null when each is published. file is where the file is looked for.
QString stepFileReason(const QJsonObject &step, const QString &screenFolder, const QStringList &published,
                       QString *file)
{
    const QJsonObject settings = step.value(QLatin1String(StepAction::SettingsKey)).toObject();
    const QString picture = settings.value(QLatin1String(StepAction::ImageFileKey)).toString();
    // The step's picture is checked only when the step uses it and names one that the screen
    // folder does not publish.
    if (settings.value(QLatin1String(StepAction::UseImageKey)).toBool() && !picture.isEmpty() &&
        !published.contains(picture)) {
        *file = screenFolder + QLatin1Char('/') + picture;
        return StepAction::isImageFileName(picture) ? unpublishedReason(*file)
                                                    : QStringLiteral("it is not a picture the editor writes");
    }
    const QString widget = settings.value(QLatin1String(StepAction::WidgetKey)).toString();
    const bool video = widget == QLatin1String("video");
    // Only image and video boxes show a file; every other step has no box file to check.
    if (!video && widget != QLatin1String("image"))
        return QString();
    const QJsonObject box = step.value(QLatin1String(BoxKey::object)).toObject();
    // As the player takes it: a video given by address shows no file.
    if (video && box.value(QLatin1String(BoxKey::mediaType)).toString() == QLatin1String("url"))
        return QString();
    const QString name = box.value(QLatin1String(BoxKey::mediaFile)).toString();
    if (name.isEmpty())
        return QString();
    *file = screenFolder + QStringLiteral("/assets/") + name;
    // `file` is set before this check, so even this message names the path that was looked for.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return QStringLiteral("its name leads out of the screen's assets folder");
    // The name must be of the kind the box shows, a video for a video box and a picture otherwise;
    // the message adds the kinds a demo can show.
    if (!isMediaFileName(name, video))
        return QStringLiteral("a published demo shows no file of this kind. ") + publishedMediaText(video);
    // A file counts as published only when sortScreenFolder kept "assets/<name>" for the screen.
    return published.contains(QStringLiteral("assets/") + name) ? QString() : unpublishedReason(*file);
}

// The content style of the document's menu: its choice, else the first style, else a default one.
const ContentsStyle *menuStyle(const Document *document, std::unique_ptr<ContentsStyle> &fallback)
{
    // The default style is owned by `fallback`; the pointer returned is valid only while the
    // caller keeps `fallback`.
    const ContentsStyle *style = Styles::instance()->style(document->menuStyleId());
    if (!style) {
        fallback = std::make_unique<ContentsStyle>();
        style = fallback.get();
    }
    return style;
}

QJsonObject readProjectFile(const QString &itemFolder)
{
    QByteArray bytes;
    QString reason;
    // Any read failure leaves the bytes empty and so gives an empty object, which callers treat as
    // a project with no pages.
    readLibraryFile(itemFolder + QStringLiteral("/project.json"), StoreFileLimit::kProject, &bytes, &reason);
    return QJsonDocument::fromJson(bytes).object();
}

// The menu file as a data block of the start page, so that the player has it without a request. The
// block is never run; "<" is escaped so that no text of the menu can end the element.
QByteArray menuBlock(const QJsonObject &menu)
{
    QByteArray json = QJsonDocument(menu).toJson(QJsonDocument::Compact);
    json.replace('<', "\\u003c");
    return "\n    <script type=\"application/json\" id=\"quillet-menu\">" + json + "</script>";
}

// The origin ("https://host[:port]") of a web address, or empty.
QString webOrigin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QString();
    // Path, query, fragment and user info go, leaving scheme, host and port; the pattern then
    // takes only plain host names and bracketed IPv6 addresses.
    const QString origin =
        url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
            .toString(QUrl::FullyEncoded);
    // Only what a policy's host source can hold: a character more could end the source or the directive.
    static const QRegularExpression plain(
        QStringLiteral("^https?://(?:[A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(?::[0-9]+)?$"));
    return plain.match(origin).hasMatch() ? origin : QString();
}

// Where the player's frame of a video step given by address points (its videoEmbedAddress), or empty.
QString videoOrigin(const QString &address)
{
    QString text = address.trimmed();
    // A video page address is rewritten to the player address, so the origin is the one the
    // player's frame loads from.
    text.replace(QLatin1String("//vimeo.com/"), QLatin1String("//player.vimeo.com/video/"));
    return webOrigin(QUrl(text, QUrl::StrictMode));
}

// The hosts a project's steps ask for: video sites (frames) and lead-form submissions (requests).
void addStepHosts(const QJsonObject &project, QStringList &frames, QStringList &requests)
{
    for (const QJsonValue &page : project.value(QStringLiteral("pages")).toArray()) {
        for (const QJsonValue &value : page.toObject().value(QStringLiteral("actions")).toArray()) {
            const QJsonObject step = value.toObject();
            const QString widget = step.value(QLatin1String(StepAction::SettingsKey))
                                       .toObject()
                                       .value(QLatin1String(StepAction::WidgetKey))
                                       .toString();
            const QJsonObject box = step.value(QLatin1String(BoxKey::object)).toObject();
            // An address that gives no usable origin adds an empty entry, which playerPolicy
            // drops.
            if (widget == QLatin1String("video") &&
                box.value(QLatin1String(BoxKey::mediaType)).toString() == QLatin1String("url"))
                frames << videoOrigin(box.value(QLatin1String(BoxKey::mediaUrl)).toString());
            // As the player sends a lead form, and as Publish warns of one that cannot be sent: only a
            // lead step sends, to the address of its first button that submits.
            if (widget != QLatin1String("lead"))
                continue;
            for (const QJsonValue &button : step.value(QLatin1String(FlowKey::customButtons)).toArray()) {
                const QJsonObject object = button.toObject();
                if (object.value(QLatin1String(FlowButtonKey::actionClick)).toString() !=
                    QLatin1String("submit"))
                    continue;
                requests << webOrigin(
                    QUrl(object.value(QLatin1String(FlowButtonKey::actionUrl)).toString().trimmed(),
                         QUrl::StrictMode));
                break;
            }
        }
    }
}

// Installed for the whole process by setScreenCleanerFactory; with no create function nothing is
// cleaned, and with an empty identity nothing is recorded.
ScreenCleanerFactory &screenCleanerFactory()
{
    static ScreenCleanerFactory factory;
    return factory;
}

// The files the player fetches first for a project folder of the publication's assets.
QStringList startFiles(const QString &projectFolder, const QString &firstScreen)
{
    // For folder "project" and screen "Screen1": "assets/project/project.json" and
    // "assets/project/Screen1/index.html".
    QStringList files{QStringLiteral("assets/%1/project.json").arg(projectFolder)};
    if (!firstScreen.isEmpty())
        files << QStringLiteral("assets/%1/%2/index.html").arg(projectFolder, firstScreen);
    return files;
}

// A menu entry names its first step's screen, which the player then fetches with the project file.
QJsonObject withFirstScreen(QJsonObject entry, const QString &itemFolder)
{
    // Reads the project file from the item folder again, so an entry gets a screen only when that
    // file can be read.
    const QString screen = UploadObject::firstScreenFolder(readProjectFile(itemFolder));
    if (!screen.isEmpty())
        entry.insert(QStringLiteral("screen"), screen);
    return entry;
}

} // namespace

// State of one build, made and owned by runBuild on its pool thread; `done` out of `total` drives
// the build's percentage, and `error` holds the first failure.
struct UploadObject::Build
{
    int total = 0;
    int done = 0;
    QString error;
    // The screen pages to publish: the stored page and where its published form goes.
    QList<QPair<QString, QString>> pages;
    // The folder names of the screens in the publication, by library item folder.
    QHash<QString, QSet<QString>> screens;
    // What each screen folder sends and keeps, sorted while the files were counted.
    QHash<QString, ScreenFiles> screenFiles;
    // How the user knows each screen folder: its demo's name and the screen's number.
    QHash<QString, QString> screenLabels;
    // The demo's name, by library item folder.
    QHash<QString, QString> demoNames;
};

UploadObject::UploadObject(Document *document, int projectId, QObject *parent)
    : QObject(parent), m_document(document), m_projectId(projectId)
{
    m_itemFolder = QDir::cleanPath(document->folderPath());
    const QString name = document->name();
    // The name becomes a folder here and a path segment on the server: only a name that the library
    // accepts, and only a folder that stays inside "<item>/upload/".
    if (Project::isValidItemName(name) && name == name.trimmed() && !m_itemFolder.isEmpty()) {
        const QString folder = QDir::cleanPath(m_itemFolder + QStringLiteral("/upload/") + name);
        // cleanPath resolves any ".." in the name; a folder that leaves "<item>/upload/" keeps
        // m_publicationFolder empty, and runBuild then refuses to build.
        if (folder.startsWith(m_itemFolder + QStringLiteral("/upload/")))
            m_publicationFolder = folder;
    }
    // The watcher reports on this object's thread, so everything after the build runs there, not
    // on the pool.
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &UploadObject::createPublicationFinished);

    m_ftpUtil = new FtpUtil(this);
    m_ftpUtil->setDocument(document);
    // The build reports from its pool thread: these arrive queued.
    connect(this, &UploadObject::messageSet, this, &UploadObject::setMessage);
    connect(this, &UploadObject::progress, this, &UploadObject::setProgress);
    // The weights' sum is what setProgress scales the bar by; with a sum of zero the bar stays at
    // 0.
    m_totalWeight = 0;
    for (const double weight : std::as_const(m_stepWeights))
        m_totalWeight += weight;
}

UploadObject::~UploadObject()
{
    // Set first, so a build still running on the pool stops at its next check and its late
    // messages are dropped.
    m_stopRequested = true;
    // The FtpUtil, a child, closes its connections when it goes; a transfer is told to stop first, and the
    // job goes before the library it listens to.
    if (m_upload) {
        releaseUploadJob();
        m_upload->cancel();
        delete m_upload;
    }
    // The build task uses this object, so it must end before any member goes.
    m_watcher.waitForFinished();
}

QString UploadObject::connectionLossQuestionText()
{
    return tr("Your Internet connection has been interrupted, please check your connection and then click OK "
              "to Retry or Cancel to quit the upload at this time.");
}

QString UploadObject::cancelledText()
{
    return tr("The upload was cancelled.");
}

QString UploadObject::connectionFailureText()
{
    return tr("%1 cannot establish a connection to the server, this could be the result of too much "
              "server traffic or FTP settings being incorrect.\r\nPlease check your FTP configuration and "
              "ensure you are connected to the Internet and try again.")
        .arg(kProductName);
}

bool UploadObject::isIdle() const
{
    return isBuildIdle() && !m_uploadRunning && !isJobRunning();
}

bool UploadObject::isJobRunning() const
{
    return m_upload && m_upload->isRunning();
}

void UploadObject::setScreenCleanerFactory(ScreenCleanerFactory factory)
{
    screenCleanerFactory() = std::move(factory);
}

void UploadObject::stop()
{
    m_stopRequested = true;
    if (m_cleaner)
        m_cleaner->stop();
}

void UploadObject::startConversion()
{
    // A run cancelled before it began stays cancelled; a run under way is not started twice.
    if ((m_cancelled && !m_runStarted) || m_watcher.isRunning() || m_cleaner || m_uploadRunning)
        return;
    // Each run begins with nothing to clean, nothing left at home or out, and a fresh record read
    // later by runBuild.
    m_screensCleaned = false;
    m_toClean.clear();
    m_pagesCleaned = 0;
    m_leftAtHome.clear();
    m_leftOut.clear();
    m_checks.reset();
    // A record is kept only for a cleaner with an identity; without one every page is cleaned at
    // every publication.
    if (screenCleanerFactory() && !screenCleanerFactory().identity.isEmpty())
        m_checks = std::make_unique<ScreenChecks>(screenCleanerFactory().identity);
    m_runStarted = true;
    m_runEnded = false;
    m_cancelled = false;
    m_stopRequested = false;
    m_buildOk = false;
    m_buildFailed = false;
    m_uploadPercent = 0;
    m_errorText.clear();
    // Worked out once, from the demo's profile and name; menuFile then publishes it as the demo's
    // address.
    if (m_publishedAddress.isEmpty() && m_document && !m_document->ftpProfileId().isEmpty()) {
        FtpInfo profile;
        if (m_ftpUtil->loadDocumentProfile(profile))
            m_publishedAddress = PublicationRecord::publishedAddress(profile.webRoot, m_document->name());
    }
    emit progressSettings(0, 100);
    // runBuild runs on the global pool; when it returns, the watcher's finished signal calls
    // createPublicationFinished.
    m_watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [this] { runBuild(); }));
}

void UploadObject::on_ui_cancel_clicked()
{
    // Once a run has ended there is nothing left to cancel.
    if (m_runEnded)
        return;
    m_stopRequested = true;
    m_cancelled = true;
    if (m_uploadRunning && isJobRunning()) {
        // Ends through the job's end once the transfer library has stopped.
        m_upload->cancel();
        return;
    }
    if (m_cleaner)
        m_cleaner->stop();
    if (m_watcher.isRunning() || m_cleaner)
        return; // createPublicationFinished ends the run once the task is over
    // Nothing is running: the run ends at once with the cancel text.
    uploadFailed(cancelledText());
}

void UploadObject::setProgress(double value, int step)
{
    // Steps with a lower number count whole and the current step in proportion. With weights 60
    // for step 0 and 40 for step 4, a value of 50 at step 4 gives 60 + 20 = 80 of 100, that is
    // 80%.
    value = std::clamp(value, 0.0, 100.0);
    double sum = m_stepWeights.value(step) * 0.01 * value;
    for (auto it = m_stepWeights.cbegin(); it != m_stepWeights.cend(); ++it) {
        if (it.key() < step)
            sum += it.value();
    }
    const int percent = m_totalWeight > 0 ? int(sum / m_totalWeight * 100.0) : 0;
    // Worked out but not shown once a stop is asked, so a cancelled run's bar does not move.
    if (m_stopRequested)
        return;
    emit setCurrentProgress(percent);
}

void UploadObject::setMessage(const QString &text)
{
    QString shown = text;
    // Doubled slashes are collapsed and anything before "files/" is cut, so "/a//b/files/x" shows
    // as "files/x"; a text without "files/" is shown whole.
    shown.replace(QStringLiteral("//"), QStringLiteral("/"));
    const qsizetype files = shown.indexOf(QLatin1String("files/"));
    if (files >= 0)
        shown = shown.mid(files);
    if (!m_stopRequested)
        emit statusMessage(shown);
}

void UploadObject::startUpload()
{
    if (m_upload) {
        // The last job's lists go with it.
        releaseUploadJob();
        // Deleted later, not now: startUpload can be reached from inside this job's own finished
        // signal, through serverTrustAnswered.
        m_upload->deleteLater();
    }
    m_upload = new IncrementalUpload(this);
    connect(m_upload, &IncrementalUpload::finished, this, &UploadObject::uploadFinished);
    connect(m_upload, &IncrementalUpload::preparing, this, &UploadObject::setMessage);
    connect(m_upload, &IncrementalUpload::uploadProgress, this, &UploadObject::slotUploadProgress);
    connect(m_upload, &IncrementalUpload::uploadBytesProgress, this, &UploadObject::slotUploadBytes);
    connect(m_upload, &IncrementalUpload::serverSilent, this, &UploadObject::slotServerSilent);
    connect(m_upload, &IncrementalUpload::tooManyConnectionsError, this,
            &UploadObject::slotTooManyConnectionsError);
    connect(m_upload, &IncrementalUpload::connectionLost, this, &UploadObject::slotConnectionLost);
    m_uploadRunning = true;
    // Receivers get the new job before FtpUtil starts it.
    emit uploadJobStarting(m_upload);
    m_ftpUtil->startUpload(m_upload, m_publicationFolder);
}

void UploadObject::releaseUploadJob()
{
    disconnect(m_upload, nullptr, this, nullptr);
}

void UploadObject::uploadFinished(const UploadResult &result)
{
    // Unhooked first, so nothing more from this job reaches this object once it has ended.
    releaseUploadJob();
    m_uploadRunning = false;
    using Status = UploadResult::Status;
    switch (result.status) {
    case Status::Sent:
        // A cancel that came too late to stop anything: the demo is on the server, and says so.
        setUploaded();
        break;
    case Status::Failed:
    case Status::Cancelled:
        // A cancel that left published files missing or incomplete says which.
        uploadFailed(m_cancelled && !netkit::namesMissingLiveFile(result.errorText) &&
                             !IncrementalUpload::namesIncompleteLiveFiles(result.errorText)
                         ? cancelledText()
                         : result.errorText);
        break;
    case Status::ConnectionFailed:
        slotConnectionFailure(result.errorText);
        break;
    case Status::ServerUntrusted: {
        QString error;
        // The user is asked whether to trust the server; a yes starts the whole upload again with
        // a new job.
        const bool trusted = m_ftpUtil->trustServer(result.server, &error);
        serverTrustAnswered(trusted, error);
        break;
    }
    case Status::Abandoned:
        // Given up by slotConnectionLost(), which ended the run.
        break;
    }
}

void UploadObject::slotUploadProgress(int filesInCall, int filesHandled)
{
    Q_UNUSED(filesInCall)
    Q_UNUSED(filesHandled)
    if (!m_stopRequested)
        emit messageSet(tr("Uploading files..."));
}

// The bar follows the bytes of the transfer call; a call that sends failed files again starts its count
// anew, so the upload's share never moves back.
void UploadObject::slotUploadBytes(qlonglong bytesSent, qlonglong totalBytes)
{
    if (m_stopRequested || totalBytes <= 0)
        return;
    // Worked example: 250 of 1000 bytes gives 25%; a later call that counts again from zero stays
    // hidden until it passes 25. m_uploadPercent is reset only by startConversion.
    const int percent = int(bytesSent * 100 / totalBytes);
    if (percent <= m_uploadPercent)
        return;
    m_uploadPercent = percent;
    // Step 4 is the upload's share of the bar.
    setProgress(percent, 4);
    // Bytes move before the first file is confirmed: the status says so from the start.
    if (!m_stopRequested)
        emit messageSet(tr("Uploading files..."));
}

void UploadObject::serverTrustAnswered(bool trusted, const QString &error)
{
    // A cancel made while the question was shown wins over the answer.
    if (m_cancelled) {
        uploadFailed(cancelledText());
        return;
    }
    if (trusted) {
        qDebug() << "The certificate returned from the FTP server is trusted. Retrying connection.";
        startUpload();
        return;
    }
    qDebug() << "The certificate returned from the FTP server is untrusted. Aborting connection.";
    uploadFailed(error);
}

void UploadObject::slotConnectionFailure(const QString &response)
{
    if (!m_stopRequested)
        emit messageSet(connectionFailureText());
    qWarning().noquote() << "Publishing: no connection to the server:" << response;
    uploadFailed(connectionFailureText());
}

void UploadObject::slotServerSilent(const QDateTime &since, const QString &file, int retry, int retries)
{
    if (m_stopRequested)
        return;
    // An invalid time means the server answers again: the status goes back to uploading.
    if (!since.isValid()) {
        emit statusMessage(tr("Uploading files..."));
        return;
    }
    QString text =
        tr("The server has not answered since %1.").arg(since.toString(QStringLiteral("HH:mm:ss")));
    if (retry > 0)
        text +=
            QLatin1Char(' ') + tr("Retry %1 of %2 for \"%3\" is running.").arg(retry).arg(retries).arg(file);
    emit statusMessage(text);
}

void UploadObject::slotTooManyConnectionsError()
{
    if (!m_stopRequested)
        emit messageSet(tr("We have encountered a lot of FTP traffic.\nThis may result in a slower upload "
                           "time."));
}

void UploadObject::slotConnectionLost()
{
    // m_cancelled is read again after the question, since the user can cancel while it is shown;
    // with no question installed, the run ends.
    if (!m_cancelled && m_connectionLossQuestion && m_connectionLossQuestion() && !m_cancelled) {
        m_upload->retryConnection(true);
        return;
    }
    // The job is unhooked before it is told not to retry, so none of its later signals reaches
    // this object.
    releaseUploadJob();
    m_upload->retryConnection(false);
    m_uploadRunning = false;
    // Live files the interrupted job left missing are added below the reason.
    const QString missing = m_upload->missingLiveFilesText();
    const QString why = m_cancelled ? cancelledText() : tr("The connection to the server was interrupted.");
    uploadFailed(missing.isEmpty() ? why : why + QStringLiteral("\n\n") + missing);
}

void UploadObject::setUploaded()
{
    // Only the first of setUploaded and uploadFailed ends a run; any later call does nothing.
    if (m_runEnded)
        return;
    m_runEnded = true;
    m_uploadRunning = false;
    m_stopRequested = false;
    m_errorText.clear();
    emit statusMessage(tr("Uploaded"));
    emit setCurrentProgress(100);
    emit completed(this);
}

void UploadObject::uploadFailed(const QString &error)
{
    if (m_runEnded)
        return;
    m_runEnded = true;
    m_stopRequested = true;
    m_uploadRunning = false;
    // A run keeps its first error: a later failure does not replace a more precise text set before
    // it.
    if (m_errorText.isEmpty())
        m_errorText = error.isEmpty() ? tr("The upload failed.") : error;
    qWarning().noquote() << "Publishing failed:" << m_errorText;
    // The demo's name, or empty when the document is gone.
    emit canceled(m_document ? m_document->name() : QString());
}

void UploadObject::runBuild()
{
    // Runs on a pool thread; failures travel in Build to m_errorText, and m_buildOk tells
    // createPublicationFinished whether the build succeeded.
    Build build;
    if (!m_document) {
        build.error = QStringLiteral("The demo was closed.");
    } else if (m_publicationFolder.isEmpty()) {
        build.error = QStringLiteral("The demo's name cannot be used as a folder name.");
    } else {
        const bool group = m_document->isGroup();
        // Waits for captured pages still being recorded, unless a stop comes first, so that their
        // verdicts are read with the record.
        if (m_checks)
            m_checks->load(&m_stopRequested);
        if (group ? prepareGroupFiles(build) : prepareProjectFiles(build))
            m_buildOk = true;
    }
    m_errorText = build.error;
}

bool UploadObject::prepareProjectFiles(Build &build)
{
    emit messageSet(tr("Preparing %1 Project Files...").arg(kProductName));
    emit progress(0, 0);
    const QString upload = m_itemFolder + QStringLiteral("/upload");
    // The whole upload folder is removed and must really be gone before the publication folder is
    // made afresh.
    removeDirectory(upload, true);
    if (QFileInfo::exists(upload) || !makePath(m_publicationFolder)) {
        build.error = QStringLiteral("%1 could not be emptied.").arg(upload);
        return false;
    }

    const QStringList screens = screenFolders(m_itemFolder);
    const QList<FontFace> fonts = publishedFontFaces(m_document->usedFonts());
    // The project file and the menu file beside the copied files.
    build.total = 2 + countFiles(kTemplateFolder) + int(fonts.size());
    for (const QString &screen : screens)
        build.total += countScreenFolder(build, screen);

    const QJsonObject project = readProjectFile(m_itemFolder);
    // Step files are checked after counting, since the check needs each screen's sorted files, and
    // before anything is copied, so a failing step costs no copying.
    if (!checkStepFiles(build, m_itemFolder, project, m_document->name()))
        return false;
    const QString firstScreen = firstScreenFolder(project);
    const QJsonObject menu = menuFile();
    // The template is copied first, so fillIndexHtml then edits the copied index.html in place.
    if (!copyPublicationFiles(build, kTemplateFolder, m_publicationFolder) ||
        !fillIndexHtml(build, m_publicationFolder + QStringLiteral("/index.html"),
                       startFiles(QStringLiteral("project"), firstScreen), menu, {project}, fonts) ||
        !writeFontFiles(build, fonts))
        return false;
    for (const QString &screen : screens) {
        const QString copy =
            m_publicationFolder + QStringLiteral("/assets/project/") + QFileInfo(screen).fileName();
        if (!copyScreenFolder(build, screen, copy))
            return false;
    }
    // Pages are published only after every screen folder is copied, so build.pages holds every
    // page; a missing screen fails first.
    if (!checkProjectScreens(build, m_itemFolder, project) || !publishScreenPages(build) || m_stopRequested)
        return false;

    if (!writePublishedProject(build, m_itemFolder + QStringLiteral("/project.json"),
                               m_publicationFolder + QStringLiteral("/assets/project/project.json")))
        return false;
    return writeMenuJson(build, m_publicationFolder + QStringLiteral("/assets/menu.json"), menu);
}

bool UploadObject::prepareGroupFiles(Build &build)
{
    emit messageSet(tr("Preparing %1 Group Files...").arg(kProductName));
    emit progress(0, 0);
    const QString upload = m_itemFolder + QStringLiteral("/upload");
    removeDirectory(upload, true);
    if (QFileInfo::exists(upload) || !makePath(m_publicationFolder)) {
        build.error = QStringLiteral("%1 could not be emptied.").arg(upload);
        return false;
    }

    // Members that cannot be opened are left out of everything, and named when the run ends.
    QStringList memberFolders;
    QStringList memberNames;
    QStringList families;
    build.total = 1 + countFiles(kTemplateFolder);
    // Each member is opened for this build alone and closed at the end of its turn of the loop.
    for (const int id : Project::instance()->childIds(m_projectId)) {
        QString why;
        std::unique_ptr<Document> member(Project::instance()->openDocument(id, &why));
        // A member whose folder is no library folder is treated as one that could not be opened.
        if (member && (!QFileInfo(member->folderPath()).isDir() ||
                       !Project::isValidFolderName(QFileInfo(member->folderPath()).fileName()))) {
            why = QStringLiteral("Its folder %1 is not a folder of the library.")
                      .arg(QDir::toNativeSeparators(member->folderPath()));
            member.reset();
        }
        if (!member) {
            // A damaged file was set aside by whoever opened it first: that is what the user can act on.
            const QString aside = Project::instance()->movedAsideDocumentPath(id);
            if (!aside.isEmpty())
                why = QStringLiteral("Its project file could not be read and was kept as %1.")
                          .arg(QDir::toNativeSeparators(aside));
            // The library item's name is shown when it exists, else the member's id.
            const QObject *entry = Project::instance()->item(id);
            m_leftOut << QStringLiteral("\"%1\": %2")
                             .arg(entry ? entry->property("name").toString() : QString::number(id), why);
            continue;
        }
        const QString folder = QDir::cleanPath(member->folderPath());
        memberFolders << folder;
        memberNames << member->name();
        families << member->usedFonts();
        // A member without project.json adds nothing for it here and is published without one.
        build.total += QFileInfo::exists(folder + QStringLiteral("/project.json")) ? 1 : 0;
        for (const QString &screen : screenFolders(folder))
            build.total += countScreenFolder(build, screen);
    }
    std::unique_ptr<ContentsStyle> fallback;
    const ContentsStyle *style = menuStyle(m_document, fallback);
    // The menu style's fonts are published too, since the group's menu shows them.
    for (const char *key : {CtaStyleKey::textFont, CtaStyleKey::circleTextFont})
        families << style->cta()->property(key).toString();
    for (const char *key :
         {ContentsStyleKey::titleFont, ContentsStyleKey::straplineFont, ContentsStyleKey::circleFont,
          ContentsStyleKey::groupTitleFont, ContentsStyleKey::groupStraplineFont})
        families << style->contents()->property(key).toString();
    const QList<FontFace> fonts = publishedFontFaces(families);
    build.total += int(fonts.size());

    QList<QJsonObject> projects;
    for (qsizetype i = 0; i < memberFolders.size(); ++i) {
        projects << readProjectFile(memberFolders.at(i));
        if (!checkStepFiles(build, memberFolders.at(i), projects.last(), memberNames.at(i)))
            return false;
    }
    // The player starts with the first member, as the menu lists them.
    const QStringList starts =
        memberFolders.isEmpty()
            ? QStringList()
            : startFiles(QFileInfo(memberFolders.first()).fileName(), firstScreenFolder(projects.first()));
    // The same menu object goes into the start page's data block and into menu.json.
    const QJsonObject menu = menuFile();
    if (!copyPublicationFiles(build, kTemplateFolder, m_publicationFolder) ||
        !fillIndexHtml(build, m_publicationFolder + QStringLiteral("/index.html"), starts, menu, projects,
                       fonts) ||
        !writeFontFiles(build, fonts))
        return false;
    // A member's own old publications and stray files stay at home: its project file and screens only.
    for (qsizetype i = 0; i < memberFolders.size(); ++i) {
        const QString &folder = memberFolders.at(i);
        const QString copy = m_publicationFolder + QStringLiteral("/assets/") + QFileInfo(folder).fileName();
        // Each member's screens go into its own folder under "assets", named after its library
        // folder.
        for (const QString &screen : screenFolders(folder)) {
            if (!copyScreenFolder(build, screen, copy + QLatin1Char('/') + QFileInfo(screen).fileName()))
                return false;
        }
        // Screens are checked per member, once that member's folders are copied.
        if (!checkProjectScreens(build, folder, projects.at(i)))
            return false;
        if (QFileInfo::exists(folder + QStringLiteral("/project.json")) &&
            !writePublishedProject(build, folder + QStringLiteral("/project.json"),
                                   copy + QStringLiteral("/project.json")))
            return false;
    }
    if (!publishScreenPages(build) || m_stopRequested)
        return false;
    return writeMenuJson(build, m_publicationFolder + QStringLiteral("/assets/menu.json"), menu);
}

QJsonObject UploadObject::publishedProject(const QJsonObject &stored)
{
    // Pages and steps that are no objects are dropped; the result holds only the project's listed
    // settings and its pages, each with its listed settings and its published steps.
    QJsonArray pages;
    for (const QJsonValue &page : stored.value(QStringLiteral("pages")).toArray()) {
        if (!page.isObject())
            continue;
        QJsonArray actions;
        for (const QJsonValue &step : page.toObject().value(QStringLiteral("actions")).toArray()) {
            if (step.isObject())
                actions.append(publishedStep(step.toObject()));
        }
        pages.append(QJsonObject{{"settings", pick(page.toObject().value("settings"), kPageSettings)},
                                 {"actions", actions}});
    }
    return QJsonObject{{"settings", pick(stored.value("settings"), kProjectSettings)}, {"pages", pages}};
}

QString UploadObject::firstScreenFolder(const QJsonObject &project)
{
    // As the player orders its steps: by "step.order", then by page and by place on the page.
    bool found = false;
    double bestOrder = 0;
    QJsonObject bestPage;
    QJsonObject bestSettings;
    for (const QJsonValue &page : project.value(QStringLiteral("pages")).toArray()) {
        for (const QJsonValue &step : page.toObject().value(QStringLiteral("actions")).toArray()) {
            const QJsonObject settings = step.toObject().value(QStringLiteral("settings")).toObject();
            const QJsonValue widget = settings.value(QLatin1String(StepAction::WidgetKey));
            // Only steps naming a widget take part.
            if (!widget.isString() || widget.toString().isEmpty())
                continue;
            const double order = settings.value(QLatin1String(StepAction::OrderKey)).toDouble();
            // Strictly less: among steps of equal order, the first in page order wins.
            if (!found || order < bestOrder) {
                found = true;
                bestOrder = order;
                bestPage = page.toObject();
                bestSettings = settings;
            }
        }
    }
    // A first step shown as a picture needs no screen page, so no page is preloaded.
    if (!found || bestSettings.value(QLatin1String(StepAction::UseImageKey)).toBool())
        return QString();
    const QString folder = bestPage.value(QStringLiteral("settings"))
                               .toObject()
                               .value(QLatin1String(DocumentPage::FolderKey))
                               .toString();
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Only a plain folder name goes into the preload paths; any other gives none.
    return safe.match(folder).hasMatch() ? folder : QString();
}

QByteArray UploadObject::publishedScreenPage(const QByteArray &stored, const std::atomic_bool *stop)
{
    // Read as the screen showed it: markup is judged, and published, as the text the browser saw. A page
    // that already is in that form (as a capture writes it) is taken as it is, not copied.
    const QByteArray text = ScreenPolicy::isWritten(stored) ? stored : ScreenText::toUtf8(stored);
    if (stop && stop->load())
        return QByteArray();
    const QByteArray stripped = stripCommentBlocks(text, stop);
    if (stop && stop->load())
        return QByteArray();
    // The policy is added last, to the stripped text.
    return ScreenPolicy::withPolicy(stripped);
}

QByteArray UploadObject::earlierPublishedForm(const QByteArray &published, bool storedMark)
{
    // Undoes what publishing adds to a UTF-8 page: the byte order mark at the start and the first
    // charset element. The mark comes back only when the stored page had one; empty when either is
    // missing, so there is no earlier form to look up.
    static const QByteArray mark = QByteArrayLiteral("\xEF\xBB\xBF");
    const QByteArray declaration = ScreenPolicy::charsetElement();
    if (!published.startsWith(mark))
        return QByteArray();
    QByteArray earlier = published.mid(mark.size());
    const qsizetype at = earlier.indexOf(declaration);
    if (at < 0)
        return QByteArray();
    earlier.remove(at, declaration.size());
    return storedMark ? mark + earlier : earlier;
}

QByteArray UploadObject::stripCommentBlocks(const QByteArray &html, const std::atomic_bool *stop)
{
    return CommentBlocks::strip(html, stop);
}

QByteArray UploadObject::playerPolicy(const QString &analyticsId, const QList<QJsonObject> &projects)
{
    QStringList scripts;
    QStringList images;
    QStringList frames;
    QStringList requests;
    // As the player takes the id; the hosts are those the analytics service's own guide lists.
    static const QRegularExpression usableId(QStringLiteral("^[A-Za-z0-9-]+$"));
    // An id with other characters adds no analytics host.
    if (usableId.match(analyticsId.trimmed()).hasMatch()) {
        scripts << QStringLiteral("https://*.googletagmanager.com");
        images << QStringLiteral("https://*.google-analytics.com")
               << QStringLiteral("https://*.googletagmanager.com");
        requests << QStringLiteral("https://*.google-analytics.com")
                 << QStringLiteral("https://*.analytics.google.com")
                 << QStringLiteral("https://*.googletagmanager.com");
    }
    for (const QJsonObject &project : projects)
        addStepHosts(project, frames, requests);
    // Empty origins and duplicates are dropped; with no host left a directive keeps 'self' alone.
    const auto sources = [](QStringList hosts) {
        hosts.removeAll(QString());
        hosts.removeDuplicates();
        return hosts.isEmpty() ? QByteArray() : " " + hosts.join(QLatin1Char(' ')).toUtf8();
    };
    return "default-src 'none'; script-src 'self'" + sources(scripts) +
           "; style-src 'self' 'unsafe-inline' data:; img-src 'self' data:" + sources(images) +
           "; font-src 'self' data:; media-src 'self' data:; connect-src 'self'" + sources(requests) +
           "; frame-src 'self'" + sources(frames) +
           "; manifest-src 'self'; object-src 'none'; base-uri 'self'; form-action 'none'";
}

bool UploadObject::copyPublicationFiles(Build &build, const QString &source, const QString &destination)
{
    const QString root = QDir::cleanPath(source);
    // Links in the template are skipped.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (m_stopRequested)
            return false;
        const QString path = it.next();
        // Each file keeps its path relative to the template root.
        const QString relative = path.mid(root.size() + 1);
        const QString target = QDir::cleanPath(destination + QLatin1Char('/') + relative);
        if (!makePath(QFileInfo(target).absolutePath())) {
            build.error = QStringLiteral("The folder of %1 could not be created.").arg(target);
            return false;
        }
        QString error;
        bool ok = false;
        // HTML files of the template lose their comment blocks; every other file is copied as it
        // is.
        if (QFileInfo(path).suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0) {
            QByteArray text;
            if (readSourceFile(path, StoreFileLimit::kScreenPage, &text, &error))
                ok = writeNewFile(target, stripCommentBlocks(text), &error);
        } else {
            ok = copyFile(path, target, &error);
        }
        if (!ok) {
            build.error = error.isEmpty() ? QStringLiteral("%1 could not be copied.").arg(path) : error;
            return false;
        }
        ++build.done;
        // Progress of step 0, the build.
        emit progress(build.done * 100.0 / build.total, 0);
    }
    return true;
}

bool UploadObject::copyScreenFolder(Build &build, const QString &source, const QString &destination)
{
    const QString root = QDir::cleanPath(source);
    const QString item = QFileInfo(root).absolutePath();
    const QString page = screenPageOf(root);
    if (page.isEmpty()) {
        build.error = QStringLiteral("The screen page of %1 is missing.").arg(root);
        return false;
    }
    if (!makePath(destination)) {
        build.error = QStringLiteral("The folder %1 could not be created.").arg(destination);
        return false;
    }
    // The page is not copied here: publishScreenPages writes its published form as index.html,
    // whichever of the two pages was stored.
    build.pages.append({page, destination + QStringLiteral("/index.html")});
    // Recorded by item folder, so checkProjectScreens can find pages whose folder was never
    // copied.
    build.screens[item].insert(QFileInfo(root).fileName());
    const ScreenFiles files =
        build.screenFiles.contains(root) ? build.screenFiles.take(root) : sortScreenFolder(root);
    // The label checkStepFiles made from the page's number, else the demo's name and the folder's.
    const QString label = build.screenLabels.value(
        root, QStringLiteral("\"%1\", %2").arg(build.demoNames.value(item), QFileInfo(root).fileName()));
    for (const QPair<QString, QString> &stranger : files.strangers)
        m_leftAtHome << QStringLiteral("%1: %2 (%3)").arg(label, stranger.first, stranger.second);
    for (const QString &relative : files.published) {
        if (m_stopRequested)
            return false;
        const QString path = root + QLatin1Char('/') + relative;
        const QString target = destination + QLatin1Char('/') + relative;
        QString error;
        if (!makePath(QFileInfo(target).absolutePath()) || !copyFile(path, target, &error)) {
            build.error = error.isEmpty() ? QStringLiteral("%1 could not be copied.").arg(path) : error;
            return false;
        }
        ++build.done;
        emit progress(build.done * 100.0 / build.total, 0);
    }
    return true;
}

int UploadObject::countScreenFolder(Build &build, const QString &source)
{
    const QString root = QDir::cleanPath(source);
    // Stored for checkStepFiles and copyScreenFolder, so the folder is sorted once per build.
    build.screenFiles.insert(root, sortScreenFolder(root));
    // Its page and its files.
    return 1 + int(build.screenFiles.value(root).published.size());
}

bool UploadObject::checkStepFiles(Build &build, const QString &itemFolder, const QJsonObject &project,
                                  const QString &demoName)
{
    const QString item = QDir::cleanPath(itemFolder);
    // Kept for the labels copyScreenFolder gives files that stay at home.
    build.demoNames.insert(item, demoName);
    for (const QJsonValue &pageValue : project.value(QStringLiteral("pages")).toArray()) {
        const QJsonObject page = pageValue.toObject();
        const QJsonObject settings = page.value(QStringLiteral("settings")).toObject();
        const QString folder = settings.value(QLatin1String(DocumentPage::FolderKey)).toString();
        const QString root = item + QLatin1Char('/') + folder;
        // A screen without its folder fails on its page.
        if (!DocumentPage::isValidFolderName(folder) || !build.screenFiles.contains(root))
            continue;
        const int number = settings.value(QLatin1String(DocumentPage::NumberKey)).toInt();
        build.screenLabels.insert(root, number > 0
                                            ? QStringLiteral("\"%1\", screen %2").arg(demoName).arg(number)
                                            : QStringLiteral("\"%1\", %2").arg(demoName, folder));
        // A reference into screenFiles; nothing is inserted into that hash while it is in use.
        const QStringList &published = build.screenFiles[root].published;
        for (const QJsonValue &step : page.value(QStringLiteral("actions")).toArray()) {
            QString file;
            const QString reason = stepFileReason(step.toObject(), root, published, &file);
            if (reason.isNull())
                continue;
            const int order = step.toObject()
                                  .value(QLatin1String(StepAction::SettingsKey))
                                  .toObject()
                                  .value(QLatin1String(StepAction::OrderKey))
                                  .toInt();
            build.error = QStringLiteral("Step %1 of \"%2\" shows %3, which cannot be published: %4.")
                              .arg(order)
                              .arg(demoName, QDir::toNativeSeparators(file), reason);
            // A reason that ends in "." followed by the message's own "." would show "..": one is
            // dropped.
            if (build.error.endsWith(QLatin1String("..")))
                build.error.chop(1);
            return false;
        }
    }
    return true;
}

bool UploadObject::checkProjectScreens(Build &build, const QString &itemFolder, const QJsonObject &project)
{
    // The folder names copyScreenFolder recorded for this item.
    const QSet<QString> screens = build.screens.value(QDir::cleanPath(itemFolder));
    for (const QJsonValue &page : project.value(QStringLiteral("pages")).toArray()) {
        const QString folder = page.toObject()
                                   .value(QStringLiteral("settings"))
                                   .toObject()
                                   .value(QLatin1String(DocumentPage::FolderKey))
                                   .toString();
        // A folder name that leads elsewhere is never published; the library sets such a page aside.
        if (!DocumentPage::isValidFolderName(folder) || screens.contains(folder))
            continue;
        build.error = QStringLiteral("The screen page of %1 is missing.")
                          .arg(QDir::cleanPath(itemFolder + QLatin1Char('/') + folder));
        return false;
    }
    return true;
}

bool UploadObject::publishScreenPages(Build &build)
{
    struct Published
    {
        QString error;
        QByteArray sum;
        bool toClean = false;
        // The capture's verdict on an earlier version's published form holds for this one too.
        bool cleanBefore = false;
    };
    // Whether a cleaner exists at all; the record, when there is one, is read by the workers but
    // changed only after they end.
    const bool cleaning = bool(screenCleanerFactory());
    // Read by every worker, written by none until they are done.
    const ScreenChecks *checks = cleaning ? m_checks.get() : nullptr;
    // Atomic, since every worker adds to it.
    std::atomic<int> done{build.done};
    const int total = build.total;
    const auto publish = [this, cleaning, checks, &done, total](const QPair<QString, QString> &page) {
        Published result;
        QByteArray stored;
        QString reason;
        if (m_stopRequested)
            return result;
        if (!readPlainFile(page.first, StoreFileLimit::kScreenPage, false, &stored, &reason)) {
            // tooLargeText says whether the size was the cause; otherwise the read error is shown.
            const QString tooLarge = ScreenText::tooLargeText(plainFileSize(page.first));
            result.error = tooLarge.isNull()
                               ? QStringLiteral("%1 could not be read (%2).").arg(page.first, reason)
                               : QStringLiteral("The screen page %1 is too large to publish: %2.")
                                     .arg(page.first, tooLarge);
            return result;
        }
        const bool storedMark = stored.startsWith("\xEF\xBB\xBF");
        // A page in its published form is its own published text: nothing else is made of it.
        const bool utf8 = storedMark || ScreenText::encodingOf(stored) == "utf-8";
        QByteArray text = publishedScreenPage(stored, &m_stopRequested);
        // The stored bytes are released before summing, so each worker holds one copy of a large
        // page fewer.
        stored = QByteArray();
        if (m_stopRequested)
            return result;
        if (checks) {
            // The verdict is looked up by the very bytes read now.
            result.sum = ScreenChecks::sumOf(text, &m_stopRequested);
            if (m_stopRequested)
                return result;
            QByteArray cleaned;
            // A kept cleaned copy replaces the text outright, and that page needs no cleaning.
            if (checks->cleanedCopy(result.sum, &cleaned)) {
                text = std::move(cleaned);
            } else if (!checks->isClean(result.sum)) {
                // A capture's verdict on the form an earlier version published holds for the same markup
                // behind the mark and the declaration: the capture's cleaning is not done again.
                const QByteArray earlier = utf8 ? earlierPublishedForm(text, storedMark) : QByteArray();
                if (!earlier.isEmpty() && checks->isClean(ScreenChecks::sumOf(earlier, &m_stopRequested)))
                    result.cleanBefore = true;
                else
                    result.toClean = true;
            }
        } else {
            // Without a record every page is cleaned when a cleaner exists.
            result.toClean = cleaning;
        }
        if (m_stopRequested)
            return result;
        // A write error goes into result.error and fails the build below.
        writeNewFile(page.second, text, &result.error);
        emit progress(++done * 100.0 / total, 0);
        return result;
    };
    // Pages are read, made and summed on every core; a cancel reaches each inside its long passes.
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // Results come back in the order of build.pages, which the second loop relies on to pair each
    // result with its page.
    const QList<Published> results = QtConcurrent::blockingMapped(&pool, build.pages, publish);
    build.done = done;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const Published &result = results.at(i);
        // The first error in page order is the one reported.
        if (!result.error.isEmpty()) {
            build.error = result.error;
            return false;
        }
    }
    if (m_stopRequested)
        return false;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const Published &result = results.at(i);
        const QPair<QString, QString> &page = build.pages.at(i);
        // The record is changed only here, on this thread, after every worker has ended.
        if (m_checks && !result.sum.isEmpty())
            m_checks->noteFile(page.first, result.sum);
        if (result.cleanBefore)
            m_checks->rememberClean(result.sum);
        // Keyed by the cleaned published path, which must match the paths the cleaner reports in
        // fileCleaned.
        if (result.toClean)
            m_toClean.insert(QDir::cleanPath(page.second), result.sum);
    }
    build.pages.clear();
    return true;
}

QList<UploadObject::FontFace> UploadObject::publishedFontFaces(const QStringList &families)
{
    // One bundled family is always added. Faces follow the order of the families and, within a
    // family, the list's order; a family with no bundled face adds nothing.
    QStringList wanted = families;
    wanted << QStringLiteral("Montserrat");
    wanted.removeDuplicates();
    // Static, so the resource list is read once per process.
    static const QList<FontFace> bundled = webFaces();
    QList<FontFace> faces;
    for (const QString &family : std::as_const(wanted)) {
        for (const FontFace &face : bundled) {
            if (face.family == family)
                faces.append(face);
        }
    }
    return faces;
}

QByteArray UploadObject::fontFaceRules(const QList<FontFace> &faces)
{
    // Family names, file names and ranges come from the build's own list, never from the project file.
    // The text shows at once in a fallback face and takes the bundled one once it is in.
    QByteArray rules;
    for (const FontFace &face : faces) {
        // A face of family "A", weight 700, italic, file "a.woff2" gives a rule whose source is
        // url("./assets/fonts/a.woff2").
        rules += QStringLiteral("@font-face { font-family: \"%1\"; font-style: %2; font-weight: %3; "
                                "font-display: swap; src: url(\"./%4/%5\") format(\"woff2\"); "
                                "unicode-range: %6; }\n")
                     .arg(face.family, face.italic ? QStringLiteral("italic") : QStringLiteral("normal"))
                     .arg(face.weight)
                     .arg(kFontsFolder, face.fileName, face.unicodeRange)
                     .toUtf8();
    }
    return rules;
}

QByteArray UploadObject::fontsBlock(const QList<FontFace> &faces)
{
    return "\n<style>\n" + fontFaceRules(faces) + "</style>\n";
}

bool UploadObject::writeFontFiles(Build &build, const QList<FontFace> &faces)
{
    const QString folder = m_publicationFolder + QLatin1Char('/') + kFontsFolder;
    if (!makePath(folder)) {
        build.error = QStringLiteral("The folder %1 could not be created.").arg(folder);
        return false;
    }
    for (const FontFace &face : faces) {
        if (m_stopRequested)
            return false;
        const QString target = folder + QLatin1Char('/') + face.fileName;
        QString error;
        // The copy's own error is not shown; the message names the target.
        if (!copyFile(face.resource, target, &error)) {
            build.error = QStringLiteral("%1 could not be written.").arg(target);
            return false;
        }
        ++build.done;
        emit progress(build.done * 100.0 / build.total, 0);
    }
    return true;
}

bool UploadObject::writePublishedProject(Build &build, const QString &source, const QString &target)
{
    QByteArray bytes;
    QString error;
    // An unreadable file, or one that is no JSON object, fails the build; a read error keeps its
    // own text.
    const QJsonDocument stored = readSourceFile(source, StoreFileLimit::kProject, &bytes, &error)
                                     ? QJsonDocument::fromJson(bytes)
                                     : QJsonDocument();
    if (!stored.isObject()) {
        build.error = error.isEmpty() ? QStringLiteral("%1 could not be read.").arg(source) : error;
        return false;
    }
    // Only what publishedProject keeps is written.
    const QByteArray text = QJsonDocument(publishedProject(stored.object())).toJson(QJsonDocument::Compact);
    if (!makePath(QFileInfo(target).absolutePath()) || !writeNewFile(target, text, &error)) {
        build.error = QStringLiteral("%1 could not be written.").arg(target);
        return false;
    }
    ++build.done;
    emit progress(build.done * 100.0 / build.total, 0);
    return true;
}

bool UploadObject::fillIndexHtml(Build &build, const QString &path, const QStringList &startFiles,
                                 const QJsonObject &menu, const QList<QJsonObject> &projects,
                                 const QList<FontFace> &fonts)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        build.error = QStringLiteral("%1 could not be read.").arg(path);
        return false;
    }
    QByteArray text = file.readAll();
    file.close();
    // Document texts are HTML-escaped before they replace the placeholders.
    text.replace("%QUILLET_META_DESCRIPTION%", m_document->metaDescription().toHtmlEscaped().toUtf8());
    text.replace("%QUILLET_META_TITLE%", m_document->metaTitle().toHtmlEscaped().toUtf8());
    const qsizetype start = text.indexOf(kFontsStart);
    const qsizetype end = start < 0 ? -1 : text.indexOf(kFontsEnd, start);
    // The span runs from the start of the start marker to the end of the end marker.
    if (end >= 0)
        text.replace(start, end + kFontsEnd.size() - start, fontsBlock(fonts));
    // What a screen still holds from another site loads nowhere: the player shows screens in its own page.
    const qsizetype policyStart = text.indexOf(kPolicyStart);
    const qsizetype policyEnd = policyStart < 0 ? -1 : text.indexOf(kPolicyEnd, policyStart);
    if (policyEnd >= 0) {
        const QString analyticsId = menu.value(QStringLiteral("settings"))
                                        .toObject()
                                        .value(QLatin1String(Document::AnalyticsIdKey))
                                        .toString();
        // The policy holds no double quote, "<" or "&": its hosts are plain origins.
        text.replace(policyStart, policyEnd + kPolicyEnd.size() - policyStart,
                     "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                         playerPolicy(analyticsId, projects) + "\">");
    }
    // The player's first files start loading with the page, side by side, instead of one after the other;
    // the menu comes with the page itself.
    const qsizetype preloadStart = text.indexOf(kPreloadStart);
    const qsizetype preloadEnd = preloadStart < 0 ? -1 : text.indexOf(kPreloadEnd, preloadStart);
    if (preloadEnd >= 0) {
        QByteArray links = menuBlock(menu);
        for (const QString &file : startFiles)
            links += "\n    <link rel=\"preload\" href=\"./" + file.toUtf8() +
                     "\" as=\"fetch\" crossorigin=\"anonymous\">";
        text.replace(preloadStart, preloadEnd + kPreloadEnd.size() - preloadStart, links);
    }
    // Written back over the copied template page in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        build.error = QStringLiteral("%1 could not be written.").arg(path);
        return false;
    }
    return true;
}

QJsonObject UploadObject::menuFile() const
{
    QJsonObject settings;
    for (const QString &key : publishedSettings()) {
        const QVariant value = m_document->property(key.toUtf8().constData());
        if (value.isValid())
            settings.insert(key, QJsonValue::fromVariant(value));
    }
    // The address worked out from the profile overrides the document's stored one.
    if (!m_publishedAddress.isEmpty())
        settings.insert(QLatin1String(Document::PublishUrlKey), m_publishedAddress);

    QJsonArray projects;
    if (m_document->isGroup()) {
        for (const int id : Project::instance()->childIds(m_projectId)) {
            // Members are opened again here; one that cannot be opened or has no library folder
            // name is left out of the menu.
            std::unique_ptr<Document> member(Project::instance()->openDocument(id));
            if (!member || !Project::isValidFolderName(QFileInfo(member->folderPath()).fileName()))
                continue;
            projects.append(withFirstScreen(QJsonObject{{"name", QFileInfo(member->folderPath()).fileName()},
                                                        {"title", member->name()},
                                                        {"description", member->description()}},
                                            member->folderPath()));
        }
    } else {
        const QObject *entry = Project::instance()->item(m_projectId);
        // The library item's name is preferred for the title; the entry's name is always
        // "project", as its files go under "assets/project".
        projects.append(withFirstScreen(
            QJsonObject{{"title", entry ? entry->property("name").toString() : m_document->name()},
                        {"name", "project"},
                        {"description", m_document->description()}},
            m_itemFolder));
    }

    QJsonObject menu{{"copyright", storeCopyrightText()}, {"settings", settings}, {"projects", projects}};
    std::unique_ptr<ContentsStyle> fallback;
    const ContentsStyle *style = menuStyle(m_document, fallback);
    // Each part of the style writes its settings into the menu object.
    style->cta()->save(menu);
    style->contents()->save(menu);
    style->overlay()->save(menu);
    return menu;
}

bool UploadObject::writeMenuJson(Build &build, const QString &path, const QJsonObject &menu)
{
    QString error;
    if (!writeStoreFile(path, menu, &error)) {
        build.error = error;
        return false;
    }
    ++build.done;
    emit progress(build.done * 100.0 / build.total, 0);
    return true;
}

void UploadObject::cleanScreenPages()
{
    // Set first, so that createPublicationFinished goes on to the upload when it is called again.
    m_screensCleaned = true;
    if (m_toClean.isEmpty()) {
        // Every page is known clean: no cleaner needs to start.
        saveScreenChecks();
        createPublicationFinished();
        return;
    }
    QStringList files = m_toClean.keys();
    // Sorted, so pages are cleaned in path order.
    files.sort();
    emit statusMessage(cleaningText(0, int(files.size())));
    m_cleaner = screenCleanerFactory().create(this);
    connect(m_cleaner, &ScreenCleaner::fileCleaned, this, [this](const QString &path, bool rewritten) {
        // The sum is empty when there was no record; then nothing is remembered.
        const QByteArray sum = m_toClean.value(path);
        if (m_checks && !sum.isEmpty()) {
            // A file left untouched already was the cleaner's output; a rewritten one is kept as
            // the cleaned copy for its sum.
            if (!rewritten)
                m_checks->rememberClean(sum);
            else if (!m_checks->rememberCleaned(sum, path))
                qWarning().noquote() << "The cleaned copy of a screen page could not be kept:" << path;
        }
        ++m_pagesCleaned;
        if (m_pagesCleaned < m_toClean.size() && !m_stopRequested)
            emit statusMessage(cleaningText(m_pagesCleaned, int(m_toClean.size())));
    });
    connect(m_cleaner, &ScreenCleaner::finished, this, [this](const QString &error) {
        // Deleted later, since this runs inside the cleaner's own signal; m_cleaner is cleared so
        // startConversion and cancel see no cleaner.
        if (m_cleaner)
            m_cleaner->deleteLater();
        m_cleaner = nullptr;
        // What was found before a stop or a failure holds all the same.
        saveScreenChecks();
        // An error after a stop is not kept; the stop path gives its own text.
        if (!error.isEmpty() && !m_stopRequested) {
            m_buildOk = false;
            m_errorText = error;
        }
        createPublicationFinished();
    });
    m_cleaner->clean(files);
}

QString UploadObject::cleaningText(int done, int total)
{
    // `done` counts finished pages, so the text names the page in hand: 0 of 5 shows page 1 of 5.
    return tr("Cleaning screen page %1 of %2...").arg(done + 1).arg(total);
}

void UploadObject::saveScreenChecks()
{
    QString error;
    if (m_checks && !m_checks->save(&error))
        qWarning().noquote() << "The record of clean screen pages could not be written:" << error;
}

void UploadObject::createPublicationFinished()
{
    // A stop, whether a cancel or the object's end, fails the run before anything else.
    if (m_stopRequested) {
        emit messageSet(tr("Conversion Failed"));
        emit buildFinished(false);
        uploadFailed(m_cancelled ? cancelledText() : tr("Conversion Failed"));
        return;
    }
    if (!m_buildOk) {
        m_buildFailed = true;
        qWarning().noquote() << "Publication build failed:" << m_errorText;
        emit messageSet(tr("Failed to create publication files"));
        emit buildFinished(false);
        m_errorText = tr("Failed to create publication files") + QStringLiteral("\n") + m_errorText;
        uploadFailed(m_errorText);
        return;
    }
    // The first time through, the pages go to the cleaner; cleanScreenPages calls back here with
    // m_screensCleaned set.
    if (!m_screensCleaned && screenCleanerFactory()) {
        cleanScreenPages();
        return;
    }
    emit buildFinished(true);
    if (m_runEnded || m_stopRequested)
        return; // ended or cancelled by a receiver of buildFinished
    FtpInfo profile;
    // The profile is loaded only now, after the build, so a profile changed meanwhile is the one
    // used.
    if (!m_ftpUtil->loadDocumentProfile(profile)) {
        m_errorText = tr("The demo has no FTP profile to publish to. Choose a server in the publish dialog "
                         "and try again.");
        emit messageSet(m_errorText);
        uploadFailed(m_errorText);
        return;
    }
    // The bar moves to the upload's step, at zero.
    emit progress(0, 4);
    startUpload();
}
