/*
 * Runs the login dialog for a remote administration session. The constructor builds an info panel,
 * a user group and a collapsible server group. FormCreate styles the controls and collapses the
 * server group, and FormShow loads the stored login into the fields, chooses expanded or collapsed
 * and places focus. Every edit change re-evaluates whether Connect is enabled. BtnAceptarClick
 * copies the fields into the session, opens it and checks that the user is accepted for
 * administration; only then does it save the values into datos_ and accept, and Conectar_Servidor
 * hands those values back to the caller.
 */
#include "server/ConexionServidor.h"

#include "framework/Imagenes.h"
#include "server/EdicionIP.h"

#include "core/Avisos.h"
#include "core/DireccionesIP.h"
#include "engine/remote/ErrorCodes.h"
#include "engine/remote/RemoteError.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Componentes.h"
#include "framework/Controles.h"
#include "framework/Cursor.h"
#include "framework/Excepcion.h"
#include "framework/Hints.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Shared columns: labels at x 16 are 160 wide, so edits start at 186, leaving a 10-pixel gap.
constexpr int kAltoInfo = 60;
constexpr int kXEtiqueta = 16;
constexpr int kAnchoEtiqueta = 160;
constexpr int kXEdicion = 186;

QLabel* etiqueta(const QString& nombre, const QString& texto, QLineEdit* edicion, QWidget* padre, int y)
{
    auto* e = new QLabel(texto, padre);
    e->setObjectName(nombre);
    // The buddy lets the label's mnemonic move focus to its edit.
    e->setBuddy(edicion);
    e->setGeometry(kXEtiqueta, y, kAnchoEtiqueta, 24);
    return e;
}

QLineEdit* edicion(const QString& nombre, QWidget* padre, int y, int ancho, int maximo)
{
    auto* e = new QLineEdit(padre);
    e->setObjectName(nombre);
    e->setGeometry(kXEdicion, y, ancho, 24);
    e->setMaxLength(maximo);
    return e;
}

// A port typed in the dialog: 0 when it is not a number a port can have.
quint16 puertoDeTexto(const QString& texto)
{
    // " 8080 " gives 8080; "70000", "0" or "abc" give 0.
    bool ok = false;
    const int puerto = texto.trimmed().toInt(&ok);
    return ok && puerto > 0 && puerto <= 65535 ? quint16(puerto) : 0;
}

qint32 enteroDeTexto(const QString& texto)
{
    bool ok = false;
    // No range check here: any integer text passes, and anything else becomes 0.
    const int valor = texto.trimmed().toInt(&ok);
    return ok ? valor : 0;
}

} // namespace

void Iniciar_Datos_Conexion(tDatosConexion& datos)
{
    // Assigns a default-constructed struct, so the defaults live only in tDatosConexion's member
    // initializers.
    datos = tDatosConexion();
}

