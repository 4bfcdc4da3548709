/*
 * Shows and edits the server configuration held behind an administration session. The page starts
 * read-only. The Edit action unlocks the fields. Save checks both address lists and then every
 * numeric field, sends one whole configuration and reads it back. Cancel refills the fields from
 * the server, or from the last configuration read when the server cannot be asked. The free
 * functions turn multi-line edits into string lists and back, turn field text into values from 0
 * to 65535, and name a field by its label. The edit state, the two carried-over values and the
 * three actions come in through tEnlaceConfig pointers; the constructor fills any left null with
 * page-owned defaults.
 */
#include "server/PaginaConfig.h"

#include "server/BarraPagina.h"

#include "core/Avisos.h"
#include "core/DireccionesIP.h"
#include "core/Rutas.h"
#include "framework/Acciones.h"
#include "framework/Carpetas.h"
#include "framework/Controles.h"
#include "framework/Excepcion.h"
#include "framework/Hints.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Fixed width and height that crearBarra gives each of the three toolbar buttons.
constexpr int kAnchoBoton = 192;
constexpr int kAltoBoton = 30;
// Upper bound of every numeric field. It is 65535, the largest quint16, because ValorDeCampo
// returns a quint16 and checks the value against this.
constexpr int kMaximoValor = std::numeric_limits<quint16>::max();

// A field's text that does not read as a whole number.
class tErrorConversion : public tErrorEntradaSalida {
public:
    // The message quotes the refused text and the field name; for example "12a" in the timeout
    // field names both.
    tErrorConversion(const QString& texto, const QString& campo)
        : tErrorEntradaSalida(
              QStringLiteral("'%1' is not a valid integer value for the field \"%2\"").arg(texto, campo), 0)
    {
    }
};

// A field's whole number outside what the field can hold.
class tErrorRango : public tErrorEntradaSalida {
public:
    // The bounds in the message are whatever the caller passes; ValorDeCampo always passes 0 and
    // kMaximoValor.
    tErrorRango(const QString& texto, const QString& campo, int minimo, int maximo)
        : tErrorEntradaSalida(QStringLiteral("%1 is out of range for the field \"%2\": enter a whole number "
                                             "from %3 to %4")
                                  .arg(texto, campo)
                                  .arg(minimo)
                                  .arg(maximo),
                              0)
    {
    }
};

// The key filter of the numeric fields (MaxConnectionsEditKeyPress): digits,
// backspace and Enter pass, every other character is discarded. Keys without
// a character (arrows, Tab, Delete) and the clipboard keys are left alone;
// a validator holds pasted text to digits.
class tFiltroNumerico : public QObject {
public:
    using QObject::QObject;

    // Returning true swallows the key and returning false lets the line edit handle it. Only
    // KeyPress events are inspected; every other event goes to the base filter.
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() != QEvent::KeyPress)
            return QObject::eventFilter(objeto, evento);
        auto* tecla = static_cast<QKeyEvent*>(evento);
        // Navigation and editing keys pass before the character test, which would otherwise reject
        // any non-digit text they carry.
        switch (tecla->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return false;
        default:
            break;
        }
        // Copy, cut, paste, select-all, undo and redo shortcuts pass whatever text they carry, so
        // they still work in these fields. Pasted non-digits are then stopped by the validator set
        // in crearPanel.
        for (QKeySequence::StandardKey portapapeles :
             {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence::Undo,
              QKeySequence::Redo})
            if (tecla->matches(portapapeles))
                return false;
        // Keys with no text, such as arrows, Home or bare modifiers, pass untouched.
        const QString texto = tecla->text();
        if (texto.isEmpty())
            return false;
        // One non-digit character anywhere in the key's text discards the whole key: "7" passes,
        // while "a" or "-" is dropped.
        for (QChar c : texto)
            if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                return true;
        return false;
    }
};

