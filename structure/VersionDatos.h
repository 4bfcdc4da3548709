#pragma once
// The console's side of the structure check: the new-version warning of the
// first paint, the check made at every connection while nobody else is
// connected (server stopped, both table sets checked, server started), and the
// two version stamps.

#include "structure/core/ComprobacionEstructura.h"

#include <functional>

class QAction;

namespace zel {
class Dataset;
}

// What the check needs of the main window.
namespace zel {
class RemoteSession;
}

struct tEnlaceEstructura {
    std::function<bool()> Sesion_Activa;          // the administration session is open
    std::function<int()> Sesiones_Conectadas;     // sessions connected to the normal port
    std::function<void()> Detener_Servidor;
    std::function<void()> Arrancar_Servidor;
    std::function<void()> Abrir_Sesion_Datos;
    std::function<void()> Cerrar_Sesion_Datos;    // waits for the server to see it go
    zel::Dataset* TblConfig = nullptr;            // BdRedConfig through the data session
    std::function<void()> Refrescar_Estado;
    std::function<void()> Actualizar_Estado_Ventana;
    // Where the check is noted for the server's audit trail; none: not noted.
    zel::RemoteSession* SesionAdmin = nullptr;
};

// The first four characters of the program's version, as stamped.
QString Version_Estampada();

// First paint: when the stored data version is set and differs from this
// version, asks whether to make a backup first, remembers the answer in
// backupPrevio and connects at once (clearing backupPrevio afterwards).
void Comprobar_Nueva_Version(bool& backupPrevio, QAction* accConectar);

// After a connection: the structure check, then both stamps; a check that could
// not run is told with a warning and stamps nothing. Engine errors propagate.
void Comprobar_Version_Datos(const tEnlaceEstructura& enlace);
// False when the check could not run (no administration session, the server
// would not stop or gave no count); true when it ran or others are connected.
bool Comprobar_Estructura_Datos(const tEnlaceEstructura& enlace);

// The checks of each set on carpeta with their progress windows.
tResultadoEstructura Comprobar_Estructura_BdRed(const QString& carpeta, bool informarErrores);
tResultadoEstructura Comprobar_Estructura_Bd(const QString& carpeta, bool informarErrores);

// How long the full progress bar stays in sight (2000 ms); tests shorten it.
void Poner_Pausa_Final(int milisegundos);
