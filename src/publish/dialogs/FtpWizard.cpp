/*
 * Drives the FTP profile wizard: the connect page collects server and login fields, the folder
 * page browses the server through the wizard's FtpUtil, and the confirm page takes the public
 * address before accept() stores the profile. Each server request connects its answer signals into
 * m_requestConnections, and endWizardRequest() drops them, so an answer to an earlier request does
 * not reach the slots of a newer one. While a request is out, setButtonsEnabled(false) greys the
 * buttons and page and runs the waiting animation painted beside Back; each answer or failure
 * turns them on again. Failures go through showErrorAndRestart, which returns to the first page
 * with the profile's values refilled and a fresh FtpUtil.
 */
#include "publish/dialogs/FtpWizard.h"

#include "netkit/FailureKind.h"
#include "netkit/FtpClient.h"
#include "platform/ProductName.h"
#include "publish/FtpUtil.h"
#include "publish/dialogs/AbstractFolderPage.h"
#include "publish/dialogs/FtpAddress.h"
#include "publish/dialogs/FtpWizardPages.h"
#include "publish/dialogs/SSLCertificateDlg.h"
#include "widgets/MessageBox.h"
#include "widgets/ModalDialog.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

// Empty unless setFtpUtilPreparer was called; newFtpUtil hands each new FtpUtil to it before use.
std::function<void(FtpUtil *)> FtpWizard::s_ftpUtilPreparer;

namespace {

// QT_TRANSLATE_NOOP only marks the text for translation in the FtpWizard context; FtpWizard::tr
// translates it where it is shown.
const char *const kListFailed = QT_TRANSLATE_NOOP(
    "FtpWizard", "Failed to display remote file list. Please try a different location or contact your server "
                 "administrator for help.");
const char *const kWriteFailed = QT_TRANSLATE_NOOP(
    "FtpWizard",
    "You do not have write permissions for this FTP folder and therefore cannot upload. Please try "
    "a different location or contact your server administrator for help.");

QString withReason(const QString &message, const QString &reason)
{
    // A blank reason adds nothing; otherwise the trimmed reason follows the message after one
    // empty line.
    return reason.trimmed().isEmpty() ? message : message + QStringLiteral("\n\n") + reason.trimmed();
}

// Only failure reasons starting with this prefix are examined further by listFailureMessage; what
// follows it is the server's reply.
const char kLoginFailedPrefix[] = "ERROR LOGIN FAILED - ";

// What a failed first listing tells the user: a server without FTPS and a refused log-in are said as
// such, with the server's own words; anything else as a failed listing.
QString listFailureMessage(const QString &reason)
{
    const QString text = reason.trimmed();
    if (!text.startsWith(QLatin1String(kLoginFailedPrefix)))
        return withReason(FtpWizard::tr(kListFailed), text);
    // The prefix is cut off so the reply itself is tested and shown.
    const QString reply = text.mid(int(qstrlen(kLoginFailedPrefix)));
    if (reply.startsWith(QLatin1String(netkit::kTlsRefusedError))) {
        return withReason(FtpWizard::tr("The server does not offer FTPS (FTP over TLS). Choose Ftp as the "
                                        "protocol, or SFTP when the server offers it."),
                          reply.mid(int(qstrlen(netkit::kTlsRefusedError))));
    }
    // A 530 reply counts as a refused login unless failureKind classes it as a connection limit;
    // that case falls through to the general listing message.
    const bool refused =
        (reply.startsWith(QLatin1String("530")) &&
         netkit::failureKind(reply) != netkit::FailureKind::ConnectionLimit) ||
        reply.startsWith(QLatin1String("authentication failed: wrong user name or password"));
    if (refused) {
        return withReason(
            FtpWizard::tr("The server refused the login. Check the user name and the password."), reply);
    }
    return withReason(FtpWizard::tr(kListFailed), text);
}

QString frameKey(int index)
{
    // One key per frame index in the application-wide QPixmapCache.
    return QStringLiteral("wait_frame:%1").arg(index);
}

} // namespace

