#pragma once
// The console's whole run: start-up steps, the main window, the event loop
// and the orderly close-down.

#include <functional>

// Returns the program's exit status. alMostrarse, when given, runs once, after
// the main window's first paint (start-up measurements use it).
int EjecutarConsola(int argc, char* argv[], std::function<void()> alMostrarse = {});
