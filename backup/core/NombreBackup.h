#pragma once
// The names and sealed titles of the console's backup archives.
//
// An archive is named after the program, its version and the day it was made;
// its title is its own file name enciphered with the application key, so a
// restore can tell a backup of this program from any other file.

#include <QByteArray>
#include <QDate>
#include <QString>

// "Backup Admin ZEL Employees 4.10 2016-07-13.bck" for 13 July 2016.
QString Nombre_Fichero_Backup(QDate fecha);

// The title of an archive named nombre (its file name, without folder).
QByteArray Sellar_Titulo(const QString& nombre);
// A title deciphered with the application key (Windows-1252 bytes to text).
QString Descifrar_Titulo(const QByteArray& titulo);

enum class tOrigenBackup {
    Programa, // a backup of this program
    Personal, // a backup of the Personal edition
    Ajeno,    // anything else
};
// Who made the archive whose deciphered title is texto.
tOrigenBackup Origen_Backup(const QString& texto);
// True when texto ends with ".bck" and holds no earlier ".bck": a whole archive name.
bool Titulo_Completo(const QString& texto);