FtpWizard::FtpWizard(const QString &profileId, QWidget *parent)
    : QWizard(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_openedId(profileId)
{
    CertificatePrompt::install();
    connect(this, &QWizard::currentIdChanged, this, &FtpWizard::currentIdChanged);
    setWizardStyle(QWizard::ModernStyle);
    setFixedHeight(450);
    // With IndependentPages each page is initialized once and not cleaned up on Back, so values
    // typed earlier stay in their fields.
    setOption(QWizard::IndependentPages, true);

    if (profileId.isEmpty()) {
        // New profiles start encrypted; plain Ftp stays one choice away, with its warning.
        m_profile.useSSL = true;
        m_profile.explicitTLS = true;
    } else {
        FtpInfoHash profiles;
        // A settings file that cannot be loaded, or one without this id, returns here, before the
        // title and pages are set.
        if (!FtpUtil::loadFtpSettings(profiles) || !profiles.contains(profileId))
            return;
        m_profile = profiles.value(profileId);
        // rootFolder is the server's login folder; slotUpdateList learns it from the first
        // listing, and accept() clears it before saving.
        m_profile.rootFolder.clear();
        // Kept so the folder page can open once at the stored folder, and storedWebRootFor can
        // offer the stored web root only while that same folder is chosen.
        m_storedProjectPath = m_profile.projectPath;
        m_storedWebRoot = m_profile.webRoot;
    }

    setWindowTitle(profileId.isEmpty() ? tr("Add Ftp Settings") : tr("Edit Ftp Settings"));
    setPage(ConnectLoginPageId, new ConnectLoginPage(profileId, &m_profile));
    setPage(FolderPageId, new ProjectFolderPage);
    setPage(ConfirmPageId, new ConfirmPage);
    setStartId(ConnectLoginPageId);
    setOption(QWizard::HaveHelpButton, false);

    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                     QWizard::CancelButton});
    // Sets the button texts now; afterwards the connection above repeats this on each page change.
    currentIdChanged(ConnectLoginPageId);
    connect(button(QWizard::NextButton), &QAbstractButton::clicked, this, &FtpWizard::nextClicked);
    connect(button(QWizard::BackButton), &QAbstractButton::clicked, this, &FtpWizard::backClicked);

    loadAnimation();
}

FtpWizard::~FtpWizard()
{
    m_animationTimer.stop();
    endWizardRequest();
}

QString FtpWizard::editProfile(const QString &profileId, QWidget *parent)
{
    FtpWizard wizard(profileId, parent);
    if (ModalDialog::exec(&wizard) != QDialog::Accepted)
        return QString();
    return wizard.connectionId();
}

void FtpWizard::setFtpUtilPreparer(std::function<void(FtpUtil *)> preparer)
{
    s_ftpUtilPreparer = std::move(preparer);
}

QString FtpWizard::storedWebRootFor(const QString &projectPath) const
{
    return !m_storedWebRoot.isEmpty() && projectPath == m_storedProjectPath ? m_storedWebRoot : QString();
}

QString FtpWizard::serverAddress(const FtpInfo &profile)
{
    // Only scheme and host; slotUpdateList later appends the login folder to the base address
    // built from this.
    return (profile.useSFTP ? QStringLiteral("sftp://") : QStringLiteral("ftp://")) + profile.host;
}

QString FtpWizard::connectionId() const
{
    return field(QStringLiteral("connection.id")).toString().trimmed();
}

AbstractFolderPage *FtpWizard::folderPage() const
{
    return qobject_cast<AbstractFolderPage *>(page(FolderPageId));
}

void FtpWizard::loadAnimation()
{
    QImageReader reader(QStringLiteral(":/MainWindow/loading_animation_666_transparent"));
    reader.setDecideFormatFromContent(true);
    // qMax turns a negative count from the reader into zero frames.
    m_frameCount = qMax(0, reader.imageCount());
    for (int i = 0; i < m_frameCount; ++i) {
        const QPixmap frame = QPixmap::fromImage(reader.read());
        m_frames << frame;
        // Frames are kept in m_frames and in the cache; frameAt refills the cache from m_frames
        // when the cache has dropped one.
        QPixmapCache::insert(frameKey(i), frame);
    }
    m_animationTimer.setInterval(100);
    connect(&m_animationTimer, &QTimer::timeout, this, &FtpWizard::frameChanged);
    m_frameIndex = 0;
    m_currentFrame = frameAt(0);
}

