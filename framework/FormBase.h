#pragma once
// The base of every window: run-time translation from the language database,
// the house style, fitting to the monitor and a default help topic.
//
// Qt notions used throughout: a component is a QObject whose objectName is
// its design name (BtnAceptar, AccConectar, LblMensaje); actions are named
// QActions; hints are "short|long" texts set as tool tip and status tip
// (PonerHint); data fields are tCampo objects; radio groups are tGrupoRadio.
//
// A window builds its controls in its constructor and ends it with
// Construir(), which runs the construction steps (column guard on grids, help
// topic, fitting to the monitor, translation). A window that forgets it is
// constructed when first shown. Controls built later (a page built when first
// shown) go through the same steps with Construir_Parte.

#include "framework/Monitores.h"

#include <QDialog>
#include <QMainWindow>
#include <QShowEvent>
#include <QString>

class QTableView;

// On from start-up: AplicarEstilo sets the house fonts.
bool EstiloActivo();
void PonerEstiloActivo(bool activo);

class tFormBaseComun {
public:
    explicit tFormBaseComun(QWidget* ventana);
    virtual ~tFormBaseComun() = default;
    tFormBaseComun(const tFormBaseComun&) = delete;
    tFormBaseComun& operator=(const tFormBaseComun&) = delete;

    // When true the window is not translated.
    bool fIgnorarIdioma = false;

    // Construction steps; run once, after the window's controls exist.
    void Construir();
    bool construido() const { return construido_; }

    // The construction steps, and the house style when the window is showing,
    // for controls added under the window after it was constructed.
    void Construir_Parte(QWidget* parte);

    // Translates the window from the language database, once.
    void Leer_Idioma();
    bool traducido() const { return fTraducido_; }

    // Fonts, grid colours, navigator hints; run on every show.
    virtual void AplicarEstilo();

    int contextoAyuda() const { return contextoAyuda_; }
    void ponerContextoAyuda(int contexto) { contextoAyuda_ = contexto; }

    // < 100 when construction rescaled the window to fit a small monitor.
    int escalaAplicada() const { return escala_; }

protected:
    // Runs last in the font part of AplicarEstilo.
    virtual void EstiloAdicional() {}
    // The window's own show handler, called after AplicarEstilo.
    virtual void FormShow() {}
    // The base show step; the window classes call it from showEvent.
    void pasoMostrar();

private:
    void ajustarAMonitor();
    void escalar(int porcentaje);
    void escalarControles(QWidget* raiz, int porcentaje);
    // Applies the window's translation rows to raiz and what is under it.
    void traducir(QWidget* raiz);
    void aplicarEstiloControles(QWidget* raiz);

    QWidget* ventana_;
    bool fTraducido_ = false;
    bool construido_ = false;
    int contextoAyuda_ = 0;
    int escala_ = 100;
};

template <class Ventana>
class tFormBaseDe : public Ventana, public tFormBaseComun {
public:
    explicit tFormBaseDe(QWidget* parent = nullptr) : Ventana(parent), tFormBaseComun(this) {}

protected:
    void showEvent(QShowEvent* evento) override
    {
        if (!evento->spontaneous())
            pasoMostrar();
        Ventana::showEvent(evento);
    }
};

// Dialogs and secondary windows.
class tFormBase : public tFormBaseDe<QDialog> {
    Q_OBJECT
public:
    explicit tFormBase(QWidget* parent = nullptr) : tFormBaseDe<QDialog>(parent) {}
};

// The main window.
class tFormBasePrincipal : public tFormBaseDe<QMainWindow> {
    Q_OBJECT
public:
    explicit tFormBasePrincipal(QWidget* parent = nullptr) : tFormBaseDe<QMainWindow>(parent) {}
};