TFormConexionServidor::TFormConexionServidor(zel::RemoteSession& sesion, bool primeraConexion,
                                             const tDatosConexion& datos, QWidget* parent)
    : tFormBase(parent), sesion_(sesion), primeraConexion_(primeraConexion), datos_(datos)
{
    setObjectName(QStringLiteral("FormConexionServidor"));
    setWindowTitle(QStringLiteral("Conexi\u00f3n con el servidor de datos"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(paleta);
    setAutoFillBackground(true);

    PanelInfo = new QWidget(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    PanelInfo->setGeometry(0, 0, kAncho, kAltoInfo);
    PanelInfo->setAutoFillBackground(true);
    ImgInfo = new QLabel(PanelInfo);
    ImgInfo->setObjectName(QStringLiteral("ImgInfo"));
    ImgInfo->setGeometry(12, 14, 32, 32);
    ImgInfo->setPixmap(ImagenConexion());
    LblInfo = new QLabel(QStringLiteral("Introduzca la informaci\u00f3n necesaria para establecer una conexi\u00f3n con "
                                        "el servidor donde se encuentran las bases de datos a las que desea acceder."),
                         PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    LblInfo->setGeometry(56, 6, kAncho - 68, kAltoInfo - 12);

    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    PanelDatos->setGeometry(0, kAltoInfo, kAncho, kAlto - kAltoInfo - 50);

    gbUsuario = new QGroupBox(QStringLiteral(" Informaci\u00f3n de conexi\u00f3n del usuario "), PanelDatos);
    gbUsuario->setObjectName(QStringLiteral("gbUsuario"));
    gbUsuario->setGeometry(10, 8, kAncho - 20, 92);
    // The length limits of 15 here and 255 for the host match the limits noted on tDatosConexion.
    edUsuario = edicion(QStringLiteral("edUsuario"), gbUsuario, 26, 200, 15);
    etiqueta(QStringLiteral("LblUsuario"), QStringLiteral("&Nombre de usuario"), edUsuario, gbUsuario, 26);
    edPassword = edicion(QStringLiteral("edPassword"), gbUsuario, 58, 200, 15);
    edPassword->setEchoMode(QLineEdit::Password);
    etiqueta(QStringLiteral("LblPassword"), QStringLiteral("&Palabra de acceso"), edPassword, gbUsuario, 58);

    gbServidor = new QGroupBox(QStringLiteral(" Informaci\u00f3n de conexi\u00f3n del servidor "), PanelDatos);
    gbServidor->setObjectName(QStringLiteral("gbServidor"));
    gbServidor->setGeometry(10, 110, kAncho - 20, 150);
    edHost = edicion(QStringLiteral("edHost"), gbServidor, 26, 290, 255);
    etiqueta(QStringLiteral("LblHost"), QStringLiteral("No&mbre del ordenador"), edHost, gbServidor, 26);
    edIP = edicion(QStringLiteral("edIP"), gbServidor, 58, 130, 15);
    PrepararEdicionIP(edIP);
    etiqueta(QStringLiteral("LblIP"), QStringLiteral("&Direcci\u00f3n IP"), edIP, gbServidor, 58);
    // Five characters are enough for the largest port, 65535.
    edPuerto = edicion(QStringLiteral("edPuerto"), gbServidor, 90, 70, 5);
    etiqueta(QStringLiteral("LblPuerto"), QStringLiteral("P&uerto de acceso"), edPuerto, gbServidor, 90);
    rgTipoConexion = new tGrupoRadio(gbServidor);
    rgTipoConexion->setObjectName(QStringLiteral("rgTipoConexion"));
    rgTipoConexion->setTitle(QStringLiteral(" Tipo de conexi\u00f3n "));
    rgTipoConexion->setItems({QStringLiteral("&Red local"), QStringLiteral("&Internet")});
    rgTipoConexion->setItemIndex(0);
    rgTipoConexion->setGeometry(330, 56, 146, 84);

    BtnConfig = new QPushButton(QStringLiteral("Con&figurar"), this);
    BtnConfig->setObjectName(QStringLiteral("BtnConfig"));
    // Checkable so that its pressed state mirrors whether the server group is expanded.
    BtnConfig->setCheckable(true);
    PonerHint(BtnConfig, QStringLiteral("Configuraci\u00f3n de la conexi\u00f3n"));
    BtnAceptar = new QPushButton(QStringLiteral("C&onectar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    // Stays disabled until Actualizar_Boton_Aceptar finds every required field filled.
    BtnAceptar->setEnabled(false);
    PonerHint(BtnAceptar, QStringLiteral("Conectar con el servidor seleccionado"));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setAutoDefault(false);
    PonerHint(BtnCancelar, QStringLiteral("Cerrar el di\u00e1logo sin conectar con el servidor"));
    // Buttons get only a size here; resizeEvent places them against the bottom edge as the height
    // changes.
    for (QPushButton* b : {BtnConfig, BtnAceptar, BtnCancelar})
        b->resize(110, 30);

    setTabOrder(edUsuario, edPassword);
    setTabOrder(edPassword, edHost);
    setTabOrder(edHost, edIP);
    setTabOrder(edIP, edPuerto);

    connect(BtnConfig, &QPushButton::clicked, this, &TFormConexionServidor::BtnConfigClick);
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormConexionServidor::BtnAceptarClick);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* e : {edUsuario, edPassword, edHost, edIP, edPuerto})
        connect(e, &QLineEdit::textChanged, this, &TFormConexionServidor::Actualizar_Boton_Aceptar);

    // resize comes before FormCreate, whose collapse then replaces it with a fixed size.
    resize(kAncho, kAlto);
    FormCreate();
    ponerContextoAyuda(410);
    Construir();
}

void TFormConexionServidor::FormCreate()
{
    // The full height is kept before collapsing so that Expandir_Servidor can restore it.
    alturaCompleta_ = kAlto;
    ColorearControles(PanelDatos, 1);
    PrepararControles(PanelDatos);
    EstiloPanel(PanelInfo, 0);
    HacerNumerico(edPuerto);
    Colapsar_Servidor();
}

void TFormConexionServidor::FormShow()
{
    edHost->setText(datos_.Nombre_Host);
    edIP->setText(datos_.Direccion_Ip);
    edPuerto->setText(QString::number(datos_.Puerto));
    edUsuario->setText(datos_.Nombre_Usuario);
    // The stored password is shown only on a first connection; otherwise the user types it.
    edPassword->setText(primeraConexion_ && !datos_.Password.isEmpty() ? datos_.Password : QString());
    rgTipoConexion->setItemIndex(datos_.Compresion != 0 ? 1 : 0);
    // The server group opens on a first connection or when neither a host name nor an IP address
    // is known.
    if (primeraConexion_ || (edHost->text().isEmpty() && NormalizarIP(TextoIP(edIP)).isEmpty()))
        Expandir_Servidor();
    else
        Colapsar_Servidor();
    // With the password filled, focus goes to the user field; with only the user filled, to the
    // password; with neither, to the user field.
    if (!edPassword->text().isEmpty())
        edUsuario->setFocus();
    else if (!edUsuario->text().isEmpty())
        edPassword->setFocus();
    else
        edUsuario->setFocus();
    Actualizar_Boton_Aceptar();
}

bool TFormConexionServidor::grupoServidorVisible() const
{
    return !gbServidor->isHidden();
}

void TFormConexionServidor::Expandir_Servidor()
{
    BtnConfig->setChecked(true);
    gbServidor->show();
    setFixedSize(kAncho, alturaCompleta_);
}

void TFormConexionServidor::Colapsar_Servidor()
{
    BtnConfig->setChecked(false);
    gbServidor->hide();
    // With the default sizes the collapsed height is 375 - 150 - 10 = 215.
    setFixedSize(kAncho, alturaCompleta_ - gbServidor->height() - 10);
    // Once the dialog is shown, focus moves to the user field unless one of the two login fields
    // already holds it.
    if (isVisible() && !edUsuario->hasFocus() && !edPassword->hasFocus())
        edUsuario->setFocus();
}

void TFormConexionServidor::BtnConfigClick()
{
    if (grupoServidorVisible())
        Colapsar_Servidor();
    else
        Expandir_Servidor();
}

void TFormConexionServidor::resizeEvent(QResizeEvent* evento)
{
    tFormBase::resizeEvent(evento);
    // The buttons follow the bottom edge: at the collapsed height of 215 they sit at y 173, with
    // Connect at x 276 and Cancel at x 396.
    const int y = height() - 42;
    BtnConfig->move(10, y);
    BtnAceptar->move(width() - 240, y);
    BtnCancelar->move(width() - 120, y);
}

void TFormConexionServidor::paintEvent(QPaintEvent* evento)
{
    tFormBase::paintEvent(evento);
    // pintado_ limits this to the first paint, and the notice appears only on a first connection.
    if (pintado_)
        return;
    pintado_ = true;
    if (!primeraConexion_)
        return;
    // Once the paint has finished (pending events run first): the notice is a window of its own.
    QTimer::singleShot(0, this, [this] {
        // The notice names the user and password held in datos_.
        MostrarAviso(QStringLiteral("Warning"),
                     QStringLiteral("In this First Connection to the Server the following credentials will be "
                                    "used:\r\rUsername:    %1\r\rPassword:    %2\r\rFind more default users in the "
                                    "file Readme.rtf\r\r\rIn future connections use the credentials provided by the "
                                    "Server Administrator.")
                             .arg(datos_.Nombre_Usuario, datos_.Password) +
                         QStringLiteral("\r\r") +
                         QStringLiteral("IMPORTANT: enter the Name or IP Address of the computer where the Program "
                                        "Server has been installed."),
                     avInformacion);
    });
}

void TFormConexionServidor::Actualizar_Boton_Aceptar()
{
    const bool usuario = !edUsuario->text().trimmed().isEmpty();
    const bool password = !edPassword->text().trimmed().isEmpty();
    const bool puerto = !edPuerto->text().trimmed().isEmpty();
    const bool host = !edHost->text().trimmed().isEmpty();
    const bool direccion = !NormalizarIP(TextoIP(edIP)).trimmed().isEmpty();
    // Equivalent to user and password and port and (host or IP). For example, an empty host with
    // an IP and port 12005 enables Connect, while a host with no port does not.
    BtnAceptar->setEnabled(usuario && password && ((host && puerto) || (!host && direccion && puerto)));
}

quint8 TFormConexionServidor::compresionElegida() const
{
    // Item 1 (Internet) gives kCompresionInternet, 6; item 0 gives 0.
    return rgTipoConexion->itemIndex() == 1 ? kCompresionInternet : 0;
}

void TFormConexionServidor::habilitarBotones(bool habilitar)
{
    BtnAceptar->setEnabled(habilitar);
    BtnCancelar->setEnabled(habilitar);
    BtnConfig->setEnabled(habilitar);
    // The whole form is disabled too, so no edit can change while the connection is being
    // attempted.
    setEnabled(habilitar);
}

void TFormConexionServidor::BtnAceptarClick()
{
    PonerCursor(Qt::BusyCursor);
    habilitarBotones(false);
    bool conectado = false;
    try {
        sesion_.RemoteUser = edUsuario->text();
        sesion_.RemotePassword = edPassword->text();
        sesion_.RemoteHost = edHost->text();
        // The address goes through QuitarCerosIP, and the port goes through puertoDeTexto, which
        // yields 0 for text outside 1 to 65535.
        sesion_.RemoteAddress = QuitarCerosIP(TextoIP(edIP));
        sesion_.RemotePort = puertoDeTexto(edPuerto->text());
        sesion_.RemoteCompression = compresionElegida();
        sesion_.Open();
        if (sesion_.Active()) {
            try {
                // Any std::exception here means the user was not accepted for administration; the
                // session is closed, so the check below treats it as not connected.
                sesion_.GetRemoteUser(edUsuario->text());
            } catch (const std::exception&) {
                MostrarAviso(QString(),
                             QStringLiteral("The selected user is not an administrator user \ror the connection "
                                            "information does not allow an administration connection."),
                             avError);
                sesion_.Close();
            }
        }
        if (sesion_.Active()) {
            // Values are saved only after an active, administrator-checked session; texts are cut
            // to the struct's 15-character limits and the IP is kept in NormalizarIP form.
            datos_.Nombre_Host = edHost->text().trimmed();
            datos_.Direccion_Ip = NormalizarIP(TextoIP(edIP)).left(15);
            // Stored through enteroDeTexto, so unlike the session's port this value is not
            // range-checked.
            datos_.Puerto = enteroDeTexto(edPuerto->text());
            datos_.Nombre_Usuario = edUsuario->text().left(15);
            datos_.Password = edPassword->text().left(15);
            datos_.Compresion = compresionElegida();
            conectado = true;
        }
    } catch (const zel::EngineError& error) {
        // A lost connection at this point is reported as CannotConnect, with that code's standard
        // text.
        if (error.code() == zel::codes::ConnectionLost)
            Informar(zel::RemoteError(zel::codes::CannotConnect, zel::remoteErrorText(zel::codes::CannotConnect)));
        else
            Informar(error);
    } catch (...) {
        Informar(std::current_exception());
    }
    // Every exception is caught above, so the cursor and the buttons are restored on every path.
    QuitarCursor();
    habilitarBotones(true);
    Actualizar_Boton_Aceptar();
    if (conectado) {
        accept();
    } else {
        // After a failure, focus ends on the user field.
        edPassword->setFocus();
        edUsuario->setFocus();
    }
}

bool Conectar_Servidor(zel::RemoteSession& sesion, bool primeraConexion, tDatosConexion& datos)
{
    bool conectado = false;
    {
        // The dialog lives in an inner scope, so it is destroyed before processEvents runs; datos
        // changes only when the dialog is accepted.
        TFormConexionServidor dialogo(sesion, primeraConexion, datos);
        conectado = dialogo.exec() == QDialog::Accepted;
        if (conectado)
            datos = dialogo.datos();
    }
    QCoreApplication::processEvents();
    return conectado;
}
