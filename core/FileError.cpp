/*
 * Keeps the message both as a QString and, for what(), as a standard string.
 */
#include "core/FileError.h"

namespace zel {

FileError::FileError(const QString& message, const QString& path, int code)
    : std::runtime_error(message.toStdString()), message_(message), path_(path), code_(code)
{
}

} // namespace zel
