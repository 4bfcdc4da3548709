// Making and restoring backups from the main window.
#include "app/Principal.h"

#include "backup/HacerBackup.h"
#include "backup/RestaurarBackup.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Acciones.h"

#include <QScopeGuard>
#include <QTabWidget>

tEnlaceBackup TFormPrincipal::Enlace_Backup()
{
    tEnlaceBackup enlace;
    enlace.SesionAdmin = sesionAdmin_.get();
    enlace.Servidor_Activo = [this] { return Servidor_Activo(); };
    enlace.AccActivar = AccActivar;
    enlace.AccDesactivar = AccDesactivar;
    enlace.Cerrar_Sesion_Datos = [this] {
        if (!SesionBd().Active())
            return false;
        Salir_Pagina_Usuarios();
        return true;
    };
    enlace.Despues_Conectar = [this] { Despues_Conectar(); };
    enlace.Repintar_Navegador = [this] { Repintar_Navegador(); };
    return enlace;
}

void TFormPrincipal::Con_Pagina_Usuarios(const std::function<void()>& operacion)
{
    const bool enUsuarios = !MainPageControl->isHidden() && Pagina_Activa() == tsUsuarios && SesionBd().Active();
    auto reponer = [this, enUsuarios] {
        if (!enUsuarios || !SesionAdmin().Active() || !Pestana_Visible(tsUsuarios))
            return;
        // With the server stopped the page lost its tab; showing it again opens its data session.
        if (Pagina_Activa() != tsUsuarios)
            MainPageControl->setCurrentWidget(tsUsuarios);
        else if (!SesionBd().Active())
            Entrar_Pagina_Usuarios();
    };
    // The page comes back however the operation ends; a failure to bring it
    // back is reported on its own, so that the operation's failure still follows.
    const auto volver = qScopeGuard([this, &reponer] { EjecutarProtegido(this, reponer); });
    operacion();
}

void TFormPrincipal::AccBackupExecute()
{
    Con_Pagina_Usuarios([this] { ::AccBackupExecute(Enlace_Backup()); });
}

void TFormPrincipal::AccRestoreExecute()
{
    Con_Pagina_Usuarios([this] { ::AccRestoreExecute(Enlace_Backup()); });
}
