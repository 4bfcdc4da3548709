#pragma once
// A scripted application user: "zeltool user" holding a session on the
// server's normal port until it is stopped, killed or cut off.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace zeltest {

class ServerProcess;

class UsuarioGuion {
public:
    struct Opciones {
        QString usuario;
        QString clave;
        bool cifrado = false;
        bool ping = false; // notices a cut link within about a second and ends with its error
    };

    UsuarioGuion(const ServerProcess& servidor, const Opciones& opciones);
    ~UsuarioGuion();
    UsuarioGuion(const UsuarioGuion&) = delete;
    UsuarioGuion& operator=(const UsuarioGuion&) = delete;

    // Waits until the session is open; false when the login failed (see errores()).
    bool abierta();
    // Ends the process without a logout: the server keeps a disconnected session.
    void matar();
    // Waits for the process to end by itself; false when it is still running.
    bool terminado(int esperaMs);
    int codigoSalida() const { return proceso_->exitCode(); }
    QString errores();

private:
    std::unique_ptr<QProcess> proceso_;
    QString salida_;
    QString errores_;
};

} // namespace zeltest
