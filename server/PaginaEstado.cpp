/*
 * Shows the data server's state through an administration session. It has a toolbar with the
 * session counter, a record navigator and three action buttons, a sortable list of sessions beside
 * a history panel, and a read-only panel of versions, addresses and ports. Refrescar_Estado sends
 * the history panel's request together with the status request, then Mostrar_Estado fills every
 * control and sets which of Activate and Deactivate is enabled. Each action refreshes first and
 * acts only if its action is still enabled against the server's current state. Afterwards it calls
 * the main window's optional update callback.
 */
#include "server/PaginaEstado.h"

#include "server/BarraPagina.h"
#include "server/PanelHistoria.h"

#include "core/Avisos.h"
#include "core/FormatosPrograma.h"
#include "framework/Acciones.h"
#include "framework/Colores.h"
#include "framework/Componentes.h"
#include "framework/Controles.h"
#include "framework/Fuentes.h"
#include "framework/Hints.h"
#include "framework/Imagenes.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The version of the database engine the console is built on.
const QString kVersionMotor = QStringLiteral("4.26");

// Fixed size of the three toolbar buttons. The height is also used for the session counter label.
constexpr int kAnchoBotonEstado = 143;
constexpr int kAltoBotonEstado = 30;

} // namespace

// The extra messages travel in the same round trip as the status request, and their answers come
// back in respuestas.
tLecturaEstado Leer_Estado_Servidor(zel::RemoteSession& sesion, const std::vector<zel::frame::Message>& junto,
                                    std::vector<zel::RemoteSession::Answer>* respuestas)
{
    return sesion.GetRemoteServerStatus(junto, respuestas);
}

QString TextoMemoria(double megas)
{
    // Six significant digits shown with two decimals; beyond six integer
    // digits, scientific.
    const bool grande = std::isfinite(megas) && std::fabs(megas) >= 1e6;
    // The rounding to six significant digits comes first so two decimals do not undercut it. For
    // example, 0.0049999999 becomes 0.005 and prints "0.01", where printing it directly would give
    // "0.00". Non-finite values skip the rounding.
    const double redondeado = std::isfinite(megas) ? QString::number(megas, 'g', 6).toDouble() : megas;
    QString texto = grande ? QString::number(megas, 'E', 5) : QString::number(redondeado, 'f', 2);
    texto.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return texto + QLatin1String(" MB");
}

QString TextoDireccion(const QString& direccion)
{
    // An empty address stands for listening on every address.
    return direccion.isEmpty() ? QStringLiteral("All IP addresses") : direccion;
}

QString TextoTiempoActivo(int64_t segundos)
{
    // -1 marks an inactive server; Mostrar_Estado uses the same value to decide whether the server
    // is active.
    return segundos == -1 ? QStringLiteral("Inactive") : QString::number(segundos) + QLatin1String(" seconds");
}

bool tFilaSesion::operator<(const QTreeWidgetItem& otra) const
{
    // Compares only column 0, the user name, in the locale's order, whatever column the view asks
    // to sort by.
    return text(0).localeAwareCompare(otra.text(0)) < 0;
}

