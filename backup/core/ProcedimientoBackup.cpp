#include "backup/core/ProcedimientoBackup.h"

#include "backup/core/NombreBackup.h"
#include "backup/core/RespaldoRestauracion.h"
#include "framework/core/Ficheros.h"
#include "framework/core/Rutas.h"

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
    motor.setBackupTitle(Sellar_Titulo(nombre));
    return motor.Backup(Ficheros_Backup(carpetaDatos), fichero);
}

QString Titulo_Backup(TBackupFile& motor, const QString& fichero)
{
    QByteArray titulo;
    motor.GetArchiveInfo(fichero, nullptr, titulo);
    return Descifrar_Titulo(titulo);
}

tResultadoRestauracion Restaurar_Datos(TBackupFile& motor, const QString& fichero, const QString& carpetaDatos,
                                       const QString& carpetaRespaldo)
{
    motor.setRestoreMode(rmAll);
    motor.setRestoreFullPath(false);
    tRespaldoRestauracion respaldo(carpetaRespaldo);
    motor.setOnRestoreFile([&respaldo](QObject*, QString& destino, qint32, bool& restaurar) {
        if (restaurar)
            respaldo.Guardar(destino);
    });
    tResultadoRestauracion resultado;
    try {
        resultado.restaurado = motor.Restore(fichero, carpetaDatos);
    } catch (...) {
        resultado.fallo = std::current_exception();
    }
    motor.setOnRestoreFile({});
    if (!resultado.restaurado)
        resultado.sinDeshacer = respaldo.Deshacer();
    return resultado;
}
