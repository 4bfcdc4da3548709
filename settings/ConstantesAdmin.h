/*
 * Inline accessors for the program's titles, its version and release date, and the language suffix
 * added to the server's file name.
 */
#pragma once
// The product's identity.

#include <QDate>
#include <QString>

inline QString Version_Programa() { return QStringLiteral("4.10"); }
inline QDate Fecha_Version() { return QDate(2016, 7, 13); }
inline QString Titulo_Programa() { return QStringLiteral("Administrator of ZEL Employees"); }
// The full title and the version, separated by one space.
inline QString Titulo_Version() { return Titulo_Programa() + u' ' + Version_Programa(); }
inline QString Titulo_Corto() { return QStringLiteral("Admin ZEL Employees"); }
inline QString Sufijo_Idioma() { return QStringLiteral("_Eng"); }