// Blank as judged by zel::trimBlanks, so a line of only spaces counts as empty.
bool lineaVacia(const QString& linea)
{
    return zel::trimBlanks(linea).isEmpty();
}

} // namespace

// Line breaks are normalised first so CRLF, CR and LF all split alike. For example, "a\r\nb\n"
// becomes "a\nb\n", splits to {"a","b",""}, and loses the final empty entry to give {"a","b"}.
QStringList LineasMemo(const QPlainTextEdit* memo)
{
    QString texto = memo->toPlainText();
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // An empty edit gives an empty list rather than the single empty line that split would return.
    if (texto.isEmpty())
        return {};
    QStringList lineas = texto.split(QLatin1Char('\n'));
    // A final break ends the last line without starting a new one. So "\n" alone gives {""}, one
    // empty line, not two.
    if (texto.endsWith(QLatin1Char('\n')))
        lineas.removeLast();
    return lineas;
}

// Every line, the last included, gets a trailing break, so LineasMemo reads back the same list:
// {"a","b"} becomes "a\nb\n" and then {"a","b"} again. An empty list leaves the edit empty.
void PonerLineasMemo(QPlainTextEdit* memo, const QStringList& lineas)
{
    QString texto;
    for (const QString& linea : lineas)
        texto += linea + QLatin1Char('\n');
    memo->setPlainText(texto);
}