TPaginaEstado::TPaginaEstado(tEnlaceEstado enlace, QWidget* parent) : QWidget(parent), enlace_(std::move(enlace))
{
    setObjectName(QStringLiteral("PaginaEstado"));
    // The actions the main window did not hand over are the page's own.
    if (!enlace_.AccEliminarConexion)
        enlace_.AccEliminarConexion =
            CrearAccion(this, QStringLiteral("AccEliminarConexion"), QStringLiteral("&Eliminar conexión"),
                        QStringLiteral("Eliminar la conexión seleccionada"));
    if (!enlace_.AccActivar)
        enlace_.AccActivar = CrearAccion(this, QStringLiteral("AccActivar"), QStringLiteral("&Activar el servidor"),
                                         QStringLiteral("Activar el servidor de datos"));
    if (!enlace_.AccDesactivar)
        enlace_.AccDesactivar = CrearAccion(this, QStringLiteral("AccDesactivar"),
                                            QStringLiteral("&Desactivar el servidor"),
                                            QStringLiteral("Desactivar el servidor de datos"));

    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(0);
    crearBarra();
    crearLista();
    crearPanelInfo();
    // The history panel shares the middle row with the session list, and both have stretch 1, so
    // they split its width equally.
    PanelHistoria = new tPanelHistoria(this);
    auto* centro = new QHBoxLayout;
    centro->setContentsMargins(0, 0, 0, 0);
    centro->setSpacing(0);
    centro->addWidget(SessionsListView, 1);
    centro->addWidget(PanelHistoria, 1);
    disposicion->addWidget(ToolBar2);
    disposicion->addLayout(centro, 1);
    disposicion->addWidget(PanelInfoServidor);
    conectarAcciones();
    // The delete action starts disabled because the list starts empty.
    Actualizar_Eliminar_Conexion();
}

void TPaginaEstado::crearBarra()
{
    ToolBar2 = CrearBarraPagina(this, QStringLiteral("ToolBar2"));

    // Shows "sessions / connected sessions". The background borrows the palette's tooltip colour.
    PanelNumConexiones = new QLabel(QStringLiteral("0 / 0"), ToolBar2);
    PanelNumConexiones->setObjectName(QStringLiteral("PanelNumConexiones"));
    PanelNumConexiones->setFixedSize(66, kAltoBotonEstado);
    PanelNumConexiones->setAlignment(Qt::AlignCenter);
    PanelNumConexiones->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelNumConexiones->setAutoFillBackground(true);
    QPalette paleta = PanelNumConexiones->palette();
    paleta.setColor(QPalette::Window, paleta.color(QPalette::ToolTipBase));
    PanelNumConexiones->setPalette(paleta);
    PonerHint(PanelNumConexiones, QStringLiteral("Número de conexiones / Conexiones activas"));
    PonerEstiloFuente(PanelNumConexiones, true, ColorDiseno(ColorResaltado));
    ToolBar2->addWidget(PanelNumConexiones);

    // Bound to the users' data, which is closed while this page is shown.
    DBNavigator1 = new tNavegadorDatos(ToolBar2);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setHints({QStringLiteral("Primer registro"), QStringLiteral("Registro anterior"),
                            QStringLiteral("Registro siguiente"), QStringLiteral("Ultimo registro")});
    DBNavigator1->setEnabled(false);
    ToolBar2->addWidget(DBNavigator1);
    ToolBar2->addSeparator();

    // The link's actions are filled in by the constructor before this runs, so none of the three
    // is null.
    AnadirBotones(ToolBar2, {enlace_.AccEliminarConexion, enlace_.AccActivar, enlace_.AccDesactivar},
                  QSize(kAnchoBotonEstado, kAltoBotonEstado));
}

