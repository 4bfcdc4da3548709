/*
 * Edits the server's addresses and ports for administrative and normal connections in a fixed-size
 * dialog, working on its own copy d_ of the values passed in. The constructor builds both groups,
 * fills the fields from d_ and wires every field to the check that enables OK only when all four
 * hold text. On OK the values are normalized and written into d_, and Configurar_Servidor copies
 * d_ back to the caller only when the dialog was accepted.
 */
#include "server/ConfigServidor.h"

#include "server/EdicionIP.h"

#include "core/Avisos.h"
#include "core/DireccionesIP.h"
#include "framework/Controles.h"
#include "framework/Imagenes.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Height of the info panel; the data panel begins below it and stops 50 pixels above the bottom,
// where the buttons sit.
constexpr int kAltoInfoConfig = 72;

QLineEdit* campo(const QString& nombre, const QString& etiqueta, const QString& nombreEtiqueta, QWidget* grupo,
                 int y, int ancho, bool direccion)
{
    auto* e = new QLineEdit(grupo);
    e->setObjectName(nombre);
    e->setGeometry(150, y, ancho, 24);
    // Address fields get the IP edit setup; the others hold ports and are limited to five
    // characters.
    if (direccion)
        PrepararEdicionIP(e);
    else
        e->setMaxLength(5);
    auto* l = new QLabel(etiqueta, grupo);
    l->setObjectName(nombreEtiqueta);
    l->setBuddy(e);
    // Labels take x 14 to 144, and edits start at 150.
    l->setGeometry(14, y, 130, 24);
    return e;
}

// A port as entered; the default when the text is not a port number.
qint32 puerto(const QString& texto, qint32 porDefecto)
{
    bool ok = false;
    const int valor = texto.trimmed().toInt(&ok);
    return ok && valor > 0 && valor <= 65535 ? valor : porDefecto;
}

} // namespace

