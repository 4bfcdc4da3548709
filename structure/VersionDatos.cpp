/*
 * Connects the generic structure check to the console. entornoConsola fills the callbacks for
 * logging, error notices, the final pause and repainting, and each set's function adds its own
 * progress window. Comprobar_Version_Datos runs Comprobar_Estructura_Datos, which stops the
 * server, checks both table sets and restarts it, and only when that reports true stamps the
 * version in the configuration table and in the options.
 */
#include "structure/VersionDatos.h"

#include "structure/FormEstructura.h"
#include "structure/core/EstructuraBd.h"
#include "structure/core/EstructuraBdRed.h"
#include "structure/core/UtilTablas.h"

#include "core/Avisos.h"
#include "engine/Dataset.h"
#include "engine/remote/OperationReport.h"
#include "framework/Cursor.h"
#include "framework/Excepcion.h"
#include "settings/Comun.h"
#include "settings/ConstantesAdmin.h"
#include "settings/Opciones.h"

#include <QAction>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

namespace {

// Read by every pause callback at the time it runs; Poner_Pausa_Final changes it for later checks.
int pausaFinal = 2000;

// Writes a failure to the error log without showing it.
void registrar(const std::exception& error, const QString& mensaje)
{
    ExcepcionGlobal()->Clasificar(error, mensaje);
    GrabarLog(mensaje);
    // The global exception state is cleared right after the log line is written.
    ExcepcionGlobal()->Limpiar();
}

tEntornoEstructura entornoConsola()
{
    tEntornoEstructura entorno;
    entorno.carpetaTemporal = Carpeta_Temporal();
    entorno.idiomaPorDefecto = Idioma_Por_Defecto();
    entorno.grabarLog = registrar;
    entorno.mostrarErrores = [](const QString& texto) { MostrarAviso(QString(), texto, avError); };
    // A local event loop keeps windows painting during the pause without taking user input; the
    // timer quits it after pausaFinal milliseconds.
    entorno.pausaFinal = [] {
        QEventLoop bucle;
        QTimer::singleShot(pausaFinal, &bucle, &QEventLoop::quit);
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
    };
    entorno.repintar = Repintar_Ventanas;
    return entorno;
}

} // namespace

void Poner_Pausa_Final(int milisegundos)
{
    pausaFinal = milisegundos;
}

QString Version_Estampada()
{
    // A program version "2.31.7" is stamped as "2.31".
    return Version_Programa().left(4);
}

void Comprobar_Nueva_Version(bool& backupPrevio, QAction* accConectar)
{
    const QString guardada = Opciones.Version_Datos.text();
    // A version never stored and a matching one both skip the question.
    if (guardada.isEmpty() || guardada == Version_Estampada())
        return;
    backupPrevio = PreguntarAviso(QString(),
                                  QStringLiteral("Warning: you are running a new version of the Administration "
                                                 "program, what means that the data structure may have changed.\r\r"
                                                 "Do you want to make a backup of your data before continuing? "
                                                 "(RECOMMENDED)"),
                                  true, avConfirmacion, baSiNo);
    // The backup is asked of this login only, however it ends.
    const auto olvidar = qScopeGuard([&backupPrevio] { backupPrevio = false; });
    // The connection runs while backupPrevio still holds the answer; the guard clears it on return
    // or exception.
    accConectar->trigger();
}

tResultadoEstructura Comprobar_Estructura_BdRed(const QString& carpeta, bool informarErrores)
{
    tEntornoEstructura entorno = entornoConsola();
    // Each call makes a new window, which tProgresoVentana owns and deletes.
    entorno.crearProgreso = [] { return std::make_unique<tProgresoVentana>(new TFormEstructuraBdRed); };
    return Comprobar_Estructura(Catalogo_BdRed(), carpeta, informarErrores, entorno);
}

tResultadoEstructura Comprobar_Estructura_Bd(const QString& carpeta, bool informarErrores)
{
    tEntornoEstructura entorno = entornoConsola();
    entorno.crearProgreso = [] { return std::make_unique<tProgresoVentana>(new TFormEstructuraBd); };
    return Comprobar_Estructura(Catalogo_Bd(), carpeta, informarErrores, entorno);
}

