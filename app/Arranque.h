#pragma once
// The console's start-up steps before the application object exists.

#include <QString>

namespace zel {

// Module initialisation: Comun (from the command line) and the program's date
// and time formats.
void initialiseModules(int argc, char* argv[]);

enum class InstanceLockState { Taken, HeldByAnother, Unavailable };
// Takes the single-instance lock keyed by Titulo_Corto for the rest of the
// process's life. Unless it is Taken the program must end at once, through
// secondStart.
InstanceLockState takeInstanceLock();
// The socket through which a second start reaches the copy holding the lock.
QString instanceSocketPath();
// The end of a start that did not take the lock: asks the running copy to
// bring its window to the front and tells the user on standard error.
// Returns the exit status: 0 when another copy holds the lock, 1 when the
// lock could not be had at all.
int secondStart(InstanceLockState state);

// The current folder becomes the program's folder.
void enterProgramFolder();

} // namespace zel
