#pragma once
// The server keys zeltool has met: one line per server, "address:port key"
// with the public key in base64; lines starting with # are comments. The
// first encrypted contact with a server records its key; later contacts must
// meet the same key.

#include <QByteArray>
#include <QString>

#include <utility>

namespace zeltool {

// --known-servers, else $ZEL_KNOWN_SERVERS, else
// $XDG_CONFIG_HOME/zel/known_servers (~/.config/zel/known_servers).
QString defaultKnownServersPath();

class KnownServers {
public:
    explicit KnownServers(QString path)
        : path_(std::move(path))
    {
    }

    const QString& path() const { return path_; }
    // The recorded key of "address:port"; empty when none (or no file).
    QByteArray keyOf(const QString& server) const;
    // Records (or replaces) the key of a server. Throws FileError.
    void remember(const QString& server, const QByteArray& key) const;

private:
    QString path_;
};

} // namespace zeltool
