// The main window's pages: where their content is built, the page-change
// rules, the users page's data session and the help context.
#include "app/Principal.h"

#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Acciones.h"
#include "framework/BarraHerramientas.h"
#include "framework/Colores.h"
#include "framework/Componentes.h"
#include "framework/Controles.h"
#include "framework/Cursor.h"
#include "framework/Excepcion.h"
#include "framework/Fuentes.h"
#include "server/PaginaConfig.h"
#include "server/PaginaEstado.h"
#include "structure/VersionDatos.h"
#include "users/CuentasUsuarios.h"
#include "users/PaginaUsuarios.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// Hooks that must act on a page build the pages first. Hooks that only update or confirm check for
// a null page, so they do nothing before the pages exist.
void TFormPrincipal::Montar_Enganches()
{
    // The page hooks build the pages when they need them; a page not built
    // yet has nothing to show or to confirm.
    // The refresh action and TimerEstado stay the window's: they call Refrescar_Estado.
    Enganches.Refrescar_Estado = [this] {
        Montar_Paginas();
        PaginaEstado->Refrescar_Estado();
    };
    Enganches.Confirmar_Fin_Edicion_Config = [this] {
        // With no configuration page nothing can be under edit, so the window may be left.
        return !PaginaConfig || PaginaConfig->Confirmar_Fin_Edicion_Config();
    };
    Enganches.Leer_Config_Servidor = [this] {
        Montar_Paginas();
        PaginaConfig->Leer_Config_Servidor();
    };
    Enganches.Deshabilitar_Edicion_Config = [this] {
        Montar_Paginas();
        PaginaConfig->Deshabilitar_Edicion_Config();
    };
    Enganches.Actualizar_Num_Usuarios = [this] {
        if (PaginaUsuarios)
            PaginaUsuarios->Actualizar_Num_Usuarios();
    };
    Enganches.Despues_Desplazar_Usuarios = [this] {
        if (PaginaUsuarios)
            PaginaUsuarios->Despues_Desplazar_Usuarios();
    };
    Enganches.Sincronizar_Usuarios_Servidor = [this] { Sincronizar_Usuarios(); };

    // The structure check of every connection and the new-version warning.
    tEnlaceEstructura estructura;
    estructura.Sesion_Activa = [this] { return SesionAdmin().Active(); };
    estructura.Sesiones_Conectadas = [this] { return int(SesionAdmin().GetRemoteConnectedSessionCount()); };
    estructura.Detener_Servidor = [this] { SesionAdmin().StopRemoteServer(); };
    estructura.Arrancar_Servidor = [this] { SesionAdmin().StartRemoteServer(); };
    estructura.Abrir_Sesion_Datos = [this] { Abrir_Sesion_Datos(); };
    estructura.Cerrar_Sesion_Datos = [this] { Cerrar_Sesion_Datos(); };
    estructura.TblConfig = tblConfig_.get();
    estructura.Refrescar_Estado = [this] { Refrescar_Estado(); };
    estructura.Actualizar_Estado_Ventana = [this] { Actualizar_Estado_Ventana(); };
    estructura.SesionAdmin = &SesionAdmin();
    // estructura is copied into the hook by value. The hook keeps its own copy of the link, whose
    // routines still call back into this window.
    Enganches.Comprobar_Version_Datos = [estructura] { Comprobar_Version_Datos(estructura); };
    Enganches.Primer_Pintado = [this] { Comprobar_Nueva_Version(Backup_Previo, AccConectar); };
}

