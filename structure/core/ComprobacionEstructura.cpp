/*
 * Brings a folder of engine tables up to date in two passes. Actualizar_Formato_Tablas upgrades
 * the file format and locale of the BD*.DAT files. Comprobar_Estructura then marks the catalogue
 * tables whose user version differs from their target and runs the catalogue's change steps on
 * them, under a backup that is restored when a step fails or the run is interrupted. All
 * interaction goes through optional tEntornoEstructura callbacks, and failures are collected in
 * tResultadoEstructura instead of being thrown.
 */
#include "structure/core/ComprobacionEstructura.h"

#include "structure/core/CopiaSeguridad.h"
#include "structure/core/UtilTablas.h"

#include "core/Avisos.h"
#include "core/CryptoTwofish.h"
#include "core/ErrorReporter.h"
#include "core/FileError.h"
#include "core/Ficheros.h"
#include "core/RecoveryJournal.h"
#include "core/Rutas.h"
#include "engine/EngineError.h"
#include "engine/LocalTable.h"
#include "engine/Session.h"
#include "engine/TableNames.h"
#include "engine/TablesPassword.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

QString textoDe(const std::exception& error)
{
    // Engine errors carry their own message; other exceptions fall back to what(), read as UTF-8.
    if (const auto* motor = dynamic_cast<const zel::EngineError*>(&error))
        return motor->message();
    return QString::fromUtf8(error.what());
}

void grabar(const tEntornoEstructura& entorno, const std::exception& error, const QString& mensaje)
{
    if (entorno.grabarLog)
        entorno.grabarLog(error, mensaje);
}

void repintar(const tEntornoEstructura& entorno)
{
    if (entorno.repintar)
        entorno.repintar();
}

bool mismaCarpeta(const QString& a, const QString& b)
{
    const QFileInfo primera(a);
    const QFileInfo segunda(b);
    // Canonical paths resolve links but need existing files; otherwise cleaned absolute paths are
    // compared, so "data/../data" equals "data".
    if (primera.exists() && segunda.exists())
        return primera.canonicalFilePath() == segunda.canonicalFilePath();
    return QDir::cleanPath(primera.absoluteFilePath()) == QDir::cleanPath(segunda.absoluteFilePath());
}

// The table files of the folder, "BD*.DAT" without regard to case, in name order.
QStringList ficherosTablas(const QString& carpeta)
{
    QStringList ficheros;
    ListarFicheros(Combinar_Ruta(carpeta, QStringLiteral("BD*.DAT")), ficheros, true, true, false);
    // Sorting makes the probe, the first readable file, the same one on every run.
    std::sort(ficheros.begin(), ficheros.end());
    return ficheros;
}

std::unique_ptr<tProgresoEstructura> nuevoProgreso(const tEntornoEstructura& entorno)
{
    // Null when the environment has no factory; every use checks for it.
    return entorno.crearProgreso ? entorno.crearProgreso() : nullptr;
}

} // namespace

QString Texto_Errores_Estructura(const QString& lista)
{
    return QStringLiteral("Errors have been found while upgrading the following databases:\r\r%1\r\r"
                          "Please, to fix this problem contact the author at:\r%2")
        .arg(lista, QString::fromStdString(DireccionSoporte()));
}

