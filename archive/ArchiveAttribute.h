#pragma once
// The archive attribute of a file, emulated: an extended attribute records the
// modification time and size the file had when it was last archived. The
// attribute is set while that record is missing or no longer matches, that is,
// from the file's creation or last change until it is archived. On a file
// system without extended attributes every file counts as changed.

#include <QString>

namespace zel::archive {

bool hasArchiveAttribute(const QString& path);
// Records the file as archived; its other attributes and times stay as they
// are. Returns false when that cannot be recorded.
bool clearArchiveAttribute(const QString& path);
// Marks the file as changed since it was last archived.
bool setArchiveAttribute(const QString& path);

} // namespace zel::archive
