#pragma once
// The server's log file: one time-stamped line per event, appended.

#include <QString>

#include <mutex>

namespace zel::server {

class ServerLog {
public:
    explicit ServerLog(const QString& path);
    void write(const QString& line);

private:
    std::mutex mutex_;
    QString path_;
};

} // namespace zel::server
