// The main window's sessions: login and logout, the data session, the
// after-connection sequence and the periodic status refresh.
#include "app/Principal.h"

#include "app/EsperaCorta.h"
#include "core/Avisos.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Cursor.h"
#include "framework/Excepcion.h"
#include "server/ConfigServidor.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"
#include "users/CuentasUsuarios.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>

namespace {

// Waits about ms milliseconds while the window keeps processing its events.
void esperarProcesando(int ms)
{
    QEventLoop bucle;
    QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
    bucle.exec();
}

} // namespace

bool TFormPrincipal::Servidor_Activo()
{
    return SesionAdmin().Active() && SesionAdmin().GetRemoteUpTime() != -1;
}

void TFormPrincipal::Abrir_Sesion_Datos()
{
    try {
        // Tables left open by a session that was lost belong to no session now.
        for (zel::RemoteTable* tabla : {&TblUsuarios(), &TblPrivilegios(), &TblConfig()})
            tabla->close();
        if (SesionBd().Active())
            SesionBd().Close();
        zel::RemoteSession& datos = SesionBd();
        datos.RemoteHost = Datos_Conexion.Nombre_Host;
        datos.RemoteCompression = SesionAdmin().RemoteCompression;
        datos.RemoteAddress = SesionAdmin().RemoteAddress;
        datos.RemotePort = quint16(Direcciones.Puerto_Normal);
        datos.RemoteUser = SesionAdmin().RemoteUser;
        datos.RemotePassword = SesionAdmin().RemotePassword;
        // The users table travels on this session, passwords included.
        datos.RemoteEncryption = SesionAdmin().RemoteEncryption;
        datos.Open();
    } catch (const std::exception&) {
        // The session stays closed; whoever needs it finds out.
    }
}

void TFormPrincipal::Cerrar_Sesion_Datos()
{
    PonerCursor(Qt::WaitCursor);
    for (zel::RemoteTable* tabla : {&TblUsuarios(), &TblPrivilegios(), &TblConfig()}) {
        try {
            tabla->close();
        } catch (const std::exception&) {
            // A table of a lost session has nothing left to close: the session's end below follows.
        }
    }
    SesionBd().Close();
    // Give the server a moment to see the data session go.
    try {
        for (int vuelta = 0; vuelta < 10; ++vuelta) {
            if (!SesionAdmin().Active() || SesionAdmin().GetRemoteConnectedSessionCount() <= 0)
                break;
            esperarProcesando(100);
        }
    } catch (const std::exception&) {
        // Nothing to wait for on a server that does not answer.
    }
    QuitarCursor();
}

void TFormPrincipal::Despues_Conectar()
{
    TimerEstado->stop();
    bool sesionAbierta = false;
    try {
        if (Backup_Previo) {
            AccBackup->trigger();
            Backup_Previo = false;
        }
        if (Enganches.Comprobar_Version_Datos)
            Enganches.Comprobar_Version_Datos();
        sesionAbierta = true;
        Abrir_Sesion_Datos();
        if (Enganches.Sincronizar_Usuarios_Servidor)
            Enganches.Sincronizar_Usuarios_Servidor();
        Cerrar_Sesion_Datos();
        sesionAbierta = false;
    } catch (...) {
        // The sequence ends without a word at its first failure: each step
        // has reported what the administrator must see (the structure check,
        // the accounts rebuild), and the console stays connected.
        if (sesionAbierta)
            Cerrar_Sesion_Datos();
    }
    Activar_Temporizador();
}

void TFormPrincipal::Sincronizar_Usuarios()
{
    PonerCursor(Qt::WaitCursor);
    try {
        const tResultadoSincronizacion resultado =
            ::Sincronizar_Usuarios_Servidor(SesionAdmin(), SesionBd(), TblUsuarios());
        QuitarCursor();
        if (!resultado.rechazadas.isEmpty())
            MostrarAviso(QString(), Texto_Administradores_Rechazados(resultado.rechazadas), avAdvertencia);
    } catch (...) {
        QuitarCursor();
        // The after-connection sequence is silent, but the accounts left out of step are not.
        Informar(std::current_exception());
    }
}