bool Actualizar_Formato_Tablas(const QString& carpeta, const tEntornoEstructura& entorno, zel::Session& sesion,
                               QStringList* fallos)
{
    const int idioma = entorno.idiomaPorDefecto;
    // An unknown default language is only noted: the format upgrade still runs, with no locale
    // change.
    if (idioma == kIdiomaDesconocido) {
        const QString aviso = Texto_Idioma_Desconocido();
        grabar(entorno, zel::EngineError(0, aviso), aviso);
        if (fallos)
            fallos->append(aviso);
    }
    zel::LocalTable tabla(sesion);
    std::unique_ptr<tProgresoEstructura> progreso;
    const QStringList ficheros = ficherosTablas(carpeta);
    bool actualizado = false;
    bool sondaActualizada = false;
    bool idiomaDistinto = false;
    bool sondeado = false;
    for (int i = 0; i < ficheros.size(); ++i) {
        tabla.setTableName(ficheros[i]);
        QString formato;
        try {
            formato = tabla.formatVersion();
        } catch (const zel::EngineError& error) {
            // A file that cannot be read is left as it is; the next one decides for the set.
            grabar(entorno, error, error.message());
            if (fallos)
                fallos->append(QStringLiteral("%1: %2").arg(QFileInfo(ficheros[i]).fileName(), error.message()));
            continue;
        }
        // The first readable file is the probe: its format and locale decide whether the files
        // after it need work.
        if (!sondeado) {
            sondeado = true;
            // The probe is upgraded before its locale is read, so open() meets the current format.
            if (formato < zel::CurrentFormatVersion) {
                tabla.upgradeTable();
                actualizado = sondaActualizada = true;
            }
            tabla.open();
            idiomaDistinto = idioma != kIdiomaDesconocido && tabla.localeId() != idioma;
            tabla.close();
        }
        // Skipped when nothing is owed: current format, same locale and not the probe just
        // upgraded, which still passes once so it gets counted.
        if (!sondaActualizada && formato >= zel::CurrentFormatVersion && !idiomaDistinto)
            continue;
        sondaActualizada = false;
        // The window appears at the first file needing work, with the files left as maximum: at i
        // = 3 of 10 files it is 7.
        if (!progreso) {
            progreso = nuevoProgreso(entorno);
            if (progreso)
                progreso->Mostrar_Progreso(tpFormato, int(ficheros.size()) - i);
        }
        // The locale change rewrites the file in the current format too, so an old
        // table in another locale is rewritten once; the upgrade then has nothing left to do.
        if (idiomaDistinto && !Cambiar_Idioma_Tabla(tabla, idioma) && fallos)
            fallos->append(QStringLiteral("Error changing language of file \"%1\"").arg(ficheros[i]));
        if (formato < zel::CurrentFormatVersion) {
            try {
                tabla.upgradeTable();
            } catch (const std::exception&) {
                // Left in its format; the next check meets it again.
            }
            actualizado = true;
        }
        if (progreso)
            progreso->Avanzar();
        repintar(entorno);
    }
    progreso.reset();
    // Leftover engine copies are deleted after every pass, even when no file changed.
    if (!Borrar_Copias_Motor(carpeta, QStringLiteral("Bd*")) && fallos)
        fallos->append(QStringLiteral("Error deleting obsolete database files"));
    return actualizado;
}

int Contar_Tablas_Pendientes(const tCatalogo& catalogo, const QString& carpeta, zel::LocalTable& tabla,
                             QList<bool>& pendientes)
{
    // Reset to the catalogue's size, so flags from an earlier call never survive.
    pendientes = QList<bool>(catalogo.numIndices(), false);
    int cuenta = 0;
    for (int indice = 0; indice < catalogo.numIndices(); ++indice) {
        const QString nombre = catalogo.nombreTabla(indice);
        // Indices without a table and memory tables have no file to check.
        if (nombre.isEmpty() || zel::isMemoryTableName(nombre))
            continue;
        const QString ruta = Combinar_Ruta(carpeta, nombre);
        // A table whose file is absent is not pending; case is ignored when looking for it.
        if (zel::findIgnoringCase(ruta + zel::TableFileExtension).isEmpty())
            continue;
        try {
            tabla.setTableName(ruta);
            // Any difference counts, so a table above its target is pending too.
            if (tabla.userMajorVersion() == catalogo.objetivo(indice))
                continue;
        } catch (const std::exception&) {
            // A table whose version cannot be read is left not pending instead of ending the
            // count.
            continue;
        }
        pendientes[indice] = true;
        ++cuenta;
    }
    return cuenta;
}

bool Reparar_Tabla(zel::LocalTable& tabla)
{
    bool reparada = false;
    try {
        // Closing may fail on a damaged table; the repair runs regardless.
        tabla.close();
    } catch (const std::exception&) {
        // The repair below works on the files and reports its own failure.
    }
    try {
        tabla.repair(false);
        reparada = true;
    } catch (const std::exception& error) {
        zel::reportError(error, QStringLiteral("Repair Table: ") + tabla.tableName());
    }
    // The name is cleared so the shared table object carries nothing into the next step.
    tabla.setTableName(QString());
    return reparada;
}