bool Comprobar_Estructura_Datos(const tEnlaceEstructura& enlace)
{
    if (!enlace.Sesion_Activa())
        return false;
    // Stays -1 when the count is never obtained.
    int conectadas = -1;
    try {
        conectadas = enlace.Sesiones_Conectadas();
    } catch (const std::exception& error) {
        // The caller warns that nothing was checked.
        registrar(error, QStringLiteral("The connected sessions could not be counted"));
        return false;
    }
    // With others connected the server is not stopped, yet true is returned, so the caller goes on
    // to stamp.
    if (conectadas > 0)
        return true;
    if (conectadas < 0)
        return false;

    bool comprobada = false;
    PonerCursor(Qt::WaitCursor);
    try {
        enlace.Detener_Servidor();
        // Set once the server has stopped: from here the check counts as run even when a set check
        // fails.
        comprobada = true;
        // Created only after the server has stopped; a failure to note the check in the audit
        // trail is only logged.
        zel::RemoteOperationReport informe(enlace.SesionAdmin, zel::protocol::Operation::StructureCheck,
                                           [](const zel::EngineError& error) {
                                               registrar(error, QStringLiteral("The structure check could not be "
                                                                               "noted in the server's audit trail"));
                                           });
        const tResultadoEstructura red = Comprobar_Estructura_BdRed(Carpeta_Datos(), true);
        const tResultadoEstructura bd = Comprobar_Estructura_Bd(Carpeta_Datos(), true);
        const QStringList fallos = red.fallos + bd.fallos;
        // Success means neither set listed a failure; otherwise the failures are joined with "; ".
        informe.finish(fallos.isEmpty(), fallos.isEmpty() ? QStringLiteral("tables up to date")
                                                          : fallos.join(QStringLiteral("; ")));
    } catch (const std::exception& error) {
        // Only stopping can fail here: the set checks keep their errors.
        registrar(error, QStringLiteral("The server could not be stopped"));
    }
    // Whatever happened, the users get their server back.
    try {
        // Runs whether the check succeeded, failed or the stop threw.
        enlace.Arrancar_Servidor();
    } catch (const std::exception& error) {
        Informar(error, QStringLiteral("The server could not be started again; activate it from the status page."));
    }
    try {
        if (enlace.Refrescar_Estado)
            enlace.Refrescar_Estado();
        if (enlace.Actualizar_Estado_Ventana)
            enlace.Actualizar_Estado_Ventana();
    } catch (const std::exception& error) {
        Informar(error);
    }
    // The cursor set before the first try is released on every path that reaches the return.
    QuitarCursor();
    return comprobada;
}

void Comprobar_Version_Datos(const tEnlaceEstructura& enlace)
{
    // False covers no administration session, a failed or negative count and a server that would
    // not stop.
    if (!Comprobar_Estructura_Datos(enlace)) {
        MostrarAviso(QString(),
                     QStringLiteral("The data structure has not been checked, probably because the server is active."),
                     avAdvertencia);
        return;
    }
    enlace.Abrir_Sesion_Datos();
    // Once the table is opened, the data session is closed whatever happens.
    struct tCierre {
        const tEnlaceEstructura& e;
        ~tCierre()
        {
            try {
                e.TblConfig->close();
                e.Cerrar_Sesion_Datos();
                if (e.Refrescar_Estado)
                    e.Refrescar_Estado();
            } catch (const std::exception&) {
                // A destructor cannot report; the stamp's own failure, if any, is the one that counts.
            }
        }
    } cierre{enlace};
    // The row is written only at post; an exception before it leaves the stamp unwritten while the
    // destructor still closes.
    enlace.TblConfig->open();
    enlace.TblConfig->edit();
    enlace.TblConfig->setFieldValue(QStringLiteral("sVersionAdmin"), Version_Estampada());
    enlace.TblConfig->post();
    // The options are stamped only after the table stamp was posted, so a failure leaves both
    // unstamped.
    Opciones.Version_Datos.setText(Version_Estampada());
    Guardar_Opciones();
}