void TPaginaEstado::crearLista()
{
    SessionsListView = new QTreeWidget(this);
    SessionsListView->setObjectName(QStringLiteral("SessionsListView"));
    SessionsListView->setRootIsDecorated(false);
    SessionsListView->setItemsExpandable(false);
    SessionsListView->setUniformRowHeights(true);
    SessionsListView->setAllColumnsShowFocus(true);
    SessionsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    SessionsListView->setSelectionMode(QAbstractItemView::SingleSelection);
    SessionsListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SessionsListView->setIconSize(QSize(16, 16));
    SessionsListView->setColumnCount(4);
    SessionsListView->setHeaderLabels({QStringLiteral("User"), QStringLiteral("Address"),
                                       QStringLiteral("Current connection"), QStringLiteral("Last connection")});
    // The header is neither movable nor clickable and the indicator is hidden, so rows always stay
    // sorted by user name.
    SessionsListView->header()->setSectionsMovable(false);
    SessionsListView->header()->setSectionsClickable(false);
    const int anchos[] = {122, 98, 122, 122};
    for (int c = 0; c < 4; ++c)
        SessionsListView->setColumnWidth(c, anchos[c]);
    SessionsListView->setSortingEnabled(true);
    SessionsListView->sortByColumn(colUsuario, Qt::AscendingOrder);
    SessionsListView->header()->setSortIndicatorShown(false);

    PopupEstado = new QMenu(SessionsListView);
    PopupEstado->setObjectName(QStringLiteral("PopupEstado"));
    PopupEstado->addAction(enlace_.AccEliminarConexion);
    SessionsListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The delete action is refreshed before the menu pops up, so it matches the current selection.
    connect(SessionsListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& punto) {
        Actualizar_Eliminar_Conexion();
        PopupEstado->popup(SessionsListView->viewport()->mapToGlobal(punto));
    });
    // Keeps the delete action enabled only while a row is selected.
    connect(SessionsListView, &QTreeWidget::itemSelectionChanged, this, &TPaginaEstado::Actualizar_Eliminar_Conexion);
}

// Each info column takes two grid columns: the label goes at columna*2 and the field at
// columna*2+1. So columna 2 uses grid columns 4 and 5.
QLineEdit* TPaginaEstado::campoInfo(const QString& nombre, const QString& etiqueta, QWidget* padre,
                                    QGridLayout* rejilla, int fila, int columna)
{
    auto* rotulo = new QLabel(etiqueta, padre);
    rotulo->setObjectName(QLatin1String("Lbl") + nombre);
    rotulo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* campo = new QLineEdit(padre);
    campo->setObjectName(nombre);
    rotulo->setBuddy(campo);
    rejilla->addWidget(rotulo, fila, columna * 2);
    rejilla->addWidget(campo, fila, columna * 2 + 1);
    return campo;
}

void TPaginaEstado::crearPanelInfo()
{
    PanelInfoServidor = new QWidget(this);
    PanelInfoServidor->setObjectName(QStringLiteral("PanelInfoServidor"));
    PanelInfoServidor->setFixedHeight(100);
    auto* rejilla = new QGridLayout(PanelInfoServidor);
    rejilla->setContentsMargins(8, 6, 8, 6);
    rejilla->setHorizontalSpacing(6);
    rejilla->setVerticalSpacing(4);
    EngineVersionEdit =
        campoInfo(QStringLiteral("EngineVersionEdit"), QStringLiteral("Versión servidor"), PanelInfoServidor, rejilla, 0, 0);
    ServerMemoryEdit =
        campoInfo(QStringLiteral("ServerMemoryEdit"), QStringLiteral("Memoria usada"), PanelInfoServidor, rejilla, 1, 0);
    UpTimeEdit = campoInfo(QStringLiteral("UpTimeEdit"), QStringLiteral("Tiempo activo"), PanelInfoServidor, rejilla, 2, 0);
    MainAddressEdit = campoInfo(QStringLiteral("MainAddressEdit"), QStringLiteral("Dirección normal"),
                                PanelInfoServidor, rejilla, 0, 1);
    AdminAddressEdit = campoInfo(QStringLiteral("AdminAddressEdit"), QStringLiteral("Dirección Admin"),
                                 PanelInfoServidor, rejilla, 1, 1);
    MainPortEdit =
        campoInfo(QStringLiteral("MainPortEdit"), QStringLiteral("Puerto normal"), PanelInfoServidor, rejilla, 0, 2);
    AdminPortEdit =
        campoInfo(QStringLiteral("AdminPortEdit"), QStringLiteral("Puerto Admin"), PanelInfoServidor, rejilla, 1, 2);
    // Stretch goes only to the field columns 1, 3 and 5, so the labels keep their natural width.
    rejilla->setColumnStretch(1, 3);
    rejilla->setColumnStretch(3, 3);
    rejilla->setColumnStretch(5, 1);
    // Read-only, out of the tab order.
    HacerEditables(PanelInfoServidor, 0, false);
}

