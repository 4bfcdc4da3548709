#pragma once
// The running program's file.

#include <QString>

namespace zel {

// Full path of the running executable.
QString executablePath();
// Makes the program routines act as if the executable were at path, for tests
// and tools that prepare another installation; an empty path restores the real one.
void setExecutablePath(const QString& path);

} // namespace zel

// The program file's name without its folder, with or without its extension.
QString NombrePrograma(bool conExtension);