QPixmap FtpWizard::frameAt(int index)
{
    QPixmap frame;
    // A missing or null cached frame is taken from m_frames, or left null past its end.
    if (!QPixmapCache::find(frameKey(index), &frame) || frame.isNull()) {
        frame = index < m_frames.size() ? m_frames.at(index) : QPixmap();
        QPixmapCache::insert(frameKey(index), frame);
    }
    return frame;
}

void FtpWizard::frameChanged()
{
    m_currentFrame = frameAt(m_frameIndex);
    // repaint() draws the new frame at once instead of waiting for a queued update.
    repaint();
    // Advances after drawing and wraps at m_frameCount; with no frames the index stays 0.
    m_frameIndex = m_frameCount > 0 ? (m_frameIndex + 1) % m_frameCount : 0;
}

void FtpWizard::paintEvent(QPaintEvent *event)
{
    QWizard::paintEvent(event);
    // Drawn only while a request is out (the timer runs) and there is a frame to draw.
    if (!m_animationTimer.isActive() || m_currentFrame.isNull())
        return;
    QAbstractButton *back = button(QWizard::BackButton);
    const int centre = back->mapTo(this, back->rect().center()).y();
    QPainter painter(this);
    // The frame's own width serves as the left margin; the frame is centred vertically on the Back
    // button's centre.
    painter.drawPixmap(m_currentFrame.width(), int(centre - m_currentFrame.height() / 2.0), m_currentFrame);
}

void FtpWizard::currentIdChanged(int)
{
    setButtonText(QWizard::BackButton, tr("< Back"));
    setButtonText(QWizard::NextButton, tr("Next >"));
    setButtonText(QWizard::FinishButton, tr("Finish"));
    setButtonText(QWizard::CancelButton, tr("Cancel"));
}

void FtpWizard::setButtonsEnabled(bool enabled)
{
    for (const WizardButton which :
         {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton}) {
        if (QAbstractButton *b = button(which))
            b->setEnabled(enabled);
    }
    if (QWizardPage *shown = currentPage()) {
        // Disabling the page stops input to its widgets while an answer is outstanding.
        shown->setEnabled(enabled);
        // Next and Finish follow the page's completeness again.
        if (enabled)
            emit shown->completeChanged();
    }
    if (enabled) {
        m_animationTimer.stop();
    } else {
        m_animationTimer.start();
    }
    update();
}

void FtpWizard::newFtpUtil()
{
    // Parented to the wizard, so it also goes when the wizard is destroyed.
    m_ftpUtil = new FtpUtil(this);
    // "Always trust" during the wizard belongs to the profile it saves.
    connect(m_ftpUtil, &FtpUtil::certificateAlwaysTrusted, this,
            [this](const QString &sha256) { m_profile.trustedCertificateSha256 = sha256; });
    if (s_ftpUtilPreparer)
        s_ftpUtilPreparer(m_ftpUtil);
}

void FtpWizard::readFieldsIntoProfile()
{
    m_profile.useProxy = field(QStringLiteral("connection.useproxy")).toBool();
    m_profile.proxyPort = field(QStringLiteral("connection.proxyport")).toInt();
    m_profile.proxyHost = field(QStringLiteral("connection.proxyhost")).toString().trimmed();
    m_profile.useLogin = field(QStringLiteral("login.usedetails")).toBool();
    m_profile.port = field(QStringLiteral("connection.portnumber")).toInt();
    m_profile.passive = field(QStringLiteral("connection.passive")).toBool();
    m_profile.userName = field(QStringLiteral("login.username")).toString();
    m_profile.password = field(QStringLiteral("login.password")).toString();
    const int protocol = field(QStringLiteral("connection.protocol")).toInt();
    // The protocol field is 0 for Ftp, 1 for FTPS and 2 for SFTP; showErrorAndRestart writes the
    // same mapping back.
    m_profile.useSSL = protocol == 1;
    m_profile.useSFTP = protocol == 2;
    // Encryption 0 means explicit TLS; the mapping is reversed in showErrorAndRestart.
    m_profile.explicitTLS = field(QStringLiteral("connection.encryption")).toInt() == 0;
    m_profile.threadCount = field(QStringLiteral("connection.threadcount")).toInt();

    QString host;
    QString folder;
    FtpAddress::splitServerAddress(field(QStringLiteral("connection.host")).toString(), &host, &folder);
    m_profile.host = host;
    // A typed address without a folder keeps the profile's earlier initialFolder.
    if (!folder.isEmpty())
        m_profile.initialFolder = folder;
}

