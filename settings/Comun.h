#pragma once
// The console's shared module: file names derived from the executable and the
// command line, and the standard folders of an installation.

#include <QString>
#include <QStringList>

// Full path of the options file.
extern QString Fichero_Opciones;
// True when the options file did not exist at start-up; the first successful
// login clears it.
extern bool Primera_Ejecucion;
// File name of the database server's executable, without folder.
extern QString Fichero_Servidor;
// File name of the database server's configuration file, without folder.
extern QString Ini_Servidor;

// True when the program was started with the argument "local".
bool Argumento_Local();

// Module initialisation from the command-line arguments (without the program
// name): sets the variables above and defaults the options without saving.
void Inicializar_Comun(const QStringList& argumentos);
// Clears the file names.
void Finalizar_Comun();

QString Carpeta_Datos();
QString Carpeta_Servidor();
QString Carpeta_Temporal();

// Creates the temporary folder, or empties it when it exists.
void Preparar_Carpeta_Temporal();
// Deletes the files of the temporary folder (sub-folders stay), unless it holds
// the recovery journal of an operation not finished.
void Vaciar_Carpeta_Temporal();
// Empties and removes the temporary folder; a folder that cannot be removed stays.
void Eliminar_Carpeta_Temporal();
