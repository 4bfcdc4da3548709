/*
 * Builds, lays out and runs the program's message dialog. preparar measures the text in the bold
 * message font and splits it with LineasMensaje. It then sizes the dialog from those lines and
 * places the label, the icon and one or two buttons. Crear builds and prepares a dialog;
 * EjecutarAviso runs it modally, or hands a description of it to an active ScriptedDialogs script
 * instead. While exec runs, the global FormAvisos points at the dialog and is then restored, so
 * nested notices unwind in order.
 */
#include "framework/FormAvisos.h"

#include "framework/Colores.h"
#include "framework/Fuentes.h"
#include "framework/Graficos.h"
#include "framework/Monitores.h"
#include "framework/ScriptedDialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

TFormAvisos* FormAvisos = nullptr;

namespace {

constexpr int kAltoBotones = 48;
constexpr int kLadoIcono = 38;
constexpr int kAnchoMinimo = 200;
constexpr int kAnchoEnvoltura = 500;
constexpr int kAltoMinimo = 150;
constexpr int kSeparacionBotones = 40;
constexpr int kBisel = 1;
// Shader sits inside the border and both bevels: 4 + 2 * 1 = 6 pixels from each edge of
// PanelDatos.
constexpr int kMargenShader = TFormAvisos::kBordePanel + 2 * kBisel;

int mitad(int x)
{
    return Redondear(x / 2.0);
}

// Panel with a raised outer bevel, a border and a lowered inner bevel.
class PanelBiselado : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // QRect's right and bottom are inclusive, so the rectangle shrinks by one to draw on the
        // last row and column; the inner rectangle is a further 5 pixels in (bevel plus border).
        const QRect exterior = rect().adjusted(0, 0, -1, -1);
        const QRect interior = exterior.adjusted(kBisel + TFormAvisos::kBordePanel, kBisel + TFormAvisos::kBordePanel,
                                                 -kBisel - TFormAvisos::kBordePanel, -kBisel - TFormAvisos::kBordePanel);
        p.fillRect(rect(), palette().window());
        // Light above and left with dark below and right gives the raised outer bevel; the swapped
        // colours make the inner one look lowered.
        bisel(p, exterior, palette().light().color(), palette().dark().color());
        bisel(p, interior, palette().dark().color(), palette().light().color());
    }

private:
    static void bisel(QPainter& p, const QRect& r, const QColor& arribaIzquierda, const QColor& abajoDerecha)
    {
        p.setPen(arribaIzquierda);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(abajoDerecha);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
};

// The message area's background, white to $00D8E9EC.
class PanelDegradado : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        RellenarDegradado(p, Qt::white, ColorDiseno(0x00D8E9EC), false, rect(), 500);
    }
};

// Draws the lines the layout computed, one font height apart.
class EtiquetaMensaje : public QLabel {
public:
    using QLabel::QLabel;
    QStringList lineas;

protected:
    // Ignores QLabel's own text layout: each entry of lineas goes in its own row, i times the font
    // height down, with the label's horizontal alignment, so lineas must be kept in step with the
    // text.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const int alto = fontMetrics().height();
        for (int i = 0; i < lineas.size(); ++i)
            p.drawText(QRect(0, i * alto, width(), alto), int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                       lineas[i]);
    }
};

// Greedy wrap at single blanks: a word joins the line while the result fits in ancho pixels. A
// word wider than ancho still gets a line of its own, and an empty paragraph yields one empty
// line, so the result is never empty.
QStringList envolver(const QString& parrafo, const QFontMetrics& medidas, int ancho)
{
    QStringList lineas;
    QString linea;
    bool primera = true;
    for (const QString& palabra : parrafo.split(QLatin1Char(' '))) {
        if (primera) {
            linea = palabra;
            primera = false;
            continue;
        }
        const QString candidata = linea + QLatin1Char(' ') + palabra;
        // linea.isEmpty() covers a paragraph that starts with a blank: the first word is then
        // empty and the next word is joined whatever its width.
        if (medidas.horizontalAdvance(candidata) <= ancho || linea.isEmpty()) {
            linea = candidata;
        } else {
            lineas.append(linea);
            linea = palabra;
        }
    }
    lineas.append(linea);
    return lineas;
}

} // namespace

bool SonidoAviso(tTipoAviso tipo)
{
    return tipo == avError || tipo == avAdvertencia;
}

