// Making and restoring backups from the main window.
#include "app/Principal.h"

#include "backup/HacerBackup.h"
#include "backup/RestaurarBackup.h"
#include "engine/remote/RemoteSession.h"

tEnlaceBackup TFormPrincipal::Enlace_Backup()
{
    tEnlaceBackup enlace;
    enlace.SesionAdmin = sesionAdmin_.get();
    enlace.Servidor_Activo = [this] { return Servidor_Activo(); };
    enlace.AccActivar = AccActivar;
    enlace.AccDesactivar = AccDesactivar;
    enlace.Cerrar_Sesion_Datos = [this] {
        if (SesionBd().Active())
            Salir_Pagina_Usuarios();
    };
    enlace.Despues_Conectar = [this] { Despues_Conectar(); };
    enlace.Repintar_Navegador = [this] { Repintar_Navegador(); };
    return enlace;
}

void TFormPrincipal::AccBackupExecute()
{
    ::AccBackupExecute(Enlace_Backup());
}

void TFormPrincipal::AccRestoreExecute()
{
    ::AccRestoreExecute(Enlace_Backup());
}
