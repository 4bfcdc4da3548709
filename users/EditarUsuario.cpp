#include "users/EditarUsuario.h"

#include "users/CuentasUsuarios.h"

#include "core/Avisos.h"
#include "core/DireccionesIP.h"
#include "core/Texto.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Acciones.h"
#include "framework/Controles.h"
#include "framework/Excepcion.h"
#include "server/EdicionIP.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kAnchoCliente = 541;
constexpr int kAltoCliente = 562;

// The area boxes by column, as indexes into the field order.
constexpr int kColumnasAccesos[3][7] = {
    {0, 1, 2, 3, 4, 19, 5},
    {6, 7, 8, 9, 10, 11, 12},
    {13, 14, 15, 16, 17, 18, -1},
};

const char* const kCamposDerechos[] = {"fAdmin", "fCrear", "fModificar", "fEliminar", "fBdsAux", "fImprimir"};

QLabel* etiqueta(const QString& nombre, const QString& texto, QWidget* compa, QWidget* padre)
{
    auto* l = new QLabel(texto, padre);
    l->setObjectName(nombre);
    l->setBuddy(compa);
    return l;
}

QCheckBox* casilla(const char* nombre, const QString& texto, QWidget* padre)
{
    auto* c = new QCheckBox(texto, padre);
    c->setObjectName(QLatin1String(nombre));
    return c;
}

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
    numAdmins_ = Contar_Administradores(tabla);
    BtnAceptar->setEnabled(false);
    const QString palabra = MinusculasEsp(QStringLiteral("User"));
    switch (modo_) {
    case meEditar:
        setWindowTitle(QStringLiteral("Edit ") + palabra);
        ColorearControles(PanelDatos, 1);
        HacerEditable(edUsuario, 0, false);
        PanelDatos->setEnabled(true);
        eraAdmin_ = tabla.fieldByName(QStringLiteral("fAdmin")).toBool();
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
    }
}