// The text is parsed as a 64-bit integer so that values just past the limit are still read as
// numbers and reported as out of range. For example, "70000" parses but exceeds 65535, and "-3"
// parses but is below 0, so both raise tErrorRango. "12a" and "" fail to parse and raise
// tErrorConversion.
quint16 ValorDeCampo(const QString& texto, const QString& campo)
{
    bool ok = false;
    const qlonglong valor = texto.toLongLong(&ok);
    if (!ok) {
        // Digits beyond what any integer holds are still a number out of range.
        const bool soloDigitos = !texto.isEmpty() && std::all_of(texto.begin(), texto.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        // A run of digits too long for 64 bits, for example twenty 9s, makes toLongLong fail. It
        // is still reported as out of range rather than as "not an integer".
        if (soloDigitos)
            throw tErrorRango(texto, campo, 0, kMaximoValor);
        throw tErrorConversion(texto, campo);
    }
    if (valor < 0 || valor > kMaximoValor)
        throw tErrorRango(texto, campo, 0, kMaximoValor);
    return quint16(valor);
}

// Searches every QLabel below the field's parent for the first one whose buddy is this field. For
// example, "Tie&mpo de permanencia" becomes "Tiempo de permanencia" and "A && B" becomes "A & B".
QString NombreDeCampo(const QWidget* campo)
{
    const QWidget* padre = campo->parentWidget();
    if (padre)
        for (const QLabel* rotulo : padre->findChildren<const QLabel*>())
            if (rotulo->buddy() == campo) {
                QString texto = rotulo->text();
                // "&&" is a literal ampersand; a single one marks the shortcut.
                texto.replace(QLatin1String("&&"), QString(QChar(0x1)));
                texto.remove(QLatin1Char('&'));
                texto.replace(QChar(0x1), QLatin1Char('&'));
                return texto;
            }
    // With no parent or no matching label, the error message falls back to the object name, for
    // example "TimeoutEdit".
    return campo->objectName();
}

QStringList Lista_Autorizadas_Envio(const QString& texto, const QStringList& lineas)
{
    // A text that is empty or blank is sent as the single entry "*".
    if (zel::trimBlanks(texto).isEmpty())
        return {QStringLiteral("*")};
    QStringList lista = lineas;
    while (!lista.isEmpty() && lineaVacia(lista.back()))
        lista.removeLast();
    // Trailing blank lines are dropped first, so exactly one empty entry ends the list however
    // many blank lines the edit had.
    lista.append(QString());
    return lista;
}

// When this block finishes, every link pointer except SesionAdmin and Mostrar_Pagina is non-null.
// The other methods dereference them without checking.
TPaginaConfig::TPaginaConfig(tEnlaceConfig enlace, QWidget* parent) : QWidget(parent), enlace_(std::move(enlace))
{
    setObjectName(QStringLiteral("PaginaConfig"));
    if (!enlace_.AccEditarConfig)
        enlace_.AccEditarConfig = CrearAccion(this, QStringLiteral("AccEditarConfig"),
                                              QStringLiteral("Edi&tar configuración"),
                                              QStringLiteral("Editar la configuración del servidor"));
    if (!enlace_.AccSalvarConfig)
        enlace_.AccSalvarConfig = CrearAccion(this, QStringLiteral("AccSalvarConfig"),
                                              QStringLiteral("&Salvar configuración"),
                                              QStringLiteral("Salvar la configuración del servidor"));
    if (!enlace_.AccCancelarConfig)
        enlace_.AccCancelarConfig = CrearAccion(this, QStringLiteral("AccCancelarConfig"),
                                                QStringLiteral("&Cancelar modificaciones"),
                                                QStringLiteral("Cancelar las modificaciones al servidor"));
    // The page's own members stand in for the main window's state when none is handed over. They
    // are then read and written only through the link.
    if (!enlace_.Estado_Config)
        enlace_.Estado_Config = &estadoPropio_;
    if (!enlace_.Logins_Denegados)
        enlace_.Logins_Denegados = &loginsDenegadosPropio_;
    if (!enlace_.Max_Conexiones)
        enlace_.Max_Conexiones = &maxConexionesPropio_;

    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(0);
    // crearBarra must run after the actions are filled in because it puts the link's actions on
    // the toolbar. crearPanel must run before the connect below because it creates
    // SelectTempFilesDirButton.
    crearBarra();
    crearPanel();
    disposicion->addWidget(ToolBar3);
    disposicion->addWidget(PanelConfigServidor, 1);

    connect(enlace_.AccEditarConfig, &QAction::triggered, this, &TPaginaConfig::AccEditarConfigExecute);
    connect(enlace_.AccSalvarConfig, &QAction::triggered, this, &TPaginaConfig::AccSalvarConfigExecute);
    connect(enlace_.AccCancelarConfig, &QAction::triggered, this, &TPaginaConfig::AccCancelarConfigExecute);
    connect(SelectTempFilesDirButton, &QToolButton::clicked, this, &TPaginaConfig::SelectTempFilesDirButtonClick);

    // The focus highlight goes on while the fields can still be edited.
    PrepararControles(PanelConfigServidor);
    // Only controls and actions change here. The state behind Estado_Config is not written, so a
    // state handed over by the main window keeps its value.
    Deshabilitar_Edicion_Config();
}

void TPaginaConfig::crearBarra()
{
    ToolBar3 = CrearBarraPagina(this, QStringLiteral("ToolBar3"));
    AnadirBotones(ToolBar3, {enlace_.AccEditarConfig, enlace_.AccSalvarConfig, enlace_.AccCancelarConfig},
                  QSize(kAnchoBoton, kAltoBoton));
}

// Adds a label and an edit to one grid row and returns the edit. The buddy link gives the label's
// shortcut its target and lets NombreDeCampo find the name. The unit label is named "LblSegundos"
// plus the row number plus one whatever its text; for example, row 0 gives "LblSegundos1".
QLineEdit* TPaginaConfig::campo(const QString& nombre, const QString& etiqueta, int maximo, const QString& unidad,
                                QGridLayout* rejilla, int fila)
{
    auto* rotulo = new QLabel(etiqueta, PanelConfigServidor);
    rotulo->setObjectName(QLatin1String("Lbl") + nombre);
    auto* edicion = new QLineEdit(PanelConfigServidor);
    edicion->setObjectName(nombre);
    // Limits typing only; Mostrar_Config may widen this so that a longer stored value shows whole.
    edicion->setMaxLength(maximo);
    rotulo->setBuddy(edicion);
    rejilla->addWidget(rotulo, fila, 0);
    rejilla->addWidget(edicion, fila, 1);
    if (!unidad.isEmpty()) {
        auto* rotuloUnidad = new QLabel(unidad, PanelConfigServidor);
        rotuloUnidad->setObjectName(QLatin1String("LblSegundos") + QString::number(fila + 1));
        rejilla->addWidget(rotuloUnidad, fila, 2);
    }
    return edicion;
}

void TPaginaConfig::crearPanel()
{
    PanelConfigServidor = new QWidget(this);
    PanelConfigServidor->setObjectName(QStringLiteral("PanelConfigServidor"));
    auto* rejilla = new QGridLayout(PanelConfigServidor);
    rejilla->setContentsMargins(12, 10, 12, 10);
    rejilla->setHorizontalSpacing(8);
    rejilla->setVerticalSpacing(6);
    const QString segundos = QStringLiteral("segundos");
    // Rows 0 to 3 hold the numeric fields. Five characters fit 65535, while the dead-session count
    // is held to two characters.
    TimeoutEdit = campo(QStringLiteral("TimeoutEdit"), QStringLiteral("&Límite de inactividad de una sesión"), 5,
                        segundos, rejilla, 0);
    DeadSessionExpiresEdit = campo(QStringLiteral("DeadSessionExpiresEdit"),
                                   QStringLiteral("Tie&mpo de permanencia de sesiones inactivas"), 5, segundos, rejilla, 1);
    DeadSessionIntervalEdit = campo(QStringLiteral("DeadSessionIntervalEdit"),
                                    QStringLiteral("&Intervalo de limpieza de sesiones inactivas"), 5, segundos, rejilla, 2);
    MaxDeadSessionsEdit = campo(QStringLiteral("MaxDeadSessionsEdit"),
                                QStringLiteral("&Número máximo de sesiones inactivas"), 2, QString(), rejilla, 3);
    // Both guards are needed: the key filter drops typed non-digits, and the validator rejects
    // pasted text that is not all digits.
    for (QLineEdit* numerico : {TimeoutEdit, DeadSessionExpiresEdit, DeadSessionIntervalEdit, MaxDeadSessionsEdit}) {
        numerico->setFixedWidth(70);
        numerico->setAlignment(Qt::AlignRight);
        // Each filter is parented to its edit, so it is deleted along with it.
        numerico->installEventFilter(new tFiltroNumerico(numerico));
        numerico->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), numerico));
    }

    auto* rotuloTemporal = new QLabel(QStringLiteral("Direc&torio temporal"), PanelConfigServidor);
    rotuloTemporal->setObjectName(QStringLiteral("LblTempDirectoryEdit"));
    TempDirectoryEdit = new QLineEdit(PanelConfigServidor);
    TempDirectoryEdit->setObjectName(QStringLiteral("TempDirectoryEdit"));
    TempDirectoryEdit->setMaxLength(255);
    rotuloTemporal->setBuddy(TempDirectoryEdit);
    SelectTempFilesDirButton = new QToolButton(PanelConfigServidor);
    SelectTempFilesDirButton->setObjectName(QStringLiteral("SelectTempFilesDirButton"));
    SelectTempFilesDirButton->setText(QStringLiteral("&Buscar"));
    SelectTempFilesDirButton->setAutoRaise(true);
    SelectTempFilesDirButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SelectTempFilesDirButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The temporary folder row spans columns 1 to 3, so the edit stretches and the browse button
    // sits at its right.
    auto* filaTemporal = new QHBoxLayout;
    filaTemporal->addWidget(TempDirectoryEdit, 1);
    filaTemporal->addWidget(SelectTempFilesDirButton);
    rejilla->addWidget(rotuloTemporal, 4, 0);
    rejilla->addLayout(filaTemporal, 4, 1, 1, 3);

    // Builds one address list edit and hands its label back through rotulo so the caller can place
    // both in the grid. Tab moves the focus instead of inserting a tab character.
    auto memo = [this](const QString& nombre, const QString& etiqueta, QLabel** rotulo) {
        auto* m = new QPlainTextEdit(PanelConfigServidor);
        m->setObjectName(nombre);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setTabChangesFocus(true);
        *rotulo = new QLabel(etiqueta, PanelConfigServidor);
        (*rotulo)->setObjectName(QLatin1String("Lbl") + nombre);
        (*rotulo)->setBuddy(m);
        return m;
    };
    QLabel* rotuloAutorizadas = nullptr;
    QLabel* rotuloBloqueadas = nullptr;
    AuthorizedAddressesMemo =
        memo(QStringLiteral("AuthorizedAddressesMemo"), QStringLiteral("Di&recciones IP autorizadas"), &rotuloAutorizadas);
    PonerHint(AuthorizedAddressesMemo, QStringLiteral("Introduzca un asterisco para seleccionar todas las direcciones "
                                                      "IP como autorizadas"));
    BlockedAddressesMemo =
        memo(QStringLiteral("BlockedAddressesMemo"), QStringLiteral("Direcciones I&P no autorizadas"), &rotuloBloqueadas);
    // The two lists share row 5 of the main grid across all four columns. Stretch on row 5 gives
    // them the spare height, and stretch on column 3 takes the spare width.
    auto* listas = new QGridLayout;
    listas->setHorizontalSpacing(16);
    listas->addWidget(rotuloAutorizadas, 0, 0);
    listas->addWidget(rotuloBloqueadas, 0, 1);
    listas->addWidget(AuthorizedAddressesMemo, 1, 0);
    listas->addWidget(BlockedAddressesMemo, 1, 1);
    rejilla->addLayout(listas, 5, 0, 1, 4);
    rejilla->setRowStretch(5, 1);
    rejilla->setColumnStretch(3, 1);
}