void TFormPrincipal::Conectar()
{
    try {
        Poner_Pagina_Activa(tsStatus);
        SesionAdmin().Close();
        SesionAdmin().RemoteEncryption = true;
        Datos_Conexion.Nombre_Usuario = Opciones.Usuario.text().left(15);
        Datos_Conexion.Password =
            Primera_Ejecucion ? QString::fromLatin1(zel::kFirstConnectionPassword) : QString();
        if (!Conectar_Servidor(SesionAdmin(), Primera_Ejecucion, Datos_Conexion)) {
            Desconectar();
        } else if (Datos_Conexion.Puerto == Direcciones.Puerto_Admin) {
            Primera_Ejecucion = false;
            Montar_Paginas();
            Deshabilitar_Edicion_Config();
            Leer_Config_Servidor();
            MainPageControl->show();
            Estado_Config = ecNoEditando;
            Refrescar_Estado();
        } else {
            MostrarAviso(QString(), QStringLiteral("Please, enter the administration port of the server"), avError);
            Desconectar();
        }
    } catch (...) {
        Informar(std::current_exception());
        try {
            Desconectar();
        } catch (...) {
            Informar(std::current_exception());
        }
    }
    Actualizar_Titulo();
}

void TFormPrincipal::Desconectar()
{
    if (!Confirmar_Fin_Edicion_Config())
        return;
    MainPageControl->hide();
    TimerEstado->stop();
    TblConfig().close();
    Cerrar_Sesion_Datos();
    SesionAdmin().Close();
    Actualizar_Titulo();
    for (zel::RemoteTable* tabla : {&TblUsuarios(), &TblPrivilegios(), &TblConfig()})
        tabla->setReadOnly(false);
}

void TFormPrincipal::AccConectarExecute()
{
    Conectar();
    Actualizar_Estado_Ventana();
    if (SesionAdmin().Active()) {
        AccRefrescarEstadoExecute();
        repaint();
        Despues_Conectar();
    }
    Actualizar_Contexto_Ayuda();
    Repintar_Navegador();
}

void TFormPrincipal::AccDesconectarExecute()
{
    const tEsperaCorta espera({sesionAdmin_.get(), sesionBd_.get()});
    bool desconectar = Cerrando || !SesionAdmin().Active();
    if (!desconectar) {
        try {
            desconectar = Servidor_Activo();
        } catch (const std::exception&) {
            // A server that cannot be asked is not left inactive by us.
            desconectar = true;
        }
    }
    if (!desconectar)
        desconectar = PreguntarAviso(QStringLiteral("Warning"),
                                     QStringLiteral("The server is inactive; the users will not be able to access "
                                                    "the information until the server is activated.\r\rAlthough the "
                                                    "server is inactive, do you want to disconnect now?"),
                                     true, avConfirmacion, baSiNo);
    if (desconectar) {
        Desconectar();
        Actualizar_Estado_Ventana();
    }
    Actualizar_Contexto_Ayuda();
}

void TFormPrincipal::AccConfigServidorExecute()
{
    if (Configurar_Servidor(Direcciones))
        Guardar_Ini_Servidor(Direcciones);
}

void TFormPrincipal::Leer_Ini_Servidor()
{
    ::Leer_Ini_Servidor(Direcciones);
}

void TFormPrincipal::Guardar_Ini_Servidor(const tDireccionesServidor& d)
{
    ::Guardar_Ini_Servidor(d);
    Datos_Conexion.Direccion_Ip = d.Direccion_Admin.left(15);
    Datos_Conexion.Puerto = d.Puerto_Admin;
}

void TFormPrincipal::Activar_Temporizador()
{
    if (SesionAdmin().Active() && Pagina_Activa() == tsStatus) {
        if (!TimerEstado->isActive())
            TimerEstado->start();
    } else {
        TimerEstado->stop();
    }
}

void TFormPrincipal::AccRefrescarEstadoExecute()
{
    Refrescar_Estado();
}

void TFormPrincipal::TimerEstadoTimer()
{
    // A tick while a dialog (an error report among them) or another window
    // is active is skipped, so failing refreshes never pile up.
    if (refrescando_ || QApplication::activeWindow() != this || QApplication::activeModalWidget())
        return;
    const QScopedValueRollback<bool> enCurso(refrescando_, true);
    try {
        AccRefrescarEstadoExecute();
    } catch (...) {
        Informar(std::current_exception());
    }
}

void TFormPrincipal::Refrescar_Estado()
{
    if (Enganches.Refrescar_Estado)
        Enganches.Refrescar_Estado();
}

bool TFormPrincipal::Confirmar_Fin_Edicion_Config()
{
    return !Enganches.Confirmar_Fin_Edicion_Config || Enganches.Confirmar_Fin_Edicion_Config();
}

void TFormPrincipal::Leer_Config_Servidor()
{
    if (Enganches.Leer_Config_Servidor)
        Enganches.Leer_Config_Servidor();
}

void TFormPrincipal::Deshabilitar_Edicion_Config()
{
    if (Enganches.Deshabilitar_Edicion_Config)
        Enganches.Deshabilitar_Edicion_Config();
}

void TFormPrincipal::Actualizar_Num_Usuarios()
{
    if (Enganches.Actualizar_Num_Usuarios)
        Enganches.Actualizar_Num_Usuarios();
}
