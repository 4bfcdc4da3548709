// zeltool restore-now INSTALLDIR ARCHIVE --credentials FILE [--wait SECONDS]:
// the console's restore without anyone at the console. The archive must be a
// whole backup of this program that verifies; the server is deactivated, the
// data folder wholly restored or left exactly as it was (what an interrupted
// restore or check left is put right first), and the server activated
// afterwards on every way out; a server lost half-way has its own status.
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveVerifier.h"
#include "backup/core/NombreBackup.h"
#include "backup/core/ProcedimientoBackup.h"
#include "core/FileError.h"
#include "core/Rutas.h"
#include "settings/Comun.h"
#include "tools/zeltool/ArchiveConsole.h"
#include "tools/zeltool/Desatendido.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace zel::tool;

namespace {

const QString kOrden = QStringLiteral("restore-now");

int usoIncorrecto(const QString& texto)
{
    errores() << "zeltool " << kOrden << ": " << texto << '\n'
              << "usage: zeltool restore-now INSTALLDIR ARCHIVE --credentials FILE [--wait SECONDS]"
                 " [--known-servers FILE] [--accept-new-key]\n";
    return kUsoIncorrecto;
}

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
        return QStringLiteral("the backup file %1 cannot be read: %2").arg(fichero, QString::fromUtf8(error.what()));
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

} // namespace

int runRestoreNow(const QStringList& args)
{
    QCommandLineParser parser;
    const tOpcionesDesatendidas comunes;
    parser.addOptions(comunes.todas());
    if (!parser.parse(QStringList{QStringLiteral("zeltool restore-now")} + args))
        return usoIncorrecto(parser.errorText());
    if (parser.positionalArguments().size() != 2)
        return usoIncorrecto(QStringLiteral("an installation folder and an archive are needed"));
    if (const QString error = comunes.error(parser); !error.isEmpty())
        return usoIncorrecto(error);
    const int segundos = comunes.segundos(parser);

    const auto cuenta = Leer_Credenciales(parser.value(comunes.credenciales), kOrden);
    if (!cuenta)
        return kCredenciales;
    const QString fichero = QFileInfo(parser.positionalArguments().at(1)).absoluteFilePath();
    if (const QString rechazo = Rechazo_Archivo(fichero); !rechazo.isEmpty()) {
        errores() << "zeltool " << kOrden << ": " << rechazo << '\n';
        return kArchivoRechazado;
    }
    zel::archive::ArchiveVerifier verificador(fichero);
    verificador.setInflate(true);
    const zel::archive::ArchiveReport informe = verificador.run();
    if (!informe.sound()) {
        for (const auto& defecto : informe.defects)
            errores() << "zeltool " << kOrden << ": offset " << defecto.offset << ": " << defecto.text << '\n';
        errores() << "zeltool " << kOrden << ": the backup file " << fichero
                  << " did not verify; nothing was restored\n";
        return kVerificacionFallida;
    }
    zel::RemoteSession sesion;
    if (const int estado = Entrar_Servidor(sesion, parser.positionalArguments().constFirst(), *cuenta,
                                           comunes.clave(parser), kOrden);
        estado != kHecho)
        return estado;
    tReactivacion reactivacion(sesion, kOrden);
    // The server is started afterwards even when it was inactive before, as the console does.
    reactivacion.Parado();
    if (const int estado = Desactivar_Servidor(sesion, reactivacion, segundos,
                                               QStringLiteral("users are connected to the server; the restore needs "
                                                              "them gone"),
                                               kOrden);
        estado != kHecho)
        return estado;

    TBackupFile motor;
    Preparar_Motor_Backup(motor);
    tResultadoRestauracion resultado;
    bool empezada = false;
    {
        ConsoleEvents consola(motor, kOrden);
        try {
            QDir().mkpath(Carpeta_Temporal());
            // What an interrupted restore or check left is put right first, or nothing is restored.
            resultado = Restaurar_Datos(motor, fichero, Carpeta_Datos(),
                                        Combinar_Ruta(Carpeta_Temporal(), QStringLiteral("Restore")));
            empezada = true;
        } catch (const zel::FileError& error) {
            errores() << "zeltool " << kOrden << ": "
                      << QString(error.message()).replace(QLatin1Char('\r'), QLatin1Char('\n')) << '\n';
        } catch (const std::exception& error) {
            reportRaised(kOrden, error);
        }
        if (resultado.fallo) {
            try {
                std::rethrow_exception(resultado.fallo);
            } catch (const std::exception& error) {
                reportRaised(kOrden, error);
            } catch (...) {
            }
        }
    }
    if (!resultado.recuperacion.isEmpty())
        QTextStream(stdout) << "zeltool " << kOrden << ": recovered: "
                            << QString(resultado.recuperacion).replace(QLatin1Char('\r'), QLatin1Char('\n')) << '\n';
    if (!empezada) {
        errores() << "zeltool " << kOrden << ": nothing was restored\n";
    } else if (!resultado.restaurado) {
        if (resultado.sinDeshacer.isEmpty())
            errores() << "zeltool " << kOrden
                      << ": the backup could not be restored; the data folder is exactly as it was before\n";
        else
            errores() << "zeltool " << kOrden << ": the backup could not be restored. "
                      << QString(Texto_Sin_Deshacer(resultado)).replace(QLatin1Char('\r'), QLatin1Char('\n')) << '\n';
    }
    // The server is not needed to write the files, but it must still be the one that was deactivated.
    if (Servidor_Perdido(sesion)) {
        reactivacion.Desistir();
        errores() << "zeltool " << kOrden << ": the server stopped answering during the restore; the data folder "
                  << Carpeta_Datos()
                  << (resultado.restaurado ? QStringLiteral(" holds the restored backup")
                                           : QStringLiteral(" was not restored"))
                  << ". Start the server again and activate it\n";
        return kServidorPerdido;
    }
    if (!resultado.restaurado)
        return kEscrituraFallida;
    const bool activo = reactivacion.Reactivar();
    sesion.Close();
    QTextStream(stdout) << "zeltool " << kOrden << ": " << motor.FilesDone() << " files restored from " << fichero
                        << " into " << Carpeta_Datos() << '\n';
    if (!activo && reactivacion.Perdido())
        return kServidorPerdido;
    return activo ? kHecho : kOtroFallo;
}
