/*
 * Builds the console's main window and the shared TFormComun form. The constructor sets up two
 * remote sessions, one for administration and one for the tables database, and three tables on the
 * database session. It then creates the actions, menus, tool bar, tab pages and status row, and
 * stacks them in one column. Only after the window size is fixed do Montar_Enganches, FormCreate
 * and Construir run, since they rely on those widgets. FormCreate then reads the options and the
 * connection profile and fills Datos_Conexion. The FormPrincipal and FormComun globals point to
 * the live windows.
 */
#include "app/Principal.h"

#include "core/DireccionesIP.h"
#include "core/FileError.h"
#include "core/Programa.h"
#include "core/Rutas.h"
#include "engine/TablesPassword.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Acciones.h"
#include "framework/BarraHerramientas.h"
#include "framework/Colores.h"
#include "framework/ConfigSesion.h"
#include "framework/Controles.h"
#include "framework/Excepcion.h"
#include "framework/Fuentes.h"
#include "framework/Hints.h"
#include "framework/Imagenes.h"
#include "framework/Monitores.h"
#include "framework/Rejillas.h"
#include "framework/Shell.h"
#include "help/About.h"
#include "help/Ayuda.h"
#include "server/PaginaEstado.h"
#include "settings/Comun.h"
#include "settings/ConstantesAdmin.h"
#include "settings/Opciones.h"
#include "settings/Ubicaciones.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Set at the start of TFormPrincipal's constructor, and cleared by its destructor only while it
// still points to that window.
TFormPrincipal* FormPrincipal = nullptr;
TFormComun* FormComun = nullptr;

namespace {

// The fixed client area is 989 by 470. The window's height adds the menu bar's size hint on top,
// so the area below the menu keeps these sizes.
constexpr int kAnchoCliente = 989;
constexpr int kAltoCliente = 470;
// The design colour that ColorDiseno turns into the tool bar's gradient in crearBarra.
constexpr quint32 kColorBarra = 0x00FCE1CB;

// The cool bar: its picture tiled behind the tool bar.
class tCoolBar : public QWidget {
public:
    using QWidget::QWidget;
    // Filled in FormCreate from FondoBarra. While it is null, paintEvent draws nothing.
    QPixmap fondo;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter lienzo(this);
        if (!fondo.isNull())
            lienzo.drawTiledPixmap(rect(), fondo);
    }
};

// Tabs drawn as buttons 40 pixels high.
class tPestanas : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Keeps the width QTabBar computes for each tab and only forces the height to 40.
    QSize tabSizeHint(int indice) const override
    {
        QSize tamano = QTabBar::tabSizeHint(indice);
        tamano.setHeight(40);
        return tamano;
    }
};

class tPaginas : public QTabWidget {
public:
    // The custom tab bar is set in the constructor, before any tab is added in crearPaginas.
    explicit tPaginas(QWidget* parent) : QTabWidget(parent) { setTabBar(new tPestanas(this)); }
};

} // namespace

TFormComun::TFormComun(QWidget* parent) : tFormBase(parent)
{
    setObjectName(QStringLiteral("FormComun"));
}

