// zeltool backup-now INSTALLDIR --to FOLDER --credentials FILE [--keep N]
// [--wait SECONDS]: the console's backup of a live installation, without
// anyone at the console. The server is deactivated for the duration and
// active again on every way out; the archive is written under a provisional
// name, verified, and only then takes its own name and the older archives
// beyond the newest N are deleted.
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

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace zel::tool;

namespace {

const QString kOrden = QStringLiteral("backup-now");

// Every archive name the console gives, whatever its day.
QRegularExpression Patron_Nombres()
{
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
    for (qsizetype i = conservar; i < nombres.size(); ++i) {
        if (!QFile::remove(QDir(carpeta).filePath(nombres[i])))
            errores() << "zeltool " << kOrden << ": the old archive " << QDir(carpeta).filePath(nombres[i])
                      << " could not be deleted\n";
    }
}

int usoIncorrecto(const QString& texto)
{
    errores() << "zeltool " << kOrden << ": " << texto << '\n'
              << "usage: zeltool backup-now INSTALLDIR --to FOLDER --credentials FILE [--keep N] [--wait SECONDS]"
                 " [--known-servers FILE] [--accept-new-key]\n";
    return kUsoIncorrecto;
}

} // namespace

int runBackupNow(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption destino(QStringLiteral("to"), QStringLiteral("folder of the archives"), QStringLiteral("FOLDER"));
    const QCommandLineOption conservar(QStringLiteral("keep"), QStringLiteral("archives kept"), QStringLiteral("N"));
    const tOpcionesDesatendidas comunes;
    parser.addOptions({destino, conservar});
    parser.addOptions(comunes.todas());
    if (!parser.parse(QStringList{QStringLiteral("zeltool backup-now")} + args))
        return usoIncorrecto(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return usoIncorrecto(QStringLiteral("one installation folder is needed"));
    if (!parser.isSet(destino) || parser.value(destino).isEmpty())
        return usoIncorrecto(QStringLiteral("--to FOLDER is needed"));
    if (const QString error = comunes.error(parser); !error.isEmpty())
        return usoIncorrecto(error);
    int guardar = 0;
    if (parser.isSet(conservar)) {
        bool ok = false;
        guardar = parser.value(conservar).toInt(&ok);
        if (!ok || guardar < 1)
            return usoIncorrecto(QStringLiteral("--keep must be a whole number of at least 1"));
    }
    const int segundos = comunes.segundos(parser);

    const auto cuenta = Leer_Credenciales(parser.value(comunes.credenciales), kOrden);
    if (!cuenta)
        return kCredenciales;
    const QString carpeta = QDir(parser.value(destino)).absolutePath();
    if (!QFileInfo(carpeta).isDir()) {
        errores() << "zeltool " << kOrden << ": the destination folder " << carpeta << " does not exist\n";
        return kEscrituraFallida;
    }
    zel::RemoteSession sesion;
    if (const int estado = Entrar_Servidor(sesion, parser.positionalArguments().constFirst(), *cuenta,
                                           comunes.clave(parser), kOrden);
        estado != kHecho)
        return estado;

    const QString nombre = Nombre_Fichero_Backup(QDate::currentDate());
    const QString fichero = QDir(carpeta).filePath(nombre);
    const QString provisional = QDir(carpeta).filePath(QLatin1Char('.') + nombre + QStringLiteral(".part"));
    tReactivacion reactivacion(sesion, kOrden);
    if (const int estado = Desactivar_Servidor(
            sesion, reactivacion, segundos,
            QStringLiteral("users are connected to the server; the backup needs them gone")
                + (segundos > 0 ? QStringLiteral(" (waited %1 s)").arg(segundos) : QString()),
            kOrden);
        estado != kHecho)
        return estado;

    // As the console: the folder is remembered before the backup, the date after it.
    try {
        Opciones.Carpeta_Backup.setText(zel::withTrailingSeparator(carpeta).left(255));
        Guardar_Opciones();
    } catch (const std::exception& error) {
        errores() << "zeltool " << kOrden << ": the options file could not be written: " << error.what() << '\n';
        return kOtroFallo;
    }
    const QString obsoleto = Borrar_Obsoletos(Carpeta_Datos(), QStringLiteral("Bd*"));
    if (!obsoleto.isEmpty()) {
        errores() << "zeltool " << kOrden << ": cannot delete every file " << obsoleto << " in " << Carpeta_Datos()
                  << '\n';
        return kOtroFallo;
    }

    TBackupFile motor;
    Preparar_Motor_Backup(motor);
    bool escrito = false;
    {
        ConsoleEvents consola(motor, kOrden);
        try {
            escrito = Escribir_Backup(motor, Carpeta_Datos(), provisional, nombre);
        } catch (const std::exception& error) {
            reportRaised(kOrden, error);
        }
    }
    if (!escrito) {
        QFile::remove(provisional);
        errores() << "zeltool " << kOrden << ": the archive " << fichero << " could not be written\n";
        return kEscrituraFallida;
    }
    zel::archive::ArchiveVerifier verificador(provisional);
    verificador.setInflate(true);
    const zel::archive::ArchiveReport informe = verificador.run();
    if (!informe.sound()) {
        for (const auto& defecto : informe.defects)
            errores() << "zeltool " << kOrden << ": offset " << defecto.offset << ": " << defecto.text << '\n';
        QFile::remove(provisional);
        errores() << "zeltool " << kOrden << ": the archive written did not verify; it was deleted\n";
        return kVerificacionFallida;
    }
    // A server that ended or was restarted while the files were read may have let users change them.
    if (Servidor_Perdido(sesion)) {
        reactivacion.Desistir();
        QFile::remove(provisional);
        errores() << "zeltool " << kOrden << ": the server stopped answering during the backup, so the data may have "
                  << "changed while it was read; the archive was not kept. Start the server again and repeat the "
                     "backup\n";
        return kServidorPerdido;
    }
    std::error_code fallo;
    std::filesystem::rename(QFile::encodeName(provisional).toStdString(), QFile::encodeName(fichero).toStdString(),
                            fallo);
    if (fallo) {
        QFile::remove(provisional);
        errores() << "zeltool " << kOrden << ": the archive could not take its name " << fichero << ": "
                  << QString::fromStdString(fallo.message()) << '\n';
        return kEscrituraFallida;
    }
    const bool activo = reactivacion.Reactivar();
    try {
        Opciones.Fecha_Ultimo_Backup = zel::toSerialDateTime(QDateTime::currentDateTime());
        Guardar_Opciones();
    } catch (const std::exception& error) {
        errores() << "zeltool " << kOrden << ": the date of the backup could not be recorded: " << error.what() << '\n';
    }
    if (guardar > 0)
        Podar(carpeta, guardar);
    sesion.Close();
    QTextStream(stdout) << "zeltool " << kOrden << ": " << motor.FilesDone() << " files, " << motor.TotalSize()
                        << " bytes in " << fichero << '\n';
    if (!activo && reactivacion.Perdido()) {
        errores() << "zeltool " << kOrden << ": the archive " << fichero
                  << " is complete; the server stopped answering before it could be activated again\n";
        return kServidorPerdido;
    }
    return activo ? kHecho : kOtroFallo;
}
