#pragma once
// The program's message dialog: every notice, error text and yes/no question
// of the program's own code is shown here. Code calls MostrarAviso and
// PreguntarAviso of core/Avisos.h; InstalarFormAvisos (run at
// start-up) routes them to this dialog.

#include "core/Avisos.h"
#include "framework/FormBase.h"

#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <memory>

class QPushButton;

// Error and Warning beep; Information and Confirmation are silent.
bool SonidoAviso(tTipoAviso tipo);

// The lines of a message as shown: broken at its carriage returns and, when
// an ancho above 0 is given, wrapped at blanks to that many pixels.
QStringList LineasMensaje(const QString& texto, const QFontMetrics& medidas, int ancho);

class TFormAvisos : public tFormBase {
    Q_OBJECT
public:
    explicit TFormAvisos(QWidget* parent = nullptr);

    // Builds and lays out a dialog without showing it.
    static std::unique_ptr<TFormAvisos> Crear(const QString& titulo, const QString& texto, bool segundoPorDefecto,
                                              tTipoAviso tipo, tBotonesAviso botones);
    // Shows a dialog modally; true when it was closed through the first button.
    static bool EjecutarAviso(const QString& titulo, const QString& texto, bool segundoPorDefecto,
                              tTipoAviso tipo, tBotonesAviso botones);
    static void MostrarAviso(const QString& titulo, const QString& texto, tTipoAviso tipo);

    tTipoAviso tipo() const { return tipo_; }
    tBotonesAviso botones() const { return botones_; }
    bool segundoPorDefecto() const { return segundoPorDefecto_; }
    int alturaUnaLinea() const { return alturaUnaLinea_; }

    QWidget* PanelDatos;
    QWidget* Shader;
    QLabel* LblMensaje;
    QLabel* ImgIcono;
    QWidget* PnlBotones;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    static constexpr int kBordePanel = 4;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void preparar(const QString& titulo, const QString& texto, bool segundoPorDefecto, tTipoAviso tipo,
                  tBotonesAviso botones);
    void colocarPaneles();

    tTipoAviso tipo_ = avInformacion;
    tBotonesAviso botones_ = baAceptar;
    bool segundoPorDefecto_ = false;
    int alturaUnaLinea_ = 0;
    bool pintado_ = false;
};

// The dialog while it is up; null otherwise.
extern TFormAvisos* FormAvisos;

// The pictures of the four kinds, 38 x 38, in kind order.
QPixmap IconoAviso(tTipoAviso tipo);

// Routes the notices of core/Avisos.h to TFormAvisos.
void InstalarFormAvisos();
