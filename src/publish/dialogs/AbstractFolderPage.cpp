/*
 * Shows a remote FTP folder as a wizard page and lets the user walk into subfolders, go back to
 * the parent and make new folders. Each request first drops the connections of the previous one
 * (endPageRequest), connects fresh ones to the wizard's FtpUtil, and then asks for a listing. A
 * listing fills the list widget in timed slices, folders first and files after, so a large folder
 * does not block the GUI. The shown address is the full text; relativeOf strips the base URL to
 * get the path handed to FtpUtil, and a newly made folder is selected once the refreshed listing
 * is filled.
 */
#include "publish/dialogs/AbstractFolderPage.h"

#include "netkit/NetKit.h"
#include "platform/ProductName.h"
#include "publish/FtpUtil.h"
#include "publish/dialogs/CFtpFolderDialog.h"
#include "publish/dialogs/CListWidget.h"
#include "publish/dialogs/FtpAddress.h"
#include "publish/dialogs/FtpWizard.h"
#include "widgets/MessageBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Shared by every page; once setFolderNamePrompt sets it, askFolderName calls it instead of
// showing the dialog.
AbstractFolderPage::FolderNamePrompt AbstractFolderPage::s_folderNamePrompt;

namespace {
// QT_TRANSLATE_NOOP only marks the text; it is translated with tr() in the same context where it
// is shown.
const char *const kListFailed = QT_TRANSLATE_NOOP(
    "AbstractFolderPage", "Failed to display remote file list. Please try a different location or contact "
                          "your server administrator for help.");
}

AbstractFolderPage::AbstractFolderPage(QWidget *parent)
    : QWizardPage(parent), m_label(new QLabel(tr("&Current remote folder:"), this)),
      m_currentFolder(new QLineEdit(this)), m_parentButton(new QPushButton(this)),
      m_newFolderButton(new QPushButton(this)), m_list(new CListWidget(this, false))
{
    // The folder text changes only through navigation, so the user cannot type an address.
    m_currentFolder->setReadOnly(true);
    m_label->setBuddy(m_currentFolder);
    m_parentButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_parentButton->setToolTip(tr("Move to parent directory"));
    m_parentButton->setAccessibleName(m_parentButton->toolTip());
    // setCurrentPath enables the button only while the shown address is longer than the base URL.
    m_parentButton->setEnabled(false);
    m_newFolderButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_newFolderButton->setToolTip(tr("New folder"));
    m_newFolderButton->setAccessibleName(m_newFolderButton->toolTip());

    connect(m_newFolderButton, &QPushButton::clicked, this, &AbstractFolderPage::ftpMakeDirClicked);
    connect(m_parentButton, &QPushButton::clicked, this, &AbstractFolderPage::ftpCdToParentClicked);
    connect(m_list, &QListWidget::itemActivated, this, &AbstractFolderPage::folderItemActivated);

    auto *row = new QHBoxLayout;
    row->addWidget(m_label);
    row->addWidget(m_currentFolder);
    row->addWidget(m_parentButton);
    row->addWidget(m_newFolderButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_list, 1);

    // With a zero interval, each slice that runs out of time restarts the timer, so the event loop
    // paints and handles input between slices.
    m_fillTimer.setSingleShot(true);
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &AbstractFolderPage::fillSlice);
}

AbstractFolderPage::~AbstractFolderPage()
{
    // Measured before clearList empties the entries.
    const bool large = m_entries.size() > 10000;
    clearList();
#ifdef __GLIBC__
    // The rows and the listing of a large folder are many small blocks that the allocator would keep: the
    // memory goes back to the system once the browser and its connection are gone, a turn later.
    if (large && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { malloc_trim(0); });
#else
    Q_UNUSED(large)
#endif
}

// Stops a fill in progress too, so the timer never adds rows of an old listing to a new one.
void AbstractFolderPage::clearList()
{
    m_fillTimer.stop();
    m_list->clear();
    m_entries = QList<QUrlInfo>();
    m_pass = Pass::Done;
    m_nextEntry = 0;
    m_selectWhenFilled.clear();
}

void AbstractFolderPage::setFolderNamePrompt(FolderNamePrompt prompt)
{
    s_folderNamePrompt = std::move(prompt);
}

FtpWizard *AbstractFolderPage::ftpWizard() const
{
    return qobject_cast<FtpWizard *>(wizard());
}

void AbstractFolderPage::setCurrentPath(const QString &address)
{
    m_currentFolder->setText(address);
    m_parentButton->setEnabled(address.size() > m_baseUrl.size());
}

void AbstractFolderPage::setBaseUrl(const QString &baseUrl)
{
    m_baseUrl = baseUrl;
}

QString AbstractFolderPage::currentRelativePath() const
{
    // Unlike relativeOf, this keeps a leading slash.
    QString text = m_currentFolder->text();
    if (!m_baseUrl.isEmpty() && text.startsWith(m_baseUrl))
        text = text.mid(m_baseUrl.size());
    return text;
}