// PaginaEstado marks that the pages are built, because all three are created together in one pass.
// The pages receive pointers to the window's own fields (Conexiones_Activas, Estado_Config,
// Logins_Denegados, Max_Conexiones), so what they write is the window's state.
void TFormPrincipal::Montar_Paginas()
{
    if (PaginaEstado)
        return;
    // Each page builds its controls into tsStatus, tsServer and tsUsuarios.
    tEnlaceEstado estado;
    estado.SesionAdmin = sesionAdmin_.get();
    estado.AccEliminarConexion = AccEliminarConexion;
    estado.AccActivar = AccActivar;
    estado.AccDesactivar = AccDesactivar;
    estado.Conexiones_Activas = &Conexiones_Activas;
    estado.Actualizar_Estado_Ventana = [this] { Actualizar_Estado_Ventana(); };
    estado.Salir_Pagina_Usuarios = [this] { Salir_Pagina_Usuarios(); };
    PaginaEstado = new TPaginaEstado(std::move(estado));

    tEnlaceConfig config;
    config.SesionAdmin = sesionAdmin_.get();
    config.AccEditarConfig = AccEditarConfig;
    config.AccSalvarConfig = AccSalvarConfig;
    config.AccCancelarConfig = AccCancelarConfig;
    config.Estado_Config = &Estado_Config;
    config.Logins_Denegados = &Logins_Denegados;
    config.Max_Conexiones = &Max_Conexiones;
    // The configuration page brings itself forward through Poner_Pagina_Activa, skipping the
    // page-change checks.
    config.Mostrar_Pagina = [this] { Poner_Pagina_Activa(tsServer); };
    PaginaConfig = new TPaginaConfig(std::move(config));

    tEnlaceUsuarios usuarios;
    usuarios.SesionAdmin = sesionAdmin_.get();
    usuarios.TblUsuarios = tblUsuarios_.get();
    usuarios.TblPrivilegios = tblPrivilegios_.get();
    usuarios.AccAnadirUsr = AccAnadirUsr;
    usuarios.AccEditarUsr = AccEditarUsr;
    usuarios.AccEliminarUsr = AccEliminarUsr;
    usuarios.AccLimpiarUsr = AccLimpiarUsr;
    // The users page counts as active only while the tab control itself is shown.
    usuarios.Pagina_Activa = [this] { return Pagina_Activa() == tsUsuarios && !MainPageControl->isHidden(); };
    PaginaUsuarios = new TPaginaUsuarios(std::move(usuarios));

    for (auto [pagina, contenido] : {std::pair<QWidget*, QWidget*>{tsStatus, PaginaEstado}, {tsServer, PaginaConfig},
                                     {tsUsuarios, PaginaUsuarios}}) {
        // Each page's content fills its tab through a vertical layout with no margins, owned by
        // the tab.
        auto* disposicion = new QVBoxLayout(pagina);
        disposicion->setContentsMargins(0, 0, 0, 0);
        disposicion->addWidget(contenido);
    }

    HacerEditables(PaginaEstado->PanelInfoServidor, 0, false);
    PrepararControles(PaginaConfig->PanelConfigServidor);
    for (QToolBar* barra : {PaginaUsuarios->tbPrincipal, PaginaEstado->ToolBar2, PaginaConfig->ToolBar3})
        DegradadoBarra(barra, true);
    PaginaEstado->SessionsListView->setHeaderLabels({QStringLiteral("User"), QStringLiteral("Address"),
                                                     QStringLiteral("Current connection"),
                                                     QStringLiteral("Last connection")});
    for (QWidget* contenido : {static_cast<QWidget*>(PaginaEstado), static_cast<QWidget*>(PaginaConfig),
                               static_cast<QWidget*>(PaginaUsuarios)})
        Construir_Parte(contenido);
    PonerEstiloFuente(PaginaEstado->PanelNumConexiones, true, ColorDiseno(ColorResaltado));
    PonerEstiloFuente(PaginaUsuarios->PanelNumUsuarios, true, ColorDiseno(ColorResaltado));
    // The user count is shown as soon as the users page exists.
    PaginaUsuarios->Actualizar_Num_Usuarios();
}

QWidget* TFormPrincipal::Pagina_Activa() const
{
    return MainPageControl->currentWidget();
}

bool TFormPrincipal::Pestana_Visible(QWidget* pagina) const
{
    const int indice = MainPageControl->indexOf(pagina);
    // indexOf returns -1 for a widget that is not in the tab control, which gives false here.
    return indice >= 0 && MainPageControl->isTabVisible(indice);
}

void TFormPrincipal::Poner_Pagina_Activa(QWidget* pagina)
{
    // While cambiandoPagina_ is set, alCambiarPestana returns at once, so this change runs no
    // page-change rules.
    cambiandoPagina_ = true;
    MainPageControl->setCurrentWidget(pagina);
    cambiandoPagina_ = false;
    // paginaActual_ is read back from the control, so it holds the page actually shown.
    paginaActual_ = MainPageControl->currentWidget();
}