void TFormEditarUsuario::crearControles()
{
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(8, 8, 8, 8);
    columna->setSpacing(6);

    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    auto* datos = new QVBoxLayout(PanelDatos);
    datos->setContentsMargins(0, 0, 0, 0);
    datos->setSpacing(6);

    auto* cuenta = new QGridLayout;
    cuenta->setHorizontalSpacing(6);
    cuenta->setVerticalSpacing(4);
    edUsuario = new QLineEdit(PanelDatos);
    edUsuario->setObjectName(QStringLiteral("edUsuario"));
    edUsuario->setMaxLength(kLongitudUsuario);
    edPassword = new QLineEdit(PanelDatos);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setMaxLength(kLongitudPassword);
    edPassword->setEchoMode(QLineEdit::Password);
    chbMostrarPassword = casilla("chbMostrarPassword", QStringLiteral("Mo&strar la password"), PanelDatos);
    edNombre = new QLineEdit(PanelDatos);
    edNombre->setObjectName(QStringLiteral("edNombre"));
    edNombre->setMaxLength(kLongitudNombre);
    mNotas = new QTextEdit(PanelDatos);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    mNotas->setAcceptRichText(false);
    mNotas->setTabChangesFocus(true);
    mNotas->setFixedHeight(58);
    cuenta->addWidget(etiqueta(QStringLiteral("LblUsuario"), QStringLiteral("&Usuario"), edUsuario, PanelDatos), 0, 0);
    cuenta->addWidget(edUsuario, 0, 1);
    cuenta->addWidget(etiqueta(QStringLiteral("LblPassword"), QStringLiteral("&Password"), edPassword, PanelDatos), 1,
                      0);
    cuenta->addWidget(edPassword, 1, 1);
    cuenta->addWidget(chbMostrarPassword, 1, 2);
    cuenta->addWidget(etiqueta(QStringLiteral("LblNombre"), QStringLiteral("&Nombre"), edNombre, PanelDatos), 2, 0);
    cuenta->addWidget(edNombre, 2, 1, 1, 2);
    cuenta->addWidget(etiqueta(QStringLiteral("LblNotas"), QStringLiteral("N&otas"), mNotas, PanelDatos), 3, 0,
                      Qt::AlignTop);
    cuenta->addWidget(mNotas, 3, 1, 1, 2);
    cuenta->setColumnStretch(1, 1);
    datos->addLayout(cuenta);

    gbDerechos = new QGroupBox(QStringLiteral(" Derechos de acceso del usuario "), PanelDatos);
    gbDerechos->setObjectName(QStringLiteral("gbDerechos"));
    auto* derechos = new QGridLayout(gbDerechos);
    derechos->setVerticalSpacing(2);
    luPrivilegios = new QComboBox(gbDerechos);
    luPrivilegios->setObjectName(QStringLiteral("luPrivilegios"));
    luPrivilegios->setMinimumWidth(200);
    chbAdmin = casilla("chbAdmin", QStringLiteral("A&dministrador"), gbDerechos);
    chbCrear = casilla("chbCrear", QStringLiteral("Cr&ear nuevos registros"), gbDerechos);
    chbModificar = casilla("chbModificar", QStringLiteral("&Modificar registros"), gbDerechos);
    chbEliminar = casilla("chbEliminar", QStringLiteral("E&liminar registros"), gbDerechos);
    chbBdsAux = casilla("chbBdsAux", QStringLiteral("&Bases de datos auxiliares"), gbDerechos);
    chbImprimir = casilla("chbImprimir", QStringLiteral("&Imprimir"), gbDerechos);
    auto* perfil = new QHBoxLayout;
    perfil->addWidget(etiqueta(QStringLiteral("LblPrivilegios"), QStringLiteral("Per&fil predefinido"), luPrivilegios,
                               gbDerechos));
    perfil->addWidget(luPrivilegios, 1);
    derechos->addLayout(perfil, 0, 0, 1, 3);
    const QList<QCheckBox*> casillasDerechos = {chbAdmin, chbCrear, chbModificar, chbEliminar, chbBdsAux, chbImprimir};
    for (int i = 0; i < casillasDerechos.size(); ++i) {
        derechos->addWidget(casillasDerechos[i], 1 + i % 2, i / 2);
        campos_.insert(casillasDerechos[i], QLatin1String(kCamposDerechos[i]));
    }
    datos->addWidget(gbDerechos);

    gbAccesos = new QGroupBox(QStringLiteral(" Informaci\u00f3n a la que puede acceder el usuario "), PanelDatos);
    gbAccesos->setObjectName(QStringLiteral("gbAccesos"));
    auto* accesos = new QGridLayout(gbAccesos);
    accesos->setVerticalSpacing(1);
    const auto& areas = AreasAcceso();
    for (const tAreaAcceso& area : areas) {
        const QString campo = QLatin1String(area.campo);
        auto* c = new QCheckBox(QString::fromUtf8(area.etiqueta), gbAccesos);
        c->setObjectName(QStringLiteral("chb") + campo.mid(1));
        chbAccesos.append(c);
        campos_.insert(c, campo);
    }
    // Placed column by column, which is also the tab order.
    QWidget* anterior = nullptr;
    for (int col = 0; col < 3; ++col)
        for (int fila = 0; fila < 7; ++fila) {
            const int indice = kColumnasAccesos[col][fila];
            if (indice < 0)
                continue;
            accesos->addWidget(chbAccesos[indice], fila, col);
            if (anterior)
                setTabOrder(anterior, chbAccesos[indice]);
            anterior = chbAccesos[indice];
        }
    datos->addWidget(gbAccesos);

    gbConexion = new QGroupBox(QStringLiteral(" Conexi\u00f3n "), PanelDatos);
    gbConexion->setObjectName(QStringLiteral("gbConexion"));
    auto* conexion = new QHBoxLayout(gbConexion);
    chbConexionFija = casilla("chbConexionFija", QStringLiteral("Cone&xi\u00f3n desde un ordenador determinado"),
                              gbConexion);
    campos_.insert(chbConexionFija, QStringLiteral("fIpConexion"));
    edIp = new QLineEdit(gbConexion);
    edIp->setObjectName(QStringLiteral("edIp"));
    PrepararEdicionIP(edIp);
    edIp->setFixedWidth(130);
    conexion->addWidget(chbConexionFija, 1);
    conexion->addWidget(etiqueta(QStringLiteral("LblIp"), QStringLiteral("Di&recci\u00f3n IP"), edIp, gbConexion));
    conexion->addWidget(edIp);
    datos->addWidget(gbConexion);
    columna->addWidget(PanelDatos, 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    BtnAceptar->setAutoDefault(true);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setAutoDefault(false);
    for (QPushButton* b : {BtnAceptar, BtnCancelar}) {
        b->setFixedSize(100, 28);
        botones->addWidget(b);
    }
    columna->addLayout(botones);

    // Every box writes its field; then its own rule runs.
    for (auto it = campos_.cbegin(); it != campos_.cend(); ++it) {
        QCheckBox* c = it.key();
        connect(c, &QCheckBox::toggled, this, [this, c](bool marcada) {
            if (cargando_)
                return;
            escribirCampo(campos_.value(c), marcada);
            if (c == chbConexionFija)
                chbConexionFijaClick();
            else if (chbAccesos.contains(c))
                Control_Acceso_Modificado();
            else
                Control_Privilegio_Modificado(c);
        });
    }
    const std::pair<QLineEdit*, const char*> textos[] = {
        {edUsuario, "sUsuario"}, {edPassword, "sPassword"}, {edNombre, "sNombreCompleto"}};
    for (const auto& [edicion, campo] : textos) {
        const QString nombre = QLatin1String(campo);
        connect(edicion, &QLineEdit::textChanged, this, [this, nombre](const QString& texto) {
            if (cargando_)
                return;
            escribirCampo(nombre, texto);
            Actualizar_Boton_Aceptar();
        });
    }
    connect(edIp, &QLineEdit::textChanged, this, [this] {
        if (cargando_)
            return;
        escribirCampo(QStringLiteral("sIpConexion"), TextoIP(edIp));
        Actualizar_Boton_Aceptar();
    });
    connect(mNotas, &QTextEdit::textChanged, this, [this] {
        if (cargando_)
            return;
        escribirCampo(QStringLiteral("mNotas"), mNotas->toPlainText());
        Actualizar_Boton_Aceptar();
    });
    connect(chbMostrarPassword, &QCheckBox::toggled, this, [this] { chbMostrarPasswordClick(); });
    connect(luPrivilegios, &QComboBox::activated, this, [this] {
        EjecutarProtegido(this, [this] { luPrivilegiosClick(); });
    });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &TFormEditarUsuario::reject);
}

