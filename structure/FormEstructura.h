#pragma once
// The progress windows of the structure check, one per table set, of the same
// design: an information panel over a progress bar, always on top, with the
// wait cursor. While busy they refuse to close.

#include "framework/FormBase.h"
#include "structure/core/ComprobacionEstructura.h"

class QLabel;
class QProgressBar;

class tFormEstructura : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kAncho = 547;
    static constexpr int kAlto = 166;

    QWidget* PanelInfoExt;
    QWidget* PanelInfo;
    QLabel* LblInfo;
    QWidget* PanelProgreso;
    QProgressBar* BarraProgreso;

    ~tFormEstructura() override;

    // Sets the texts of the pass, shows the window without making it modal and lets it paint.
    void Mostrar_Progreso(tTituloProgreso titulo);
    // The caption and the information text of the pass.
    void Poner_Textos(tTituloProgreso titulo);
    // The owner clears it before closing the window.
    bool Ocupado = false;

    void reject() override;

    // A modal dialog shown meanwhile (an error notice) goes above this window.
    bool eventFilter(QObject* objeto, QEvent* evento) override;

protected:
    tFormEstructura(const QString& nombre, QWidget* parent);
    void FormShow() override;
    void closeEvent(QCloseEvent* evento) override;

private:
    void ponerEncima(bool encima);

    bool cursorPuesto_ = false;
    QList<QObject*> dialogosEncima_;
};

// The window of the shared tables.
class TFormEstructuraBdRed : public tFormEstructura {
    Q_OBJECT
public:
    explicit TFormEstructuraBdRed(QWidget* parent = nullptr);
};

// The window of the employee tables.
class TFormEstructuraBd : public tFormEstructura {
    Q_OBJECT
public:
    explicit TFormEstructuraBd(QWidget* parent = nullptr);
};

// A progress window as the check drives it: advanced and repainted after each
// table, closed and freed when destroyed.
class tProgresoVentana : public tProgresoEstructura {
public:
    // Takes ownership of the window.
    explicit tProgresoVentana(tFormEstructura* ventana) : ventana_(ventana) {}
    ~tProgresoVentana() override;
    void Mostrar_Progreso(tTituloProgreso titulo, int maximo) override;
    void Avanzar() override;
    void Completar() override;
    tFormEstructura* ventana() const { return ventana_; }

private:
    void poner(int valor);
    tFormEstructura* ventana_;
};

// Lets the windows paint without taking the user's input.
void Repintar_Ventanas();
