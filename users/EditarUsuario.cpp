/*
 * A modal dialog that creates, edits or deletes the current record of the users table. The
 * constructor counts the stored administrators and puts the table into Edit or Insert, or leaves
 * it browsing for delete. FormShow fills the controls and takes a snapshot of the record, against
 * which modificado later compares. Box changes reach the record through ponerCampo and
 * escribirCampo, and volcarControles copies all controls into it. Every way out passes through
 * done, which cancels any unposted edit; the destructor does the same as a last resort.
 */
#include "users/EditarUsuario.h"

#include "users/CuentasUsuarios.h"

#include "core/Avisos.h"
#include "core/Texto.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Acciones.h"
#include "framework/Controles.h"
#include "server/EdicionIP.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTextEdit>

namespace {

// The dialog's fixed client size, applied with setFixedSize.
constexpr int kAnchoCliente = 541;
constexpr int kAltoCliente = 562;

} // namespace

TFormEditarUsuario::TFormEditarUsuario(tModoEditor modo, const tContextoEditor& contexto, QWidget* parent)
    : tFormBase(parent), modo_(modo), contexto_(contexto)
{
    setObjectName(QStringLiteral("FormEditarUsuario"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    crearControles();
    setFixedSize(kAnchoCliente, kAltoCliente);
    // FormCreate
    ponerContextoAyuda(4310);
    PrepararControles(PanelDatos);
    Construir();

    zel::RemoteTable& tabla = *contexto_.TblUsuarios;
    // Counted before edit() or append(), so only stored records are counted, not the one about to
    // change.
    numAdmins_ = Contar_Administradores(tabla);
    // Create and edit start with Accept disabled; only delete enables it here.
    BtnAceptar->setEnabled(false);
    const QString palabra = MinusculasEsp(QStringLiteral("User"));
    switch (modo_) {
    case meEditar:
        setWindowTitle(QStringLiteral("Edit ") + palabra);
        ColorearControles(PanelDatos, 1);
        HacerEditable(edUsuario, 0, false);
        PanelDatos->setEnabled(true);
        // Read before edit(), so it holds the stored value even after the boxes change the field.
        eraAdmin_ = tabla.fieldByName(QStringLiteral("fAdmin")).toBool();
        // From here editando() is true, so the record takes the dialog's writes, and done or the
        // destructor cancel it unless it is posted.
        tabla.edit();
        break;
    case meCrear:
        setWindowTitle(QStringLiteral("Create ") + palabra);
        eraAdmin_ = false;
        ColorearControles(PanelDatos, 1);
        HacerEditable(edUsuario, 1, false);
        PanelDatos->setEnabled(true);
        tabla.append();
        break;
    case meEliminar:
        setWindowTitle(QStringLiteral("Delete ") + palabra);
        eraAdmin_ = tabla.fieldByName(QStringLiteral("fAdmin")).toBool();
        ColorearControles(PanelDatos, 2);
        // Delete leaves the table browsing, so escribirCampo ignores writes and never sets
        // pendiente_.
        PanelDatos->setEnabled(false);
        BtnAceptar->setEnabled(true);
        break;
    }
}

TFormEditarUsuario::~TFormEditarUsuario()
{
    // FormClose: an edit or insert still pending is dropped.
    try {
        if (editando())
            contexto_.TblUsuarios->cancel();
    } catch (...) {
        // A destructor cannot report; done() has cancelled, and reported,
        // on every ordinary way out of the dialog.
    }
}

void TFormEditarUsuario::escribirCampo(const QString& campo, const QVariant& valor)
{
    // Outside an edit the value cannot reach the record. In create or edit mode pendiente_ still
    // marks the dialog as changed, so closing asks for confirmation.
    if (editando())
        contexto_.TblUsuarios->setFieldValue(campo, valor);
    else if (modo_ != meEliminar)
        pendiente_ = true;
}

void TFormEditarUsuario::volcarControles()
{
    zel::RemoteTable& tabla = *contexto_.TblUsuarios;
    tabla.setFieldValue(QStringLiteral("sUsuario"), edUsuario->text());
    tabla.setFieldValue(QStringLiteral("sPassword"), edPassword->text());
    tabla.setFieldValue(QStringLiteral("sNombreCompleto"), edNombre->text());
    tabla.setFieldValue(QStringLiteral("mNotas"), mNotas->toPlainText());
    // The empty mask stands for an empty address.
    const QString ip = TextoIP(edIp);
    // Writing is skipped only when the mask shows no address and the field is already empty. An
    // untouched empty address then leaves the record, and the snapshot comparison, unchanged.
    if (ip != QLatin1String(kIPVacia) || !tabla.fieldByName(QStringLiteral("sIpConexion")).toString().isEmpty())
        tabla.setFieldValue(QStringLiteral("sIpConexion"), ip);
    for (auto it = campos_.cbegin(); it != campos_.cend(); ++it)
        tabla.setFieldValue(it.value(), it.key()->isChecked());
    // The flags without a box follow the rights as the dialog shows them.
    Actualizar_Derechos();
    // Everything shown is now in the record, so no change is held back any more.
    pendiente_ = false;
}

bool TFormEditarUsuario::editando() const
{
    const zel::DatasetState estado = contexto_.TblUsuarios->state();
    return estado == zel::DatasetState::Edit || estado == zel::DatasetState::Insert;
}

QString TFormEditarUsuario::campoDe(QCheckBox* casilla) const
{
    return campos_.value(casilla);
}

void TFormEditarUsuario::cargarRegistro()
{
    const zel::RemoteTable& tabla = *contexto_.TblUsuarios;
    // cargando_ stays true while the controls are filled and goes back to its old value on any
    // exit, letting change handlers tell loading apart from the user.
    const QScopedValueRollback<bool> cargando(cargando_, true);
    edUsuario->setText(tabla.fieldByName(QStringLiteral("sUsuario")).toString());
    edPassword->setText(tabla.fieldByName(QStringLiteral("sPassword")).toString());
    edNombre->setText(tabla.fieldByName(QStringLiteral("sNombreCompleto")).toString());
    mNotas->setPlainText(tabla.fieldByName(QStringLiteral("mNotas")).toString());
    const QString ip = tabla.fieldByName(QStringLiteral("sIpConexion")).toString();
    // An empty stored address is shown as the empty mask that volcarControles treats the same way.
    edIp->setText(ip.isEmpty() ? QString::fromLatin1(kIPVacia) : ip);
    for (auto it = campos_.cbegin(); it != campos_.cend(); ++it)
        it.key()->setChecked(tabla.fieldByName(it.value()).toBool());
}

void TFormEditarUsuario::FormShow()
{
    listo_ = false;
    // However the filling ends, the dialog is ready and compares against what it shows.
    const auto listo = qScopeGuard([this] {
        listo_ = true;
        original_ = instantanea();
        if (modo_ != meEliminar)
            explicarBotonAceptar();
    });
    setWindowIcon(contexto_.Icono);
    const auto& areas = AreasAcceso();
    for (size_t i = 0; i < areas.size(); ++i) {
        const QString campo = QLatin1String(areas[i].campo);
        const QString texto = contexto_.Etiqueta ? contexto_.Etiqueta(campo) : QString();
        // A label from the context's callback wins; an empty or missing callback falls back to the
        // built-in label.
        chbAccesos[int(i)]->setText(texto.isEmpty() ? QString::fromUtf8(areas[i].etiqueta) : texto);
    }
    // The profiles, keyed by IdRegistro.
    luPrivilegios->clear();
    zel::RemoteTable& perfiles = *contexto_.TblPrivilegios;
    if (perfiles.isActive()) {
        // The listing moves the shared profiles table, so its record is restored afterwards. A
        // zero id is not restored.
        const qint64 actual = perfiles.recordId();
        for (perfiles.first(); !perfiles.eof(); perfiles.next())
            luPrivilegios->addItem(perfiles.fieldByName(QStringLiteral("sPerfil")).toString(),
                                   perfiles.fieldByName(QStringLiteral("IdRegistro")).toInt());
        if (actual != 0)
            perfiles.gotoRecordId(actual);
    }
    cargarRegistro();
    if (modo_ == meCrear)
        edUsuario->setFocus();
    else if (modo_ == meEditar)
        edPassword->setFocus();
    actualizando_ = false;
    const QVariant perfil = contexto_.TblUsuarios->fieldByName(QStringLiteral("pPrivilegios"));
    // A null profile or a key missing from the list both give index -1, so no profile is selected.
    luPrivilegios->setCurrentIndex(perfil.isNull() ? -1 : luPrivilegios->findData(perfil.toInt()));
    Actualizar_Derechos();
    chbMostrarPassword->setChecked(false);
    chbMostrarPasswordClick();
    if (modo_ == meCrear)
        Asignar_Accesos(false, false);
    chbConexionFijaClick();
}

QVariantList TFormEditarUsuario::instantanea() const
{
    QVariantList valores;
    // Outside an edit the snapshot is empty. In delete mode both snapshots are empty, so
    // modificado depends only on pendiente_.
    if (!editando())
        return valores;
    for (const zel::FieldDef& campo : contexto_.TblUsuarios->fields())
        valores.append(contexto_.TblUsuarios->fieldByName(campo.name));
    return valores;
}

bool TFormEditarUsuario::modificado() const
{
    return pendiente_ || (editando() && instantanea() != original_);
}

void TFormEditarUsuario::ponerCampo(const QString& campo, const QVariant& valor)
{
    escribirCampo(campo, valor);
    // A bound box shows the new value and runs its own rule, as a click would.
    for (auto it = campos_.cbegin(); it != campos_.cend(); ++it)
        if (it.value() == campo && it.key()->isChecked() != valor.toBool()) {
            {
                // cambioPropio_ is true only while the box is set from code, then restored before
                // relanzarFalloPropio runs.
                const QScopedValueRollback<bool> propio(cambioPropio_, true);
                it.key()->setChecked(valor.toBool());
            }
            relanzarFalloPropio();
        }
}

void TFormEditarUsuario::ponerMarca(QCheckBox* casilla, bool marcada)
{
    ponerCampo(campoDe(casilla), marcada);
}
bool TFormEditarUsuario::FormCloseQuery()
{
    // A hidden dialog has nothing to confirm.
    if (!isVisible())
        return true;
    BtnCancelar->setFocus();
    bool cerrar = true;
    if (modificado())
        cerrar = ConfirmarCancelarCambios();
    // Once closing is agreed, the dialog stops counting as ready.
    if (cerrar)
        listo_ = false;
    return cerrar;
}

void TFormEditarUsuario::reject()
{
    if (FormCloseQuery())
        tFormBase::reject();
}

void TFormEditarUsuario::closeEvent(QCloseEvent* evento)
{
    // The close box goes the way of Cancel.
    evento->ignore();
    reject();
}

void TFormEditarUsuario::done(int resultado)
{
    // Errors from cancelling go through EjecutarProtegido here, which the destructor's comment
    // relies on.
    EjecutarProtegido(this, [this] {
        if (editando())
            contexto_.TblUsuarios->cancel();
    });
    tFormBase::done(resultado);
}

bool Editar_Usuario(tModoEditor modo, const tContextoEditor& contexto, QWidget* parent)
{
    // Returns true only when the dialog ends with Accepted.
    TFormEditarUsuario dialogo(modo, contexto, parent);
    return dialogo.exec() == QDialog::Accepted;
}
