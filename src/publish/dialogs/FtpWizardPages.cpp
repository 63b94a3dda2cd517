/*
 * Builds the first and last pages of the FTP profile wizard. ConnectLoginPage fills its widgets
 * from the stored profile and registers each one as a wizard field, so the wizard reads the
 * entries back by field name. ConfirmPage reads the chosen folder from the wizard's folder page
 * each time it is shown. It writes that folder into the wizard's profile and proposes a web
 * address for it. Finish stays off until that address yields a web root.
 */
#include "publish/dialogs/FtpWizardPages.h"

#include "platform/CoreDumps.h"
#include "platform/ProductName.h"
#include "publish/dialogs/AbstractFolderPage.h"
#include "publish/dialogs/FtpAddress.h"
#include "publish/dialogs/FtpWizard.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

FTPAdvancedSettings::FTPAdvancedSettings(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
}

// The user name and password edits are created without a parent; adding them to the grid installed
// on m_loginGroup makes the group their parent.
ConnectLoginPage::ConnectLoginPage(const QString &profileId, FtpInfo *profile, QWidget *parent)
    : QWizardPage(parent), m_nameEdit(new QLineEdit(this)), m_addressEdit(new QLineEdit(this)),
      m_loginGroup(new QGroupBox(tr("&Use FTP Login Details"), this)), m_userNameEdit(new QLineEdit),
      m_passwordEdit(new QLineEdit), m_advanced(new FTPAdvancedSettings(this))
{
    auto *nameLabel = new QLabel(tr("&Name"), this);
    nameLabel->setBuddy(m_nameEdit);
    auto *addressLabel = new QLabel(tr("&Ftp server address"), this);
    addressLabel->setBuddy(m_addressEdit);
    m_loginGroup->setFlat(true);
    m_loginGroup->setStyleSheet(QStringLiteral("QGroupBox{border: none;}"));
    m_loginGroup->setCheckable(true);
    auto *userLabel = new QLabel(tr("&Username:"));
    userLabel->setBuddy(m_userNameEdit);
    auto *passwordLabel = new QLabel(tr("&Password:"));
    passwordLabel->setBuddy(m_passwordEdit);
    m_passwordEdit->setEchoMode(QLineEdit::Password);

    setTitle(
        tr("Please add your FTP login details to automatically upload your %1 project.").arg(kProductName));
    setSubTitle(QStringLiteral(" "));

    FTPAdvancedSettings *a = m_advanced;
    a->ui_labelProtocol->setBuddy(a->ui_comboProtocol);
    a->ui_labelEncryption->setBuddy(a->ui_comboEncryption);
    a->ui_labelPassive->setBuddy(a->ui_chkPassive);
    a->ui_labelPort->setBuddy(a->ui_spinPort);
    a->ui_labelConnections->setBuddy(a->ui_spinConnections);
    a->ui_labelProxyHost->setBuddy(a->ui_leProxyHost);
    a->ui_labelProxyPort->setBuddy(a->ui_sbProxyPort);
    a->ui_labelPort->setFixedWidth(70);
    a->ui_labelProxyPort->setFixedWidth(70);
    // The port ranges cover every TCP port. The defaults 21 and 8080 set here are replaced further
    // down by the profile's stored port and proxy port.
    a->ui_spinPort->setRange(0, 65535);
    a->ui_spinPort->setValue(21);
    a->ui_spinPort->setAccelerated(true);
    a->ui_spinPort->setFixedWidth(70);
    a->ui_sbProxyPort->setRange(0, 65535);
    a->ui_sbProxyPort->setValue(8080);
    a->ui_sbProxyPort->setAccelerated(true);
    a->ui_sbProxyPort->setMinimumWidth(0);
    a->ui_sbProxyPort->setFixedWidth(70);

    // The trailing asterisk marks the field mandatory, so QWizard rechecks completeness whenever
    // its text changes. That recheck is what lets the overridden isComplete, which ignores
    // surrounding spaces, switch Next on and off; field() takes the name without the asterisk.
    registerField(QStringLiteral("connection.id*"), m_nameEdit);
    registerField(QStringLiteral("connection.host*"), m_addressEdit);
    // QGroupBox has no default field property in QWizard, so its checked state is named
    // explicitly; the same holds for the proxy group box below.
    registerField(QStringLiteral("login.usedetails"), m_loginGroup, "checked");
    registerField(QStringLiteral("login.username"), m_userNameEdit);
    registerField(QStringLiteral("login.password"), m_passwordEdit);
    // A combo box field holds its current index, so the protocol is read back as 0, 1 or 2 rather
    // than as text.
    registerField(QStringLiteral("connection.protocol"), a->ui_comboProtocol);
    registerField(QStringLiteral("connection.encryption"), a->ui_comboEncryption);
    registerField(QStringLiteral("connection.passive"), a->ui_chkPassive);
    registerField(QStringLiteral("connection.portnumber"), a->ui_spinPort);
    registerField(QStringLiteral("connection.threadcount"), a->ui_spinConnections);
    registerField(QStringLiteral("connection.useproxy"), a->ui_gbProxy, "checked");
    registerField(QStringLiteral("connection.proxyhost"), a->ui_leProxyHost);
    registerField(QStringLiteral("connection.proxyport"), a->ui_sbProxyPort);

    auto *grid = new QGridLayout;
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_nameEdit, 0, 1);
    grid->addWidget(addressLabel, 1, 0);
    grid->addWidget(m_addressEdit, 1, 1);
    grid->setRowMinimumHeight(3, 20);
    auto *loginGrid = new QGridLayout(m_loginGroup);
    loginGrid->addWidget(userLabel, 0, 0);
    loginGrid->addWidget(m_userNameEdit, 0, 1);
    loginGrid->addWidget(passwordLabel, 1, 0);
    loginGrid->addWidget(m_passwordEdit, 1, 1);
    loginGrid->setContentsMargins(9, 25, 9, 9);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_loginGroup);
    layout->addWidget(m_advanced);

    m_nameEdit->setText(profileId);
    a->ui_spinPort->setValue(profile->port);
    a->ui_chkPassive->setChecked(profile->passive);
    a->ui_gbProxy->setChecked(profile->useProxy);
    a->ui_sbProxyPort->setValue(profile->proxyPort);
    a->ui_leProxyHost->setText(profile->proxyHost);
    a->ui_spinConnections->setValue(profile->threadCount);
    // The address box shows the host with the initial folder appended directly, so host h with
    // initial folder /pub appears as h/pub.
    m_addressEdit->setText(profile->host + profile->initialFolder);
    m_userNameEdit->setText(profile->userName);
    // The first character typed is a password held in memory, long before a save would call this.
    connect(m_passwordEdit, &QLineEdit::textChanged, this, [](const QString &text) {
        // An empty text, as at the start, does not trigger the call; only a non-empty password
        // does.
        if (!text.isEmpty())
            keepSecretsOutOfCoreDumps();
    });
    // This is set after the handler above is connected, so a stored non-empty password also
    // triggers keepSecretsOutOfCoreDumps.
    m_passwordEdit->setText(profile->password);
    // The hint appears only when the keyring read failed and left no password, so an empty box is
    // not mistaken for an empty password.
    if (profile->passwordUnread && profile->password.isEmpty())
        m_passwordEdit->setPlaceholderText(tr("In the keyring, which could not be read"));
    m_loginGroup->setChecked(profile->useLogin);

    // The stored port stays as it is, whatever the protocol: a server's SSH port is not always 22.
    if (profile->useSSL) {
        // Combo indices are 0 for plain FTP, 1 for the SSL protocol and 2 for SFTP, as in
        // showProtocol and slotProtocolIndexChanged. useSSL is tested first, so it wins when both
        // flags are set. The encryption index is 0 for explicit TLS and 1 otherwise.
        a->ui_comboProtocol->setCurrentIndex(1);
        a->ui_comboEncryption->setCurrentIndex(profile->explicitTLS ? 0 : 1);
    } else if (profile->useSFTP) {
        a->ui_comboProtocol->setCurrentIndex(2);
    } else {
        a->ui_comboProtocol->setCurrentIndex(0);
    }
    // This is called directly because the index slot is connected only afterwards. Setting the
    // stored index therefore does not run slotProtocolIndexChanged, which would overwrite the
    // stored port with 21 or 22.
    showProtocol(a->ui_comboProtocol->currentIndex());
    connect(a->ui_comboProtocol, &QComboBox::currentIndexChanged, this,
            &ConnectLoginPage::slotProtocolIndexChanged);
}

