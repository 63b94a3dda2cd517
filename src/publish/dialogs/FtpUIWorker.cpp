#include "publish/dialogs/FtpUIWorker.h"

#include "publish/FtpUtil.h"

#include <QDebug>

FtpUIWorker::FtpUIWorker(int projectId, RemoteOperation operation, const QString &oldName,
                         const QString &newName, QObject *parent)
    : QObject(parent), m_projectId(projectId), m_operation(operation), m_oldName(oldName), m_newName(newName)
{}

FtpUIWorker::~FtpUIWorker()
{
    delete m_ftpUtil;
}

void FtpUIWorker::setProfile(const QString &profileId, const std::optional<FtpInfo> &profile,
                             const QString &problem)
{
    m_profileId = profileId;
    m_profile = profile;
    m_problem = problem;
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
