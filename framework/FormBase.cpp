/*
 * Shared behaviour of the program's forms around the window held in ventana_. Construir runs once:
 * it restores grid columns, defaults the help context, fits the window to its monitor and
 * translates it from the language table. Fitting scales fonts and unmanaged geometry when the
 * window must shrink below 100%. Construir_Parte repeats those steps for widgets added later,
 * following the state Construir left in escala_ and fTraducido_. On each show pasoMostrar builds
 * the window if needed, applies the house style and calls FormShow; a file-wide flag turns the
 * house fonts on or off.
 */
#include "framework/FormBase.h"

#include "framework/Colores.h"
#include "framework/Componentes.h"
#include "framework/DialogosSistema.h"
#include "framework/Fuentes.h"
#include "framework/Hints.h"
#include "framework/Idioma.h"
#include "framework/Rejillas.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

namespace {

bool estiloActivo = false;

// Controls that take the editing font; QTextEdit is handled apart in aplicarEstiloControles.
bool esControlEdicion(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QListView*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// A QTabWidget page sits in its QStackedWidget, whose parent is the tab widget; anything else
// gives null.
QTabWidget* pestanasDe(QWidget* pagina)
{
    auto* pila = qobject_cast<QStackedWidget*>(pagina->parentWidget());
    return pila ? qobject_cast<QTabWidget*>(pila->parentWidget()) : nullptr;
}

void ponerCaption(QObject* componente, const QString& texto)
{
    // Order matters: QLabel, QAbstractButton and QLineEdit are all widgets, so they are tested
    // before the generic case. The generic case sets a tab's text for a tab page and the window
    // title otherwise.
    if (auto* accion = qobject_cast<QAction*>(componente))
        accion->setText(texto);
    else if (auto* grupo = qobject_cast<QGroupBox*>(componente))
        grupo->setTitle(texto);
    else if (auto* menu = qobject_cast<QMenu*>(componente))
        menu->setTitle(texto);
    else if (auto* etiqueta = qobject_cast<QLabel*>(componente))
        etiqueta->setText(texto);
    else if (auto* boton = qobject_cast<QAbstractButton*>(componente))
        boton->setText(texto);
    else if (auto* edicion = qobject_cast<QLineEdit*>(componente))
        edicion->setText(texto);
    else if (auto* control = qobject_cast<QWidget*>(componente)) {
        if (QTabWidget* pestanas = pestanasDe(control))
            pestanas->setTabText(pestanas->indexOf(control), texto);
        else
            control->setWindowTitle(texto);
    }
}

void ponerHintComponente(QObject* componente, const QString& texto)
{
    // A menu's hint goes on its menuAction.
    if (auto* menu = qobject_cast<QMenu*>(componente))
        PonerHint(menu->menuAction(), texto);
    else
        PonerHint(componente, texto);
}

// Applies one translated property by the component's kind.
void aplicarTraduccion(QObject* componente, const QString& campo, const QString& texto)
{
    const bool caption = campo == QLatin1String("Caption");
    const bool hint = campo == QLatin1String("Hint");
    const bool items = campo == QLatin1String("Items");
    // QAction is tested first because it is not a widget; QComboBox and tGrupoRadio come before
    // the generic widget case, which takes only Caption and Hint. Unknown fields are ignored.
    if (qobject_cast<QAction*>(componente)) {
        if (caption)
            ponerCaption(componente, texto);
        else if (hint)
            ponerHintComponente(componente, texto);
    } else if (auto* combo = qobject_cast<QComboBox*>(componente)) {
        if (hint)
            ponerHintComponente(componente, texto);
        else if (items) {
            // The selection survives by index: index 3 with only 2 new items becomes -1, which
            // means no selection.
            const int indice = combo->currentIndex();
            combo->clear();
            combo->addItems(texto.split(QLatin1Char('\n')));
            combo->setCurrentIndex(indice < combo->count() ? indice : -1);
        }
    } else if (auto* grupo = qobject_cast<tGrupoRadio*>(componente)) {
        if (caption)
            ponerCaption(componente, texto);
        else if (hint)
            ponerHintComponente(componente, texto);
        else if (items)
            grupo->setItems(texto.split(QLatin1Char('\n')));
    } else if (auto* campoDatos = qobject_cast<tCampo*>(componente)) {
        if (campo == QLatin1String("DisplayLabel"))
            campoDatos->setDisplayLabel(texto);
    } else if (qobject_cast<QWidget*>(componente)) {
        if (caption)
            ponerCaption(componente, texto);
        else if (hint)
            ponerHintComponente(componente, texto);
    }
}

void escalarFuente(QWidget* w, int porcentaje)
{
    QFont f = w->font();
    // Pixel-sized fonts scale their pixel size and the others their point size, never below 1; for
    // example, 9 points at 80% gives 7.2.
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, EscalarMedida(f.pixelSize(), porcentaje)));
    else
        f.setPointSizeF(std::max(1.0, f.pointSizeF() * porcentaje / 100.0));
    w->setFont(f);
}