QStringList LineasMensaje(const QString& texto, const QFontMetrics& medidas, int ancho)
{
    QString normalizado = texto;
    // The pair \r\n is replaced first, so it becomes one break rather than two; for example
    // a\r\nb\nc splits into the three paragraphs a, b and c.
    normalizado.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // An empty text still yields one line, so the dialog keeps one line's height.
    if (normalizado.isEmpty())
        normalizado = QStringLiteral(" ");
    QStringList lineas;
    for (const QString& parrafo : normalizado.split(QLatin1Char('\r'))) {
        if (ancho > 0)
            lineas += envolver(parrafo, medidas, ancho);
        else
            lineas.append(parrafo);
    }
    return lineas;
}

QPixmap IconoAviso(tTipoAviso tipo)
{
    static const char* const nombres[] = {":/framework/error.png", ":/framework/information.png",
                                          ":/framework/warning.png", ":/framework/confirmation.png"};
    // A kind outside 0..3 falls back to the first picture rather than reading past the table.
    const int indice = int(tipo) >= 0 && int(tipo) < 4 ? int(tipo) : 0;
    return QPixmap(QString::fromLatin1(nombres[indice]));
}

TFormAvisos::TFormAvisos(QWidget* parent) : tFormBase(parent)
{
    setObjectName(QStringLiteral("FormAvisos"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Arial")));
    // This size holds only until preparar calls setFixedSize; colocarPaneles lays the panels out
    // from it, so 352 x 123 gives PanelDatos 352 x 75 and a 48-pixel button strip at y 75.
    resize(352, 123);

    PanelDatos = new PanelBiselado(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    Shader = new PanelDegradado(PanelDatos);
    Shader->setObjectName(QStringLiteral("Shader"));
    auto* etiqueta = new EtiquetaMensaje(Shader);
    LblMensaje = etiqueta;
    LblMensaje->setObjectName(QStringLiteral("LblMensaje"));
    LblMensaje->setTextFormat(Qt::PlainText);
    LblMensaje->setText(QStringLiteral("LblMensaje"));
    // The painter draws lineas, not the label text, so the placeholder is copied there too.
    etiqueta->lineas = QStringList{LblMensaje->text()};
    ImgIcono = new QLabel(Shader);
    ImgIcono->setObjectName(QStringLiteral("ImgIcono"));
    ImgIcono->setScaledContents(true);
    ImgIcono->resize(kLadoIcono, kLadoIcono);

    PnlBotones = new QWidget(this);
    PnlBotones->setObjectName(QStringLiteral("PnlBotones"));
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), PnlBotones);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setIcon(QIcon(QStringLiteral(":/framework/accept.png")));
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), PnlBotones);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setIcon(QIcon(QStringLiteral(":/framework/cancel.png")));
    for (QPushButton* b : {BtnAceptar, BtnCancelar})
        b->setGeometry(0, 9, 100, 30);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    colocarPaneles();
    pintado_ = false;
    // Runs the base form's one-time build after every child exists, so it finds them all.
    Construir();
}

void TFormAvisos::colocarPaneles()
{
    const int alto = height(), ancho = width();
    PanelDatos->setGeometry(0, 0, ancho, alto - kAltoBotones);
    Shader->setGeometry(kMargenShader, kMargenShader, ancho - 2 * kMargenShader,
                        alto - kAltoBotones - 2 * kMargenShader);
    PnlBotones->setGeometry(0, alto - kAltoBotones, ancho, kAltoBotones);
}

void TFormAvisos::resizeEvent(QResizeEvent* evento)
{
    tFormBase::resizeEvent(evento);
    colocarPaneles();
}

