#pragma once
// Which client addresses may log in: a blocked address never; otherwise the
// authorised list decides. "*" stands for every address in either list. Entries are
// IPv4 addresses; leading zeros of a group are ignored, as are empty entries.

#include <QString>
#include <QStringList>

namespace zel::server {

bool addressAllowed(const QString& address, const QStringList& authorised, const QStringList& blocked);

} // namespace zel::server
