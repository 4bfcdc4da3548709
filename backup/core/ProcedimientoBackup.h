#pragma once
// The steps of a backup that need no window, shared by the console's dialog
// and the unattended backup of zeltool.

#include "archive/BackupFile.h"
#include "core/RecoveryJournal.h"

#include <QString>
#include <QStringList>

#include <exception>

// The engine set as every backup of the data folder: whole files, maximum
// compression, no file IDs.
void Preparar_Motor_Backup(TBackupFile& motor);

// The data folder's files that go into the archive.
QStringList Ficheros_Backup(const QString& carpetaDatos);

// Writes the archive fichero holding the data folder, its title sealed with
// nombre (the archive's own file name, also when it is written under a
// provisional one). The engine's result.
bool Escribir_Backup(TBackupFile& motor, const QString& carpetaDatos, const QString& fichero, const QString& nombre);

// The deciphered title of the archive fichero (empty when it has none or
// cannot be read).
QString Titulo_Backup(TBackupFile& motor, const QString& fichero);

// How a restore over the data folder ended.
struct tResultadoRestauracion {
    bool restaurado = false;
    // Files that could not be put back as they were after a failed restore.
    QStringList sinDeshacer;
    // Then: the folder that keeps their originals, and each with its original.
    zel::UndoResult deshecho;
    // What the engine raised, if it did.
    std::exception_ptr fallo;
    // What the recovery of interrupted operations did first (empty: nothing).
    QString recuperacion;
};

// Restores every file of the archive fichero into carpetaDatos, keeping what
// it replaces in carpetaRespaldo (a folder of the temporary folder) until the
// restore has completed: on failure the data folder is put back exactly as it
// was. Throws zel::FileError when the safety folder cannot be made or an
// interrupted operation cannot be recovered first (nothing is touched then).
tResultadoRestauracion Restaurar_Datos(TBackupFile& motor, const QString& fichero, const QString& carpetaDatos,
                                       const QString& carpetaRespaldo,
                                       zel::JournalFiles& ficheros = zel::JournalFiles::real());

// The text after a restore whose undo left files changed: each file and the
// folder that keeps its original, paragraphs separated by "\r\r".
QString Texto_Sin_Deshacer(const tResultadoRestauracion& resultado);
