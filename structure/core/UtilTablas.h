#pragma once
// Engine utilities of the structure check: the computer's locale id, a table's
// locale change and the deletion of the engine's leftover copies.

#include <QString>

#include <optional>

namespace zel {
class LocalTable;
}

// The computer's locale id when its locale is not in the known list: the
// structure check then leaves the tables' locale as it is.
inline constexpr int kIdiomaDesconocido = 0;

// The locale id of the computer's default locale; kIdiomaDesconocido when it is not known.
int Idioma_Por_Defecto();
// The locale id of a locale name such as "es_ES" or "fr_FR.UTF-8" ("C" and
// "POSIX" are 1033); nullopt when it is not in the known list.
std::optional<int> Buscar_Idioma_Locale(const QString& nombre);
// The locale id of a locale name; 1033 when it is not known.
int Idioma_De_Locale(const QString& nombre);
// The error-list line of a check on a computer whose locale is not known.
QString Texto_Idioma_Desconocido();

// Rebuilds the table with the locale idioma when its locale differs, keeping its
// structure version, encryption, password, description, index page size, blob
// block size, last auto-increment value and full-text fields; no backup copies.
// A failure is reported (shown and logged) and the routine returns false.
bool Cambiar_Idioma_Tabla(zel::LocalTable& tabla, int idioma);

// Deletes every file of carpeta named patron + ".BBK", ".DBK", ".IBK", ".BUP",
// ".IUP" or ".DUP" (ignoring case), in that order. A failure is reported with
// "Error deleting obsolete database files" and ends the routine; false then.
bool Borrar_Copias_Motor(const QString& carpeta, const QString& patron);
