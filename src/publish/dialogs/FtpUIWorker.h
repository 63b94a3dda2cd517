#pragma once

#include "FtpManager/QUrlInfo.h"
#include "publish/FtpInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class FtpUtil;

// What the remote-operations dialog does to a published folder.
enum class RemoteOperation { Rename, Remove };

// Renames or removes one published folder on the server through an FtpUtil of its own. Lives on the GUI
// thread, as the library it uses does; performOperation() starts the work, operationFinished() ends it once,
// whatever happened. The profile is looked up by the caller and handed over before the work starts.
class FtpUIWorker : public QObject
{
    Q_OBJECT
public:
    FtpUIWorker(int projectId, RemoteOperation operation, const QString &oldName, const QString &newName,
                QObject *parent = nullptr);
    ~FtpUIWorker() override;

    // The profile that reaches where the demo was published, and its id; without one the worker does
    // nothing and fails with `problem`. With `placeUnrecorded` (the demo does not record where it was
    // published), the folder is acted on only when it holds the publication's checksum file.
    void setProfile(const QString &profileId, const std::optional<FtpInfo> &profile, const QString &problem,
                    bool placeUnrecorded = false);

    // The folder the operation acts on: "<project folder>/<name>" below the log-in folder, as the upload
    // put it there.
    static QString publishedFolderPath(const FtpInfo &profile, const QString &name);

public slots:
    void performOperation();

signals:
    void operationFinished(bool success, QString reason);

private:
    void finish(bool success, const QString &reason);
    void act();
    // Lists `folder` below the log-in folder and goes on with its entries, or finishes with the failure.
    void listThen(const QString &folder, const std::function<void(const QList<QUrlInfo> &)> &next);

    int m_projectId;
    RemoteOperation m_operation;
    QString m_oldName;
    QString m_newName;
    QString m_profileId;
    std::optional<FtpInfo> m_profile;
    QString m_problem;
    bool m_placeUnrecorded = false;
    FtpUtil *m_ftpUtil = nullptr;
    bool m_finished = false;
};