TFormPrincipal::TFormPrincipal(QWidget* parent)
    : tFormBasePrincipal(parent)
    , sesionAdmin_(std::make_unique<zel::RemoteSession>())
    , sesionBd_(std::make_unique<zel::RemoteSession>())
{
    // The global is set before the rest of the construction, so code run from FormCreate or
    // Construir can already reach the window through FormPrincipal.
    FormPrincipal = this;
    setObjectName(QStringLiteral("FormPrincipal"));
    // There is no maximise button; together with setFixedSize below, the window cannot be resized.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // Design values of the two sessions.
    zel::RemoteSession& admin = *sesionAdmin_;
    // The administration session starts on the local host, port 12006. FormCreate later passes
    // this session and the profile to AplicarConfigSesion.
    admin.RemoteAddress = QStringLiteral("127.0.0.1");
    admin.RemotePort = 12006;
    // 300 seconds is the ordinary wait. tEsperaCorta lowers it to at most 5 seconds while logging
    // out or closing, then restores it.
    admin.RemoteTimeout = 300;
    admin.RemotePing = false;
    admin.RemotePingInterval = 60;
    admin.RemoteCompression = 0;
    admin.RemoteTrace = false;
    admin.RemoteEncryption = false;
    admin.OnRemoteLogin = [](zel::RemoteSession&, QString&, QString&, bool&) {};
    // Both sessions check the server's key against the connection profile.
    admin.OnServerKey = [this](zel::RemoteSession&, const QString& servidor, const QByteArray& clave,
                               QByteArray& esperada) {
        try {
            // The expected key is looked up in the connection profile under Carpeta_Programa,
            // which FormCreate sets.
            esperada = Clave_Servidor_Esperada(Carpeta_Programa, NombrePrograma(false), servidor, clave);
        } catch (const zel::FileError&) {
            // A profile that cannot be written only means the key is not kept for next time.
            esperada = clave;
        }
    };
    // The database session shares the same key check, so both sessions are held to the same
    // profile.
    sesionBd_->OnServerKey = admin.OnServerKey;
    // Only the port is set on the database session. Its other fields keep the values RemoteSession
    // is constructed with.
    sesionBd_->RemotePort = 12005;
    // When a password is asked for, the tables password is added and the session is told to retry.
    sesionBd_->OnPassword = [](zel::RemoteSession& sesion, bool& reintentar) {
        sesion.AddPassword(zel::tablesPassword());
        reintentar = true;
    };
    // The three tables are built on the database session, so it must exist first, which the member
    // initialiser list ensures.
    tblUsuarios_ = std::make_unique<zel::RemoteTable>(*sesionBd_);
    tblUsuarios_->setTableName(QStringLiteral("BdRedUsuarios"));
    tblPrivilegios_ = std::make_unique<zel::RemoteTable>(*sesionBd_);
    tblPrivilegios_->setTableName(QStringLiteral("BdRedPrivilegios"));
    tblConfig_ = std::make_unique<zel::RemoteTable>(*sesionBd_);
    tblConfig_->setTableName(QStringLiteral("BdRedConfig"));

    // Actions come first because menus and tool bar add them. The bars and pages are created after
    // setCentralWidget, since they parent themselves to centralWidget().
    crearAcciones();
    crearMenus();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PanelCentral"));
    auto* columna = new QVBoxLayout(central);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    setCentralWidget(central);
    crearBarra();
    crearPaginas();
    crearBarraEstado();
    // The column, top to bottom: the cool bar, the 2-pixel line, the pages (taking all extra
    // height), then the status row.
    columna->addWidget(CoolBar);
    columna->addWidget(Panel19);
    columna->addWidget(MainPageControl, 1);
    columna->addStretch(0);
    columna->addWidget(Panel4);
    // Ticks every 10 seconds into TimerEstadoTimer, but it is not started here.
    TimerEstado = new QTimer(this);
    TimerEstado->setObjectName(QStringLiteral("TimerEstado"));
    TimerEstado->setInterval(10000);
    connect(TimerEstado, &QTimer::timeout, this, &TFormPrincipal::TimerEstadoTimer);

    // Fixed client area below the menu.
    setFixedSize(kAnchoCliente, kAltoCliente + menuBar()->sizeHint().height());

    // Runs only after every widget and action exists and the size is fixed.
    Montar_Enganches();
    FormCreate();
    Construir();
    CentrarEnMonitor(this, 0);
}

// FormDestroy runs while the members still exist.
TFormPrincipal::~TFormPrincipal()
{
    FormDestroy();
    if (FormPrincipal == this)
        FormPrincipal = nullptr;
}

