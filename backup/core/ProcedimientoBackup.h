#pragma once
// The steps of a backup that need no window, shared by the console's dialog
// and the unattended backup of zeltool.

#include "archive/BackupFile.h"

#include <QString>
#include <QStringList>

// The engine set as every backup of the data folder: whole files, maximum
// compression, no file IDs.
void Preparar_Motor_Backup(TBackupFile& motor);

// The data folder's files that go into the archive.
QStringList Ficheros_Backup(const QString& carpetaDatos);

// Writes the archive fichero holding the data folder, its title sealed with
// nombre (the archive's own file name, also when it is written under a
// provisional one). The engine's result.
bool Escribir_Backup(TBackupFile& motor, const QString& carpetaDatos, const QString& fichero, const QString& nombre);
