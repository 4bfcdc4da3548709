#pragma once
// The deletion of the engine's leftover copies without any report, for
// callers that report failures their own way.

#include <QString>

// Deletes every file of carpeta named patron + ".BBK", ".DBK", ".IBK", ".BUP",
// ".IUP" or ".DUP" (ignoring case), in that order, up to the first mask
// whose files cannot all be deleted; returns that mask, or an empty text.
QString Borrar_Obsoletos(const QString& carpeta, const QString& patron);