QString lineasItems(QString texto)
{
    // One item per line, whatever the line ends.
    return texto.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

bool EstiloActivo()
{
    return estiloActivo;
}

void PonerEstiloActivo(bool activo)
{
    estiloActivo = activo;
}

tFormBaseComun::tFormBaseComun(QWidget* ventana) : ventana_(ventana)
{
    // The house font from the start: the controls are laid out once, in it,
    // and the platform's default font is never loaded for them.
    if (EstiloActivo())
        AplicarDescFuente(FuenteFormulario(), ventana_);
}

void tFormBaseComun::Construir()
{
    if (construido_)
        return;
    construido_ = true;
    for (QTableView* rejilla : ventana_->findChildren<QTableView*>())
        RestaurarColumna(rejilla);
    // A help context of 0 means unset and becomes 10.
    if (contextoAyuda_ == 0)
        contextoAyuda_ = 10;
    ajustarAMonitor();
    if (!fIgnorarIdioma)
        Leer_Idioma();
}

void tFormBaseComun::Construir_Parte(QWidget* parte)
{
    // Does nothing before Construir, whose whole-window pass covers every child present then.
    if (!construido_)
        return;
    for (QTableView* rejilla : parte->findChildren<QTableView*>())
        RestaurarColumna(rejilla);
    if (auto* rejilla = qobject_cast<QTableView*>(parte))
        RestaurarColumna(rejilla);
    // Scaled only when the window itself was scaled down, and by the same percentage.
    if (escala_ < 100)
        escalarControles(parte, escala_);
    if (fTraducido_)
        traducir(parte);
    // A hidden window gets its style when it is shown, through pasoMostrar.
    if (ventana_->isVisible())
        aplicarEstiloControles(parte);
}

void tFormBaseComun::ajustarAMonitor()
{
    // The window moves to the main window's screen first, so the fit is computed for that monitor.
    if (QWidget* principal = VentanaPrincipal(); principal && principal != ventana_ && principal->screen())
        ventana_->setScreen(principal->screen());
    QScreen* monitor = ventana_->screen() ? ventana_->screen() : MonitorPrincipal();
    if (!monitor)
        return;
    // Uses the explicit size if the window was resized, else its size hint.
    const QSize actual = ventana_->testAttribute(Qt::WA_Resized) ? ventana_->size() : ventana_->sizeHint();
    // The main form is recognised by its name, in any case, and CalcularAjusteMonitor is told so.
    const bool principal = ventana_->objectName().toUpper() == QLatin1String("FORMPRINCIPAL");
    const tAjusteMonitor ajuste = CalcularAjusteMonitor(actual, monitor->geometry().size(), principal);
    if (ajuste.porcentaje < 100)
        escalar(ajuste.porcentaje);
    if (ajuste.tamano != actual)
        ventana_->resize(ajuste.tamano);
}

void tFormBaseComun::escalar(int porcentaje)
{
    escala_ = porcentaje;
    escalarFuente(ventana_, porcentaje);
    escalarControles(ventana_, porcentaje);
}

void tFormBaseComun::escalarControles(QWidget* raiz, int porcentaje)
{
    // For a part the root itself is included; for the whole window, escalar has already scaled the
    // window's font.
    QList<QWidget*> controles = raiz->findChildren<QWidget*>();
    if (raiz != ventana_)
        controles.prepend(raiz);
    for (QWidget* hijo : std::as_const(controles)) {
        // Only widgets with a font of their own are scaled; the others inherit the scaled font
        // from their parent.
        if (hijo->testAttribute(Qt::WA_SetFont))
            escalarFuente(hijo, porcentaje);
        QWidget* padre = hijo->parentWidget();
        const bool conDisposicion = padre && padre->layout() && padre->layout()->indexOf(hijo) >= 0;
        // Geometry is scaled only where no parent layout manages the widget and it is not a
        // window; layouts resize the rest.
        if (!conDisposicion && !hijo->isWindow()) {
            const QRect g = hijo->geometry();
            hijo->setGeometry(EscalarMedida(g.x(), porcentaje), EscalarMedida(g.y(), porcentaje),
                              EscalarMedida(g.width(), porcentaje), EscalarMedida(g.height(), porcentaje));
        }
    }
}

void tFormBaseComun::Leer_Idioma()
{
    if (fTraducido_)
        return;
    tTablaIdioma* tabla = TablaIdioma();
    // A closed table is opened here. If it stays closed, a message is shown and fTraducido_ stays
    // false, so a later call tries again.
    if (tabla && !tabla->Activa())
        tabla->Abrir();
    if (!tabla || !tabla->Activa()) {
        zel::showPlainMessage(QStringLiteral("Error %1.Leer_Idioma: base de datos de idioma cerrada")
                                  .arg(ventana_->objectName()));
        return;
    }
    fTraducido_ = true;
    traducir(ventana_);
}

void tFormBaseComun::traducir(QWidget* raiz)
{
    tTablaIdioma* tabla = TablaIdioma();
    if (!tabla || !tabla->Activa())
        return;
    // Rows are filtered by the window's class name.
    const QString clase = QString::fromLatin1(ventana_->metaObject()->className());
    // The components by name, whatever its case, in the order of the tree.
    // Guarded: translating a radio group's items replaces its buttons.
    QHash<QString, QList<QPointer<QObject>>> porNombre;
    const auto anadir = [&porNombre](QObject* c) {
        if (!c->objectName().isEmpty())
            porNombre[c->objectName().toCaseFolded()].append(c);
    };
    if (raiz != ventana_)
        anadir(raiz);
    for (QObject* c : raiz->findChildren<QObject*>())
        anadir(c);
    QPointer<QObject> anterior;
    for (const tFilaIdioma& fila : tabla->Filtrar(clase)) {
        QObject* componente = nullptr;
        // Consecutive rows for the same control reuse the last component without a lookup; that
        // name check is exact, while the lookup ignores case. The first component under that name
        // that is still alive wins.
        if (anterior && anterior->objectName() == fila.sControl) {
            componente = anterior;
        } else if (!fila.sControl.isEmpty()) {
            for (QObject* c : porNombre.value(fila.sControl.toCaseFolded()))
                if (c) {
                    componente = c;
                    break;
                }
        }
        anterior = componente;
        if (componente) {
            // A row without a translation is reported and skipped.
            if (!fila.sTraduccion) {
                zel::showPlainMessage(QLatin1String("Campo ") + fila.sControl + QLatin1Char('.') + fila.sCampo +
                                      QLatin1String(" no traducido"));
                continue;
            }
            aplicarTraduccion(componente, fila.sCampo, lineasItems(*fila.sTraduccion));
        } else if (fila.sCampo == QLatin1String("FormCaption") && raiz == ventana_) {
            ventana_->setWindowTitle(fila.sTraduccion.value_or(QString()));
        }
    }
}

void tFormBaseComun::AplicarEstilo()
{
    if (EstiloActivo())
        AplicarDescFuente(FuenteFormulario(), ventana_);
    aplicarEstiloControles(ventana_);
}

void tFormBaseComun::aplicarEstiloControles(QWidget* raiz)
{
    QList<QWidget*> controles = raiz->findChildren<QWidget*>();
    if (raiz != ventana_)
        controles.prepend(raiz);
    // With the house style on, every control takes the window's font family and then the editing
    // or grid font by kind; grids also get the grid background. The navigator hints and cell
    // drawing below apply either way.
    if (EstiloActivo()) {
        const QString familia = ventana_->font().family();
        for (QWidget* w : std::as_const(controles)) {
            QFont f = w->font();
            if (f.family() != familia) {
                f.setFamily(familia);
                w->setFont(f);
            }
            if (auto* rica = qobject_cast<QTextEdit*>(w)) {
                AplicarDescFuente(FuenteEdicion(), rica);
                // The document's default font is set too, so text added later uses it.
                rica->document()->setDefaultFont(rica->font());
            } else if (esControlEdicion(w)) {
                AplicarDescFuente(FuenteEdicion(), w);
            } else if (auto* rejilla = qobject_cast<QTableView*>(w)) {
                AplicarDescFuente(FuenteRejilla(), rejilla);
                AplicarDescFuente(FuenteRejilla(), rejilla->horizontalHeader());
                QPalette p = rejilla->palette();
                p.setColor(QPalette::Base, ColorDiseno(ColorRejilla));
                rejilla->setPalette(p);
            }
        }
        EstiloAdicional();
    }
    for (QWidget* w : std::as_const(controles)) {
        if (auto* navegador = qobject_cast<tNavegadorDatos*>(w))
            navegador->setHints(QString(QStringLiteral("First record;Previous record;Next record;Last record"))
                                    .split(QLatin1Char(';')));
        else if (auto* rejilla = qobject_cast<QTableView*>(w))
            InstalarDibujarCelda(rejilla);
    }
}

void tFormBaseComun::pasoMostrar()
{
    if (!construido_)
        Construir();
    QWidget* principal = VentanaPrincipal();
    QWidget* activa = QApplication::activeWindow();
    // Computed before styling and FormShow. The window is raised once the event loop runs when all
    // of these hold: it is parentless and modal, the main window is hidden or minimized or the
    // application is hidden, and the active window stays on top.
    const bool elevar = principal && principal != ventana_ &&
                        (!principal->isVisible() || principal->isMinimized() ||
                         QGuiApplication::applicationState() == Qt::ApplicationHidden) &&
                        !ventana_->parentWidget() && ventana_->isModal() && activa &&
                        activa->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    AplicarEstilo();
    FormShow();
    if (elevar) {
        // Keep a modal window above a stay-on-top one while the main window is hidden.
        QPointer<QWidget> ventana = ventana_;
        // The QPointer lets the timer skip a window deleted before it fires.
        QTimer::singleShot(0, ventana_, [ventana] {
            if (ventana) {
                ventana->raise();
                ventana->activateWindow();
            }
        });
    }
}
