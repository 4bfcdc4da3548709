#pragma once
// Context help: one HTML page per help context (210.html, 4100.html, ...)
// and a contents page, in a folder beside the program, shown in the help
// window. F1 on any window opens the topic of that window's help context.
// In a page, <b>...</b> marks a text its window shows (title, button, label,
// group, tab, menu item, column), written as the window shows it without the
// mnemonic '&' or a final colon; keys are <kbd>, values and file names <i>.
// A test holds every page to its windows' texts.

#include "framework/FormBase.h"

#include <QString>

class QTextBrowser;

// The application's help: the folder of the pages.
void PonerFicheroAyuda(const QString& carpeta);
QString FicheroAyuda();
// The page of a context, and the contents page.
QString PaginaAyuda(int contexto);
QString PaginaContenidos();

// The help context of a window: its own, or 10 for windows without one.
int ContextoAyudaDe(const QWidget* ventana);

// Opens the help window on a context's topic / on the contents.
void MostrarAyuda(int contexto);
void MostrarContenidosAyuda();
// Makes F1 open the topic of the active window's help context.
void InstalarTeclaAyuda();

// The help window; one at a time.
class TFormAyuda : public tFormBase {
    Q_OBJECT
public:
    explicit TFormAyuda(QWidget* parent = nullptr);

    // Shows a page of the help folder; a missing page says so in the window.
    void MostrarPagina(const QString& fichero);
    // The page shown.
    QString pagina() const { return pagina_; }

    QTextBrowser* Navegador;

    // The window while it exists.
    static TFormAyuda* actual();

private:
    QString pagina_;
};