void TFormPrincipal::crearAcciones()
{
    // Each row gives the member to fill, the object name, caption, hint, image index and shortcut.
    struct tDefinicion {
        QAction** accion;
        const char* nombre;
        QString caption;
        QString hint;
        int imagen;
        QKeySequence atajo;
    };
    const tDefinicion principales[] = {
        {&AccConectar, "AccConectar", QStringLiteral("&Conectar"), QStringLiteral("Conectar con el servidor"), 4, {}},
        {&AccDesconectar, "AccDesconectar", QStringLiteral("&Desconectar"),
         QStringLiteral("Desconectar del servidor"), 5, {}},
        {&AccConfigServidor, "AccConfigServidor", QStringLiteral("&Servidor"),
         QStringLiteral("Configurar los par\u00e1metros del servidor de datos"), 6, {}},
        {&AccCerrar, "AccCerrar", QStringLiteral("&Salir"), QStringLiteral("Cerrar el programa"), 3, {}},
        {&AccBackup, "AccBackup", QStringLiteral("Hacer copia de seguridad"),
         QStringLiteral("Hacer una copia de seguridad de los datos"), 7, {}},
        {&AccRestore, "AccRestore", QStringLiteral("Restaurar copia de seguridad"),
         QStringLiteral("Restaurar una copia de seguridad"), 8, {}},
        {&AccAyuda, "AccAyuda", QStringLiteral("Contenidos"), QString(), 9, {}},
        {&AccAcercaDe, "AccAcercaDe", QStringLiteral("Acerca de"), QString(), 10, {}},
    };
    // The main actions take their icons from IconoMenu and join the "AccionesPpal" list; the rest
    // use IconoAcciones and "AccionesResto". The same index can therefore mean two pictures:
    // AccRestore's 8 comes from IconoMenu, AccRefrescarEstado's 8 from IconoAcciones.
    for (const tDefinicion& d : principales) {
        *d.accion = CrearAccion(this, QLatin1String(d.nombre), d.caption, d.hint, d.atajo);
        (*d.accion)->setIcon(IconoMenu(d.imagen));
        (*d.accion)->setProperty("lista", QStringLiteral("AccionesPpal"));
    }
    const tDefinicion resto[] = {
        {&AccRefrescarEstado, "AccRefrescarEstado", QStringLiteral("&Refrescar"),
         QStringLiteral("Refrescar la lista de usuarios del servidor"), 8, {}},
        {&AccEliminarConexion, "AccEliminarConexion", QStringLiteral("&Eliminar conexi\u00f3n"),
         QStringLiteral("Eliminar la conexi\u00f3n seleccionada"), 11, {}},
        {&AccActivar, "AccActivar", QStringLiteral("&Activar el servidor"),
         QStringLiteral("Activar el servidor de datos"), 9, {}},
        {&AccDesactivar, "AccDesactivar", QStringLiteral("&Desactivar el servidor"),
         QStringLiteral("Desactivar el servidor de datos"), 10, {}},
        {&AccEditarConfig, "AccEditarConfig", QStringLiteral("Edi&tar configuraci\u00f3n"),
         QStringLiteral("Editar la configuraci\u00f3n del servidor"), 12, {}},
        {&AccSalvarConfig, "AccSalvarConfig", QStringLiteral("&Salvar configuraci\u00f3n"),
         QStringLiteral("Salvar la configuraci\u00f3n del servidor"), 13, {}},
        {&AccCancelarConfig, "AccCancelarConfig", QStringLiteral("&Cancelar modificaciones"),
         QStringLiteral("Cancelar las modificaciones al servidor"), 7, {}},
        {&AccAnadirUsr, "AccAnadirUsr", QStringLiteral("&A\u00f1adir usuario"),
         QStringLiteral("A\u00f1adir usuario|A\u00f1adir un nuevo usuario"), 2, QKeySequence(Qt::Key_Insert)},
        {&AccEditarUsr, "AccEditarUsr", QStringLiteral("&Editar usuario"),
         QStringLiteral("Editar usuario|Modificar los datos del usuario actual"), 1, QKeySequence(Qt::Key_Return)},
        {&AccEliminarUsr, "AccEliminarUsr", QStringLiteral("E&liminar usuario"),
         QStringLiteral("Eliminar usuario|Eliminar el usuario actual"), 3, QKeySequence(Qt::Key_Delete)},
        {&AccLimpiarUsr, "AccLimpiarUsr", QString(), QStringLiteral("Limpiar el campo de b\u00fasqueda de usuario"), 7,
         {}},
    };
    for (const tDefinicion& d : resto) {
        *d.accion = CrearAccion(this, QLatin1String(d.nombre), d.caption, d.hint, d.atajo);
        (*d.accion)->setIcon(IconoAcciones(d.imagen));
        (*d.accion)->setProperty("lista", QStringLiteral("AccionesResto"));
    }
    // The keypad's Enter edits as well.
    AccEditarUsr->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The three log actions have no icon and join the "AccionesPpal" list by hand.
    AccLogErrores = CrearAccion(this, QStringLiteral("AccLogErrores"), QStringLiteral("Registro de &errores"),
                                QStringLiteral("Ver el registro de errores de la consola"), {});
    AccLogServidor = CrearAccion(this, QStringLiteral("AccLogServidor"), QStringLiteral("Registro del se&rvidor"),
                                 QStringLiteral("Ver las últimas líneas del registro del servidor"), {});
    AccLogAuditoria = CrearAccion(this, QStringLiteral("AccLogAuditoria"), QStringLiteral("Registro de a&uditoría"),
                                  QStringLiteral("Ver los cambios de administración del servidor"), {});
    for (QAction* accion : {AccLogErrores, AccLogServidor, AccLogAuditoria})
        accion->setProperty("lista", QStringLiteral("AccionesPpal"));
    // Disconnect, clearing the user search and both server logs start disabled.
    AccDesconectar->setEnabled(false);
    AccLimpiarUsr->setEnabled(false);
    AccLogServidor->setEnabled(false);
    AccLogAuditoria->setEnabled(false);

    AlEjecutar(AccConectar, this, [this] { AccConectarExecute(); });
    AlEjecutar(AccDesconectar, this, [this] { AccDesconectarExecute(); });
    AlEjecutar(AccConfigServidor, this, [this] { AccConfigServidorExecute(); });
    // Salir calls the window's close() rather than ending the application directly.
    AlEjecutar(AccCerrar, this, [this] { close(); });
    AlEjecutar(AccAyuda, this, [this] { AccAyudaExecute(); });
    AlEjecutar(AccAcercaDe, this, [this] { AccAcercaDeExecute(); });
    AlEjecutar(AccBackup, this, [this] { AccBackupExecute(); });
    AlEjecutar(AccRestore, this, [this] { AccRestoreExecute(); });
    AlEjecutar(AccLogErrores, this, [this] { AccLogErroresExecute(); });
    AlEjecutar(AccLogServidor, this, [this] { AccLogServidorExecute(); });
    AlEjecutar(AccLogAuditoria, this, [this] { AccLogAuditoriaExecute(); });
    AlEjecutar(AccRefrescarEstado, this, [this] { AccRefrescarEstadoExecute(); });
}