QString AbstractFolderPage::relativeOf(const QString &address) const
{
    QString relative = address;
    if (!m_baseUrl.isEmpty() && relative.startsWith(m_baseUrl))
        relative = relative.mid(m_baseUrl.size());
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return relative;
}

namespace {

// A name that could not be joined into a path safely is not offered at all; "." and ".." are no entries.
bool offered(const QUrlInfo &entry)
{
    return netkit::isPlainEntryName(entry.name());
}

// Folders are shown in the first pass, files in the second.
bool shownInPass(const QUrlInfo &entry, bool folders)
{
    return folders ? entry.isDir() : !entry.isDir() && entry.isFile();
}

} // namespace

// Same order and filter as the list, offered folders then offered files; ftpMakeDirClicked checks
// new names against it, so files count even though they are disabled rows.
QStringList AbstractFolderPage::entryNames() const
{
    QStringList names;
    for (const bool folders : {true, false}) {
        for (const QUrlInfo &entry : m_entries) {
            if (shownInPass(entry, folders) && offered(entry))
                names.append(entry.name());
        }
    }
    return names;
}

// The first slice fills at once; the timer carries the rest, and select is applied only after
// every row is in.
void AbstractFolderPage::fillList(const QList<QUrlInfo> &entries, const QString &select)
{
    clearList();
    m_entries = entries;
    m_pass = Pass::Folders;
    m_selectWhenFilled = select;
    fillSlice();
}

void AbstractFolderPage::fillSlice()
{
    static const QIcon folderIcon(QStringLiteral(":/FtpManager/Resources/FtpManager/dir.png"));
    static const QIcon fileIcon(QStringLiteral(":/FtpManager/Resources/FtpManager/file.png"));
    QElapsedTimer clock;
    clock.start();
    // Whole batches between looks at the clock.
    constexpr qsizetype kBatch = 256;
    // The clock is read only between batches, so a slice can run past kSliceMs by up to one batch
    // of 256 entries.
    while (m_pass != Pass::Done && !clock.hasExpired(kSliceMs)) {
        const bool folders = m_pass == Pass::Folders;
        const qsizetype end = std::min<qsizetype>(m_nextEntry + kBatch, m_entries.size());
        for (; m_nextEntry < end; ++m_nextEntry) {
            const QUrlInfo &entry = m_entries.at(m_nextEntry);
            // Each pass walks the whole listing; an entry that is neither folder nor file belongs
            // to no pass and is never shown.
            if (!shownInPass(entry, folders))
                continue;
            if (!offered(entry)) {
                // "." and ".." are expected in listings, so only other refused names are warned
                // about.
                if (entry.name() != QLatin1String(".") && entry.name() != QLatin1String(".."))
                    qWarning().noquote() << "Skipping a remote entry whose name cannot be used in a path";
                continue;
            }
            auto *item = new QListWidgetItem(folders ? folderIcon : fileIcon, entry.name());
            // Files are shown for context but cannot be selected or activated; folderItemActivated
            // ignores items without ItemIsEnabled.
            if (!folders)
                item->setFlags(Qt::NoItemFlags);
            m_list->addItem(item);
        }
        // Example: with 600 entries the slices cover 0–255, 256–511 and 512–599; reaching 600
        // switches from folders to files and restarts at 0.
        if (m_nextEntry == m_entries.size()) {
            m_pass = folders ? Pass::Files : Pass::Done;
            m_nextEntry = 0;
        }
    }
    if (m_pass != Pass::Done) {
        m_fillTimer.start();
        return;
    }
    // Reached only once every row exists, so findItems sees the whole listing.
    if (m_selectWhenFilled.isEmpty())
        return;
    const QList<QListWidgetItem *> found = m_list->findItems(m_selectWhenFilled, Qt::MatchExactly);
    m_selectWhenFilled.clear();
    if (found.isEmpty())
        return;
    m_list->clearSelection();
    // Selected, made current, scrolled into view and focused, so the named folder is what the user
    // sees.
    found.first()->setSelected(true);
    m_list->setCurrentItem(found.first());
    m_list->scrollToItem(found.first(), QAbstractItemView::EnsureVisible);
    m_list->setFocus(Qt::OtherFocusReason);
}

void AbstractFolderPage::listFolder(const QString &path)
{
    // Callers check that the wizard and its FtpUtil exist before calling this.
    FtpUtil *util = ftpWizard()->ftpUtil();
    // Drops the earlier request's connections, so a late answer to it no longer reaches the page.
    endPageRequest();
    m_requestConnections << connect(util, &FtpUtil::directoryListComplete, this,
                                    &AbstractFolderPage::slotUpdateList);
    m_requestConnections << connect(util, &FtpUtil::directoryListFailed, this,
                                    &AbstractFolderPage::slotListFailed);
    util->listDirectory(path);
}

void AbstractFolderPage::endPageRequest()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_requestConnections))
        disconnect(connection);
    m_requestConnections.clear();
}

