#pragma once
// The names of this computer and of the user the program runs as.

#include <QString>

// The computer's name.
QString NombreEquipo();
// The name of the user the program runs as.
QString NombreUsuarioWindows();