void TFormPrincipal::crearMenus()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    MnuServidor = menuBar()->addMenu(QStringLiteral("&Servidor"));
    MnuServidor->setObjectName(QStringLiteral("MnuServidor"));
    MnuServidor->addAction(AccConectar);
    MnuServidor->addAction(AccDesconectar);
    MnuServidor->addSeparator();
    MnuServidor->addAction(AccCerrar);

    MnuHerramientas = menuBar()->addMenu(QStringLiteral("Herramientas"));
    MnuHerramientas->setObjectName(QStringLiteral("MnuHerramientas"));
    // The menu item has a caption of its own; everything else follows the action.
    OpcHerrServidor = new QAction(AccConfigServidor->text(), this);
    OpcHerrServidor->setObjectName(QStringLiteral("OpcHerrServidor"));
    OpcHerrServidor->setIcon(AccConfigServidor->icon());
    auto seguirAccion = [this] {
        OpcHerrServidor->setEnabled(AccConfigServidor->isEnabled());
        OpcHerrServidor->setStatusTip(AccConfigServidor->statusTip());
        OpcHerrServidor->setToolTip(AccConfigServidor->toolTip());
    };
    // Called once so the item starts in step before any change arrives.
    seguirAccion();
    connect(AccConfigServidor, &QAction::changed, this, seguirAccion);
    connect(OpcHerrServidor, &QAction::triggered, AccConfigServidor, &QAction::trigger);
    MnuHerramientas->addAction(OpcHerrServidor);
    MnuHerramientas->addSeparator();
    MnuHerramientas->addAction(AccBackup);
    MnuHerramientas->addAction(AccRestore);
    MnuHerramientas->addSeparator();
    MnuHerramientas->addAction(AccLogErrores);
    MnuHerramientas->addAction(AccLogServidor);
    MnuHerramientas->addAction(AccLogAuditoria);

    MnuAyuda = menuBar()->addMenu(QStringLiteral("&Ayuda"));
    MnuAyuda->setObjectName(QStringLiteral("MnuAyuda"));
    MnuAyuda->addAction(AccAyuda);
    MnuAyuda->addSeparator();
    MnuAyuda->addAction(AccAcercaDe);
}

