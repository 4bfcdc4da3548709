#pragma once
// Which client addresses may log in: a blocked address never; otherwise the
// authorised list decides. "*" stands for every address in either list. Entries are
// IPv4 addresses; leading zeros of a group are ignored, as are empty entries.

#include <QString>
#include <QStringList>

namespace zel::server {

bool addressAllowed(const QString& address, const QStringList& authorised, const QStringList& blocked);
// True for a connection from the server's own machine through its loopback
// address 127.0.0.1, the one local clients use unless told otherwise.
bool isLoopback(const QString& address);

} // namespace zel::server
