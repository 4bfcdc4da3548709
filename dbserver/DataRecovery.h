#pragma once
// Before the server lets users at the data: what an interrupted restore or
// structure check left in the installation (DbServer's parent folder) is
// undone, or finished, by its recovery journal.

#include <QString>

namespace zel::server {

class ServerLog;

// Recovers the interrupted operations of the installation whose DbServer
// folder is serverFolder, logging what it found and did. Returns an empty
// text, or why the server must stay inactive (naming where the originals are).
QString recoverInterruptedOperations(const QString& serverFolder, ServerLog& log);

} // namespace zel::server