// Every server request goes through here. A missing session becomes a std::logic_error for the
// caller or the error reporter rather than a null dereference.
zel::RemoteSession& TPaginaConfig::sesion() const
{
    if (!enlace_.SesionAdmin)
        throw std::logic_error("TPaginaConfig: no administration session");
    return *enlace_.SesionAdmin;
}

bool TPaginaConfig::Editando() const
{
    // Estado_Config is never null after the constructor, so it is read directly.
    return *enlace_.Estado_Config == ecEditando;
}

void TPaginaConfig::ponerEstado(tEstadoConfig estado)
{
    *enlace_.Estado_Config = estado;
}

void TPaginaConfig::Leer_Config_Servidor()
{
    // If the request throws, Mostrar_Config never runs and the fields keep what they showed.
    Mostrar_Config(sesion().GetRemoteServerConfig());
}

void TPaginaConfig::Mostrar_Config(const zel::RemoteServerConfig& config)
{
    // Kept as the fallback that cancelar shows when the server cannot be asked again.
    ultimaLeida_ = config;
    *enlace_.Logins_Denegados = config.loginsDenied;
    *enlace_.Max_Conexiones = config.maxConnections;
    // A value wider than the field is shown whole, never cut.
    auto poner = [](QLineEdit* edicion, const QString& texto, int maximo) {
        // For example, a stored timeout of "123456" (6 characters) raises the limit from 5 to 6,
        // so the value is not truncated.
        edicion->setMaxLength(std::max<int>(maximo, int(texto.size())));
        edicion->setText(texto);
    };
    poner(TimeoutEdit, QString::number(config.sessionTimeout), 5);
    poner(DeadSessionIntervalEdit, QString::number(config.deadSessionInterval), 5);
    poner(DeadSessionExpiresEdit, QString::number(config.deadSessionExpires), 5);
    poner(MaxDeadSessionsEdit, QString::number(config.maxDeadSessions), 2);
    poner(TempDirectoryEdit, config.tempDirectory, 255);
    AuthorizedAddressesMemo->clear();
    BlockedAddressesMemo->clear();
    PonerLineasMemo(AuthorizedAddressesMemo, config.authorisedAddresses);
    PonerLineasMemo(BlockedAddressesMemo, config.blockedAddresses);
}