void TFormAvisos::preparar(const QString& titulo, const QString& texto, bool segundoPorDefecto, tTipoAviso tipo,
                           tBotonesAviso botones)
{
    tipo_ = tipo;
    botones_ = botones;
    segundoPorDefecto_ = segundoPorDefecto;

    // Styled first, so the style pass cannot undo the message font set below.
    AplicarEstilo();
    setWindowTitle(TituloAviso(titulo, tipo));

    // Message font: bold, navy, 9 points.
    PonerEstiloFuente(LblMensaje, true, ColorDiseno(ColorResaltado));
    QFont fuente = LblMensaje->font();
    PonerTamanoFuente(fuente, 9);
    LblMensaje->setFont(fuente);
    const QFontMetrics medidas(fuente);
    alturaUnaLinea_ = medidas.height();

    // The label takes the text's natural size, then the width rules.
    auto* etiqueta = static_cast<EtiquetaMensaje*>(LblMensaje);
    LblMensaje->setText(texto);
    // Broken only at its own line ends and not wrapped, to get the natural width: the width of the
    // widest line.
    QStringList lineas = LineasMensaje(texto, medidas, 0);
    auto anchoDe = [&medidas](const QStringList& ls) {
        int w = 0;
        for (const QString& l : ls)
            w = std::max(w, medidas.horizontalAdvance(l));
        return w;
    };
    const int natural = anchoDe(lineas);
    const bool conSaltos = texto.contains(QLatin1Char('\r')) || texto.contains(QLatin1Char('\n'));
    // Short texts without breaks are centred; texts with breaks, or at least kAnchoMinimo wide,
    // are left-aligned. For example, a 150-pixel single line is centred, a 200-pixel one is
    // left-aligned and not wrapped, and a 320-pixel one is rewrapped at 500 pixels, still as one
    // line.
    if (natural < kAnchoMinimo && !conSaltos)
        LblMensaje->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    else
        LblMensaje->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LblMensaje->setWordWrap(natural > kAnchoMinimo);
    if (natural > kAnchoMinimo)
        lineas = LineasMensaje(texto, medidas, kAnchoEnvoltura);
    etiqueta->lineas = lineas;
    const int anchoEtiqueta = anchoDe(lineas);
    // The height is the line count times the font height, matching how EtiquetaMensaje paints.
    const int altoEtiqueta = int(lineas.size()) * medidas.height();
    LblMensaje->resize(anchoEtiqueta, altoEtiqueta);

    const int alto = std::max(kAltoBotones + altoEtiqueta + 80, kAltoMinimo);
    const int ancho = std::max(anchoEtiqueta, kAnchoMinimo) + kLadoIcono + 60;
    setFixedSize(ancho, alto);
    // The dialog is not shown yet, so Qt defers its resize event; the panels are placed here so
    // that the sizes read below are current.
    colocarPaneles();

    const int altoPanel = PanelDatos->height(), anchoPanel = PanelDatos->width();
    // Centred in PanelDatos and shifted 20 pixels right to leave room for the icon; kBordePanel is
    // taken off both coordinates because the label lives inside Shader.
    LblMensaje->move(mitad(anchoPanel - anchoEtiqueta) + 20 - kBordePanel,
                     mitad(altoPanel - altoEtiqueta) - kBordePanel);
    // A multi-line message puts the icon level with its first line; a single line centres the icon
    // vertically in the panel.
    const int arribaIcono = altoEtiqueta > alturaUnaLinea_ ? LblMensaje->y()
                                                           : mitad(altoPanel - kLadoIcono) - kBordePanel;
    ImgIcono->move(LblMensaje->x() - kLadoIcono - 10, arribaIcono);
    ImgIcono->setPixmap(IconoAviso(tipo));

    if (botones == baAceptar) {
        BtnAceptar->setText(QStringLiteral("&Accept"));
        BtnCancelar->hide();
        BtnAceptar->move(mitad(PnlBotones->width() - BtnAceptar->width()), BtnAceptar->y());
    } else {
        BtnAceptar->setText(botones == baSiNo ? QStringLiteral(" &Yes") : QStringLiteral("&Accept"));
        BtnCancelar->setText(botones == baSiNo ? QStringLiteral(" &No") : QStringLiteral("&Cancel"));
        BtnCancelar->show();
        // Both buttons and the 40-pixel gap are centred as one block; for example, a 352-wide
        // strip with two 100-wide buttons starts at mitad(352 - 240) = 56.
        const int izquierda = mitad(PnlBotones->width() - (2 * BtnAceptar->width() + kSeparacionBotones));
        BtnAceptar->move(izquierda, BtnAceptar->y());
        BtnCancelar->move(izquierda + BtnAceptar->width() + kSeparacionBotones, BtnCancelar->y());
    }
    // With a single button the first one is always the default, whatever segundoPorDefecto says.
    const bool segundo = segundoPorDefecto && botones != baAceptar;
    BtnAceptar->setDefault(!segundo);
    BtnCancelar->setDefault(segundo);
}

