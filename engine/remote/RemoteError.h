#pragma once
// The error the remote side of the engine raises: an engine code and a text.

#include "engine/EngineError.h"

#include <QString>
#include <stdexcept>

namespace zel {

// An engine error that came from (or concerns) the server link.
class RemoteError : public EngineError {
public:
    RemoteError(int code, const QString& message, const QString& tableName = {})
        : EngineError(code, message, tableName)
    {
    }
};

// The standard text of the client-side failures (cannot connect, connection lost).
QString remoteErrorText(int code);

// Raised for bytes that break the protocol; the connection carrying them is closed.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zel