void TFormPrincipal::crearBarra()
{
    // FormCreate casts CoolBar back to tCoolBar to set its background, which relies on it being
    // created here.
    auto* coolBar = new tCoolBar(centralWidget());
    CoolBar = coolBar;
    CoolBar->setObjectName(QStringLiteral("CoolBar"));
    auto* banda = new QHBoxLayout(CoolBar);
    banda->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(CoolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    auto boton = [this](QAction* accion) {
        ToolBar1->addAction(accion);
        // Each tool bar action gets a fixed 74 by 52 auto-raised button, returned so the caller
        // can name it.
        auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(accion));
        b->setFixedSize(74, 52);
        b->setAutoRaise(true);
        return b;
    };
    boton(AccConectar);
    boton(AccDesconectar);
    ToolBar1->addSeparator();
    BtnConfigServidor = boton(AccConfigServidor);
    BtnConfigServidor->setObjectName(QStringLiteral("BtnConfigServidor"));
    ToolBar1->addSeparator();
    boton(AccCerrar);
    ToolBar1->addSeparator();
    // Its own gradient, one band per pixel line.
    PintarBarraDegradada(ToolBar1, ColorDiseno(kColorBarra));
    banda->addWidget(ToolBar1);

    Panel19 = new QFrame(centralWidget());
    Panel19->setObjectName(QStringLiteral("Panel19"));
    Panel19->setFrameShape(QFrame::HLine);
    Panel19->setFrameShadow(QFrame::Sunken);
    // A sunken horizontal line, 2 pixels high, between the tool bar and the pages.
    Panel19->setFixedHeight(2);
}

void TFormPrincipal::crearPaginas()
{
    MainPageControl = new tPaginas(centralWidget());
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    MainPageControl->setIconSize(QSize(24, 24));
    MainPageControl->setUsesScrollButtons(false);
    auto pagina = [this](const char* nombre, const QString& caption, int imagen) {
        auto* p = new QWidget;
        p->setObjectName(QLatin1String(nombre));
        // addTab takes over the page, so it needs no parent of its own.
        MainPageControl->addTab(p, IconoAcciones(imagen), caption);
        return p;
    };
    tsStatus = pagina("tsStatus", QStringLiteral("Estado del servidor"), 4);
    tsServer = pagina("tsServer", QStringLiteral("Configuraci\u00f3n del servidor"), 5);
    tsUsuarios = pagina("tsUsuarios", QStringLiteral("Gesti\u00f3n de usuarios"), 6);
    // The users shortcuts (Insert, Enter, Delete) work inside the users page only.
    for (QAction* accion : {AccAnadirUsr, AccEditarUsr, AccEliminarUsr}) {
        accion->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tsUsuarios->addAction(accion);
    }
    // The users page is made current, and paginaActual_ is set to match. FormCreate later switches
    // to the status page through Poner_Pagina_Activa. The page control starts hidden.
    MainPageControl->setCurrentWidget(tsUsuarios);
    paginaActual_ = tsUsuarios;
    MainPageControl->hide();
    // Connected after setCurrentWidget, so choosing the first page does not run alCambiarPestana.
    connect(MainPageControl, &QTabWidget::currentChanged, this, &TFormPrincipal::alCambiarPestana);
}

void TFormPrincipal::crearBarraEstado()
{
    Panel4 = new QWidget(centralWidget());
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(22);
    auto* fila = new QHBoxLayout(Panel4);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(2);
    StatusPanel = new QLabel(Panel4);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The ignored horizontal policy keeps long status text from widening the fixed 22-pixel row.
    StatusPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fila->addWidget(StatusPanel, 1);
    PanelLedsServidor = new QWidget(Panel4);
    PanelLedsServidor->setObjectName(QStringLiteral("PanelLedsServidor"));
    auto* leds = new QHBoxLayout(PanelLedsServidor);
    leds->setContentsMargins(4, 0, 4, 0);
    leds->setSpacing(4);
    ImgLedConexion = new QLabel(PanelLedsServidor);
    ImgLedConexion->setObjectName(QStringLiteral("ImgLedConexion"));
    ImgLedEstadoServidor = new QLabel(PanelLedsServidor);
    ImgLedEstadoServidor->setObjectName(QStringLiteral("ImgLedEstadoServidor"));
    // Two 16 by 16 indicator labels sit to the right of the status text.
    for (QLabel* led : {ImgLedConexion, ImgLedEstadoServidor}) {
        led->setFixedSize(16, 16);
        leds->addWidget(led);
    }
    fila->addWidget(PanelLedsServidor, 0);
}