void TPaginaEstado::conectarAcciones()
{
    connect(enlace_.AccActivar, &QAction::triggered, this, &TPaginaEstado::AccActivarExecute);
    connect(enlace_.AccDesactivar, &QAction::triggered, this, &TPaginaEstado::AccDesactivarExecute);
    connect(enlace_.AccEliminarConexion, &QAction::triggered, this, &TPaginaEstado::AccEliminarConexionExecute);
}

zel::RemoteSession& TPaginaEstado::sesion() const
{
    // A missing session becomes a std::logic_error for the action wrapper or the caller.
    if (!enlace_.SesionAdmin)
        throw std::logic_error("TPaginaEstado: no administration session");
    return *enlace_.SesionAdmin;
}

void TPaginaEstado::actualizarVentana()
{
    if (enlace_.Actualizar_Estado_Ventana)
        enlace_.Actualizar_Estado_Ventana();
}

int32_t TPaginaEstado::IdSesion(const QTreeWidgetItem* fila)
{
    // The session id is kept under Qt::UserRole in the user column; a null row gives 0.
    return fila ? fila->data(colUsuario, Qt::UserRole).toInt() : 0;
}

void TPaginaEstado::Refrescar_Estado()
{
    // Everything is read before anything is shown: a failed request leaves the page as it was.
    // The history travels with the status: one round trip for both.
    std::vector<zel::frame::Message> junto;
    // The history panel may have nothing to ask, in which case only the status request goes out.
    if (const auto pedido = PanelHistoria->Pedido(sesion()))
        junto.push_back(*pedido);
    std::vector<zel::RemoteSession::Answer> respuestas;
    const tLecturaEstado lectura = Leer_Estado_Servidor(sesion(), junto, &respuestas);
    const std::optional<zel::protocol::RemoteHistory> historia =
        respuestas.empty() ? std::nullopt : PanelHistoria->Recibir(sesion(), respuestas.front());
    // Status is shown before history. If either read throws, neither has been shown yet.
    Mostrar_Estado(lectura);
    if (historia)
        PanelHistoria->Mostrar(*historia);
}

void TPaginaEstado::Mostrar_Estado(const tLecturaEstado& l)
{
    // The selection is kept by session id: several sessions may share one address.
    const QList<QTreeWidgetItem*> seleccion = SessionsListView->selectedItems();
    const bool habiaSeleccion = !seleccion.isEmpty();
    // The selected session's id is remembered before the list is cleared.
    const int32_t recordada = habiaSeleccion ? IdSesion(seleccion.front()) : 0;

    EngineVersionEdit->setText(kVersionMotor);
    ServerMemoryEdit->setText(TextoMemoria(l.memoryMegabytes));
    MainAddressEdit->setText(TextoDireccion(l.mainAddress));
    MainPortEdit->setText(QString::number(l.mainPort));
    AdminAddressEdit->setText(TextoDireccion(l.adminAddress));
    AdminPortEdit->setText(QString::number(l.adminPort));

    // Blocking signals stops clear() and the rebuild from firing itemSelectionChanged for every
    // row. The delete action is then updated once, after the selection is restored.
    const QSignalBlocker sinAvisos(SessionsListView);
    SessionsListView->clear();
    for (const zel::RemoteSessionInfo& info : l.sessions) {
        auto* fila = new tFilaSesion;
        // A session with no current address is shown as disconnected, with its last address in
        // brackets.
        const bool conectada = !info.address.isEmpty();
        const int imagen = !conectada ? imgDesconectada : info.encrypted ? imgCifrada : imgSinCifrar;
        fila->setIcon(colUsuario, QIcon(Imagen(tListaImagenes::Usuarios, imagen)));
        fila->setText(colUsuario, info.user);
        fila->setText(colDireccion, conectada ? info.address
                                              : QLatin1String("Disconnected (") + info.lastAddress + QLatin1Char(')'));
        fila->setText(colConexion, zel::dateTimeToText(info.connected));
        fila->setText(colUltimaConexion, zel::dateTimeToText(info.lastConnected));
        fila->setData(colUsuario, Qt::UserRole, info.id);
        SessionsListView->addTopLevelItem(fila);
    }
    // The remembered id selects its row again if that session still exists; otherwise no row is
    // selected.
    if (habiaSeleccion) {
        for (int i = 0; i < SessionsListView->topLevelItemCount(); ++i) {
            QTreeWidgetItem* fila = SessionsListView->topLevelItem(i);
            if (IdSesion(fila) == recordada) {
                SessionsListView->setCurrentItem(fila);
                break;
            }
        }
    }
    Actualizar_Eliminar_Conexion();

    // For example, with upTime 300, 5 sessions and 2 connected, the counter shows "5 / 2" and only
    // Deactivate is enabled. With upTime -1 it shows "5 / 0" and only Activate is enabled.
    const bool activo = l.upTime != -1;
    UpTimeEdit->setText(TextoTiempoActivo(l.upTime));
    const int conectadas = activo ? l.connectedSessions : 0;
    // The main window may ask for the active connection count; the count is written only when it
    // does.
    if (enlace_.Conexiones_Activas)
        *enlace_.Conexiones_Activas = conectadas;
    enlace_.AccActivar->setEnabled(!activo);
    enlace_.AccDesactivar->setEnabled(activo);
    PanelNumConexiones->setText(QString::number(l.sessionCount) + QLatin1String(" / ") + QString::number(conectadas));
}

