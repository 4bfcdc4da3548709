#pragma once
// The failure of a file operation: the file's path, a message for the user and
// the system's error number taken where the operation failed.

#include <QString>
#include <stdexcept>

namespace zel {

class FileError : public std::runtime_error {
public:
    // code: the errno of the failed call; 0 when the system told none.
    FileError(const QString& message, const QString& path, int code = 0);

    const QString& message() const { return message_; }
    const QString& path() const { return path_; }
    int code() const { return code_; }

private:
    QString message_;
    QString path_;
    int code_ = 0;
};

} // namespace zel