std::unique_ptr<TFormAvisos> TFormAvisos::Crear(const QString& titulo, const QString& texto,
                                               bool segundoPorDefecto, tTipoAviso tipo, tBotonesAviso botones)
{
    // Parented to the active modal window if there is one, so the notice stacks above an open
    // dialog; otherwise to the active window, which may be null.
    auto formulario = std::make_unique<TFormAvisos>(QApplication::activeModalWidget()
                                                        ? QApplication::activeModalWidget()
                                                        : QApplication::activeWindow());
    formulario->preparar(titulo, texto, segundoPorDefecto, tipo, botones);
    return formulario;
}

bool TFormAvisos::EjecutarAviso(const QString& titulo, const QString& texto, bool segundoPorDefecto,
                                tTipoAviso tipo, tBotonesAviso botones)
{
    std::unique_ptr<TFormAvisos> formulario = Crear(titulo, texto, segundoPorDefecto, tipo, botones);
    const bool pitar = SonidoAviso(tipo);
    // While a script is active nothing is shown and nothing beeps. The built dialog is offered to
    // inspect, described in a ShownDialog, and the script's take decides the result, receiving
    // whether the first button is the default.
    if (auto* guion = zel::ScriptedDialogs::active()) {
        if (guion->inspect)
            guion->inspect(*formulario);
        zel::ShownDialog d;
        d.window = botones == baAceptar ? zel::ShownDialog::Notice : zel::ShownDialog::Question;
        d.caption = formulario->windowTitle();
        d.text = texto;
        d.kind = tipo;
        d.buttons = botones;
        d.defaultSecond = formulario->BtnCancelar->isDefault();
        d.beep = pitar;
        return guion->take(d, !d.defaultSecond);
    }
    if (pitar)
        QApplication::beep();
    // Activo points FormAvisos at this dialog for the length of exec and puts the previous value
    // back on any exit, so a nested notice restores the outer one.
    struct Activo {
        TFormAvisos* anterior;
        explicit Activo(TFormAvisos* f) : anterior(std::exchange(FormAvisos, f)) {}
        ~Activo() { FormAvisos = anterior; }
    } activo(formulario.get());
    return formulario->exec() == QDialog::Accepted;
}

void TFormAvisos::MostrarAviso(const QString& titulo, const QString& texto, tTipoAviso tipo)
{
    EjecutarAviso(TituloAviso(titulo, tipo), texto, false, tipo, baAceptar);
}

void TFormAvisos::FormShow()
{
    // Focus goes to the default button, else to a visible Cancel button, else to the panel.
    if (BtnAceptar->isDefault())
        BtnAceptar->setFocus();
    else if (BtnCancelar->isVisibleTo(this))
        BtnCancelar->setFocus();
    else
        PanelDatos->setFocus();
    // Only the first show picks the monitor and centres the dialog; later shows keep the current
    // position.
    if (pintado_)
        return;
    pintado_ = true;
    QScreen* monitor = nullptr;
    QWidget* principal = VentanaPrincipal();
    QWidget* modal = QApplication::activeModalWidget();
    const bool otraModal = modal && modal != this;
    // The main monitor is used when the main window is missing, minimized, disabled or without a
    // screen, or when another modal window is up; otherwise the main window's monitor is used.
    if (!principal || principal->isMinimized() || !principal->isEnabled() || otraModal || !principal->screen())
        monitor = MonitorPrincipal();
    else
        monitor = principal->screen();
    if (monitor && monitor != screen())
        setScreen(monitor);
    CentrarEnMonitor(this, 0);
}

void TFormAvisos::keyPressEvent(QKeyEvent* evento)
{
    // Escape with no modifier clicks Accept when it is the only button, so a notice closes as
    // accepted; with two buttons it clicks Cancel. Any other key, or Escape with modifiers, goes
    // to the base class.
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier) {
        if (botones_ == baAceptar)
            BtnAceptar->click();
        else
            BtnCancelar->click();
        return;
    }
    tFormBase::keyPressEvent(evento);
}

void InstalarFormAvisos()
{
    tManejadorAvisos manejador;
    // Both callbacks forward unchanged to the static methods, so the global notice functions open
    // this dialog from then on.
    manejador.mostrar = [](const QString& titulo, const QString& texto, tTipoAviso tipo) {
        TFormAvisos::MostrarAviso(titulo, texto, tipo);
    };
    manejador.preguntar = [](const QString& titulo, const QString& texto, bool defectoSegundo, tTipoAviso tipo,
                             tBotonesAviso botones) {
        return TFormAvisos::EjecutarAviso(titulo, texto, defectoSegundo, tipo, botones);
    };
    InstalarManejadorAvisos(std::move(manejador));
}