// The browse button is visible only while editing. Save and Cancel turn on and Edit turns off, so
// an edit cannot be started twice.
void TPaginaConfig::Habilitar_Edicion_Config()
{
    SelectTempFilesDirButton->show();
    enlace_.AccSalvarConfig->setEnabled(true);
    enlace_.AccCancelarConfig->setEnabled(true);
    enlace_.AccEditarConfig->setEnabled(false);
    HacerEditables(PanelConfigServidor, 1, false);
}

void TPaginaConfig::Deshabilitar_Edicion_Config()
{
    SelectTempFilesDirButton->hide();
    enlace_.AccSalvarConfig->setEnabled(false);
    enlace_.AccCancelarConfig->setEnabled(false);
    enlace_.AccEditarConfig->setEnabled(true);
    HacerEditables(PanelConfigServidor, 0, false);
}

// Returns true at once when no edit is open. Otherwise it brings the page forward, when a callback
// is given, so the question is seen beside the fields.
bool TPaginaConfig::Confirmar_Fin_Edicion_Config()
{
    if (!Editando())
        return true;
    if (enlace_.Mostrar_Pagina)
        enlace_.Mostrar_Pagina();
    // Answering No returns false and leaves the edit open. Answering Yes cancels the edit, which
    // refills the fields and sets the state back to ecNoEditando.
    if (!PreguntarAviso(QString(),
                        QStringLiteral("The edition of the server configuration has not been completed.\r\rDo you "
                                       "want to cancel the modifications made to the server?"),
                        true, avConfirmacion, baSiNo))
        return false;
    cancelar();
    return true;
}