void Reestructurar_Tabla(zel::LocalTable& tabla, int objetivo, const tEntornoEstructura& entorno)
{
    zel::TableProperties propiedades = tabla.properties();
    // The minor version restarts at 0 with each new major version, and the blob block size is set
    // on every restructure.
    propiedades.userMajorVersion = objetivo;
    propiedades.userMinorVersion = 0;
    propiedades.blobBlockSize = 256;
    tabla.restructure(propiedades, false);
    repintar(entorno);
}

namespace {

// One change step on a pending table; a failure is logged, flagged and repaired.
void aplicarPaso(const tPasoCambio& paso, const tCatalogo& catalogo, const QString& carpeta, zel::LocalTable& tabla,
                 QList<bool>& errores, QStringList& fallos, const tEntornoEstructura& entorno)
{
    const QString nombre = catalogo.nombreTabla(paso.indice);
    try {
        tabla.setTableName(Combinar_Ruta(carpeta, nombre));
        const int version = tabla.userMajorVersion();
        // Re-reading the version lets a step skip a table that an earlier one already raised to
        // this target.
        if (version < paso.objetivo) {
            tabla.loadDefinitions();
            for (const tCampoNuevo& campo : paso.campos)
                if (version < campo.aplicaBajo)
                    tabla.fieldDefinitions().append(campo.campo);
            Reestructurar_Tabla(tabla, paso.objetivo, entorno);
        }
    } catch (const std::exception& error) {
        grabar(entorno, error, textoDe(error));
        // The flag puts the table in tablasConError, which later triggers the restore.
        errores[paso.indice] = true;
        fallos.append(QStringLiteral("%1: %2").arg(nombre, textoDe(error)));
        if (!Reparar_Tabla(tabla))
            fallos.append(QStringLiteral("Repair Table: ") + nombre);
    }
}

} // namespace

