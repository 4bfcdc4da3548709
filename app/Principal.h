#pragma once
// The main window: owns the administration and data sessions, shows the
// connection state (caption, lamps, enabled actions) and hosts the status,
// configuration and users pages.
//
// The pages' content is built by Montar_Paginas (PrincipalPaginas.cpp) when
// the pages are first shown, at the first connection; their routines are
// plugged into Enganches from the start. An empty hook does nothing (a check
// answers "may leave").
//
// By job: building the window (Principal.cpp), what it shows of the connection
// (PrincipalEstado.cpp), closing (PrincipalCierre.cpp), sessions and the
// after-connection sequence (PrincipalSesiones.cpp), pages (PrincipalPaginas.cpp),
// backups (PrincipalBackup.cpp) and the log windows (PrincipalLogs.cpp).

#include "backup/EnlaceBackup.h"
#include "framework/FormBase.h"
#include "server/ConexionServidor.h"
#include "server/PaginaConfig.h"
#include "settings/IniServidor.h"
#include "settings/PerfilConexion.h"
#include "users/PaginaUsuarios.h"

#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TPaginaEstado;
class TFormVerLog;
class TFormLogAuditoria;

namespace zel {
class RemoteSession;
class RemoteTable;
} // namespace zel

// The database of the data session: a database of the server.
struct tBaseDatosRemota {
    QString RemoteDatabase;
    bool KeepTablesOpen = false;
};

// The routines the pages plug into the main window.
struct tEnganchesPrincipal {
    // Status page: reads the server's state into the page; engine errors propagate.
    std::function<void()> Refrescar_Estado;
    // Configuration page: true when the page may be left (an open edit was
    // finished or abandoned), false to stay.
    std::function<bool()> Confirmar_Fin_Edicion_Config;
    // Configuration page: loads the server's configuration (and sets
    // Logins_Denegados and Max_Conexiones); engine errors propagate.
    std::function<void()> Leer_Config_Servidor;
    // Configuration page: read-only state.
    std::function<void()> Deshabilitar_Edicion_Config;
    // After-connection sequence: structure check and version stamp.
    std::function<void()> Comprobar_Version_Datos;
    // After-connection sequence: server accounts rebuilt from the users table.
    std::function<void()> Sincronizar_Usuarios_Servidor;
    // First paint of the window: the data-version check.
    std::function<void()> Primer_Pintado;
    // Users page: the users table was opened, posted or deleted / scrolled.
    std::function<void()> Actualizar_Num_Usuarios;
    std::function<void()> Despues_Desplazar_Usuarios;
};

class TFormPrincipal : public tFormBasePrincipal {
    Q_OBJECT
public:
    explicit TFormPrincipal(QWidget* parent = nullptr);
    ~TFormPrincipal() override;

    // Sessions and the data session's database and tables.
    zel::RemoteSession& SesionAdmin() const { return *sesionAdmin_; }
    zel::RemoteSession& SesionBd() const { return *sesionBd_; }
    tBaseDatosRemota DBaseRemota;
    zel::RemoteTable& TblUsuarios() const { return *tblUsuarios_; }
    zel::RemoteTable& TblPrivilegios() const { return *tblPrivilegios_; }
    zel::RemoteTable& TblConfig() const { return *tblConfig_; }

    // Components.
    QWidget* CoolBar;
    QToolBar* ToolBar1;
    QToolButton* BtnConfigServidor;
    QFrame* Panel19;
    QTabWidget* MainPageControl;
    QWidget* tsStatus;
    QWidget* tsServer;
    QWidget* tsUsuarios;
    // The contents of tsStatus, tsServer and tsUsuarios.
    // Null until Montar_Paginas.
    TPaginaEstado* PaginaEstado = nullptr;
    TPaginaConfig* PaginaConfig = nullptr;
    TPaginaUsuarios* PaginaUsuarios = nullptr;
    QWidget* Panel4;
    QLabel* StatusPanel;
    QWidget* PanelLedsServidor;
    QLabel* ImgLedConexion;
    QLabel* ImgLedEstadoServidor;
    QTimer* TimerEstado;
    QMenu* MnuServidor;
    QMenu* MnuHerramientas;
    QMenu* MnuAyuda;
    QAction* OpcHerrServidor;

    // Main actions.
    QAction* AccConectar;
    QAction* AccDesconectar;
    QAction* AccConfigServidor;
    QAction* AccCerrar;
    QAction* AccBackup;
    QAction* AccRestore;
    QAction* AccLogErrores;
    QAction* AccLogServidor;
    QAction* AccLogAuditoria;
    QAction* AccAyuda;
    QAction* AccAcercaDe;
    // Page actions.
    QAction* AccRefrescarEstado;
    QAction* AccEliminarConexion;
    QAction* AccActivar;
    QAction* AccDesactivar;
    QAction* AccEditarConfig;
    QAction* AccSalvarConfig;
    QAction* AccCancelarConfig;
    QAction* AccAnadirUsr;
    QAction* AccEditarUsr;
    QAction* AccEliminarUsr;
    QAction* AccLimpiarUsr;

