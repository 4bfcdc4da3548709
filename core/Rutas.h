#pragma once
// Folders and paths. Paths use "/"; a doubled separator is collapsed except at
// the start, where it is kept.

#include <QString>

// The executable's folder, without trailing separator.
QString Carpeta_Aplicacion();
// folder + separator + name, trimmed, inner doubled separators removed (unless
// the text starts with one), made absolute against the current folder with "."
// and ".." resolved.
QString Combinar_Ruta(const QString& carpeta, const QString& nombre);
// True when a file or folder exists at path; false for a blank path.
bool Existe_Fichero(const QString& ruta);
// The first candidate that, trimmed, names an existing folder, else the second,
// else Carpeta_Aplicacion; always with a trailing separator.
QString Elegir_Carpeta(const QString& primera, const QString& segunda);

namespace zel {

inline constexpr char16_t kSeparator = u'/';

// The path with one trailing separator ensured (an empty path stays empty).
QString withTrailingSeparator(const QString& path);
// The name after the last separator.
QString fileNamePart(const QString& path);
// Replaces the extension of the last name in path (from its last dot) by
// extension, which carries its own dot; an empty extension removes it.
QString replaceExtension(const QString& path, const QString& extension);
// Removes blanks and control characters from both ends.
QString trimBlanks(const QString& text);

} // namespace zel