void FtpWizard::nextClicked()
{
    // The buttons go off first; when m_busy is set a request is already out, and its answer turns
    // them back on.
    setButtonsEnabled(false);
    if (m_busy)
        return;
    AbstractFolderPage *folders = folderPage();
    // On the folder page: a fresh FtpUtil with the fields just read connects and lists the
    // starting folder.
    if (currentId() == FolderPageId) {
        m_busy = true;
        // The old request's connections go before the old FtpUtil is deleted, so nothing from it
        // reaches the wizard's slots.
        endWizardRequest();
        delete m_ftpUtil;
        newFtpUtil();
        readFieldsIntoProfile();
        m_profile.rootFolder.clear();
        m_baseUrl = serverAddress(m_profile);

        m_currentPath = field(QStringLiteral("issuefolder.path")).toString();
        // An edited profile opens at the folder it holds.
        if (m_currentPath.isEmpty() && !m_storedFolderTried && !m_storedProjectPath.isEmpty()) {
            // m_storedFolderTried makes the stored folder a one-time start; later an empty field
            // means the login folder.
            m_storedFolderTried = true;
            m_currentPath = m_storedProjectPath;
        }
        // The page gets the address as shown, before the stripping below.
        folders->setCurrentPath(m_currentPath);
        if (m_currentPath.startsWith(m_baseUrl))
            m_currentPath = m_currentPath.mid(m_baseUrl.size());
        if (m_currentPath.startsWith(QLatin1Char('/')))
            m_currentPath.remove(0, 1);
        folders->setBaseUrl(m_baseUrl);
        // A non-empty problem text rejects the path before any connection is made, and is what the
        // user sees.
        if (const QString problem = FtpInfo::projectPathProblem(m_currentPath); !problem.isEmpty()) {
            // The next try starts at the log-in folder.
            folders->setCurrentPath(QString());
            m_currentPath.clear();
            showErrorAndRestart(problem);
            setButtonsEnabled(true);
            return;
        }
        connectAndList();
        return;
    }
    if (currentId() == ConfirmPageId) {
        // Without an FtpUtil there is nothing to test with, so it is reported as missing write
        // permission.
        if (!m_ftpUtil) {
            showErrorAndRestart(tr(kWriteFailed));
            setButtonsEnabled(true);
            return;
        }
        // The folder shown may come from the server address typed on the first page.
        if (const QString problem = FtpInfo::projectPathProblem(folders->currentRelativePath());
            !problem.isEmpty()) {
            showErrorAndRestart(problem);
            setButtonsEnabled(true);
            return;
        }
        // Picked from every entry name, rows still to come included, so the test folder does not
        // collide with one already there: with "dirTest0" present it is "dirTest1".
        const QString name = FtpAddress::writeTestFolderName(folders->entryNames());
        // At the login folder the relative path is empty, giving "/dirTest0"; the leading slash is
        // removed so the path stays relative.
        QString path = folders->currentRelativePath() + QLatin1Char('/') + name;
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        endWizardRequest();
        // Only the write-test answer is connected; the listing connections were dropped just
        // above.
        m_requestConnections << connect(m_ftpUtil, &FtpUtil::writePermissionTested, this,
                                        &FtpWizard::slotWriteTested);
        m_ftpUtil->testWritePermission(path, name);
        return;
    }
    setButtonsEnabled(true);
}

void FtpWizard::slotWriteTested(bool success, const QString &reason)
{
    endWizardRequest();
    // On failure the wizard goes back to the first page, with the server's reason added to the
    // message.
    if (!success)
        showErrorAndRestart(withReason(tr(kWriteFailed), reason));
    setButtonsEnabled(true);
}