void TFormEditarUsuario::escribirCampo(const QString& campo, const QVariant& valor)
{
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
    if (ip != QLatin1String(kIPVacia) || !tabla.fieldByName(QStringLiteral("sIpConexion")).toString().isEmpty())
        tabla.setFieldValue(QStringLiteral("sIpConexion"), ip);
    for (auto it = campos_.cbegin(); it != campos_.cend(); ++it)
        tabla.setFieldValue(it.value(), it.key()->isChecked());
    // The flags without a box follow the rights as the dialog shows them.
    Actualizar_Derechos();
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
    cargando_ = true;
    edUsuario->setText(tabla.fieldByName(QStringLiteral("sUsuario")).toString());
    edPassword->setText(tabla.fieldByName(QStringLiteral("sPassword")).toString());
    edNombre->setText(tabla.fieldByName(QStringLiteral("sNombreCompleto")).toString());
    mNotas->setPlainText(tabla.fieldByName(QStringLiteral("mNotas")).toString());
    const QString ip = tabla.fieldByName(QStringLiteral("sIpConexion")).toString();
    edIp->setText(ip.isEmpty() ? QString::fromLatin1(kIPVacia) : ip);
    for (auto it = campos_.cbegin(); it != campos_.cend(); ++it)
        it.key()->setChecked(tabla.fieldByName(it.value()).toBool());
    cargando_ = false;
}

void TFormEditarUsuario::FormShow()
{
    listo_ = false;
    try {
        setWindowIcon(contexto_.Icono);
        const auto& areas = AreasAcceso();
        for (size_t i = 0; i < areas.size(); ++i) {
            const QString campo = QLatin1String(areas[i].campo);
            const QString texto = contexto_.Etiqueta ? contexto_.Etiqueta(campo) : QString();
            chbAccesos[int(i)]->setText(texto.isEmpty() ? QString::fromUtf8(areas[i].etiqueta) : texto);
        }
        // The profiles, keyed by IdRegistro.
        luPrivilegios->clear();
        zel::RemoteTable& perfiles = *contexto_.TblPrivilegios;
        if (perfiles.isActive()) {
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
        luPrivilegios->setCurrentIndex(perfil.isNull() ? -1 : luPrivilegios->findData(perfil.toInt()));
        Actualizar_Derechos();
        chbMostrarPassword->setChecked(false);
        chbMostrarPasswordClick();
        if (modo_ == meCrear)
            Asignar_Accesos(false, false);
        chbConexionFijaClick();
    } catch (...) {
        listo_ = true;
        original_ = instantanea();
        throw;
    }
    listo_ = true;
    original_ = instantanea();
}

QVariantList TFormEditarUsuario::instantanea() const
{
    QVariantList valores;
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
        if (it.value() == campo && it.key()->isChecked() != valor.toBool())
            it.key()->setChecked(valor.toBool());
}

void TFormEditarUsuario::ponerMarca(QCheckBox* casilla, bool marcada)
{
    ponerCampo(campoDe(casilla), marcada);
}

void TFormEditarUsuario::Actualizar_Derechos()
{
    if (actualizando_)
        return;
    actualizando_ = true;
    try {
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
                const bool crearModificar = chbCrear->isChecked() && chbModificar->isChecked();
                ponerCampo(QStringLiteral("fBdsAux"), chbBdsAux->isChecked() && crearModificar);
                chbBdsAux->setEnabled(crearModificar);
            }
        }
    } catch (...) {
        actualizando_ = false;
        throw;
    }
    actualizando_ = false;
    Actualizar_Boton_Aceptar();
}

