#pragma once
// The users page (tsUsuarios of the main window): the application's users in
// a grid with their rights summary, a search box, the notes of the current
// user, and the actions that open the user editor to add, edit or delete.
// The page changes no data itself; the editor does.
//
// The users table, the sessions and the actions come in through
// tEnlaceUsuarios; the main window opens and closes the table and calls
// Actualizar_Num_Usuarios and Despues_Desplazar_Usuarios on its events.

#include "users/EditarUsuario.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTableView;
class QTextEdit;
class QToolBar;
class tCampo;
class tModeloUsuarios;
class tNavegadorDatos;
class tNombresPerfiles;

namespace zel {
class RemoteSession;
class RemoteTable;
} // namespace zel

// What the users page uses of the main window.
struct tEnlaceUsuarios {
    zel::RemoteSession* SesionAdmin = nullptr;
    zel::RemoteTable* TblUsuarios = nullptr;
    zel::RemoteTable* TblPrivilegios = nullptr;
    QAction* AccAnadirUsr = nullptr;
    QAction* AccEditarUsr = nullptr;
    QAction* AccEliminarUsr = nullptr;
    QAction* AccLimpiarUsr = nullptr;
    // True while the users page is the main window's active page.
    std::function<bool()> Pagina_Activa;
};

class TPaginaUsuarios : public QWidget {
    Q_OBJECT
public:
    // Sets the users table up (index, calculated fields); the table must be closed.
    explicit TPaginaUsuarios(tEnlaceUsuarios enlace, QWidget* parent = nullptr);
    ~TPaginaUsuarios() override;

    // The count panel and the grid from the table (empty and "0" while it is closed).
    void Actualizar_Num_Usuarios();
    // After the table moved: count, grid row and notes; the search box is
    // cleared unless it has the keyboard focus.
    void Despues_Desplazar_Usuarios();

    // Action handlers; each does nothing unless the page is the active one.
    void AccAnadirUsrExecute();
    void AccEditarUsrExecute();
    void AccEliminarUsrExecute();
    void AccLimpiarUsrExecute();
    // A name chosen in the search box.
    void luUsuarioClick();
    void SplitterMoved();

    // The display label of a field of the users table (translated with the window).
    QString Etiqueta(const QString& campo) const;
    // The search box's key: IdRegistro of the user shown, -1 when empty.
    int ClaveBusqueda() const;

    QWidget* PanelDatos;
    QToolBar* tbPrincipal;
    QLabel* PanelNumUsuarios;
    tNavegadorDatos* DBNav;
    QComboBox* luUsuario;
    QTableView* DBGrid;
    QSplitter* Splitter;
    QTextEdit* mNotas;
    QMenu* PopupUsuarios;

    static constexpr int kMinimoSplitter = 50;

private:
    void crearCampos();
    void crearBarra();
    void crearRejilla();
    void conectar();
    void editar(tModoEditor modo);
    void mostrarActual();
    void rellenarBusqueda();
    void DBNavBeforeAction();
    zel::RemoteTable& tabla() const;

    tEnlaceUsuarios enlace_;
    QList<tCampo*> campos_;
    tModeloUsuarios* modelo_;
    std::shared_ptr<tNombresPerfiles> perfiles_;
    bool leyendo_ = false;
    bool buscando_ = false;
};
