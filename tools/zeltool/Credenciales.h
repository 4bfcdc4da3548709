#pragma once
// Where a command's password comes from when it is not on the command line:
// the credentials file (user name and password on two lines, mode 600) or a
// prompt on the terminal with echo off.

#include <QString>

namespace zel::tool {

struct tCredenciales {
    QString usuario;
    QString contrasena;
};

// Reads FILE: user name on the first line, password on the second. The mode
// is checked on the file opened, so it is the file read. Throws CommandError
// (estado) when it is missing, not a regular file, readable or writable by
// group or others, or lacks either line.
tCredenciales Leer_Credenciales(const QString& fichero, int estado);

// True when standard input is a terminal.
bool Entrada_Terminal();

// Asks for the password of usuario on stderr and reads one line from the
// terminal on standard input with echo off (restored afterwards). Throws
// CommandError (estado) when the terminal cannot be set.
QString Pedir_Contrasena(const QString& usuario, int estado);

} // namespace zel::tool
