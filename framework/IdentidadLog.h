#pragma once
// The computer and user names the error log records.

#include <QString>

// The computer's name.
QString NombreEquipo();
// The name of the user the program runs as.
QString NombreUsuarioWindows();
