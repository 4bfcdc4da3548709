#pragma once
// The server-address dialog: the addresses and ports on which the database
// server listens, as kept in its configuration file.

#include "framework/FormBase.h"
#include "settings/IniServidor.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormConfigServidor : public tFormBase {
    Q_OBJECT
public:
    explicit TFormConfigServidor(const tDireccionesServidor& d, QWidget* parent = nullptr);

    // The values entered; valid after the dialog closed with OK.
    const tDireccionesServidor& direcciones() const { return d_; }

    QWidget* PanelInfo;
    QLabel* LblInfo;
    QWidget* PanelDatos;
    QGroupBox* gbAdmin;
    QLineEdit* edIPAdmin;
    QLineEdit* edPuertoAdmin;
    QGroupBox* gbNormal;
    QLineEdit* edIP;
    QLineEdit* edPuerto;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    static constexpr int kAncho = 357;
    static constexpr int kAlto = 382;

protected:
    void FormShow() override;

private:
    void Actualizar_Boton_Aceptar();
    void BtnAceptarClick();

    tDireccionesServidor d_;
};

// Runs the dialog on d; true when confirmed, and then d holds the new values.
bool Configurar_Servidor(tDireccionesServidor& d);
