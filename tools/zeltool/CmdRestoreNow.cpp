// zeltool restore-now INSTALLDIR ARCHIVE --credentials FILE [--wait SECONDS]:
// the console's restore without anyone at the console. The archive must be a
// whole backup of this program that verifies; the server is deactivated, the
// data folder wholly restored or left exactly as it was (what an interrupted
// restore or check left is put right first), and the server activated
// afterwards on every way out; a server lost half-way has its own status.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveVerifier.h"
#include "backup/core/NombreBackup.h"
#include "backup/core/ProcedimientoBackup.h"
#include "core/FileError.h"
#include "core/Rutas.h"
#include "settings/Comun.h"
#include "tools/zeltool/ArchiveConsole.h"
#include "tools/zeltool/Desatendido.h"

#include "engine/remote/OperationReport.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace zel::tool;
using zeltool::CommandError;

namespace {

const QString kOrden = QStringLiteral("restore-now");

// Why the archive cannot be restored here, or an empty text.
QString Rechazo_Archivo(const QString& fichero)
{
    if (!QFileInfo(fichero).isFile())
        return QStringLiteral("the backup file %1 does not exist").arg(fichero);
    TBackupFile motor;
    QString titulo;
    try {
        titulo = Titulo_Backup(motor, fichero);
    } catch (const std::exception& error) {
        return QStringLiteral("the backup file %1 cannot be read: %2").arg(fichero, zeltool::failureText(error));
    }
    switch (Origen_Backup(titulo)) {
    case tOrigenBackup::Programa:
        break;
    case tOrigenBackup::Personal:
        // The console asks first; nobody is there to answer.
        return QStringLiteral("the backup file belongs to the Personal version of this program; restore it from the "
                              "console");
    case tOrigenBackup::Ajeno:
        return QStringLiteral("the selected file is not a backup of this program");
    }
    if (!Titulo_Completo(titulo))
        return QStringLiteral("access to the selected backup is not granted");
    return QString();
}

// Replaces the console's line breaks with the terminal's.
QString plano(QString texto)
{
    return texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

int Restaurar(const zeltool::CommandLine& linea, const tOpcionesDesatendidas& comunes)
{
    const QString credenciales = comunes.fichero(linea);
    const int segundos = comunes.segundos(linea);

    const tCredenciales cuenta = Leer_Credenciales(credenciales);
    const QString fichero = QFileInfo(linea.arguments().at(1)).absoluteFilePath();
    if (const QString rechazo = Rechazo_Archivo(fichero); !rechazo.isEmpty())
        throw CommandError(kArchivoRechazado, rechazo);
    zel::archive::ArchiveVerifier verificador(fichero);
    verificador.setInflate(true);
    const zel::archive::ArchiveReport informe = verificador.run();
    if (!informe.sound()) {
        QStringList fallos;
        for (const auto& defecto : informe.defects)
            fallos.append(QStringLiteral("offset %1: %2").arg(defecto.offset).arg(defecto.text));
        fallos.append(QStringLiteral("the backup file %1 did not verify; nothing was restored").arg(fichero));
        throw CommandError(kVerificacionFallida, fallos);
    }
    zel::RemoteSession sesion;
    Entrar_Servidor(sesion, linea.arguments().constFirst(), cuenta, comunes.claves.policy(linea));
    tReactivacion reactivacion(sesion, kOrden);
    // The server is started afterwards even when it was inactive before, as the console does.
    reactivacion.Parado();
    Desactivar_Servidor(sesion, reactivacion, segundos,
                        QStringLiteral("users are connected to the server; the restore needs them gone"), kOrden);
    // Noted in the server's audit trail; an end not reached below is noted as a failure.
    zel::RemoteOperationReport nota(&sesion, zel::protocol::Operation::Restore, [](const zel::EngineError& error) {
        zeltool::warn(kOrden, QStringLiteral("the restore could not be noted in the server's audit trail: ")
                                  + error.message());
    });

    TBackupFile motor;
    Preparar_Motor_Backup(motor);
    tResultadoRestauracion resultado;
    bool empezada = false;
    QStringList fallos;
    {
        ConsoleEvents consola(motor, kOrden);
        try {
            QDir().mkpath(Carpeta_Temporal());
            // What an interrupted restore or check left is put right first, or nothing is restored.
            resultado = Restaurar_Datos(motor, fichero, Carpeta_Datos(),
                                        Combinar_Ruta(Carpeta_Temporal(), QStringLiteral("Restore")));
            empezada = true;
        } catch (const std::exception& error) {
            fallos.append(plano(zeltool::failureText(error)));
        }
        fallos = consola.takeFailures() + fallos;
        if (resultado.fallo)
            fallos.append(zeltool::failureOf(resultado.fallo).lines);
    }
    if (!resultado.recuperacion.isEmpty())
        QTextStream(stdout) << "zeltool " << kOrden << ": recovered: " << plano(resultado.recuperacion) << '\n';
    if (!empezada) {
        fallos.append(QStringLiteral("nothing was restored"));
    } else if (!resultado.restaurado) {
        if (resultado.sinDeshacer.isEmpty())
            fallos.append(QStringLiteral("the backup could not be restored; the data folder is exactly as it was "
                                         "before"));
        else
            fallos.append(QStringLiteral("the backup could not be restored. ")
                          + plano(Texto_Sin_Deshacer(resultado)));
    }
    // The server is not needed to write the files, but it must still be the one that was deactivated.
    if (Servidor_Perdido(sesion)) {
        reactivacion.Desistir();
        fallos.append(QStringLiteral("the server stopped answering during the restore; the data folder %1%2. Start "
                                     "the server again and activate it")
                          .arg(Carpeta_Datos(), resultado.restaurado ? QStringLiteral(" holds the restored backup")
                                                                     : QStringLiteral(" was not restored")));
        throw CommandError(kServidorPerdido, fallos);
    }
    if (!resultado.restaurado)
        throw CommandError(kEscrituraFallida, fallos);
    for (const QString& fallo : fallos)
        zeltool::warn(kOrden, fallo);
    nota.finish(true, QStringLiteral("backup restored: ") + fichero);
    const QString sinActivar = reactivacion.Reactivar();
    sesion.Close();
    QTextStream(stdout) << "zeltool " << kOrden << ": " << motor.FilesDone() << " files restored from " << fichero
                        << " into " << Carpeta_Datos() << '\n';
    if (sinActivar.isEmpty())
        return kHecho;
    throw CommandError(reactivacion.Perdido() ? kServidorPerdido : kOtroFallo, sinActivar);
}

} // namespace

namespace zeltool {

Command restoreNowCommand()
{
    const tOpcionesDesatendidas comunes;
    return {kOrden,
            QStringLiteral("restore-now INSTALLDIR ARCHIVE --credentials FILE [--wait SECONDS]"),
            QStringLiteral("Restores a whole backup of this program over a running installation's data folder with "
                           "nobody at the console: the archive must verify, the server is deactivated meanwhile and "
                           "the data folder wholly restored or left as it was. The exit statuses are listed in the "
                           "README."),
            comunes.todas(),
            2,
            2,
            QStringLiteral("an installation folder and an archive are needed"),
            [=](const CommandLine& linea) { return Restaurar(linea, comunes); }};
}

} // namespace zeltool