void FtpWizard::backClicked()
{
    setButtonsEnabled(false);
    if (m_busy)
        return;
    // Only on the folder page with an FtpUtil is the shown folder listed again; anywhere else the
    // buttons simply come back.
    if (currentId() != FolderPageId || !m_ftpUtil) {
        setButtonsEnabled(true);
        return;
    }
    m_busy = true;
    // Same stripping as in nextClicked: the shown address becomes a path below the login folder.
    m_currentPath = field(QStringLiteral("issuefolder.path")).toString();
    folderPage()->setCurrentPath(m_currentPath);
    if (m_currentPath.startsWith(m_baseUrl))
        m_currentPath = m_currentPath.mid(m_baseUrl.size());
    if (m_currentPath.startsWith(QLatin1Char('/')))
        m_currentPath.remove(0, 1);
    connectAndList();
}

void FtpWizard::connectAndList()
{
    endWizardRequest();
    // All three connections go into m_requestConnections, so the next endWizardRequest() removes
    // them together.
    m_requestConnections << connect(m_ftpUtil, &FtpUtil::directoryListComplete, this,
                                    &FtpWizard::slotUpdateList);
    m_requestConnections << connect(m_ftpUtil, &FtpUtil::directoryListFailed, this,
                                    &FtpWizard::slotListFailed);
    m_requestConnections << connect(m_ftpUtil, &FtpUtil::waiting, this, &FtpWizard::slotWaiting);
    // Called on every listing, Back included, with the profile as it stands.
    m_ftpUtil->connectToServer(m_profile);
    m_ftpUtil->listDirectory(m_currentPath);
}

void FtpWizard::endWizardRequest()
{
    // std::as_const keeps the range loop from detaching the list.
    for (const QMetaObject::Connection &connection : std::as_const(m_requestConnections))
        disconnect(connection);
    m_requestConnections.clear();
}

void FtpWizard::slotUpdateList(const QList<QUrlInfo> &entries)
{
    m_busy = false;
    endWizardRequest();
    AbstractFolderPage *folders = folderPage();
    // An empty entry list is reported like a failed listing.
    if (entries.isEmpty()) {
        showErrorAndRestart(tr(kListFailed));
    } else {
        if (m_profile.rootFolder.isEmpty() && m_ftpUtil) {
            m_profile.rootFolder = m_ftpUtil->currentDirectory();
            if (!m_profile.rootFolder.isEmpty() && m_profile.rootFolder != QLatin1String("/"))
                m_baseUrl += m_profile.rootFolder.startsWith(QLatin1Char('/'))
                                 ? m_profile.rootFolder
                                 : QLatin1Char('/') + m_profile.rootFolder;
            folders->setBaseUrl(m_baseUrl);
            // The address shown is then the requested folder below that base, else the typed
            // initial folder, else the base itself.
            if (!m_currentPath.isEmpty())
                folders->setCurrentPath(m_baseUrl + QLatin1Char('/') + m_currentPath);
            else
                folders->setCurrentPath(
                    m_profile.initialFolder.isEmpty() ? m_baseUrl : m_baseUrl + m_profile.initialFolder);
        }
        // The page adds the rows in slices, so a large listing returns here at once, with the
        // buttons re-enabled below.
        folders->fillList(entries);
    }
    setButtonsEnabled(true);
}

void FtpWizard::slotListFailed(const QString &reason)
{
    m_busy = false;
    endWizardRequest();
    // listFailureMessage turns login refusals and a missing FTPS into their own messages.
    showErrorAndRestart(listFailureMessage(reason));
    setButtonsEnabled(true);
}

void FtpWizard::slotWaiting(const QString &text)
{
    // Progress texts go only to the debug log; update() repaints the wizard.
    qDebug().noquote() << text;
    update();
}