void TFormEditarUsuario::Asignar_Accesos(bool completo, bool avisar)
{
    for (const tAreaAcceso& area : AreasAcceso())
        ponerCampo(QLatin1String(area.campo), area.basica || completo);
    if (completo && avisar)
        MostrarAviso(QString(), QStringLiteral("This user has been granted access to all the information about employees"),
                     avInformacion);
}

void TFormEditarUsuario::Control_Privilegio_Modificado(QCheckBox* casilla)
{
    if (!listo_)
        return;
    if (!actualizando_)
        luPrivilegios->setCurrentIndex(-1);
    Actualizar_Derechos();
    if (casilla == chbAdmin && chbAdmin->isChecked())
        Asignar_Accesos(true, true);
}

void TFormEditarUsuario::luPrivilegiosClick()
{
    if (luPrivilegios->currentIndex() >= 0) {
        actualizando_ = true;
        try {
            zel::RemoteTable& perfiles = *contexto_.TblPrivilegios;
            const int clave = luPrivilegios->currentData().toInt();
            if (!perfiles.locate(QStringLiteral("IdRegistro"), {clave}))
                throw std::runtime_error("profile not found");
            const tDerechos d = Derechos_Registro(perfiles);
            ponerMarca(chbAdmin, d.Admin);
            ponerMarca(chbCrear, d.Crear);
            ponerMarca(chbModificar, d.Modificar);
            ponerMarca(chbEliminar, d.Eliminar);
            ponerMarca(chbBdsAux, d.BdsAux);
            ponerMarca(chbImprimir, d.Imprimir);
            if (!chbAdmin->isChecked())
                Asignar_Accesos(d.Todos(), true);
        } catch (...) {
            actualizando_ = false;
            Actualizar_Derechos();
            throw;
        }
        actualizando_ = false;
    }
    Actualizar_Derechos();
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
    BtnAceptar->setEnabled(!edUsuario->text().trimmed().isEmpty() && !edNombre->text().trimmed().isEmpty() &&
                           !edPassword->text().trimmed().isEmpty());
}

