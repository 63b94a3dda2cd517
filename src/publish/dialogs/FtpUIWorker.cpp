#include "publish/dialogs/FtpUIWorker.h"

#include "publish/FtpUtil.h"
#include "publish/PublicationRecord.h"

#include <QDebug>

#include <algorithm>

FtpUIWorker::FtpUIWorker(int projectId, RemoteOperation operation, const QString &oldName,
                         const QString &newName, QObject *parent)
    : QObject(parent), m_projectId(projectId), m_operation(operation), m_oldName(oldName), m_newName(newName)
{}

FtpUIWorker::~FtpUIWorker()
{
    delete m_ftpUtil;
}

void FtpUIWorker::setProfile(const QString &profileId, const std::optional<FtpInfo> &profile,
                             const QString &problem, bool placeUnrecorded)
{
    m_profileId = profileId;
    m_profile = profile;
    m_problem = problem;
    m_placeUnrecorded = placeUnrecorded;
}

QString FtpUIWorker::publishedFolderPath(const FtpInfo &profile, const QString &name)
{
    const QString folder = profile.projectFolder();
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

void FtpUIWorker::performOperation()
{
    if (!m_profile) {
        finish(false, m_problem);
        return;
    }
    if (const QString problem = FtpInfo::projectPathProblem(m_profile->projectPath); !problem.isEmpty()) {
        finish(false, problem);
        return;
    }
    m_ftpUtil = new FtpUtil;
    m_ftpUtil->setProfileId(m_profileId);
    m_ftpUtil->connectToServer(m_profile);
    if (!m_placeUnrecorded) {
        act();
        return;
    }
    // The profile's folder may have moved while its web address stayed: a folder of the demo's name there
    // may be anyone's. Every publication leaves its checksum file.
    const QString oldPath = publishedFolderPath(*m_profile, m_oldName);
    listThen(oldPath, [this, oldPath](const QList<QUrlInfo> &entries) {
        const bool published = std::any_of(entries.cbegin(), entries.cend(), [](const QUrlInfo &entry) {
            return entry.name() == QLatin1String(PublicationRecord::kChecksumFile) && entry.isFile() &&
                   !entry.isDir();
        });
        if (!published) {
            finish(false, PublicationRecord::unknownPlaceText(oldPath));
            return;
        }
        // An FTP listing leaves the session in the listed folder, and folder commands go from where the
        // session is: back to the log-in folder first. SFTP sessions stay in theirs.
        if (m_profile->useSFTP)
            act();
        else
            listThen(QString(), [this](const QList<QUrlInfo> &) { act(); });
    });
}

void FtpUIWorker::listThen(const QString &folder, const std::function<void(const QList<QUrlInfo> &)> &next)
{
    connect(m_ftpUtil, &FtpUtil::directoryListFailed, this, [this](const QString &reason) {
        disconnect(m_ftpUtil, nullptr, this, nullptr);
        finish(false, reason);
    });
    connect(m_ftpUtil, &FtpUtil::directoryListComplete, this, [this, next](const QList<QUrlInfo> &entries) {
        disconnect(m_ftpUtil, nullptr, this, nullptr);
        next(entries);
    });
    m_ftpUtil->listDirectory(folder);
}

void FtpUIWorker::act()
{
    const QString oldPath = publishedFolderPath(*m_profile, m_oldName);
    if (m_operation == RemoteOperation::Rename) {
        connect(m_ftpUtil, &FtpUtil::directoryRenamed, this, &FtpUIWorker::finish);
        m_ftpUtil->renameDirectory(oldPath, m_oldName, m_newName);
    } else {
        connect(m_ftpUtil, &FtpUtil::directoryRemoved, this, &FtpUIWorker::finish);
        m_ftpUtil->removeDirectory(oldPath, m_oldName);
    }
}

void FtpUIWorker::finish(bool success, const QString &reason)
{
    if (m_finished)
        return;
    m_finished = true;
    if (!success)
        qWarning().noquote() << "Remote operation on project" << m_projectId << "failed:" << reason;
    // Not deleted at once: the answer may come from inside one of its own signals.
    if (m_ftpUtil) {
        disconnect(m_ftpUtil, nullptr, this, nullptr);
        m_ftpUtil->deleteLater();
        m_ftpUtil = nullptr;
    }
    emit operationFinished(success, reason);
}