TFormConfigServidor::TFormConfigServidor(const tDireccionesServidor& d, QWidget* parent) : tFormBase(parent), d_(d)
{
    setObjectName(QStringLiteral("FormConfigServidor"));
    setWindowTitle(QStringLiteral("Configuraci\u00f3n del servidor"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(paleta);
    setAutoFillBackground(true);
    // Fixed size, because every control is placed by absolute coordinates within kAncho by kAlto.
    setFixedSize(kAncho, kAlto);

    PanelInfo = new QWidget(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    PanelInfo->setGeometry(0, 0, kAncho, kAltoInfoConfig);
    PanelInfo->setAutoFillBackground(true);
    LblInfo = new QLabel(QStringLiteral("Introduzca la informaci\u00f3n necesaria para configurar el servidor de datos. "
                                        "Esta informaci\u00f3n ser\u00e1 efectiva la pr\u00f3xima vez que arranque el "
                                        "servidor."),
                         PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    LblInfo->setGeometry(10, 6, kAncho - 20, kAltoInfoConfig - 12);

    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    PanelDatos->setGeometry(0, kAltoInfoConfig, kAncho, kAlto - kAltoInfoConfig - 50);
    gbAdmin = new QGroupBox(QStringLiteral(" Conexi\u00f3n administrativa al servidor "), PanelDatos);
    gbAdmin->setObjectName(QStringLiteral("gbAdmin"));
    gbAdmin->setGeometry(10, 10, kAncho - 20, 100);
    edIPAdmin = campo(QStringLiteral("edIPAdmin"), QStringLiteral("&Direcci\u00f3n IP"), QStringLiteral("LblIPAdmin"),
                      gbAdmin, 28, 140, true);
    edPuertoAdmin = campo(QStringLiteral("edPuertoAdmin"), QStringLiteral("&Puerto de acceso"),
                          QStringLiteral("LblPuertoAdmin"), gbAdmin, 62, 70, false);
    gbNormal = new QGroupBox(QStringLiteral(" Conexi\u00f3n normal al servidor "), PanelDatos);
    gbNormal->setObjectName(QStringLiteral("gbNormal"));
    gbNormal->setGeometry(10, 125, kAncho - 20, 100);
    edIP = campo(QStringLiteral("edIP"), QStringLiteral("&D&irecci\u00f3n IP"), QStringLiteral("LblIP"), gbNormal, 28,
                 140, true);
    edPuerto = campo(QStringLiteral("edPuerto"), QStringLiteral("P&uerto de acceso"), QStringLiteral("LblPuerto"),
                     gbNormal, 62, 70, false);

    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    BtnAceptar->setEnabled(false);
    // The two buttons sit 240 and 120 pixels from the right edge, each 110 wide.
    BtnAceptar->setGeometry(kAncho - 240, kAlto - 42, 110, 30);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setAutoDefault(false);
    BtnCancelar->setGeometry(kAncho - 120, kAlto - 42, 110, 30);
    connect(BtnAceptar, &QPushButton::clicked, this, &TFormConfigServidor::BtnAceptarClick);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(edIPAdmin, edPuertoAdmin);
    setTabOrder(edPuertoAdmin, edIP);
    setTabOrder(edIP, edPuerto);

    ColorearControles(PanelDatos, 1);
    PrepararControles(PanelDatos);
    EstiloPanel(PanelInfo, 0);
    HacerNumerico(edPuertoAdmin);
    HacerNumerico(edPuerto);

    // The fields are filled before the textChanged connections exist, so one explicit
    // Actualizar_Boton_Aceptar call sets the OK state afterwards.
    edIPAdmin->setText(d_.Direccion_Admin);
    edPuertoAdmin->setText(QString::number(d_.Puerto_Admin));
    edIP->setText(d_.Direccion_Normal);
    edPuerto->setText(QString::number(d_.Puerto_Normal));
    for (QLineEdit* e : {edIPAdmin, edPuertoAdmin, edIP, edPuerto})
        connect(e, &QLineEdit::textChanged, this, &TFormConfigServidor::Actualizar_Boton_Aceptar);
    Actualizar_Boton_Aceptar();
    ponerContextoAyuda(510);
    Construir();
}

void TFormConfigServidor::FormShow()
{
    setWindowIcon(IconoMenu(6));
    edIPAdmin->setFocus();
}

void TFormConfigServidor::Actualizar_Boton_Aceptar()
{
    bool lleno = true;
    // The IP fields are read through TextoIP; a single blank field among the four disables OK.
    for (const QString& texto : {TextoIP(edIPAdmin), edPuertoAdmin->text(), TextoIP(edIP), edPuerto->text()})
        lleno = lleno && !texto.trimmed().isEmpty();
    BtnAceptar->setEnabled(lleno);
}

void TFormConfigServidor::BtnAceptarClick()
{
    const QString vacia = QLatin1String(kIPVacia);
    // The warning appears when either address differs from the empty-address text kIPVacia; it
    // only informs, and saving continues.
    if (TextoIP(edIPAdmin) != vacia || TextoIP(edIP) != vacia)
        MostrarAviso(QString(),
                     QStringLiteral("If you experience problems connecting to the Server, come back to this dialog "
                                    "and empty the IP Address fields.\r\rThis way, the program will use any available "
                                    "IP address in the computer to perform the connection to the Server."),
                     avAdvertencia);
    // Addresses are stored in NormalizarIP form, cut to 15 characters; ports outside 1 to 65535
    // fall back to 12014 for administration and 12013 for normal connections.
    d_.Direccion_Admin = NormalizarIP(TextoIP(edIPAdmin)).left(15);
    d_.Puerto_Admin = puerto(edPuertoAdmin->text(), 12014);
    d_.Direccion_Normal = NormalizarIP(TextoIP(edIP)).left(15);
    d_.Puerto_Normal = puerto(edPuerto->text(), 12013);
    accept();
}

bool Configurar_Servidor(tDireccionesServidor& d)
{
    TFormConfigServidor dialogo(d);
    // On cancel the caller's d is left unchanged.
    if (dialogo.exec() != QDialog::Accepted)
        return false;
    d = dialogo.direcciones();
    return true;
}
