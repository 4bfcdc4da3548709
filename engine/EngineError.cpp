/*
 * Keeps the code, the message and the table name, and gives what() the same message text as a
 * std::string.
 */
#include "engine/EngineError.h"

namespace zel {

EngineError::EngineError(int code, const QString& message, const QString& tableName)
    : std::runtime_error(message.toStdString()), code_(code), message_(message), tableName_(tableName)
{
}

} // namespace zel
