// zeltool backup-now INSTALLDIR --to FOLDER --credentials FILE [--keep N]
// [--wait SECONDS]: the console's backup of a live installation, without
// anyone at the console. The server is deactivated for the duration and
// active again on every way out; the archive is written under a provisional
// name, verified, and only then takes its own name and the older archives
// beyond the newest N are deleted.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveVerifier.h"
#include "backup/core/NombreBackup.h"
#include "backup/core/ProcedimientoBackup.h"
#include "core/Fechas.h"
#include "core/Rutas.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"
#include "structure/core/BorradoObsoletos.h"
#include "tools/zeltool/ArchiveConsole.h"
#include "tools/zeltool/Desatendido.h"

#include "engine/remote/OperationReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextStream>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

using namespace zel::tool;
using zeltool::CommandError;

namespace {

// The command's name, also used as the prefix of its warnings, of the console events and of the
// reactivation.
const QString kOrden = QStringLiteral("backup-now");

// Every archive name the console gives, whatever its day.
QRegularExpression Patron_Nombres()
{
    // The name is built for a sample day and its ISO date text is located. The parts before and
    // after it are escaped and joined around a pattern for any ISO-shaped date, anchored at both
    // ends so only whole names match.
    const QDate muestra(2000, 1, 2);
    const QString nombre = Nombre_Fichero_Backup(muestra);
    const QString fecha = muestra.toString(Qt::ISODate);
    const qsizetype donde = nombre.indexOf(fecha);
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(nombre.left(donde))
                              + QStringLiteral("\\d{4}-\\d{2}-\\d{2}")
                              + QRegularExpression::escape(nombre.mid(donde + fecha.size())) + QLatin1Char('$'));
}

// Deletes the archives of the console's name pattern in carpeta beyond the newest conservar.
void Podar(const QString& carpeta, int conservar)
{
    const QRegularExpression patron = Patron_Nombres();
    QStringList nombres;
    for (const QString& nombre : QDir(carpeta).entryList(QDir::Files | QDir::Hidden))
        if (patron.match(nombre).hasMatch())
            nombres.append(nombre);
    // The day in the name sorts as text.
    std::sort(nombres.begin(), nombres.end(), std::greater<>());
    // After the descending sort the newest names come first, so indices from conservar on are the
    // older ones: keeping 2 of 5 matches deletes those at 2, 3 and 4. A file that cannot be
    // removed only draws a warning.
    for (qsizetype i = conservar; i < nombres.size(); ++i) {
        if (!QFile::remove(QDir(carpeta).filePath(nombres[i])))
            zeltool::warn(kOrden, QStringLiteral("the old archive %1 could not be deleted")
                                      .arg(QDir(carpeta).filePath(nombres[i])));
    }
}

// Destination and keep count, plus the options held by tOpcionesDesatendidas, from which the
// credentials file, the wait and the key policy are read.
struct tOpcionesCopia {
    QCommandLineOption destino{QStringLiteral("to"), QStringLiteral("the folder of the archives"),
                               QStringLiteral("FOLDER")};
    QCommandLineOption conservar{QStringLiteral("keep"),
                                 QStringLiteral("keep the newest N archives of the console's name in FOLDER"),
                                 QStringLiteral("N")};
    tOpcionesDesatendidas comunes;

    QList<QCommandLineOption> todas() const { return QList<QCommandLineOption>{destino, conservar} + comunes.todas(); }
};

