#pragma once
// The user editor: the one dialog that creates, edits and deletes an
// application user. It works on the current record of the users table in
// place and keeps the user's server account and authorisation in step with it.
//
// By job: the controls and their signals (EditarUsuarioFormulario.cpp), the
// rights rules (EditarUsuarioDerechos.cpp), the checks of OK
// (EditarUsuarioValidacion.cpp), the save of the record and the account
// (EditarUsuarioCuenta.cpp); the record binding and closing stay here.

#include "framework/FormBase.h"

#include <QHash>
#include <QIcon>
#include <QList>

#include <exception>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
struct tDerechos;

namespace zel {
class RemoteSession;
class RemoteTable;
} // namespace zel

enum tModoEditor { meEditar = 1, meCrear = 2, meEliminar = 3 };

// What the editor works on.
struct tContextoEditor {
    zel::RemoteSession* SesionAdmin = nullptr;
    zel::RemoteTable* TblUsuarios = nullptr;
    zel::RemoteTable* TblPrivilegios = nullptr;
    // The image of the action that opened the editor.
    QIcon Icono;
    // The display label of a field of the users table; the area boxes take theirs from it.
    std::function<QString(const QString& campo)> Etiqueta;
};

class TFormEditarUsuario : public tFormBase {
    Q_OBJECT
public:
    // Takes the admin count and prepares the mode: edit puts the current
    // record into edit state, create appends one. Errors propagate.
    TFormEditarUsuario(tModoEditor modo, const tContextoEditor& contexto, QWidget* parent = nullptr);
    ~TFormEditarUsuario() override;

    tModoEditor modo() const { return modo_; }
    int Administradores() const { return numAdmins_; }

    QWidget* PanelDatos;
    QLabel* LblUsuario;
    QLabel* LblPassword;
    QLabel* LblNombre;
    QLineEdit* edUsuario;
    QLineEdit* edPassword;
    QCheckBox* chbMostrarPassword;
    QLineEdit* edNombre;
    QTextEdit* mNotas;
    QGroupBox* gbDerechos;
    QComboBox* luPrivilegios;
    QCheckBox* chbAdmin;
    QCheckBox* chbCrear;
    QCheckBox* chbModificar;
    QCheckBox* chbEliminar;
    QCheckBox* chbBdsAux;
    QCheckBox* chbImprimir;
    QGroupBox* gbAccesos;
    // The twenty area boxes, in field order.
    QList<QCheckBox*> chbAccesos;
    QGroupBox* gbConexion;
    QCheckBox* chbConexionFija;
    QLineEdit* edIp;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    void BtnAceptarClick();
    // True when a fixed connection has a valid address; otherwise warns.
    bool Validar_Ip_Conexion();

public slots:
    void reject() override;
    void done(int resultado) override;

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void crearControles();
    void cargarRegistro();
    void ponerCampo(const QString& campo, const QVariant& valor);
    void ponerMarca(QCheckBox* casilla, bool marcada);
    QString campoDe(QCheckBox* casilla) const;
    bool editando() const;
    bool modificado() const;
    QVariantList instantanea() const;

    void Actualizar_Derechos();
    void Asignar_Accesos(bool completo, bool avisar);
    void Control_Privilegio_Modificado(QCheckBox* casilla);
    void Control_Acceso_Modificado();
    void Actualizar_Boton_Aceptar();
    // The captions, as the window shows them, of the required fields left blank.
    QStringList camposRequeridosVacios() const;
    // OK's tooltip says what keeps it disabled.
    void explicarBotonAceptar();
    void luPrivilegiosClick();
    // The rights of the stored profile with that key; a database error when there is none.
    tDerechos derechosPerfil(int clave) const;
    void chbMostrarPasswordClick();
    void chbConexionFijaClick();
    void Guardar_Perfil();
    void Eliminar_Usuario();
    bool FormCloseQuery();
    // Create mode: false, with a message, when the name is a stored user's
    // or a server account's. Errors propagate.
    bool Nombre_Libre();
    // Saves the record, then the server account and authorisation; the record
    // is left in edit state when the server refuses. Errors propagate.
    void guardar();
    // Writes a control's value to the record, or remembers it for the next save.
    void escribirCampo(const QString& campo, const QVariant& valor);
    // Every control's value into the record (in edit state).
    void volcarControles();
    // Runs a control's handler: a change made by the administrator reports its
    // failure; a change made by the dialog itself (ponerCampo) keeps it for
    // relanzarFalloPropio, so that it reaches the handler that made the change.
    void alCambiarControl(const std::function<void()>& manejador);
    void relanzarFalloPropio();

    tModoEditor modo_;
    tContextoEditor contexto_;
    int numAdmins_ = 0;
    bool eraAdmin_ = false;
    bool listo_ = false;
    bool actualizando_ = false;
    bool cargando_ = false;
    bool cerrando_ = false;
    // Create mode: the record was saved by an earlier OK of this dialog.
    bool guardado_ = false;
    // A value typed while the record was not in edit state.
    bool pendiente_ = false;
    // A box is being set by the dialog, and the first failure of its handler.
    bool cambioPropio_ = false;
    std::exception_ptr falloPropio_;
    QHash<QCheckBox*, QString> campos_;
    QVariantList original_;
};

// Opens the editor for the table's current record (a new one in create mode),
// modally; true when it closed with OK. Errors while preparing propagate.
bool Editar_Usuario(tModoEditor modo, const tContextoEditor& contexto, QWidget* parent = nullptr);