void AbstractFolderPage::folderItemActivated(QListWidgetItem *item)
{
    FtpWizard *wizard = ftpWizard();
    if (!wizard || !item || !wizard->ftpUtil() || !(item->flags() & Qt::ItemIsEnabled))
        return;
    // The buttons stay disabled until slotUpdateList or slotListFailed enables them again.
    wizard->setButtonsEnabled(false);
    const QString name = item->text();
    const QString shown = m_currentFolder->text();
    qDebug().noquote() << shown;
    // The shown address moves before the listing arrives; if listing fails, the wizard shows the
    // error and restarts.
    setCurrentPath(QStringLiteral("%1/%2").arg(shown, name));
    const QString relative = relativeOf(shown);
    listFolder(relative.isEmpty() ? name : relative + QLatin1Char('/') + name);
}

void AbstractFolderPage::ftpCdToParentClicked()
{
    const QString shown = m_currentFolder->text();
    const QString parent = shown.left(shown.lastIndexOf(QLatin1Char('/')));
    if (parent.endsWith(QLatin1String(":/")) || m_currentFolder->text().size() <= m_baseUrl.size())
        return;
    FtpWizard *wizard = ftpWizard();
    if (!wizard || !wizard->ftpUtil())
        return;
    wizard->setButtonsEnabled(false);
    setCurrentPath(parent);
    listFolder(relativeOf(parent));
}

std::optional<QString> AbstractFolderPage::askFolderName(const QString &suggestedName)
{
    // An empty optional means the user cancelled.
    if (s_folderNamePrompt)
        return s_folderNamePrompt(suggestedName);
    CFtpFolderDialog dialog(suggestedName, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.folderName();
}

void AbstractFolderPage::ftpMakeDirClicked()
{
    const QStringList names = entryNames();
    const QString suggested = FtpAddress::newFolderSuggestion(names);
    QString name;
    // Asks again until the name is not among entryNames (an exact, case-sensitive match); a
    // cancelled or blank answer leaves without any request.
    for (;;) {
        const std::optional<QString> answer = askFolderName(suggested);
        if (!answer)
            return;
        name = answer->trimmed();
        if (name.isEmpty())
            return;
        if (!names.contains(name))
            break;
        MessageBox::information(this, kProductName,
                                tr("An item with that name already exists in this folder."));
    }

    FtpWizard *wizard = ftpWizard();
    if (!wizard || !wizard->ftpUtil()) {
        MessageBox::information(this, kProductName,
                                tr("Failed to create new folder. You may not have sufficient privileges."));
        return;
    }
    wizard->setButtonsEnabled(false);
    const QString relative = relativeOf(m_currentFolder->text());
    // slotDirectoryMade relists m_pendingFolder, and fillList selects m_rememberedName in it.
    m_pendingFolder = relative;
    m_rememberedName = name;
    FtpUtil *util = wizard->ftpUtil();
    endPageRequest();
    // Only the result of making the folder is connected here; listFolder connects the listing
    // signals afterwards.
    m_requestConnections << connect(util, &FtpUtil::directoryMade, this,
                                    &AbstractFolderPage::slotDirectoryMade);
    util->makeDirectory(relative.isEmpty() ? name : relative + QLatin1Char('/') + name);
}

void AbstractFolderPage::slotDirectoryMade(bool success, const QString &reason)
{
    endPageRequest();
    FtpWizard *wizard = ftpWizard();
    if (success && wizard && wizard->ftpUtil()) {
        listFolder(m_pendingFolder);
        return;
    }
    // No listing follows a failure, so the server's reason, if any, is added after a blank line
    // and the buttons are enabled here.
    QString text = tr("Failed to create new folder. You may not have sufficient privileges.");
    if (!reason.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + reason.trimmed();
    MessageBox::information(this, kProductName, text);
    if (wizard)
        wizard->setButtonsEnabled(true);
}

void AbstractFolderPage::slotUpdateList(const QList<QUrlInfo> &entries)
{
    endPageRequest();
    FtpWizard *wizard = ftpWizard();
    // An empty listing is handled like a failed one: the wizard shows the error and restarts.
    if (entries.isEmpty()) {
        if (wizard)
            wizard->showErrorAndRestart(tr(kListFailed));
    } else {
        // m_rememberedName is passed with every listing, so a folder with that name is selected
        // whenever it appears.
        fillList(entries, m_rememberedName);
    }
    if (wizard)
        wizard->setButtonsEnabled(true);
}

void AbstractFolderPage::slotListFailed(const QString &reason)
{
    endPageRequest();
    if (FtpWizard *wizard = ftpWizard()) {
        // The server's reason follows the fixed text after a blank line.
        wizard->showErrorAndRestart(tr(kListFailed) + QStringLiteral("\n\n") + reason.trimmed());
        wizard->setButtonsEnabled(true);
    }
}

ProjectFolderPage::ProjectFolderPage(QWidget *parent) : AbstractFolderPage(parent)
{
    setTitle(tr("Please select the folder where you would like to store these quillet projects."));
    setSubTitle(tr("All additional projects will be uploaded to this folder."));
    // Later pages read the chosen folder through the field "issuefolder.path".
    registerField(QStringLiteral("issuefolder.path"), currentFolderField());
}

int ProjectFolderPage::nextId() const
{
    // This page always leads to the wizard's page with id 2.
    return 2;
}
