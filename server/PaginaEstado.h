#pragma once
// The server status page (tsStatus of the main window): memory, addresses,
// ports and up-time of the server, the list of its sessions, and the actions
// that remove a session and activate or deactivate the server.
//
// The page owns its controls; the actions, the administration session and
// the main window's state come in through tEnlaceEstado, so the page works
// inside the main window and on its own. The refresh action and the periodic
// refresh (TimerEstado) belong to the main window, which calls Refrescar_Estado.

#include "engine/remote/RemoteSession.h"

#include <QList>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class tNavegadorDatos;
class tPanelHistoria;

// What the status page uses of the main window.
struct tEnlaceEstado {
    zel::RemoteSession* SesionAdmin = nullptr;
    QAction* AccEliminarConexion = nullptr;
    QAction* AccActivar = nullptr;
    QAction* AccDesactivar = nullptr;
    // Number of connected sessions last reported by the server.
    int* Conexiones_Activas = nullptr;
    std::function<void()> Actualizar_Estado_Ventana;
    // Closes the console's own data session if it is open.
    std::function<void()> Salir_Pagina_Usuarios;
};

// Everything the page shows, read before anything is shown.
using tLecturaEstado = zel::RemoteServerStatus;

// Asks the server for everything the page shows, with the requests of junto
// in the same batch (their answers in respuestas); throws the engine's error.
tLecturaEstado Leer_Estado_Servidor(zel::RemoteSession& sesion, const std::vector<zel::frame::Message>& junto = {},
                                    std::vector<zel::RemoteSession::Answer>* respuestas = nullptr);

// Six significant digits with two decimals and the locale's decimal separator: 12.5 -> "12.50 MB".
QString TextoMemoria(double megas);
// An empty address means every address.
QString TextoDireccion(const QString& direccion);
// "Inactive" for -1, else "<n> seconds".
QString TextoTiempoActivo(int64_t segundos);

// A row of the session list, ordered by its caption.
class tFilaSesion : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& otra) const override;
};

class TPaginaEstado : public QWidget {
    Q_OBJECT
public:
    enum Columna { colUsuario, colDireccion, colConexion, colUltimaConexion };
    // Row images of UserImageList.
    enum ImagenFila { imgDesconectada = 0, imgCifrada = 1, imgSinCifrar = 2 };

    explicit TPaginaEstado(tEnlaceEstado enlace, QWidget* parent = nullptr);

    // Reads everything from the server and shows it, with the history's new
    // samples. Throws the engine's error; the page then keeps what it showed.
    void Refrescar_Estado();
    // Shows one reading, keeping the selected session by its id; a session
    // that has gone leaves nothing selected.
    void Mostrar_Estado(const tLecturaEstado& lectura);
    // AccEliminarConexion enabled exactly while a row is selected.
    void Actualizar_Eliminar_Conexion();

    // Action handlers; failures go to the error reporter.
    void AccActivarExecute();
    void AccDesactivarExecute();
    void AccEliminarConexionExecute();

    // Id_Sesion of a row.
    static int32_t IdSesion(const QTreeWidgetItem* fila);

    QToolBar* ToolBar2;
    QLabel* PanelNumConexiones;
    tNavegadorDatos* DBNavigator1;
    QTreeWidget* SessionsListView;
    // Beside the list: the server's history.
    tPanelHistoria* PanelHistoria;
    QMenu* PopupEstado;
    QWidget* PanelInfoServidor;
    QLineEdit* EngineVersionEdit;
    QLineEdit* ServerMemoryEdit;
    QLineEdit* UpTimeEdit;
    QLineEdit* MainAddressEdit;
    QLineEdit* AdminAddressEdit;
    QLineEdit* MainPortEdit;
    QLineEdit* AdminPortEdit;

private:
    void crearBarra();
    void crearLista();
    void crearPanelInfo();
    void conectarAcciones();
    void actualizarVentana();
    zel::RemoteSession& sesion() const;
    QLineEdit* campoInfo(const QString& nombre, const QString& etiqueta, QWidget* padre, class QGridLayout* rejilla,
                         int fila, int columna);

    tEnlaceEstado enlace_;
};
