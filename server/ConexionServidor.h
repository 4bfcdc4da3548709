#pragma once
// The login dialog: user name, password and where the server is; it opens the
// given remote session and checks that it reached an administration port.

#include "framework/FormBase.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class tGrupoRadio;

namespace zel {
class RemoteSession;
}

// The login of the current or next connection.
struct tDatosConexion {
    QString Nombre_Host;    // up to 255 characters
    QString Direccion_Ip;   // padded form (NormalizarIP), up to 15 characters; empty when none
    qint32 Puerto = 12005;
    QString Nombre_Usuario; // up to 15 characters
    QString Password;       // up to 15 characters
    quint8 Compresion = 0;  // 0 local network, 6 Internet

    bool operator==(const tDatosConexion&) const = default;
};

// Empty texts, port 12005, no compression.
void Iniciar_Datos_Conexion(tDatosConexion& datos);

// Compression of the two connection types.
inline constexpr quint8 kCompresionInternet = 6;

class TFormConexionServidor : public tFormBase {
    Q_OBJECT
public:
    TFormConexionServidor(zel::RemoteSession& sesion, bool primeraConexion, const tDatosConexion& datos,
                          QWidget* parent = nullptr);

    // The login made; valid after the dialog closed with OK.
    const tDatosConexion& datos() const { return datos_; }
    bool grupoServidorVisible() const;

    QWidget* PanelInfo;
    QLabel* ImgInfo;
    QLabel* LblInfo;
    QWidget* PanelDatos;
    QGroupBox* gbUsuario;
    QLineEdit* edUsuario;
    QLineEdit* edPassword;
    QGroupBox* gbServidor;
    QLineEdit* edHost;
    QLineEdit* edIP;
    QLineEdit* edPuerto;
    tGrupoRadio* rgTipoConexion;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    QPushButton* BtnConfig;

    static constexpr int kAncho = 516;
    static constexpr int kAlto = 375;

protected:
    void FormShow() override;
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void FormCreate();
    void Expandir_Servidor();
    void Colapsar_Servidor();
    void BtnConfigClick();
    void Actualizar_Boton_Aceptar();
    void BtnAceptarClick();
    void habilitarBotones(bool habilitar);
    quint8 compresionElegida() const;

    zel::RemoteSession& sesion_;
    bool primeraConexion_;
    tDatosConexion datos_;
    int alturaCompleta_ = kAlto;
    bool pintado_ = false;
};

// Runs the login dialog on the session (an administration session); true when
// a connection was made, and then datos holds the values used.
bool Conectar_Servidor(zel::RemoteSession& sesion, bool primeraConexion, tDatosConexion& datos);
