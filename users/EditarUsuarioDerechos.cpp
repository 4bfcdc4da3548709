// The user editor's rules: rights that follow the administrator box and the
// chosen profile, the areas granted, and the controls they enable.
#include "users/EditarUsuario.h"

#include "users/CuentasUsuarios.h"

#include "core/Avisos.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Controles.h"
#include "framework/Excepcion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <utility>

// Enables the five right boxes only while Administrador is unchecked. Field values are written
// only when the record is in edit state. An administrator gets all seven right fields set true,
// including fImportar and fExportar, which have no box. A non-administrator has import and export
// cleared, and keeps auxiliary databases only with both create and modify.
void TFormEditarUsuario::Actualizar_Derechos()
{
    // ponerCampo changes boxes whose toggled handlers lead back here through
    // Control_Privilegio_Modificado, so a call made while one is running returns at once.
    if (actualizando_)
        return;
    {
        const QScopedValueRollback<bool> enCurso(actualizando_, true);
        const bool admin = chbAdmin->isChecked();
        for (QCheckBox* c : {chbCrear, chbModificar, chbEliminar, chbBdsAux, chbImprimir})
            c->setEnabled(!admin);
        if (editando()) {
            if (admin) {
                for (const char* campo : {"fCrear", "fModificar", "fEliminar", "fImportar", "fExportar", "fBdsAux",
                                          "fImprimir"})
                    ponerCampo(QLatin1String(campo), true);
            } else {
                ponerCampo(QStringLiteral("fImportar"), false);
                ponerCampo(QStringLiteral("fExportar"), false);
                // Example: Crear marked, Modificar unmarked gives false, so fBdsAux is written
                // false and its box is disabled, even when it was marked.
                const bool crearModificar = chbCrear->isChecked() && chbModificar->isChecked();
                ponerCampo(QStringLiteral("fBdsAux"), chbBdsAux->isChecked() && crearModificar);
                chbBdsAux->setEnabled(crearModificar);
            }
        }
    }
    // Runs on every call that gets past the guard, once the flag has been restored.
    Actualizar_Boton_Aceptar();
}

void TFormEditarUsuario::Asignar_Accesos(bool completo, bool avisar)
{
    // Each area is granted when it is basic or when completo is set; with completo false, every
    // non-basic area is cleared, not just left alone.
    for (const tAreaAcceso& area : AreasAcceso())
        ponerCampo(QLatin1String(area.campo), area.basica || completo);
    // The notice needs both flags; every call in this code passes avisar true.
    if (completo && avisar)
        MostrarAviso(QString(), QStringLiteral("This user has been granted access to all the information about employees"),
                     avInformacion);
}

void TFormEditarUsuario::Control_Privilegio_Modificado(QCheckBox* casilla)
{
    if (!listo_)
        return;
    // A box changed by hand no longer matches the chosen profile, so the profile is cleared;
    // changes made while a profile is applied (actualizando_ set) keep it.
    if (!actualizando_)
        luPrivilegios->setCurrentIndex(-1);
    Actualizar_Derechos();
    // Marking Administrador grants every area and shows the notice; unmarking it leaves the areas
    // as they are.
    if (casilla == chbAdmin && chbAdmin->isChecked())
        Asignar_Accesos(true, true);
}

void TFormEditarUsuario::luPrivilegiosClick()
{
    // With no profile chosen (index -1), only the rights rules run.
    if (luPrivilegios->currentIndex() >= 0) {
        // The profile is read before any box changes: a failure leaves the boxes as they were.
        const tDerechos d = derechosPerfil(luPrivilegios->currentData().toInt());
        // While set, each box's handler neither clears the profile nor reruns the rules or OK's
        // state, so the profile's boxes change as a group and the rules run once at the end.
        const QScopedValueRollback<bool> enCurso(actualizando_, true);
        ponerMarca(chbAdmin, d.Admin);
        ponerMarca(chbCrear, d.Crear);
        ponerMarca(chbModificar, d.Modificar);
        ponerMarca(chbEliminar, d.Eliminar);
        ponerMarca(chbBdsAux, d.BdsAux);
        ponerMarca(chbImprimir, d.Imprimir);
        if (!chbAdmin->isChecked())
            Asignar_Accesos(d.Todos(), true);
    }
    Actualizar_Derechos();
}

tDerechos TFormEditarUsuario::derechosPerfil(int clave) const
{
    zel::RemoteTable& perfiles = *contexto_.TblPrivilegios;
    // locate moves the profiles table onto the record, and Derechos_Registro then reads the rights
    // from that table.
    if (!perfiles.locate(QStringLiteral("IdRegistro"), {clave}))
        throw tErrorBaseDatos(QStringLiteral("profile not found"));
    return Derechos_Registro(perfiles);
}

void TFormEditarUsuario::Control_Acceso_Modificado()
{
    if (!actualizando_)
        Actualizar_Boton_Aceptar();
}

void TFormEditarUsuario::Actualizar_Boton_Aceptar()
{
    if (!listo_)
        return;
    // OK is enabled exactly when the user, password and name all have text other than blanks.
    BtnAceptar->setEnabled(camposRequeridosVacios().isEmpty());
    explicarBotonAceptar();
}

QStringList TFormEditarUsuario::camposRequeridosVacios() const
{
    QStringList vacios;
    // Checked in the order user, password, name. Example: an empty password and a name of only
    // spaces give the list Password, Nombre, with the & shortcut marks removed from the captions.
    for (const auto& [rotulo, edicion] : {std::pair{LblUsuario, edUsuario}, std::pair{LblPassword, edPassword},
                                            std::pair{LblNombre, edNombre}})
        if (edicion->text().trimmed().isEmpty())
            vacios.append(QString(rotulo->text()).remove(QLatin1Char('&')));
    return vacios;
}

void TFormEditarUsuario::explicarBotonAceptar()
{
    // The last branch covers OK disabled while no required field is blank.
    if (BtnAceptar->isEnabled())
        BtnAceptar->setToolTip(QString());
    else if (const QStringList vacios = camposRequeridosVacios(); !vacios.isEmpty())
        BtnAceptar->setToolTip(QStringLiteral("Fill in first: %1").arg(vacios.join(QStringLiteral(", "))));
    else
        BtnAceptar->setToolTip(QStringLiteral("Nothing has been changed yet"));
}

void TFormEditarUsuario::chbMostrarPasswordClick()
{
    edPassword->setEchoMode(chbMostrarPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TFormEditarUsuario::chbConexionFijaClick()
{
    if (chbConexionFija->isChecked()) {
        HacerEditable(edIp, 1, false);
        // Focus moves only once listo_ is set, so marking the box while the dialog is being
        // prepared does not take the focus.
        if (listo_)
            edIp->setFocus();
    } else {
        HacerEditable(edIp, 0, false);
    }
    Actualizar_Boton_Aceptar();
}
