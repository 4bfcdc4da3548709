/*
 * Holds the windowless steps of a backup: setting up the engine, writing an archive whose title is
 * sealed with its name, reading that title back, and restoring over the data folder. A restore
 * runs under a tRespaldoRestauracion, which keeps each file before the engine's per-file callback
 * lets it be replaced. Success finishes the journal. An engine failure or exception undoes it, and
 * Texto_Sin_Deshacer words what could not be put back.
 */
#include "backup/core/ProcedimientoBackup.h"

#include "backup/core/NombreBackup.h"
#include "backup/core/RespaldoRestauracion.h"
#include "core/Ficheros.h"
#include "core/Rutas.h"

#include <QDir>

void Preparar_Motor_Backup(TBackupFile& motor)
{
    motor.setBackupTitle(QByteArrayLiteral("T\xedtulo"));
    motor.setBackupMode(bmAll);
    motor.setCompressionLevel(clMax);
    motor.setRestoreMode(rmAll);
    motor.setMaxSize(0);
    motor.setSetArchiveFlag(false);
    motor.setRestoreFullPath(false);
    motor.setSaveFileID(false);
}

QStringList Ficheros_Backup(const QString& carpetaDatos)
{
    QStringList ficheros;
    ListarFicheros(Combinar_Ruta(carpetaDatos, QStringLiteral("BD*.*")), ficheros, true, true, true);
    return ficheros;
}

bool Escribir_Backup(TBackupFile& motor, const QString& carpetaDatos, const QString& fichero, const QString& nombre)
{
    // The title is sealed with nombre, not with fichero's name, so an archive written under a
    // provisional path still carries its final name.
    motor.setBackupTitle(Sellar_Titulo(nombre));
    return motor.Backup(Ficheros_Backup(carpetaDatos), fichero);
}

QString Titulo_Backup(TBackupFile& motor, const QString& fichero)
{
    QByteArray titulo;
    // Only the title is asked for. An empty or unreadable title is still passed to the decipher
    // step.
    motor.GetArchiveInfo(fichero, nullptr, titulo);
    return Descifrar_Titulo(titulo);
}

tResultadoRestauracion Restaurar_Datos(TBackupFile& motor, const QString& fichero, const QString& carpetaDatos,
                                       const QString& carpetaRespaldo, zel::JournalFiles& ficheros)
{
    // Set again here, so a restore does not depend on how the engine was left by earlier calls.
    motor.setRestoreMode(rmAll);
    motor.setRestoreFullPath(false);
    // Built outside the try: a FileError from recovery or from making the safety folder reaches
    // the caller before the data folder is touched.
    tRespaldoRestauracion respaldo(carpetaRespaldo, carpetaDatos, ficheros);
    tResultadoRestauracion resultado;
    resultado.recuperacion = respaldo.Recuperacion();
    // Files the engine will not write (restaurar false) are not kept. An exception from Guardar
    // passes through the engine into the catch below.
    motor.setOnRestoreFile([&respaldo](QObject*, QString& destino, qint32, bool& restaurar) {
        if (restaurar)
            respaldo.Guardar(destino);
    });
    try {
        resultado.restaurado = motor.Restore(fichero, carpetaDatos);
        // If Terminar throws, the catch sets restaurado back to false, so the restore is undone
        // even though the engine succeeded.
        if (resultado.restaurado)
            respaldo.Terminar();
    } catch (...) {
        resultado.restaurado = false;
        resultado.fallo = std::current_exception();
    }
    // Cleared before returning, because the callback refers to respaldo, which is destroyed at the
    // end of this function.
    motor.setOnRestoreFile({});
    if (!resultado.restaurado) {
        resultado.sinDeshacer = respaldo.Deshacer();
        resultado.deshecho = respaldo.Resultado_Deshacer();
    }
    return resultado;
}

QString Texto_Sin_Deshacer(const tResultadoRestauracion& resultado)
{
    QStringList originales;
    for (const zel::UndoResult::NotPutBack& f : resultado.deshecho.notPutBack)
        originales << QStringLiteral("%1 (original: %2)")
                          .arg(QDir::toNativeSeparators(f.file), QDir::toNativeSeparators(f.original));
    // Files are separated by "\r", and paths are shown with the platform's separators.
    QString texto = QStringLiteral("The data folder could not be put back as it was; these files differ from before "
                                   "the restore:\r%1")
                        .arg(QDir::toNativeSeparators(resultado.sinDeshacer.join(u'\r')));
    // The second paragraph appears only when originals were moved aside to the folder named by
    // keptIn.
    if (!originales.isEmpty())
        texto += QStringLiteral("\r\rNothing has been deleted: their original files are kept in \"%1\":\r%2\r\r"
                                "Remove the cause, then start the server or run \"zeltool check\" to put them back.")
                     .arg(QDir::toNativeSeparators(resultado.deshecho.keptIn), originales.join(u'\r'));
    return texto;
}
