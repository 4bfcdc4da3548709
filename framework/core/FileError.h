#pragma once
// The failure of a file operation: the file's path and a message for the user.

#include <QString>
#include <stdexcept>

namespace zel {

class FileError : public std::runtime_error {
public:
    FileError(const QString& message, const QString& path);

    const QString& message() const { return message_; }
    const QString& path() const { return path_; }

private:
    QString message_;
    QString path_;
};

} // namespace zel