// Goes through the lines in order and stops at the first bad one. It shows a warning and puts the
// focus on the list, and conAsterisco is written only when every line passes.
bool TPaginaConfig::validarLista(QPlainTextEdit* memo, bool* conAsterisco)
{
    bool asterisco = false;
    for (const QString& linea : LineasMemo(memo)) {
        const QString limpia = zel::trimBlanks(linea);
        // A line that is "*" once trimmed is accepted and recorded, but it is not passed to
        // ValidarIP.
        if (limpia == QLatin1String("*")) {
            asterisco = true;
            continue;
        }
        // Blank lines are skipped. Other lines go to ValidarIP and into the warning untrimmed.
        if (limpia.isEmpty() || ValidarIP(linea))
            continue;
        MostrarAviso(QString(), QStringLiteral("This IP address is not correct:\r\r%1").arg(linea), avAdvertencia);
        memo->setFocus();
        return false;
    }
    if (conAsterisco)
        *conAsterisco = asterisco;
    return true;
}

// A list with "*" needs no confirmation. Otherwise the user's Yes or No becomes the result, and No
// leaves the edit open.
bool TPaginaConfig::Validar_Ips_Autorizadas()
{
    bool asterisco = false;
    if (!validarLista(AuthorizedAddressesMemo, &asterisco))
        return false;
    if (asterisco)
        return true;
    return PreguntarAviso(
        QString(),
        QStringLiteral("You have selected specific IP addresses to connect to the server. Be sure that all the "
                       "addresses are correct, otherwise you will not be able to connect to the server.\r\rIf you are "
                       "not sure, enter an asterisc (*) to allow all IP addresses to connect to the server.\r\rDo you "
                       "want to set the entered IP addresses as the valid ones to connect to the server?"),
        true, avConfirmacion, baSiNo);
}

bool TPaginaConfig::Validar_Ips_Bloqueadas()
{
    return validarLista(BlockedAddressesMemo, nullptr);
}