int Copiar(const zeltool::CommandLine& linea, const tOpcionesCopia& opciones)
{
    if (linea.required(opciones.destino).isEmpty())
        throw zeltool::UsageError(QStringLiteral("--to FOLDER is needed"));
    const QString credenciales = opciones.comunes.fichero(linea);
    const int segundos = opciones.comunes.segundos(linea);
    // --keep defaults to 0 when absent, which skips the pruning further down; when given, it must
    // lie from 1 to the int maximum.
    const int guardar = int(linea.number(opciones.conservar, 1, std::numeric_limits<int>::max(), 0,
                                         QStringLiteral("--keep must be a whole number of at least 1")));

    // Credentials are read and the folder is checked before the server is contacted, so these
    // failures leave the server untouched.
    const tCredenciales cuenta = Leer_Credenciales(credenciales);
    const QString carpeta = QDir(linea.value(opciones.destino)).absolutePath();
    if (!QFileInfo(carpeta).isDir())
        throw CommandError(kEscrituraFallida, QStringLiteral("the destination folder %1 does not exist").arg(carpeta));
    zel::RemoteSession sesion;
    Entrar_Servidor(sesion, linea.arguments().constFirst(), cuenta, opciones.comunes.claves.policy(linea));

    const QString nombre = Nombre_Fichero_Backup(QDate::currentDate());
    const QString fichero = QDir(carpeta).filePath(nombre);
    // The provisional name adds a leading dot and a .part suffix, so the anchored name pattern
    // never matches it and Podar neither counts nor deletes it.
    const QString provisional = QDir(carpeta).filePath(QLatin1Char('.') + nombre + QStringLiteral(".part"));
    // Created before Desactivar_Servidor, so it is in place whenever deactivation has happened.
    tReactivacion reactivacion(sesion, kOrden);
    // With a wait of 0 the message carries no waited time.
    Desactivar_Servidor(sesion, reactivacion, segundos,
                        QStringLiteral("users are connected to the server; the backup needs them gone")
                            + (segundos > 0 ? QStringLiteral(" (waited %1 s)").arg(segundos) : QString()),
                        kOrden);
    // Noted in the server's audit trail; an end not reached below is noted as a failure.
    zel::RemoteOperationReport nota(&sesion, zel::protocol::Operation::Backup, [](const zel::EngineError& error) {
        zeltool::warn(kOrden, QStringLiteral("the backup could not be noted in the server's audit trail: ")
                                  + error.message());
    });

    // As the console: the folder is remembered before the backup, the date after it.
    try {
        // The folder is stored with a trailing separator and cut to 255 characters.
        Opciones.Carpeta_Backup.setText(zel::withTrailingSeparator(carpeta).left(255));
        Guardar_Opciones();
    } catch (const std::exception& error) {
        throw CommandError(kOtroFallo,
                           QStringLiteral("the options file could not be written: ") + zeltool::failureText(error));
    }
    // Borrar_Obsoletos returns the name of a Bd* file in the data folder that it could not delete;
    // any such file stops the command before anything is written.
    const QString obsoleto = Borrar_Obsoletos(Carpeta_Datos(), QStringLiteral("Bd*"));
    if (!obsoleto.isEmpty())
        throw CommandError(kOtroFallo,
                           QStringLiteral("cannot delete every file %1 in %2").arg(obsoleto, Carpeta_Datos()));

    // The provisional archive goes on every way out until it takes its name.
    auto borrarProvisional = qScopeGuard([&provisional] { QFile::remove(provisional); });
    TBackupFile motor;
    Preparar_Motor_Backup(motor);
    {
        // The console follows the engine only while the archive is written; its gathered failures
        // are taken if the write fails.
        ConsoleEvents consola(motor, kOrden);
        QStringList fallos;
        bool escrito = false;
        try {
            escrito = Escribir_Backup(motor, Carpeta_Datos(), provisional, nombre);
        } catch (const std::exception& error) {
            fallos.append(zeltool::failureText(error));
        }
        if (!escrito) {
            // The console's failures come first, then the exception's text, then the line naming
            // the archive.
            fallos = consola.takeFailures() + fallos;
            fallos.append(QStringLiteral("the archive %1 could not be written").arg(fichero));
            throw CommandError(kEscrituraFallida, fallos);
        }
    }
    // The verifier reads the provisional file with inflation on. When the report is not sound, the
    // throw lets the scope guard delete that file, as the message says.
    zel::archive::ArchiveVerifier verificador(provisional);
    verificador.setInflate(true);
    const zel::archive::ArchiveReport informe = verificador.run();
    if (!informe.sound()) {
        QStringList fallos;
        for (const auto& defecto : informe.defects)
            fallos.append(QStringLiteral("offset %1: %2").arg(defecto.offset).arg(defecto.text));
        fallos.append(QStringLiteral("the archive written did not verify; it was deleted"));
        throw CommandError(kVerificacionFallida, fallos);
    }
    // A server that ended or was restarted while the files were read may have let users change them.
    if (Servidor_Perdido(sesion)) {
        // Desistir is called on the reactivation only on this way out, before the throw.
        reactivacion.Desistir();
        throw CommandError(kServidorPerdido,
                           QStringLiteral("the server stopped answering during the backup, so the data may have "
                                          "changed while it was read; the archive was not kept. Start the server "
                                          "again and repeat the backup"));
    }
    std::error_code fallo;
    // The error_code overload reports failure instead of throwing. An existing archive of the same
    // name, such as one made earlier the same day, is replaced.
    std::filesystem::rename(QFile::encodeName(provisional).toStdString(), QFile::encodeName(fichero).toStdString(),
                            fallo);
    if (fallo)
        throw CommandError(kEscrituraFallida, QStringLiteral("the archive could not take its name %1: %2")
                                                  .arg(fichero, QString::fromStdString(fallo.message())));
    // Dismissed only once the file has its name, so nothing at the provisional path is removed
    // afterwards.
    borrarProvisional.dismiss();
    nota.finish(true, QStringLiteral("backup made: ") + fichero);
    // Reactivar returns an empty text when the server is active again. A failure text is kept
    // until after the summary, so the date is still recorded and the pruning still runs.
    const QString sinActivar = reactivacion.Reactivar();
    try {
        // The date is recorded only after the archive is final, so a failure here only warns.
        Opciones.Fecha_Ultimo_Backup = zel::toSerialDateTime(QDateTime::currentDateTime());
        Guardar_Opciones();
    } catch (const std::exception& error) {
        zeltool::warn(kOrden, QStringLiteral("the date of the backup could not be recorded: ")
                                  + zeltool::failureText(error));
    }
    // Pruning runs after the rename, so the new archive counts among the kept ones.
    if (guardar > 0)
        Podar(carpeta, guardar);
    sesion.Close();
    QTextStream(stdout) << "zeltool " << kOrden << ": " << motor.FilesDone() << " files, " << motor.TotalSize()
                        << " bytes in " << fichero << '\n';
    // The exit is kHecho when reactivation succeeded, kServidorPerdido when the server was lost
    // meanwhile, and otherwise kOtroFallo with the reactivation's text; the archive is kept in
    // each case.
    if (sinActivar.isEmpty())
        return kHecho;
    if (reactivacion.Perdido())
        throw CommandError(kServidorPerdido, {sinActivar, QStringLiteral("the archive %1 is complete; the server "
                                                                         "stopped answering before it could be "
                                                                         "activated again")
                                                              .arg(fichero)});
    throw CommandError(kOtroFallo, sinActivar);
}

} // namespace

namespace zeltool {

// Takes exactly one positional argument, the installation folder.
Command backupNowCommand()
{
    const tOpcionesCopia opciones;
    return {kOrden,
            QStringLiteral("backup-now INSTALLDIR --to FOLDER --credentials FILE [--keep N] [--wait SECONDS]"),
            QStringLiteral("Makes the console's backup of a running installation with nobody at the console: the "
                           "server is deactivated meanwhile, the archive verified before it takes its name. The exit "
                           "statuses are listed in the README."),
            opciones.todas(),
            1,
            1,
            QStringLiteral("one installation folder is needed"),
            [=](const CommandLine& linea) { return Copiar(linea, opciones); }};
}

} // namespace zeltool