    // State.
    bool Primer_Pintado = false;
    bool Cerrando = false;
    bool Backup_Previo = false;
    tDireccionesServidor Direcciones;
    tPerfilConexion Perfil;
    tDatosConexion Datos_Conexion;
    QString Carpeta_Programa;
    int Conexiones_Activas = 0;
    tEstadoConfig Estado_Config = ecNoEditando;
    bool Logins_Denegados = false;
    quint16 Max_Conexiones = 0;

    tEnganchesPrincipal Enganches;

    // Applies the state table: actions, lamps, users tab. When the server
    // cannot be asked whether it is active, the window shows it inactive and
    // the engine's error is raised afterwards.
    void Actualizar_Estado_Ventana();
    void Actualizar_Titulo();
    // SesionAdmin open and the server's up-time not -1; engine errors propagate.
    bool Servidor_Activo();
    // Failures leave the data session closed, silently.
    void Abrir_Sesion_Datos();
    void Cerrar_Sesion_Datos();
    void Entrar_Pagina_Usuarios();
    void Salir_Pagina_Usuarios();
    // After a login or a restore; swallows its failures.
    void Despues_Conectar();
    // The rebuild of the server accounts under the hourglass; what it refused
    // and why it failed are shown.
    void Sincronizar_Usuarios();
    void Actualizar_Contexto_Ayuda();
    void Repintar_Navegador();
    void Conectar();
    void Desconectar();
    // Builds the pages' content, once.
    void Montar_Paginas();

    // Makes a page the active one without the page-change rules (as code does).
    void Poner_Pagina_Activa(QWidget* pagina);
    QWidget* Pagina_Activa() const;
    bool Pestana_Visible(QWidget* pagina) const;

    // The hooks, callable whether or not a page filled them.
    void Refrescar_Estado();
    bool Confirmar_Fin_Edicion_Config();
    void Leer_Config_Servidor();
    void Deshabilitar_Edicion_Config();

    // The server's configuration file into Direcciones / from a record.
    void Leer_Ini_Servidor();
    void Guardar_Ini_Servidor(const tDireccionesServidor& d);

    // Action handlers.
    void AccConectarExecute();
    void AccDesconectarExecute();
    void AccConfigServidorExecute();
    void AccAyudaExecute();
    void AccAcercaDeExecute();
    void AccBackupExecute();
    void AccRestoreExecute();
    void AccLogErroresExecute();
    void AccLogServidorExecute();
    void AccLogAuditoriaExecute();
    // The log windows while open.
    QPointer<TFormVerLog> FormLogErrores;
    QPointer<TFormVerLog> FormLogServidor;
    QPointer<TFormLogAuditoria> FormLogAuditoria;
    void TimerEstadoTimer();

    // What making and restoring a backup use of the window.
    tEnlaceBackup Enlace_Backup();
    // Runs an operation that may close the users page's data session; when
    // the page was showing with its session, it is shown with a new one
    // afterwards, whatever happened, as long as the server lets it.
    void Con_Pagina_Usuarios(const std::function<void()>& operacion);

protected:
    void FormShow() override;
    bool event(QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void crearAcciones();
    void crearMenus();
    void crearBarra();
    void crearPaginas();
    void crearBarraEstado();
    void Montar_Enganches();
    void FormCreate();
    void FormDestroy();
    bool FormCloseQuery();
    void FormClose();
    void Mostrar_Hint(const QString& hint);
    void ponerLed(QLabel* led, int imagen, const QString& hint);
    void alCambiarPestana(int indice);
    bool MainPageControlChanging();
    void MainPageControlChange();
    void Activar_Temporizador();
    void Actualizar_Num_Usuarios();
    void AccRefrescarEstadoExecute();

    std::unique_ptr<zel::RemoteSession> sesionAdmin_;
    std::unique_ptr<zel::RemoteSession> sesionBd_;
    std::unique_ptr<zel::RemoteTable> tblUsuarios_;
    std::unique_ptr<zel::RemoteTable> tblPrivilegios_;
    std::unique_ptr<zel::RemoteTable> tblConfig_;
    QWidget* paginaActual_ = nullptr;
    bool cambiandoPagina_ = false;
    bool refrescando_ = false;
    bool destruido_ = false;
};

// The main window while it exists.
extern TFormPrincipal* FormPrincipal;

// An empty form the program creates after the main window; never shown.
class TFormComun : public tFormBase {
    Q_OBJECT
public:
    explicit TFormComun(QWidget* parent = nullptr);
};

extern TFormComun* FormComun;
