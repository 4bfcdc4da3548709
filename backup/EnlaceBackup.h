#pragma once
// What making and restoring a backup use of the main window. The main window
// fills it; tests can fill it around a bare administration session.

#include <QAction>
#include <functional>

namespace zel {
class RemoteSession;
}

struct tEnlaceBackup {
    zel::RemoteSession* SesionAdmin = nullptr;
    // SesionAdmin open and the server accepting logins; engine errors propagate.
    std::function<bool()> Servidor_Activo;
    // The status page's actions; they report their own failures.
    QAction* AccActivar = nullptr;
    QAction* AccDesactivar = nullptr;
    // Closes the console's own data session, so that it does not count as
    // another user; true when one was open. May be empty.
    std::function<bool()> Cerrar_Sesion_Datos;
    // After a restore: the after-connection sequence and the navigator repaint.
    std::function<void()> Despues_Conectar;
    std::function<void()> Repintar_Navegador;
};
