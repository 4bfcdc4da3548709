#pragma once
// What the error log writes about its environment: computer and user names,
// the program's date-time text, the Spanish-aware case rules of its file
// name, and the Windows-1252 bytes of the entry.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zel {

QString NombreEquipoLog();
QString NombreUsuarioLog();
// Date and time in the program's formats; the time is left out at exactly midnight.
QString FechaHoraLog(const QDateTime& momento);
QString MinusculasEspLog(const QString& texto);
QString PrimeraMayusculaLog(const QString& texto);
// Windows-1252 bytes; characters outside the code page become '?'.
QByteArray Cp1252Log(const QString& texto);

} // namespace zel
