#pragma once
// The console's start-up steps before the application object exists.

namespace zel {

// Module initialisation: Comun (from the command line) and the program's date
// and time formats.
void initialiseModules(int argc, char* argv[]);
// Takes the single-instance lock keyed by Titulo_Corto for the rest of the
// process's life. False when another copy holds it (or the lock cannot be
// had): the program must then end at once, silently.
bool takeInstanceLock();
// The current folder becomes the program's folder.
void enterProgramFolder();

} // namespace zel