// Example: the user clicks the users tab while the configuration page has an open edit. The
// control is switched back to the configuration page and MainPageControlChanging is asked. On a
// refusal paginaActual_ stays on configuration. When allowed, the users page is set again and
// entered.
void TFormPrincipal::alCambiarPestana(int indice)
{
    if (cambiandoPagina_)
        return;
    QWidget* destino = MainPageControl->widget(indice);
    // A change to the page already recorded does nothing, which also absorbs the signal raised by
    // switching back.
    if (destino == paginaActual_)
        return;
    // A page whose tab was just hidden cannot refuse to be left.
    if (paginaActual_ && Pestana_Visible(paginaActual_)) {
        // The change is decided with the old page still in place.
        Poner_Pagina_Activa(paginaActual_);
        bool permitir = false;
        EjecutarProtegido(this, [&] { permitir = MainPageControlChanging(); });
        if (!permitir)
            return;
        Poner_Pagina_Activa(destino);
    }
    // paginaActual_ is updated only once the change is settled, so the next change is judged
    // against this page.
    paginaActual_ = destino;
    EjecutarProtegido(this, [this] { MainPageControlChange(); });
}

bool TFormPrincipal::MainPageControlChanging()
{
    // The status refresh runs only after an open configuration edit has been settled.
    if (!Confirmar_Fin_Edicion_Config())
        return false;
    // The change is allowed even when the refresh fails; its error is reported.
    EjecutarProtegido(this, [this] { Refrescar_Estado(); });
    return true;
}

void TFormPrincipal::MainPageControlChange()
{
    // The repaint comes before the users page's data session is opened or closed.
    repaint();
    if (Pagina_Activa() == tsUsuarios)
        Entrar_Pagina_Usuarios();
    else
        Salir_Pagina_Usuarios();
    Activar_Temporizador();
    Actualizar_Contexto_Ayuda();
    Repintar_Navegador();
}

void TFormPrincipal::Entrar_Pagina_Usuarios()
{
    // Nothing is opened while logins are denied or when the data session is already open. The
    // window state is updated in every case.
    if (!Logins_Denegados && !SesionBd().Active()) {
        PonerCursor(Qt::BusyCursor);
        try {
            Abrir_Sesion_Datos();
            TblUsuarios().open();
            TblPrivilegios().open();
            Refrescar_Estado();
        } catch (...) {
            // On a failure the error is reported, then the page is left so that whatever was
            // opened is closed. The cursor is restored on both paths, since the catch swallows the
            // error.
            Informar(std::current_exception());
            EjecutarProtegido(this, [this] { Salir_Pagina_Usuarios(); });
        }
        QuitarCursor();
    }
    Actualizar_Estado_Ventana();
}

void TFormPrincipal::Salir_Pagina_Usuarios()
{
    // A data session lost under the page still leaves its tables to close.
    if (SesionBd().Active() || TblUsuarios().isActive()) {
        // The tables are closed with the data session before the status is refreshed.
        Cerrar_Sesion_Datos();
        Refrescar_Estado();
    }
    Actualizar_Estado_Ventana();
}

void TFormPrincipal::Actualizar_Contexto_Ayuda()
{
    // With the tab control hidden, the general help context is used. Otherwise each of the three
    // pages has its own context, and any other page leaves the context unchanged.
    if (MainPageControl->isHidden()) {
        ponerContextoAyuda(210);
        return;
    }
    QWidget* pagina = Pagina_Activa();
    if (pagina == tsStatus)
        ponerContextoAyuda(4100);
    else if (pagina == tsServer)
        ponerContextoAyuda(4200);
    else if (pagina == tsUsuarios)
        ponerContextoAyuda(4300);
}

// Only the status and users pages have a navigator. It is hidden and shown again, with event
// processing around each step, so that it is fully redrawn. Nothing happens while the tab control
// is hidden.
void TFormPrincipal::Repintar_Navegador()
{
    if (MainPageControl->isHidden())
        return;
    QCoreApplication::processEvents();
    QWidget* navegador = nullptr;
    if (Pagina_Activa() == tsStatus)
        navegador = PaginaEstado->DBNavigator1;
    else if (Pagina_Activa() == tsUsuarios)
        navegador = PaginaUsuarios->DBNav;
    if (!navegador)
        return;
    navegador->hide();
    QCoreApplication::processEvents();
    navegador->show();
    QCoreApplication::processEvents();
}