tResultadoEstructura Comprobar_Estructura(const tCatalogo& catalogo, const QString& carpeta, bool informarErrores,
                                          const tEntornoEstructura& entorno)
{
    tResultadoEstructura resultado;
    // Tests can supply their own file operations; otherwise the real file system is used.
    tFicherosCopia& ficheros = entorno.ficheros ? *entorno.ficheros : tFicherosCopia::Reales();
    try {
        // When the data folder is the temporary folder itself, neither the journal recovery nor
        // the backup runs.
        const bool usarCopia = !mismaCarpeta(carpeta, entorno.carpetaTemporal);
        // An installation without data folder has nothing to bring up to date.
        if (!QFileInfo(carpeta).isDir())
            return resultado;
        if (!ficheros.SePuedeEscribir(carpeta)) {
            const QString texto = QStringLiteral("The data folder \"%1\" cannot be written: the structure of its "
                                                 "tables has not been checked.")
                                      .arg(QDir::toNativeSeparators(carpeta));
            zel::reportError(zel::FileError(texto, carpeta), QString());
            resultado.fallos.append(texto);
            return resultado;
        }
        // An operation that stopped half-way is put right before any table is read.
        if (usarCopia) {
            tFicherosDiario diarioFicheros(ficheros);
            // A journal that cannot be fully replayed stops the check; one replayed is shown as
            // information and the check goes on.
            const zel::RecoveryReport recuperado = zel::recoverInterrupted(entorno.carpetaTemporal, diarioFicheros);
            if (!recuperado.clean()) {
                const QString texto = recuperado.text() + QStringLiteral("\r\rThe structure of the tables has not "
                                                                         "been checked.");
                zel::reportError(zel::FileError(texto, entorno.carpetaTemporal), QString());
                resultado.fallos.append(texto);
                return resultado;
            }
            if (!recuperado.empty()) {
                resultado.recuperacion = recuperado.text();
                MostrarAviso(QString(), resultado.recuperacion, avInformacion);
            }
        }
        zel::Session sesion(QStringLiteral("Estructura"));
        sesion.addPassword(zel::tablesPassword());
        // The format pass runs on every check, even when no catalogue table turns out pending.
        resultado.formatoActualizado = Actualizar_Formato_Tablas(carpeta, entorno, sesion, &resultado.fallos);

        zel::LocalTable tabla(sesion);
        // Opened exclusively for the restructures and repairs that follow.
        tabla.setExclusive(true);
        QList<bool> pendientes;
        resultado.pendientes = Contar_Tablas_Pendientes(catalogo, carpeta, tabla, pendientes);
        if (resultado.pendientes == 0)
            return resultado;

        // Only a change step alters a table: without one to run there is nothing to put back.
        const bool hayPasos = std::any_of(catalogo.pasos.begin(), catalogo.pasos.end(),
                                          [&](const tPasoCambio& paso) { return pendientes.value(paso.indice); });
        // The maximum is the number of pending tables; Completar fills the bar at the end.
        std::unique_ptr<tProgresoEstructura> progreso = nuevoProgreso(entorno);
        if (progreso)
            progreso->Mostrar_Progreso(tpEstructura, resultado.pendientes);
        std::optional<tCopiaSeguridad> copia;
        QList<bool> errores(catalogo.numIndices(), false);
        bool copiaFallida = false;
        bool interrumpido = false;
        try {
            if (usarCopia && hayPasos) {
                copia.emplace(carpeta, entorno.carpetaTemporal, ficheros);
                try {
                    copia->Hacer();
                } catch (const tErrorCopiaSeguridad& error) {
                    // A failed backup cancels every step: no table is changed without a copy to
                    // return to.
                    copiaFallida = true;
                    copia.reset();
                    // Its notice must not hide behind a window that stays on top.
                    progreso.reset();
                    zel::reportError(error, QString());
                    resultado.fallos.append(error.texto());
                }
            }
            if (!copiaFallida) {
                for (const tPasoCambio& paso : catalogo.pasos) {
                    if (!pendientes.value(paso.indice))
                        continue;
                    // Each step is noted in the backup's journal before it runs.
                    if (copia)
                        copia->Anotar_Paso(QStringLiteral("changing the structure of ") + catalogo.nombreTabla(paso.indice));
                    aplicarPaso(paso, catalogo, carpeta, tabla, errores, resultado.fallos, entorno);
                    if (progreso)
                        progreso->Avanzar();
                    repintar(entorno);
                }
                if (copia)
                    copia->Anotar_Paso(QStringLiteral("deleting the engine's leftover copies"));
                if (!Borrar_Copias_Motor(carpeta, QStringLiteral("Bd*")))
                    resultado.fallos.append(QStringLiteral("Error deleting obsolete database files"));
                if (progreso)
                    progreso->Completar();
            }
        } catch (const std::exception& error) {
            // Half-way through the steps: the folder goes back as well.
            interrumpido = true;
            grabar(entorno, error, textoDe(error));
            resultado.fallos.append(textoDe(error));
        }

        // Closed and detached before any restore touches the files.
        tabla.close();
        tabla.setTableName(QString());
        for (int indice = 0; indice < errores.size(); ++indice)
            if (errores[indice])
                resultado.tablasConError.append(catalogo.nombreTabla(indice));
        // A restore follows a table error or an interruption; a failed backup leads to neither, as
        // no step ran.
        if (!resultado.tablasConError.isEmpty() || interrumpido) {
            std::optional<tErrorCopiaSeguridad> errorCopia;
            if (copia) {
                try {
                    copia->Restaurar();
                    resultado.restaurada = true;
                } catch (const tErrorCopiaSeguridad& error) {
                    errorCopia = error;
                    resultado.fallos.append(error.texto());
                    // When the restore fails, the backup is kept and its location returned in the
                    // result.
                    resultado.copiaConservada = copia->Ubicacion();
                }
            }
            // The window goes before the error notice is shown.
            progreso.reset();
            if (errorCopia)
                zel::reportError(*errorCopia, QString());
            // Only table errors are shown here; an interruption is logged and a restore failure
            // reported above.
            if (informarErrores && entorno.mostrarErrores && !resultado.tablasConError.isEmpty())
                entorno.mostrarErrores(Texto_Errores_Estructura(resultado.tablasConError.join(QStringLiteral(", "))));
        } else if (!copiaFallida && entorno.pausaFinal) {
            entorno.pausaFinal();
        }
        // Eliminar is called whenever a backup was made, whatever the outcome.
        if (copia)
            copia->Eliminar();
    } catch (const std::exception& error) {
        // Anything else thrown ends the check with the failure logged and listed in the result.
        grabar(entorno, error, textoDe(error));
        resultado.fallos.append(textoDe(error));
    }
    return resultado;
}
