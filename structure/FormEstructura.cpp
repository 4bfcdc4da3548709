/*
 * Builds the fixed-size progress window of the structure check, driven by tProgresoVentana. The
 * window filters every widget's events application-wide, dropping its stay-on-top flag while a
 * modal dialog is shown and restoring it when the last one hides. Ocupado blocks closing by every
 * route until tProgresoVentana's destructor clears it, then closes and deletes the window.
 */
#include "structure/FormEstructura.h"

#include "framework/Controles.h"
#include "framework/Cursor.h"
#include "settings/ConstantesAdmin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

namespace {

// Height of the information panel; the progress panel takes the rest of kAlto.
constexpr int kAltoInfo = 118;

} // namespace

void Repintar_Ventanas()
{
    // User input is excluded so a click cannot start another action while the work runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

tFormEstructura::tFormEstructura(const QString& nombre, QWidget* parent) : tFormBase(parent)
{
    setObjectName(nombre);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kAncho, kAlto);
    setCursor(Qt::BusyCursor);
    ponerContextoAyuda(570);

    PanelInfoExt = new QWidget(this);
    PanelInfoExt->setObjectName(QStringLiteral("PanelInfoExt"));
    PanelInfoExt->setGeometry(0, 0, kAncho, kAltoInfo);
    PanelInfo = new QWidget(PanelInfoExt);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    PanelInfo->setGeometry(8, 8, kAncho - 16, kAltoInfo - 12);
    PanelInfo->setAutoFillBackground(true);
    EstiloPanel(PanelInfo, 1);
    LblInfo = new QLabel(PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    LblInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LblInfo->setGeometry(10, 4, PanelInfo->width() - 20, PanelInfo->height() - 8);

    PanelProgreso = new QWidget(this);
    PanelProgreso->setObjectName(QStringLiteral("PanelProgreso"));
    PanelProgreso->setGeometry(0, kAltoInfo, kAncho, kAlto - kAltoInfo);
    BarraProgreso = new QProgressBar(PanelProgreso);
    BarraProgreso->setObjectName(QStringLiteral("BarraProgreso"));
    BarraProgreso->setGeometry(8, 12, kAncho - 16, 22);
    // A range of 0 to 0 shows a busy indicator until Mostrar_Progreso sets a maximum.
    BarraProgreso->setRange(0, 0);
    BarraProgreso->setTextVisible(false);
    // Installed on the application so every widget's Show and Hide pass through eventFilter; the
    // destructor removes it.
    qApp->installEventFilter(this);
}

bool tFormEstructura::eventFilter(QObject* objeto, QEvent* evento)
{
    if (objeto->isWidgetType() && objeto != this && (evento->type() == QEvent::Show || evento->type() == QEvent::Hide)) {
        auto* w = static_cast<QWidget*>(objeto);
        if (w->isWindow() && w->isModal()) {
            // The list keeps a second Show of the same dialog from being counted twice.
            if (evento->type() == QEvent::Show && !dialogosEncima_.contains(objeto)) {
                dialogosEncima_.append(objeto);
                ponerEncima(false);
            } else if (evento->type() == QEvent::Hide && dialogosEncima_.removeAll(objeto) > 0 &&
                       dialogosEncima_.isEmpty()) {
                ponerEncima(true);
            }
        }
    }
    // The filter only watches: every event is passed on.
    return tFormBase::eventFilter(objeto, evento);
}

void tFormEstructura::ponerEncima(bool encima)
{
    // Returning when the flag already matches avoids a needless hide and show.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == encima)
        return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, encima);
    // Changing the flags hides the window.
    if (visible)
        show();
}

tFormEstructura::~tFormEstructura()
{
    qApp->removeEventFilter(this);
    // The cursor is released even when the window is destroyed without a close event.
    if (cursorPuesto_)
        QuitarCursor();
}

void tFormEstructura::Mostrar_Progreso(tTituloProgreso titulo)
{
    Poner_Textos(titulo);
    show();
    // repaint paints at once instead of scheduling, as the caller holds the event loop during the
    // work.
    repaint();
    Repintar_Ventanas();
}

void tFormEstructura::Poner_Textos(tTituloProgreso titulo)
{
    LblInfo->setText(QStringLiteral("This process is upgrading the structure of your databases to adapt them to the "
                                    "new format used by this version of the program.\r\rPlease, wait a moment...")
                         .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    setWindowTitle((titulo == tpFormato ? QStringLiteral("%1, upgrading data version")
                                        : QStringLiteral("%1, upgrading data structure"))
                       .arg(Titulo_Corto()));
}

void tFormEstructura::FormShow()
{
    // From showing on the window refuses to close until the owner clears Ocupado; cursorPuesto_
    // pairs each PonerCursor with one QuitarCursor.
    Ocupado = true;
    if (!cursorPuesto_) {
        PonerCursor(Qt::BusyCursor);
        cursorPuesto_ = true;
    }
}

void tFormEstructura::closeEvent(QCloseEvent* evento)
{
    if (Ocupado) {
        // Ignored while busy; the owner closes it again after clearing Ocupado.
        evento->ignore();
        return;
    }
    if (cursorPuesto_) {
        QuitarCursor();
        cursorPuesto_ = false;
    }
    tFormBase::closeEvent(evento);
}

void tFormEstructura::reject()
{
    // Escape and the window manager's close come here too.
    if (!Ocupado)
        tFormBase::reject();
}

TFormEstructuraBdRed::TFormEstructuraBdRed(QWidget* parent)
    : tFormEstructura(QStringLiteral("FormEstructuraBdRed"), parent)
{
    Construir();
}

TFormEstructuraBd::TFormEstructuraBd(QWidget* parent) : tFormEstructura(QStringLiteral("FormEstructuraBd"), parent)
{
    Construir();
}

tProgresoVentana::~tProgresoVentana()
{
    // Cleared first, else closeEvent would ignore this close.
    ventana_->Ocupado = false;
    ventana_->close();
    delete ventana_;
}

void tProgresoVentana::Mostrar_Progreso(tTituloProgreso titulo, int maximo)
{
    ventana_->BarraProgreso->setMaximum(maximo);
    // Each pass restarts at 0 with its own maximum: maximo 5 and three Avanzar calls leave the bar
    // at 3 of 5.
    ventana_->BarraProgreso->setValue(0);
    ventana_->Mostrar_Progreso(titulo);
}

void tProgresoVentana::Avanzar()
{
    poner(ventana_->BarraProgreso->value() + 1);
}

void tProgresoVentana::Completar()
{
    // Jumps to the maximum even when some Avanzar calls were skipped.
    poner(ventana_->BarraProgreso->maximum());
}

void tProgresoVentana::poner(int valor)
{
    ventana_->BarraProgreso->setValue(valor);
    ventana_->repaint();
    Repintar_Ventanas();
}