void FtpWizard::showErrorAndRestart(const QString &message)
{
    m_busy = false;
    // The id is read before restart() and written back below with the other fields, so the first
    // page shows the profile's values again.
    const QString id = field(QStringLiteral("connection.id")).toString();
    m_animationTimer.stop();
    MessageBox::information(this, kProductName, message);
    restart();
    endWizardRequest();
    // deleteLater, because this runs from inside one of the old FtpUtil's failure signals.
    if (m_ftpUtil)
        m_ftpUtil->deleteLater();
    newFtpUtil();

    // Same protocol and encryption numbering as readFieldsIntoProfile.
    setField(QStringLiteral("connection.protocol"), m_profile.useSFTP ? 2 : (m_profile.useSSL ? 1 : 0));
    setField(QStringLiteral("connection.encryption"), m_profile.explicitTLS ? 0 : 1);
    setField(QStringLiteral("connection.useproxy"), m_profile.useProxy);
    setField(QStringLiteral("connection.proxyport"), m_profile.proxyPort);
    setField(QStringLiteral("connection.proxyhost"), m_profile.proxyHost);
    setField(QStringLiteral("connection.portnumber"), m_profile.port);
    setField(QStringLiteral("connection.passive"), m_profile.passive);
    setField(QStringLiteral("connection.host"), m_profile.host);
    setField(QStringLiteral("connection.id"), id);
    setField(QStringLiteral("login.username"), m_profile.userName);
    setField(QStringLiteral("login.password"), m_profile.password);
    setField(QStringLiteral("login.usedetails"), m_profile.useLogin);
    setField(QStringLiteral("connection.threadcount"), m_profile.threadCount);
}

void FtpWizard::accept()
{
    // The chosen project path is checked again before anything is saved.
    if (const QString problem = FtpInfo::projectPathProblem(m_profile.projectPath); !problem.isEmpty()) {
        MessageBox::information(this, kProductName, problem);
        return;
    }
    QString webRoot;
    if (!FtpAddress::deriveWebRoot(field(QStringLiteral("confirm.issueHttpEdit")).toString(), &webRoot)) {
        MessageBox::information(this, kProductName,
                                tr("Enter the public http or https address of this folder."));
        return;
    }
    m_profile.webRoot = webRoot;
    qDebug().noquote() << webRoot;

    FtpInfoHash profiles;
    QString loadError;
    // Checked before loading: a file present before a failed load and gone after it was moved
    // aside, the only case worth a warning.
    const bool fileThere = QFileInfo::exists(FtpUtil::settingsFilePath());
    if (!FtpUtil::loadFtpSettings(profiles, &loadError) && fileThere &&
        !QFileInfo::exists(FtpUtil::settingsFilePath())) {
        // The file could not be read and was moved aside; the new set starts without it. (No file yet, or
        // one without profiles, is nothing to tell.)
        MessageBox::warning(this, kProductName, loadError);
    }
    const QString newId = connectionId();
    // Only a changed name can collide; saving under the opened name replaces that profile without
    // asking.
    if (newId != m_openedId && profiles.contains(newId)) {
        const auto answer = MessageBox::question(
            this, kProductName,
            tr("A profile named \"%1\" already exists. Do you want to replace it?").arg(newId));
        if (answer != QMessageBox::Yes)
            return;
    }
    FtpInfo stored = m_profile;
    // The login folder belongs to one connection and is learnt again each time, so it is not
    // saved.
    stored.rootFolder.clear();
    // Stops a rename that would leave the password behind: it was not read from the keyring and
    // none was typed.
    if (stored.passwordUnread && stored.password.isEmpty() && !m_openedId.isEmpty() && newId != m_openedId) {
        // The secret stays under the old name in the keyring, which cannot be read to move it.
        MessageBox::warning(this, kProductName,
                            tr("The keyring could not be read, so this profile's password cannot move to "
                               "its new name. Unlock the keyring, or type the password again."));
        return;
    }
    FtpInfoHash updated = profiles;
    // A renamed profile drops its entry under the old name, so it is stored once.
    if (newId != m_openedId)
        updated.remove(m_openedId);
    updated.insert(newId, stored);

    QString saveError;
    QString notice;
    // The save may succeed with a notice, shown as a warning before the wizard closes.
    if (!FtpUtil::saveFtpSettings(updated, &saveError, &notice)) {
        MessageBox::critical(this, kProductName, withReason(tr("Failed to save FTP Settings"), saveError));
        return;
    }
    if (!notice.isEmpty())
        MessageBox::warning(this, kProductName, notice);
    // m_openedId follows the saved name, so it now names the stored profile.
    m_openedId = newId;
    QWizard::accept();
}
