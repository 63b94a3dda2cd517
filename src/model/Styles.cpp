/*
 * Keeps the program's single list of content styles and mirrors it to styles.json under
 * projectsFolderPath(). load appends what readStoreFile accepts, without requiring the marker, and
 * records why a file was set aside or that an unopenable one still stands. save refuses to replace
 * such a file while it exists. addStyle checks the name and saves at once, while renameStyle and
 * removeStyle change only memory until the next save.
 */
#include "model/Styles.h"

#include "model/ContentsStyleSettings.h"
#include "model/FileHelpers.h"
#include "model/StoreFile.h"
#include "platform/ProductName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

namespace {

// The list exists from the start of the program, before any other code asks for it.
[[maybe_unused]] Styles *const startupInstance = Styles::instance();

} // namespace

// A new file or a link gets 0644. An existing file keeps only its group and other read bits, so
// 0666 becomes 0644 and 0600 stays 0600; isSymLink is tested because exists() follows links.
QFileDevice::Permissions storeFilePermissions(const QString &path)
{
    const QFileDevice::Permissions ownerOnlyWrites = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileInfo file(path);
    if (!file.exists() || file.isSymLink())
        return ownerOnlyWrites | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Keep whatever reading the user allowed or denied; take away writing and running for others.
    return ownerOnlyWrites | (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

bool installBuiltInStoreFile(const QString &resourcePath, const QString &targetPath)
{
    // Whatever is there already is left as it is, mode included: its reader sets aside what it cannot use.
    const QFileInfo target(targetPath);
    // exists() follows a link, so a link that leads nowhere is caught by isSymLink() and left
    // alone as well.
    if (target.exists() || target.isSymLink())
        return true;
    QString error;
    if (!writeWholeFile(targetPath, readResourceFile(resourcePath), &error)) {
        qWarning() << "Could not install" << resourcePath << "as" << targetPath << error;
        return false;
    }
    return true;
}

Styles::Styles(QObject *parent) : QObject(parent) {}

// The list owns its styles; clear() deletes them.
Styles::~Styles()
{
    clear();
}

Styles *Styles::instance()
{
    // This pointer is never deleted, so ~Styles does not run for this list.
    static Styles *const styles = new Styles;
    return styles;
}

QString Styles::filePath()
{
    return QDir::cleanPath(projectsFolderPath() + QStringLiteral("/styles.json"));
}

bool Styles::installBuiltInFile()
{
    return installBuiltInStoreFile(QStringLiteral(":/files/Resources/styles.json"), filePath());
}

// The error fields are reset so they describe this load only; m_styles is not cleared.
bool Styles::load()
{
    qDebug() << Q_FUNC_INFO;
    m_errorText.clear();
    m_movedAsidePath.clear();
    m_movedAsideReason.clear();
    m_fileBlocked = false;

    const StoreReadResult result = readStoreFile(filePath(), false, StoreFileLimit::kSettings);
    if (result.status != StoreReadStatus::Ok) {
        m_errorText = result.errorText;
        m_movedAsidePath = result.movedAsidePath;
        m_movedAsideReason = result.reason;
        // The file is blocked only when it stayed in place, because it could not be opened or
        // could not be renamed aside. A missing file does not block saving.
        m_fileBlocked = result.status == StoreReadStatus::Unreadable && result.movedAsidePath.isEmpty();
        return false;
    }

    // A missing or non-array "styles" gives an empty array, so the load adds nothing and returns
    // true.
    const QJsonArray array = result.object.value(QStringLiteral("styles")).toArray();
    for (const QJsonValue &value : array) {
        ContentsStyle *style = ContentsStyle::load(value.toObject());
        m_styles.append(style);
        qDebug().noquote() << *style;
    }
    return true;
}

bool Styles::save()
{
    qDebug() << Q_FUNC_INFO;
    m_errorText.clear();
    const QString path = filePath();
    // If the blocking file has since gone, the save goes ahead.
    if (m_fileBlocked && QFileInfo::exists(path)) {
        m_errorText = tr("%1 could not be read, so it was not replaced. Check that you may read it, "
                         "then start %2 again.")
                          .arg(path, QString(kProductName));
        return false;
    }

    QJsonArray array;
    for (const ContentsStyle *style : qAsConst(m_styles)) {
        QJsonObject object;
        style->save(object);
        array.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("copyright"), storeCopyrightText());
    root.insert(QStringLiteral("file.version"), QStringLiteral("1.1"));
    root.insert(QStringLiteral("app.version"), QStringLiteral(QUILLET_VERSION));
    root.insert(QStringLiteral("styles"), array);
    // Permissions are taken from the file about to be replaced, before it is replaced.
    return writeStoreFile(path, root, &m_errorText, storeFilePermissions(path));
}

void Styles::clear()
{
    qDeleteAll(m_styles);
    m_styles.clear();
}

bool Styles::isValidName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return false;
    for (const QChar ch : trimmed) {
        // Other_Control covers characters such as tab and newline. "  a/b " fails on '/', and " ..
        // " fails as "..".
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool Styles::nameIsFree(const QString &name, const ContentsStyle *except)
{
    m_errorText.clear();
    if (!isValidName(name)) {
        m_errorText =
            tr("A style name must not be empty, \".\" or \"..\", and must not hold \"/\" or \"\\\".");
        return false;
    }
    for (const ContentsStyle *style : qAsConst(m_styles)) {
        // The comparison is exact and case-sensitive, and except lets a style keep its own name
        // when it is renamed.
        if (style != except && style->name() == name) {
            m_errorText = tr("A style named \"%1\" already exists. Choose another name.").arg(name);
            return false;
        }
    }
    return true;
}

int Styles::addStyle(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!nameIsFree(trimmed, nullptr))
        return -1;

    QSet<int> used;
    for (const ContentsStyle *style : qAsConst(m_styles))
        used.insert(style->id());
    // Takes the lowest id not in use: ids 1, 2 and 4 give 3, and an empty list gives 1.
    int id = 1;
    while (used.contains(id))
        ++id;

    auto *style = new ContentsStyle;
    style->setProperty("name", trimmed);
    style->setProperty("id", id);
    m_styles.append(style);
    // save()'s result is not returned, so the style stays added even when the file could not be
    // written.
    save();
    return id;
}

void Styles::removeStyle(int id)
{
    ContentsStyle *style = item(id);
    if (!style)
        return;
    // Removes and deletes the first style with the id; an unknown id does nothing, and nothing is
    // saved.
    m_styles.removeOne(style);
    delete style;
}

bool Styles::renameStyle(int id, const QString &name)
{
    ContentsStyle *style = item(id);
    const QString trimmed = name.trimmed();
    if (!style || !nameIsFree(trimmed, style))
        return false;
    style->setProperty("name", trimmed);
    return true;
}

bool Styles::nameExists(const QString &name) const
{
    for (const ContentsStyle *style : m_styles) {
        if (style->name() == name)
            return true;
    }
    return false;
}

ContentsStyle *Styles::item(int id) const
{
    for (ContentsStyle *style : m_styles) {
        if (style->id() == id)
            return style;
    }
    return nullptr;
}

ContentsStyle *Styles::style(int id) const
{
    if (ContentsStyle *found = item(id))
        return found;
    return m_styles.isEmpty() ? nullptr : m_styles.first();
}
