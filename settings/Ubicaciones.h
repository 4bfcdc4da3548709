#pragma once
// Where the console keeps what it writes. A portable installation (the
// console beside Datos/ and DbServer/, as the demo lays it out) keeps
// everything in the console's folder. A console installed by the system's
// package manager (its folder under /usr or /opt, with no DbServer/ beside
// it) keeps its per-user files in the user's XDG folders, and works on the
// packaged server's installation when this machine has one it can read.

#include <QString>

// Installation folder of the packaged server.
inline constexpr const char* kInstalacionServidorSistema = "/var/lib/zel-server";

// True when the console was installed by the package manager.
bool Consola_Del_Sistema();
// Folder of the options file and the connection profile.
QString Carpeta_Configuracion();
// Folder of the error log.
QString Carpeta_Registro();
// Folder that holds Datos/, DbServer/ and Temp/: the console's own in a
// portable installation; when installed, the packaged server's installation
// if its server INI can be read, else the user's own data folder.
QString Carpeta_Instalacion();
// When installed, creates the user's folders above (mode 700) and the
// DbServer/ folder of the user's own installation; a folder that cannot be
// made shows up when its first file is written.
void Crear_Carpetas_Usuario();
