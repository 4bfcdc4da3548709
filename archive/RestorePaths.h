#pragma once
// Where a restore writes a stored file. Stored names are full paths of either
// platform ("c:\data\bdusers.dat", "/srv/datos/bdusers.dat"); whatever a name
// holds, a file restored into a destination folder lands inside that folder.

#include <QByteArrayView>
#include <QString>

namespace zel::archive {

// The target of a stored name: with destDir (ending with a separator), destDir
// plus the name's last part (after the last "\" or "/"), or with fullPath
// destDir plus the whole name without its drive ("c:") and leading separators;
// without destDir, the stored path itself, which must then be absolute. Empty
// when the name cannot be restored safely: an empty part, "." or "..", or a
// zero byte.
QString restoreTarget(QByteArrayView storedName, const QString& destDir, bool fullPath);

// path with every name that exists in another ASCII case replaced by the
// existing one, from the root down; names that do not exist stay as they are.
QString matchExistingCase(const QString& path);

} // namespace zel::archive
