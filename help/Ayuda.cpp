/*
 * Opens HTML help pages from a configurable folder, one page per help context plus a contents
 * page, in a single help window that is rebuilt whenever the active modal dialog changes. The
 * folder is a file-level string that stays empty until PonerFicheroAyuda sets it. The window is
 * tracked by a guarded pointer, and an application-wide event filter turns an unmodified F1 into a
 * help request for the window that received the key.
 */
#include "help/Ayuda.h"

#include "core/Rutas.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString carpetaAyuda;
// Becomes null by itself once the window is deleted, which happens on close because of
// WA_DeleteOnClose.
QPointer<TFormAyuda> ventanaAyuda;

class TeclaAyuda : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() != QEvent::KeyPress)
            return false;
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        // Shift+F1, Ctrl+F1 and other modified presses pass through untouched; an accepted F1
        // returns true, so no other handler sees it.
        if (tecla->key() != Qt::Key_F1 || tecla->modifiers() != Qt::NoModifier)
            return false;
        auto* control = qobject_cast<QWidget*>(objeto);
        // A key sent to a non-widget object falls back to the application's active window.
        QWidget* ventana = control ? control->window() : QApplication::activeWindow();
        MostrarAyuda(ContextoAyudaDe(ventana));
        return true;
    }
};

} // namespace

void PonerFicheroAyuda(const QString& carpeta)
{
    carpetaAyuda = carpeta;
}

QString FicheroAyuda()
{
    return carpetaAyuda;
}

QString PaginaAyuda(int contexto)
{
    // Context 4100 gives 4100.html inside the help folder.
    return Combinar_Ruta(carpetaAyuda, QString::number(contexto) + QStringLiteral(".html"));
}

QString PaginaContenidos()
{
    return Combinar_Ruta(carpetaAyuda, QStringLiteral("contents.html"));
}

int ContextoAyudaDe(const QWidget* ventana)
{
    const auto* forma = dynamic_cast<const tFormBaseComun*>(ventana);
    // Null windows, windows not derived from tFormBaseComun, and forms whose context is 0 all fall
    // back to 10.
    return forma && forma->contextoAyuda() != 0 ? forma->contextoAyuda() : 10;
}

TFormAyuda* TFormAyuda::actual()
{
    return ventanaAyuda;
}

TFormAyuda::TFormAyuda(QWidget* parent) : tFormBase(parent)
{
    setObjectName(QStringLiteral("FormAyuda"));
    setWindowTitle(QStringLiteral("Ayuda"));
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 520);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    Navegador = new QTextBrowser(this);
    Navegador->setObjectName(QStringLiteral("Navegador"));
    Navegador->setOpenExternalLinks(true);
    // The pages' text is plain; the window's bold house font is for its controls.
    Navegador->document()->setDefaultStyleSheet(QStringLiteral("body { font-weight: normal; }"));
    columna->addWidget(Navegador);
    Construir();
}

void TFormAyuda::MostrarPagina(const QString& fichero)
{
    // The page is recorded even when it is missing. The search path is the page's own folder, so
    // its relative images and links resolve.
    pagina_ = fichero;
    if (QFileInfo::exists(fichero)) {
        Navegador->setSearchPaths({QFileInfo(fichero).absolutePath()});
        Navegador->setSource(QUrl::fromLocalFile(fichero));
    } else {
        Navegador->setHtml(QStringLiteral("<h3>Help topic not found</h3><p>The page %1 is not installed.</p>")
                               .arg(fichero.toHtmlEscaped()));
    }
}

namespace {

void mostrarPagina(const QString& fichero)
{
    // Over a modal dialog the help window must belong to it, or it could not be used.
    QWidget* modal = QApplication::activeModalWidget();
    // A window owned by a different modal dialog, or by none while one is now open, is deleted and
    // rebuilt with the current modal widget as its parent.
    if (ventanaAyuda && ventanaAyuda->parentWidget() != modal)
        delete ventanaAyuda;
    if (!ventanaAyuda)
        ventanaAyuda = new TFormAyuda(modal);
    ventanaAyuda->MostrarPagina(fichero);
    ventanaAyuda->show();
    ventanaAyuda->raise();
    ventanaAyuda->activateWindow();
}

} // namespace

void MostrarAyuda(int contexto)
{
    mostrarPagina(PaginaAyuda(contexto));
}

void MostrarContenidosAyuda()
{
    mostrarPagina(PaginaContenidos());
}

void InstalarTeclaAyuda()
{
    // Created once and parented to the application object, so repeated calls install no second
    // filter.
    static TeclaAyuda* filtro = nullptr;
    if (!filtro) {
        filtro = new TeclaAyuda(qApp);
        qApp->installEventFilter(filtro);
    }
}
