#pragma once
// The check of one table set on a data folder: format and locale pass, count of
// the tables behind their target, safety copy, change steps, leftover copies,
// error list. The windows it shows and the way it reports come from its caller
// (the console's progress windows, or the command line).

#include "structure/core/Catalogo.h"
#include "structure/core/FicherosCopia.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

namespace zel {
class LocalTable;
class Session;
} // namespace zel

enum tTituloProgreso { tpFormato, tpEstructura };

// A progress window of one set; closed when destroyed.
class tProgresoEstructura {
public:
    virtual ~tProgresoEstructura() = default;
    virtual void Mostrar_Progreso(tTituloProgreso titulo, int maximo) = 0;
    virtual void Avanzar() = 0;
    virtual void Completar() = 0;   // the bar at its maximum
};

struct tEntornoEstructura {
    // Where the safety copy goes; a check of this folder itself takes none.
    QString carpetaTemporal;
    int idiomaPorDefecto = 1033;
    tFicherosCopia* ficheros = nullptr;   // null: the real file system
    // A new progress window of the set; null: none is shown.
    std::function<std::unique_ptr<tProgresoEstructura>()> crearProgreso;
    // Writes a failure to the error log without showing it.
    std::function<void(const std::exception& error, const QString& mensaje)> grabarLog;
    // Shows the error list (the whole text).
    std::function<void(const QString& texto)> mostrarErrores;
    // Keeps the full progress bar in sight before the window closes.
    std::function<void()> pausaFinal;
    // Lets the windows repaint between tables.
    std::function<void()> repintar;
};

struct tResultadoEstructura {
    bool formatoActualizado = false;   // some table was in the older format
    int pendientes = 0;
    QStringList tablasConError;        // change steps that failed, in catalogue order
    bool restaurada = false;           // the data folder was put back from the safety copy
    QString copiaConservada;           // the safety copy kept because putting it back failed
    QStringList fallos;                // every failure, in plain words
    QString recuperacion;              // what the recovery of interrupted operations did first
    bool correcto() const { return fallos.isEmpty(); }
};

// The text of the error list with the tables' names.
QString Texto_Errores_Estructura(const QString& lista);

// Checks one set on carpeta; never throws (what escapes is logged and listed in fallos).
tResultadoEstructura Comprobar_Estructura(const tCatalogo& catalogo, const QString& carpeta, bool informarErrores,
                                          const tEntornoEstructura& entorno);

// The format and locale pass over the files "BD*.DAT" of carpeta; true when some
// table was in the older format. Errors of the first readable table escape.
bool Actualizar_Formato_Tablas(const QString& carpeta, const tEntornoEstructura& entorno, zel::Session& sesion,
                               QStringList* fallos = nullptr);

// Counts the indexes whose table file exists and whose structure version differs
// from the target, and marks them in pendientes (one flag per index).
int Contar_Tablas_Pendientes(const tCatalogo& catalogo, const QString& carpeta, zel::LocalTable& tabla,
                             QList<bool>& pendientes);

// Closes the table and repairs it; a failure is reported (shown and logged) with
// "Repair Table: " and the table's name, and gives false. Clears the table name.
bool Reparar_Tabla(zel::LocalTable& tabla);

// Restructures the table to its held definitions with the target as structure
// version, user minor version 0 and blob block size 256, every other property kept.
void Reestructurar_Tabla(zel::LocalTable& tabla, int objetivo, const tEntornoEstructura& entorno);