// The state is set before the controls so that Editando already reports true once the fields
// unlock.
void TPaginaConfig::AccEditarConfigExecute()
{
    EjecutarProtegido(this, [this] {
        ponerEstado(ecEditando);
        Habilitar_Edicion_Config();
        DeadSessionExpiresEdit->setFocus();
        TimeoutEdit->setFocus();
    });
}

void TPaginaConfig::AccSalvarConfigExecute()
{
    // Any exception from salvar, such as a refused numeric field, goes to the error reporter.
    EjecutarProtegido(this, [this] { salvar(); });
}

void TPaginaConfig::salvar()
{
    // The lists are checked before the numbers; a false from either returns with the edit still
    // open and nothing sent.
    if (!Validar_Ips_Autorizadas() || !Validar_Ips_Bloqueadas())
        return;
    // Every number is checked before anything on the page changes; a refused
    // value keeps the edit open with the focus on its field.
    auto valor = [](QLineEdit* numerico) {
        try {
            return ValorDeCampo(numerico->text(), NombreDeCampo(numerico));
        } catch (...) {
            numerico->setFocus();
            numerico->selectAll();
            throw;
        }
    };
    zel::RemoteServerConfig config;
    // This page never sends denied logins, and the connection limit is the value last read,
    // carried over unchanged because the page has no field for it.
    config.loginsDenied = false;
    config.maxConnections = *enlace_.Max_Conexiones;
    config.sessionTimeout = valor(TimeoutEdit);
    config.deadSessionInterval = valor(DeadSessionIntervalEdit);
    config.deadSessionExpires = valor(DeadSessionExpiresEdit);
    config.maxDeadSessions = valor(MaxDeadSessionsEdit);

    // The list that will be sent is written back into the edit before the request. A blank edit
    // therefore shows "*" even if the request then fails.
    const QStringList autorizadas =
        Lista_Autorizadas_Envio(AuthorizedAddressesMemo->toPlainText(), LineasMemo(AuthorizedAddressesMemo));
    PonerLineasMemo(AuthorizedAddressesMemo, autorizadas);
    config.tempDirectory = TempDirectoryEdit->text();
    config.authorisedAddresses = autorizadas;
    config.blockedAddresses = LineasMemo(BlockedAddressesMemo);
    // If this throws, nothing below runs: the fields stay editable and the state stays ecEditando.
    sesion().ModifyRemoteServerConfig(config);

    // Reading back shows what the server actually kept. The edit closes only after both the change
    // and the read succeed.
    Leer_Config_Servidor();
    Deshabilitar_Edicion_Config();
    ponerEstado(ecNoEditando);
}

void TPaginaConfig::AccCancelarConfigExecute()
{
    // Not wrapped for the error reporter, because cancelar catches and reports read failures
    // itself.
    cancelar();
}

void TPaginaConfig::cancelar()
{
    // A link already lost has had its failure reported: asking again would
    // only report it once more.
    if (enlace_.SesionAdmin && !enlace_.SesionAdmin->Active()) {
        Mostrar_Config(ultimaLeida_);
    } else {
        try {
            Leer_Config_Servidor();
        } catch (...) {
            ExcepcionGlobal()->ExcepcionAplicacion(this, std::current_exception());
            Mostrar_Config(ultimaLeida_);
        }
    }
    // Both paths close the edit and reset the state, so a cancel always ends editing.
    Deshabilitar_Edicion_Config();
    ponerEstado(ecNoEditando);
}

void TPaginaConfig::SelectTempFilesDirButtonClick()
{
    // The dialog starts at the field's folder when it names an existing directory, and otherwise
    // at the application folder with a trailing separator. The field changes only when
    // SeleccionarDirectorio returns true.
    EjecutarProtegido(this, [this] {
        const QString actual = TempDirectoryEdit->text();
        QString carpeta = !actual.isEmpty() && QFileInfo(actual).isDir()
                              ? actual
                              : zel::withTrailingSeparator(Carpeta_Aplicacion());
        if (SeleccionarDirectorio(carpeta))
            TempDirectoryEdit->setText(carpeta);
    });
}
