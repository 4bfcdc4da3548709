#pragma once
// The server configuration page (tsServer of the main window): session
// limits, dead-session rules, the server's temporary folder and the lists of
// authorised and refused client addresses. Read-only until "Edit"; a save
// checks both lists and sends the whole configuration in one request.
//
// The page owns its controls; the actions, the administration session and
// the main window's state come in through tEnlaceConfig.

#include "engine/remote/RemoteSession.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QToolButton;

enum tEstadoConfig { ecNoEditando, ecEditando };

// What the configuration page uses of the main window.
struct tEnlaceConfig {
    zel::RemoteSession* SesionAdmin = nullptr;
    QAction* AccEditarConfig = nullptr;
    QAction* AccSalvarConfig = nullptr;
    QAction* AccCancelarConfig = nullptr;
    tEstadoConfig* Estado_Config = nullptr;
    // The first two values of the configuration last read.
    bool* Logins_Denegados = nullptr;
    quint16* Max_Conexiones = nullptr;
    // Makes tsServer the active page.
    std::function<void()> Mostrar_Pagina;
};

// The lines of a multi-line edit as a list: a final line break ends the last
// line and starts no new one.
QStringList LineasMemo(const QPlainTextEdit* memo);
void PonerLineasMemo(QPlainTextEdit* memo, const QStringList& lineas);

// A numeric field's value, 0 to 65535; throws an error naming the text and the
// field when the text is not a number or the number is out of that range.
quint16 ValorDeCampo(const QString& texto, const QString& campo);
// The text of the label that names a field, without its shortcut mark; the
// field's object name when no label names it.
QString NombreDeCampo(const QWidget* campo);

// The authorised list as it is sent: "*" for an empty text; otherwise the
// lines without the empty ones at the end, followed by one empty entry.
QStringList Lista_Autorizadas_Envio(const QString& texto, const QStringList& lineas);

class TPaginaConfig : public QWidget {
    Q_OBJECT
public:
    explicit TPaginaConfig(tEnlaceConfig enlace, QWidget* parent = nullptr);

    // REQUEST_GETCONFIG and the page filled with its answer. Throws the
    // engine's error; the page then keeps what it showed.
    void Leer_Config_Servidor();
    void Mostrar_Config(const zel::RemoteServerConfig& config);
    void Habilitar_Edicion_Config();
    void Deshabilitar_Edicion_Config();
    // True when the page may be left; while editing it asks whether to cancel the edit.
    bool Confirmar_Fin_Edicion_Config();
    bool Validar_Ips_Autorizadas();
    bool Validar_Ips_Bloqueadas();
    bool Editando() const;

    // Action handlers; failures go to the error reporter.
    void AccEditarConfigExecute();
    void AccSalvarConfigExecute();
    void AccCancelarConfigExecute();
    void SelectTempFilesDirButtonClick();

    QToolBar* ToolBar3;
    QWidget* PanelConfigServidor;
    QLineEdit* TimeoutEdit;
    QLineEdit* DeadSessionExpiresEdit;
    QLineEdit* DeadSessionIntervalEdit;
    QLineEdit* MaxDeadSessionsEdit;
    QLineEdit* TempDirectoryEdit;
    QToolButton* SelectTempFilesDirButton;
    QPlainTextEdit* AuthorizedAddressesMemo;
    QPlainTextEdit* BlockedAddressesMemo;

private:
    void crearBarra();
    void crearPanel();
    void salvar();
    // Ends the edit with the server's values, or with the last values read when
    // the server cannot be asked (the failure is reported) or the link is
    // already lost (nothing more is reported).
    void cancelar();
    void ponerEstado(tEstadoConfig estado);
    bool validarLista(QPlainTextEdit* memo, bool* conAsterisco);
    zel::RemoteSession& sesion() const;
    QLineEdit* campo(const QString& nombre, const QString& etiqueta, int maximo, const QString& unidad,
                     class QGridLayout* rejilla, int fila);

    tEnlaceConfig enlace_;
    tEstadoConfig estadoPropio_ = ecNoEditando;
    bool loginsDenegadosPropio_ = false;
    quint16 maxConexionesPropio_ = 0;
    zel::RemoteServerConfig ultimaLeida_;
};
