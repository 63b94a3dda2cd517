#pragma once

#include "model/Document.h"
#include "publish/FtpInfo.h"

#include <QString>

#include <optional>

// Where a demo was published: recorded from the profile after a publication that succeeded, and the way
// back there for a remote rename or removal. The profile the demo names now may point elsewhere: a
// publication through another profile may have failed, or the profile may have been edited since.
namespace PublicationRecord {

// The checksum file every publication leaves in its folder.
inline constexpr char kChecksumFile[] = "crc.json";

// The place a publication through `profile` reaches.
Document::PublishedPlace placeOf(const QString &profileId, const FtpInfo &profile);

// "<web root>/<name>/index.html", the name percent-encoded as one path segment, one "/" after the root;
// empty when the web root is no http(s) address or the name is no folder name.
QString publishedAddress(const QString &webRoot, const QString &name);

// The profile that reaches the folder `folderName` the demo was last published to. None, with the reason
// in `problem`, when that profile is gone or names another server or folder now. A demo from before places
// were recorded falls back on the profile it names, but only when a publication of `folderName` through
// that profile would give exactly the demo's stored address; `unrecorded` is then set, and the folder is
// the publication only where it holds its checksum file (kChecksumFile).
std::optional<FtpInfo> profileFor(const Document &document, const QString &folderName,
                                  const FtpInfoHash &profiles, QString *profileId, QString *problem,
                                  bool *unrecorded = nullptr);

// The reason a folder that was not recorded as the demo's publication is not taken for it.
QString unknownPlaceText(const QString &folder);

} // namespace PublicationRecord