void ConnectLoginPage::showProtocol(int index)
{
    // Encryption can be chosen only for index 1. On SFTP (index 2) the row stays visible but is
    // disabled, and on plain FTP (index 0) it is hidden.
    m_advanced->ui_labelEncryption->setEnabled(index == 1);
    m_advanced->ui_comboEncryption->setEnabled(index == 1);
    // Plain Ftp has no encryption to choose: its warning takes that row, so no row gets squeezed.
    m_advanced->ui_labelEncryption->setVisible(index != 0);
    m_advanced->ui_comboEncryption->setVisible(index != 0);
    m_advanced->ui_labelPlainWarning->setVisible(index == 0);
}

void ConnectLoginPage::slotProtocolIndexChanged(int index)
{
    showProtocol(index);
    // Only a protocol change by the user resets the port: 22 for SFTP and 21 for the other two.
    // Switching from SFTP to the SSL protocol, for example, sets 21.
    m_advanced->ui_spinPort->setValue(index == 2 ? 22 : 21);
}

bool ConnectLoginPage::isComplete() const
{
    // Both fields are trimmed, so a name or host made only of spaces keeps Next off.
    return !field(QStringLiteral("connection.host")).toString().trimmed().isEmpty() &&
           !field(QStringLiteral("connection.id")).toString().trimmed().isEmpty();
}