void TFormPrincipal::FormCreate()
{
    Actualizar_Contexto_Ayuda();
    try {
        // A failure reading the options is reported and start-up continues.
        Leer_Opciones();
    } catch (...) {
        // The window still works; the options are kept in memory only.
        Informar(std::current_exception());
    }
    // Both sessions are closed before the database name and profile are applied.
    Cerrar_Sesion_Datos();
    SesionAdmin().Close();
    DBaseRemota.RemoteDatabase = QStringLiteral("EmpleadosZELMU");
    for (zel::RemoteTable* tabla : {tblUsuarios_.get(), tblPrivilegios_.get(), tblConfig_.get()})
        tabla->setDatabaseName(DBaseRemota.RemoteDatabase);
    Primer_Pintado = false;
    Cerrando = false;
    Backup_Previo = false;
    // Relies on crearBarra having run in the constructor.
    static_cast<tCoolBar*>(CoolBar)->fondo = FondoBarra();
    // The user count is recomputed after the users table is opened, after a post and after a
    // delete.
    tblUsuarios_->setAfterOpen([this](zel::Dataset&) { Actualizar_Num_Usuarios(); });
    tblUsuarios_->setAfterPost([this](zel::Dataset&) { Actualizar_Num_Usuarios(); });
    tblUsuarios_->setAfterDelete([this](zel::Dataset&) { Actualizar_Num_Usuarios(); });
    tblUsuarios_->setAfterScroll([this](zel::Dataset&) {
        // The scroll hook is optional, so it runs only when Enganches has one set.
        if (Enganches.Despues_Desplazar_Usuarios)
            Enganches.Despues_Desplazar_Usuarios();
    });
    // Replaces the caption copied from AccConfigServidor in crearMenus. seguirAccion never touches
    // the text, so this one stays.
    OpcHerrServidor->setText(QStringLiteral("&Server configuration"));
    Leer_Ini_Servidor();
    Estado_Config = ecNoEditando;
    Conexiones_Activas = 0;
    // The trailing separator is added here. Both profile reads and the server-key callback use
    // this folder.
    Carpeta_Programa = zel::withTrailingSeparator(Carpeta_Configuracion());
    Actualizar_Titulo();
    QCoreApplication::setApplicationName(Titulo_Corto());
    // The help file is the executable's path with its extension replaced by ".help".
    PonerFicheroAyuda(zel::replaceExtension(zel::executablePath(), QStringLiteral(".help")));
    try {
        // A profile read failure is reported, and the session is configured from Perfil whatever
        // it then holds.
        Leer_Perfil_Conexion(Carpeta_Programa, NombrePrograma(false), Perfil);
    } catch (...) {
        Informar(std::current_exception());
    }
    AplicarConfigSesion(SesionAdmin(), true, Perfil);
    Poner_Pagina_Activa(tsStatus);

    Iniciar_Datos_Conexion(Datos_Conexion);
    Datos_Conexion.Nombre_Host = Perfil.RemoteHost;
    Datos_Conexion.Direccion_Ip = Direcciones.Direccion_Admin.left(15);
    // The local address is looked up only when the profile gives neither a host nor an address. If
    // that lookup fails, the address stays empty.
    if (Datos_Conexion.Nombre_Host.isEmpty() && Datos_Conexion.Direccion_Ip.isEmpty()) {
        QString host, direccion, error;
        if (DireccionLocal(host, direccion, error))
            Datos_Conexion.Direccion_Ip = direccion.left(15);
    }
    Datos_Conexion.Puerto = Direcciones.Puerto_Admin;
    Datos_Conexion.Compresion = Perfil.RemoteCompression;
}

void TFormPrincipal::FormShow()
{
    Actualizar_Estado_Ventana();
    StatusPanel->clear();
    // When Argumento_Local is true, the window starts the server program found in the server
    // folder, with that folder as its working folder.
    if (Argumento_Local())
        AbrirPrograma(Combinar_Ruta(Carpeta_Servidor(), Fichero_Servidor), QString(), Carpeta_Servidor(), false,
                      QString(), 1);
}

void TFormPrincipal::AccAyudaExecute()
{
    MostrarContenidosAyuda();
}

void TFormPrincipal::AccAcercaDeExecute()
{
    MostrarAcercaDe();
}
