#pragma once
// The commands of zeltool, one file each (Cmd*.cpp). A command's run returns
// the exit status (0 success) or throws (CommandError.h); the unattended
// commands use the statuses of Desatendido.h.

#include "tools/zeltool/CommandLine.h"

namespace zeltool {

Command demoCommand();
Command initCommand();
Command langdbCommand();
Command userCommand();
Command adminCommand();
Command backupCommand();
Command restoreCommand();
Command infoCommand();
Command verifyCommand();
Command checkCommand();
Command backupNowCommand();
Command restoreNowCommand();

} // namespace zeltool