int ConnectLoginPage::nextId() const
{
    // The next page is always the folder page, FolderPageId.
    return 1;
}

ConfirmPage::ConfirmPage(QWidget *parent)
    : QWizardPage(parent), m_httpEdit(new QLineEdit(this)), m_ftpLocation(new QTextEdit(this)),
      m_addressHint(new QLabel(this))
{
    setTitle(tr("Confirm your upload settings."));
    setSubTitle(tr("To save these settings, click Finish."));

    const QString labelStyle = QStringLiteral("font: 12px \"Arial\";");
    auto *httpLabel = new QLabel(tr("Demo http address:"), this);
    httpLabel->setBuddy(m_httpEdit);
    httpLabel->setStyleSheet(labelStyle);
    m_httpEdit->setAlignment(Qt::AlignRight);
    m_httpEdit->setFixedHeight(23);
    m_httpEdit->setStyleSheet(QStringLiteral("*{border: 1px solid #aaaaaa;border-radius: 2px;}"));
    auto *suffix = new QLabel(QStringLiteral("/project/index.html"), this);
    suffix->setFixedWidth(120);
    auto *ftpLabel = new QLabel(tr("&Demo ftp location:"), this);
    ftpLabel->setBuddy(m_ftpLocation);
    ftpLabel->setStyleSheet(labelStyle);
    m_ftpLocation->setReadOnly(true);
    m_ftpLocation->setFixedHeight(23);
    m_ftpLocation->setLineWrapMode(QTextEdit::NoWrap);
    m_ftpLocation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ftpLocation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ftpLocation->setStyleSheet(
        QStringLiteral("QTextEdit{font: 12px \"Arial\"; border: 1px solid #aaaaaa; background: transparent;}"
                       "QTextEdit:hover{border: 1px solid #aaaaaa; border-radius: 2px;}"));
    m_addressHint->setText(tr("Enter the public http or https address of this folder."));
    m_addressHint->setStyleSheet(QStringLiteral("color: #b35900;"));
    // The hint starts hidden; the text handler shows it while the address fails isComplete.
    m_addressHint->setVisible(false);

    auto *grid = new QGridLayout;
    grid->addWidget(httpLabel, 0, 0);
    grid->addWidget(m_httpEdit, 0, 1);
    grid->addWidget(suffix, 0, 2);
    grid->addWidget(ftpLabel, 1, 0);
    grid->addWidget(m_ftpLocation, 1, 1, 1, 2);
    grid->addWidget(m_addressHint, 2, 1, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);

    registerField(QStringLiteral("confirm.issueHttpEdit*"), m_httpEdit);
    // Emitting completeChanged here makes the wizard re-ask isComplete on every keystroke, so
    // Finish follows the address check.
    connect(m_httpEdit, &QLineEdit::textChanged, this, [this] {
        m_addressHint->setVisible(!isComplete());
        emit completeChanged();
    });
}

void ConfirmPage::setVisible(bool visible)
{
    // The base class is called first so the page is actually shown or hidden. The proposal is
    // recomputed on every show, so returning with another folder refreshes it and also replaces
    // any address typed earlier.
    QWizardPage::setVisible(visible);
    auto *ftpWizard = qobject_cast<FtpWizard *>(wizard());
    if (!visible || !ftpWizard)
        return;
    FtpInfo &profile = ftpWizard->profile();
    qDebug().noquote() << "FTP Host Name is - " + profile.host;
    qDebug().noquote() << "Root Directory is - " + profile.rootFolder;

    QString projectPath = ftpWizard->folderPage()->currentRelativePath();
    // Leading slashes are stripped so the path is relative: "//demo" becomes "demo", and "/"
    // becomes empty for the login folder.
    while (projectPath.startsWith(QLatin1Char('/')))
        projectPath.remove(0, 1);
    profile.projectPath = projectPath;

    // The stored address is reused only when storedWebRootFor finds the stored folder. Otherwise
    // an address is proposed from the host, the SSL flag and the folder.
    const QString stored = ftpWizard->storedWebRootFor(projectPath);
    m_httpEdit->setText(
        stored.isEmpty() ? FtpAddress::proposeWebAddress(profile.host, profile.useSSL, projectPath) : stored);
    // The folder as the server names it, web-root folder included: that is where the files go.
    QString location = FtpWizard::serverAddress(profile);
    // With an empty path the location is just the server address, giving "<server>/project/".
    if (!projectPath.isEmpty())
        location += QLatin1Char('/') + projectPath;
    m_ftpLocation->setPlainText(QStringLiteral("%1/project/").arg(location));
}

bool ConfirmPage::isComplete() const
{
    QString webRoot;
    // The derived web root is discarded here; only whether derivation succeeds matters.
    return FtpAddress::deriveWebRoot(m_httpEdit->text(), &webRoot);
}

int ConfirmPage::nextId() const
{
    // -1 makes this the final page, so the wizard offers Finish instead of Next.
    return -1;
}