void TPaginaEstado::Actualizar_Eliminar_Conexion()
{
    enlace_.AccEliminarConexion->setEnabled(!SessionsListView->selectedItems().isEmpty());
}

void TPaginaEstado::AccActivarExecute()
{
    // Refreshing first means a server already started elsewhere leaves Activate disabled, so no
    // start is sent.
    EjecutarProtegido(this, [this] {
        Refrescar_Estado();
        if (enlace_.AccActivar->isEnabled()) {
            sesion().StartRemoteServer();
            Refrescar_Estado();
        }
        actualizarVentana();
    });
}

void TPaginaEstado::AccDesactivarExecute()
{
    EjecutarProtegido(this, [this] {
        Refrescar_Estado();
        if (enlace_.AccDesactivar->isEnabled()) {
            // The question comes only when users are connected. Answering No updates the window
            // and returns without stopping the server.
            if (sesion().GetRemoteConnectedSessionCount() > 0) {
                if (!PreguntarAviso(QString(),
                                    QStringLiteral("Currently there are users connected to the server. If the server "
                                                   "is deactivated all the connections will be cancelled.\r\rDo you "
                                                   "want to deactivate the server?"),
                                    true, avConfirmacion, baSiNo)) {
                    actualizarVentana();
                    return;
                }
                // The users page is left before the stop request goes out.
                if (enlace_.Salir_Pagina_Usuarios)
                    enlace_.Salir_Pagina_Usuarios();
            }
            sesion().StopRemoteServer();
            Refrescar_Estado();
        }
        actualizarVentana();
    });
}

void TPaginaEstado::AccEliminarConexionExecute()
{
    EjecutarProtegido(this, [this] {
        const QList<QTreeWidgetItem*> seleccion = SessionsListView->selectedItems();
        if (seleccion.isEmpty())
            return;
        // Taken before the question: the row may be rebuilt while it is asked.
        const int32_t id = IdSesion(seleccion.front());
        if (PreguntarAviso(QString(),
                           QStringLiteral("If the connection is deleted, the program connected to the server will "
                                          "get errors.\r\rDo you want to delete the connection?"),
                           true, avConfirmacion, baSiNo)) {
            sesion().RemoveRemoteSession(id);
            Refrescar_Estado();
        }
        actualizarVentana();
    });
}
