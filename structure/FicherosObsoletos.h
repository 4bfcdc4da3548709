#pragma once
// The engine's leftover copies (restructure, upgrade and repair keep the old
// files under other extensions) that must be neither archived nor served.

#include <QString>

// Deletes every file of carpeta named patron + ".BBK", ".DBK", ".IBK", ".BUP",
// ".IUP" or ".DUP" (ignoring case), in that order. A failure is reported
// through the error reporter and ends the routine; returns false then.
bool Borrar_Ficheros_Obsoletos(const QString& carpeta, const QString& patron);