void TFormEditarUsuario::chbMostrarPasswordClick()
{
    edPassword->setEchoMode(chbMostrarPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TFormEditarUsuario::chbConexionFijaClick()
{
    if (chbConexionFija->isChecked()) {
        HacerEditable(edIp, 1, false);
        if (listo_)
            edIp->setFocus();
    } else {
        HacerEditable(edIp, 0, false);
    }
    Actualizar_Boton_Aceptar();
}

bool TFormEditarUsuario::Validar_Ip_Conexion()
{
    if (!chbConexionFija->isChecked())
        return true;
    // The mask leaves blanks after the digits of a short last group.
    if (!ValidarIP(TextoIP(edIp).trimmed())) {
        MostrarAviso(QString(),
                     QStringLiteral("If you want this user to always connect from the same computer, you must enter "
                                    "the IP address of this computer."),
                     avAdvertencia);
        edIp->setFocus();
        return false;
    }
    return true;
}

void TFormEditarUsuario::Guardar_Perfil()
{
    const int indice = luPrivilegios->currentIndex();
    contexto_.TblUsuarios->setFieldValue(QStringLiteral("pPrivilegios"),
                                         indice >= 0 ? luPrivilegios->itemData(indice) : QVariant());
}

void TFormEditarUsuario::BtnAceptarClick()
{
    BtnAceptar->setFocus();
    const QString conectado = contexto_.SesionAdmin->RemoteUser;
    const bool esConectado = edUsuario->text().compare(conectado, Qt::CaseInsensitive) == 0;
    const QString ultimoAdmin = QStringLiteral("This is the last administrator user.\r\rCurrent operation cannot be "
                                               "accomplished because at least there must be one user with "
                                               "administrator rights.");
    if (modo_ == meEliminar) {
        if (numAdmins_ == 1 && eraAdmin_)
            MostrarAviso(QString(), ultimoAdmin, avError);
        else if (esConectado)
            MostrarAviso(QString(), QStringLiteral("The user currently connected to the server cannot be deleted."),
                         avError);
        else
            EjecutarProtegido(this, [this] { Eliminar_Usuario(); });
        accept();
        return;
    }
    if (!Validar_Ip_Conexion())
        return;
    if (const QString fallo = Validar_Credenciales(edUsuario->text(), edPassword->text()); !fallo.isEmpty()) {
        MostrarAviso(QString(), fallo, avError);
        (edUsuario->text().trimmed().isEmpty() || fallo.contains(QLatin1String("user name")) ? edUsuario
                                                                                              : edPassword)
            ->setFocus();
        return;
    }
    if (modo_ == meEditar) {
        if (!chbAdmin->isChecked() && esConectado) {
            MostrarAviso(QString(),
                         QStringLiteral("The administrator rights cannot be removed from the user currently connected "
                                        "to the server."),
                         avError);
            return;
        }
        if (!chbAdmin->isChecked() && numAdmins_ == 1 && eraAdmin_) {
            MostrarAviso(QString(), ultimoAdmin, avError);
            return;
        }
    }
    bool hecho = false;
    EjecutarProtegido(this, [&] {
        if (modo_ == meCrear && !guardado_ && !Nombre_Libre())
            return;
        guardar();
        hecho = true;
    });
    if (hecho)
        accept();
}

bool TFormEditarUsuario::Nombre_Libre()
{
    const QString usuario = edUsuario->text();
    QString motivo;
    if (Usuario_Repetido(*contexto_.TblUsuarios, usuario))
        motivo = QStringLiteral("There is already a user named \"%1\" (user names do not tell capitals from small "
                                "letters).\r\rPlease, choose another user name.");
    else if (contexto_.SesionAdmin->GetRemoteUserNames().contains(usuario, Qt::CaseInsensitive))
        motivo = QStringLiteral("The server already has an account named \"%1\" that belongs to no user of this "
                                "list.\r\rPlease, choose another user name.");
    if (motivo.isEmpty())
        return true;
    MostrarAviso(QString(), motivo.arg(usuario), avError);
    edUsuario->setFocus();
    return false;
}

void TFormEditarUsuario::guardar()
{
    zel::RemoteTable& tabla = *contexto_.TblUsuarios;
    // A record the server refused and that could not be edited again gets
    // everything the dialog shows.
    if (!editando()) {
        tabla.edit();
        volcarControles();
    }
    Guardar_Perfil();
    if (modo_ == meEditar && ValidarIP(TextoIP(edIp).trimmed())) {
        cargando_ = true;
        edIp->setText(NormalizarIP(TextoIP(edIp)));
        cargando_ = false;
        tabla.setFieldValue(QStringLiteral("sIpConexion"), NormalizarIP(TextoIP(edIp)));
    }
    tabla.post();
    if (modo_ == meCrear && !guardado_) {
        // The user exists from now on: its name, and so its account, stays.
        guardado_ = true;
        HacerEditable(edUsuario, 0, false);
    }
    try {
        Guardar_Cuenta_Servidor(*contexto_.SesionAdmin, tabla);
    } catch (...) {
        // The record stays saved; the dialog goes on editing it, so that
        // nothing changed before the next OK is lost and the save can be retried.
        try {
            tabla.edit();
        } catch (const std::exception&) {
        }
        throw;
    }
}

void TFormEditarUsuario::Eliminar_Usuario()
{
    zel::RemoteTable& tabla = *contexto_.TblUsuarios;
    const QString usuario = tabla.fieldByName(QStringLiteral("sUsuario")).toString();
    if (!ConfirmarBorrarRegistro(usuario))
        return;
    tabla.deleteRecord();
    zel::LocateOptions opciones;
    opciones.caseInsensitive = true;
    if (tabla.recordCount() > 0 && tabla.locate(QStringLiteral("sUsuario"), {usuario}, opciones))
        return;
    Eliminar_Cuenta_Servidor(*contexto_.SesionAdmin, usuario);
}

bool TFormEditarUsuario::FormCloseQuery()
{
    if (!isVisible())
        return true;
    BtnCancelar->setFocus();
    bool cerrar = true;
    if (modificado())
        cerrar = ConfirmarCancelarCambios();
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
    EjecutarProtegido(this, [this] {
        if (editando())
            contexto_.TblUsuarios->cancel();
    });
    tFormBase::done(resultado);
}

bool Editar_Usuario(tModoEditor modo, const tContextoEditor& contexto, QWidget* parent)
{
    TFormEditarUsuario dialogo(modo, contexto, parent);
    return dialogo.exec() == QDialog::Accepted;
}
