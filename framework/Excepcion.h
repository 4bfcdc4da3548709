#pragma once
// The error reporter: turns a failure into a readable message in the message
// dialog and appends it to the error log beside the program.
//
// Classes: zel::EngineError with a code is an engine error (ceMotor), without
// one a data-access error (ceBaseDatos) like tErrorBaseDatos; anything else is
// general (ceGeneral) with the code of tErrorEntradaSalida or std::system_error,
// or else the last system error (errno, 2 counting as none).

#include <QDateTime>
#include <QObject>
#include <QString>
#include <exception>

enum tClaseError { ceNinguna, ceGeneral, ceBaseDatos, ceMotor };

// A database error of the data-access layer; codigo 0 when it has none.
class tErrorBaseDatos : public std::exception {
public:
    explicit tErrorBaseDatos(QString mensaje, qint32 codigo = 0)
        : mensaje_(std::move(mensaje)), utf8_(mensaje_.toUtf8()), codigo_(codigo) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    QString mensaje() const { return mensaje_; }
    qint32 codigo() const { return codigo_; }

private:
    QString mensaje_;
    QByteArray utf8_;
    qint32 codigo_;
};

// An input/output failure with its system error code.
class tErrorEntradaSalida : public std::exception {
public:
    tErrorEntradaSalida(QString mensaje, qint32 codigo)
        : mensaje_(std::move(mensaje)), utf8_(mensaje_.toUtf8()), codigo_(codigo) {}
    const char* what() const noexcept override { return utf8_.constData(); }
    QString mensaje() const { return mensaje_; }
    qint32 codigo() const { return codigo_; }

private:
    QString mensaje_;
    QByteArray utf8_;
    qint32 codigo_;
};

// The text appended to a code of the class, or an empty text.
QString TextoCodigoError(tClaseError clase, qint32 codigo);

// "Adminempleadoszel_errores.txt" for a program file "AdminEmpleadosZel(.exe)".
QString NombreFicheroLog(const QString& ficheroPrograma);

class tExcepcion {
public:
    tExcepcion();

    bool fRegistrar = true;

    // Classifies, shows and logs one exception, then clears it.
    void Informar(const std::exception_ptr& excepcion, const QString& mensajeUsuario = QString());
    void Informar(const std::exception& excepcion, const QString& mensajeUsuario = QString());
    void Clasificar(const std::exception_ptr& excepcion, const QString& mensajeUsuario);
    void Clasificar(const std::exception& excepcion, const QString& mensajeUsuario);
    void MostrarError();
    void Limpiar() { fClase_ = ceNinguna; }
    bool HayError() const { return fClase_ != ceNinguna; }
    // Appends one entry for the last classified error; never throws.
    void GrabarLog(const QString& mensajeUsuario);
    // The handler of exceptions that escape an event handler.
    void ExcepcionAplicacion(QObject* emisor, const std::exception_ptr& excepcion);

    tClaseError clase() const { return fClase_; }
    qint32 codigo() const { return fCodigo_; }
    QString mensajeUsuario() const { return fMensajeUsuario_; }
    QString textoExcepcion() const { return fTextoExcepcion_; }
    // Header and body as MostrarError shows them.
    QString TextoError() const;

    // The bytes of one log entry.
    QByteArray EntradaLog(const QString& mensajeUsuario, const QDateTime& momento) const;

    // The log file; beside the program unless set.
    QString FicheroLog() const;
    void PonerFicheroLog(const QString& ruta) { ficheroLog_ = ruta; }

private:
    void mostrarYLimpiar();

    tClaseError fClase_ = ceNinguna;
    qint32 fCodigo_ = 0;
    QString fMensajeUsuario_;
    QString fTextoExcepcion_;
    QString ficheroLog_;
};

// The program's reporter; created by the framework's start-up.
tExcepcion* ExcepcionGlobal();

// Reports a caught exception with a message of the caller's own:
//   catch (const std::exception& e) { Informar(e, "Repair Table: " + nombre); }
//   catch (...) { Informar(std::current_exception(), ...); }
void Informar(const std::exception_ptr& excepcion, const QString& mensajeUsuario = QString());
void Informar(const std::exception& excepcion, const QString& mensajeUsuario = QString());
// Appends a log entry for the last classified error with the caller's message.
void GrabarLog(const QString& mensajeUsuario);
