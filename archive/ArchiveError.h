#pragma once
// The failures that the archive engine raises to its caller instead of
// reporting them as error codes.

#include <QString>
#include <stdexcept>

namespace zel::archive {

class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace zel::archive
