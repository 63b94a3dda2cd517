#pragma once

#include "FtpManager/QUrlInfo.h"

#include <QList>
#include <QMetaType>
#include <QString>

// What a folder listing came to. Only `listed` says the folder was read whole: a failed listing may hold
// the entries read before it failed, and an empty folder is no failure.
struct RemoteListing
{
    bool listed = false;
    QList<QUrlInfo> entries;
    // Why the folder could not be listed, in the server's or the client's words; empty when listed.
    QString error;
};

Q_DECLARE_METATYPE(RemoteListing)
