#pragma once
// The error the remote side of the engine raises: an engine code and a text.

#include <QString>
#include <stdexcept>

namespace zel {

class RemoteError : public std::runtime_error {
public:
    RemoteError(int code, const QString& message);

    int code() const { return code_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int code_;
};

// The standard text of the client-side failures (cannot connect, connection lost).
QString remoteErrorText(int code);

// Raised for bytes that break the protocol; the connection carrying them is closed.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zel
