// The user editor's controls, and the signals that bind them to the record.
#include "users/EditarUsuario.h"

#include "users/CuentasUsuarios.h"

#include "framework/Acciones.h"
#include "server/EdicionIP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// The area boxes by column, as indexes into the field order.
constexpr int kColumnasAccesos[3][7] = {
    {0, 1, 2, 3, 4, 19, 5},
    {6, 7, 8, 9, 10, 11, 12},
    {13, 14, 15, 16, 17, 18, -1},
};

// Paired by index with casillasDerechos in crearControles: box i writes field i, so the two lists
// must keep the same order and length.
const char* const kCamposDerechos[] = {"fAdmin", "fCrear", "fModificar", "fEliminar", "fBdsAux", "fImprimir"};

// The buddy makes the caption's & shortcut move focus to the control beside it.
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

// Builds every control and its layout, and fills campos_, which maps each bound box to its field.
// It then connects the signals, so campos_ and chbAccesos must be complete before the connect
// loops run. Each handler returns at once while cargando_ is set, so loading the record into the
// controls writes nothing back.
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
    LblUsuario = etiqueta(QStringLiteral("LblUsuario"), QStringLiteral("&Usuario"), edUsuario, PanelDatos);
    LblPassword = etiqueta(QStringLiteral("LblPassword"), QStringLiteral("&Password"), edPassword, PanelDatos);
    LblNombre = etiqueta(QStringLiteral("LblNombre"), QStringLiteral("&Nombre"), edNombre, PanelDatos);
    cuenta->addWidget(LblUsuario, 0, 0);
    cuenta->addWidget(edUsuario, 0, 1);
    cuenta->addWidget(LblPassword, 1, 0);
    cuenta->addWidget(edPassword, 1, 1);
    cuenta->addWidget(chbMostrarPassword, 1, 2);
    cuenta->addWidget(LblNombre, 2, 0);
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
        // Row 0 holds the profile line. i % 2 picks row 1 or 2 and i / 2 picks the column:
        // Administrador row 1 col 0, Crear row 2 col 0, Modificar row 1 col 1, Eliminar row 2 col
        // 1, BdsAux row 1 col 2, Imprimir row 2 col 2.
        derechos->addWidget(casillasDerechos[i], 1 + i % 2, i / 2);
        campos_.insert(casillasDerechos[i], QLatin1String(kCamposDerechos[i]));
    }
    datos->addWidget(gbDerechos);

    gbAccesos = new QGroupBox(QStringLiteral(" Informaci\u00f3n a la que puede acceder el usuario "), PanelDatos);
    gbAccesos->setObjectName(QStringLiteral("gbAccesos"));
    auto* accesos = new QGridLayout(gbAccesos);
    accesos->setVerticalSpacing(1);
    const auto& areas = AreasAcceso();
    // One box per area in AreasAcceso order, so an index into chbAccesos is the area's position.
    // The object name is "chb" followed by the field name without its first character.
    for (const tAreaAcceso& area : areas) {
        const QString campo = QLatin1String(area.campo);
        auto* c = new QCheckBox(QString::fromUtf8(area.etiqueta), gbAccesos);
        c->setObjectName(QStringLiteral("chb") + campo.mid(1));
        chbAccesos.append(c);
        campos_.insert(c, campo);
    }
    // Placed column by column, which is also the tab order.
    QWidget* anterior = nullptr;
    // Each index from 0 to 19 appears once in kColumnasAccesos, so chbAccesos must hold at least
    // twenty boxes. Index 19 sits in the first column, and the -1 leaves the last cell of the
    // third column empty.
    for (int col = 0; col < 3; ++col)
        for (int fila = 0; fila < 7; ++fila) {
            const int indice = kColumnasAccesos[col][fila];
            if (indice < 0)
                continue;
            accesos->addWidget(chbAccesos[indice], fila, col);
            // Chains each placed box after the one before it, so Tab follows the columns rather
            // than the creation order.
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
    // Bound to a field like the rights and area boxes, so it goes through the same toggled handler
    // below.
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
    // OK is the default button, so Enter presses it; Cancel never becomes default, even with
    // focus.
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
        // Each box first writes its field, then runs one rule chosen by its kind: the connection
        // box, an area box, or otherwise a right box.
        connect(c, &QCheckBox::toggled, this, [this, c](bool marcada) {
            if (cargando_)
                return;
            alCambiarControl([this, c, marcada] {
                escribirCampo(campos_.value(c), marcada);
                if (c == chbConexionFija)
                    chbConexionFijaClick();
                else if (chbAccesos.contains(c))
                    Control_Acceso_Modificado();
                else
                    Control_Privilegio_Modificado(c);
            });
        });
    }
    const std::pair<QLineEdit*, const char*> textos[] = {
        {edUsuario, "sUsuario"}, {edPassword, "sPassword"}, {edNombre, "sNombreCompleto"}};
    for (const auto& [edicion, campo] : textos) {
        const QString nombre = QLatin1String(campo);
        // nombre is copied into this lambda. The inner lambda refers to it and to texto by
        // reference, which holds only while it runs before this lambda returns.
        connect(edicion, &QLineEdit::textChanged, this, [this, nombre](const QString& texto) {
            if (cargando_)
                return;
            alCambiarControl([this, &nombre, &texto] {
                escribirCampo(nombre, texto);
                Actualizar_Boton_Aceptar();
            });
        });
    }
    connect(edIp, &QLineEdit::textChanged, this, [this] {
        if (cargando_)
            return;
        alCambiarControl([this] {
            // The IP is written as the masked text it shows; guardar normalises it only in edit
            // mode.
            escribirCampo(QStringLiteral("sIpConexion"), TextoIP(edIp));
            Actualizar_Boton_Aceptar();
        });
    });
    connect(mNotas, &QTextEdit::textChanged, this, [this] {
        if (cargando_)
            return;
        alCambiarControl([this] {
            escribirCampo(QStringLiteral("mNotas"), mNotas->toPlainText());
            Actualizar_Boton_Aceptar();
        });
    });
    // Bound to no field: it only switches the password's echo mode.
    connect(chbMostrarPassword, &QCheckBox::toggled, this, [this] { chbMostrarPasswordClick(); });
    // activated is emitted only for a choice made by the user, so the setCurrentIndex(-1) of a
    // manual box change does not apply a profile again.
    connect(luPrivilegios, &QComboBox::activated, this, [this] {
        EjecutarProtegido(this, [this] { luPrivilegiosClick(); });
    });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { EjecutarProtegido(this, [this] { BtnAceptarClick(); }); });
    connect(BtnCancelar, &QPushButton::clicked, this, &TFormEditarUsuario::reject);
}

// A change made by the administrator runs through EjecutarProtegido. A change made by the dialog
// itself (cambioPropio_ set) runs directly, and its failure is stored for relanzarFalloPropio.
void TFormEditarUsuario::alCambiarControl(const std::function<void()>& manejador)
{
    if (!cambioPropio_) {
        EjecutarProtegido(this, manejador);
        return;
    }
    // Only the first failure is kept; later handler failures in the same change are dropped.
    try {
        manejador();
    } catch (...) {
        // The change was the dialog's own: the code that made it raises this
        // failure once the signal has returned (relanzarFalloPropio).
        if (!falloPropio_)
            falloPropio_ = std::current_exception();
    }
}

void TFormEditarUsuario::relanzarFalloPropio()
{
    // std::exchange clears the stored failure before it is raised, so a second call raises
    // nothing.
    if (falloPropio_)
        std::rethrow_exception(std::exchange(falloPropio_, nullptr));
}
