/*
 * Turns a caught exception into a class, a code and a text, shows them in the message dialog and
 * appends an entry to an error log. Clasificar fills the reporter's fields, and TextoError builds
 * the shown text from them. MostrarError shows that text and also logs when fRegistrar is set;
 * Limpiar then resets the class so HayError turns false. Informar runs these steps in that order,
 * and the free functions forward to the shared reporter from ExcepcionGlobal. Database and engine
 * codes can add a fixed explanation from one of two lookup tables.
 */
#include "framework/Excepcion.h"

#include "core/Avisos.h"
#include "core/Cp1252.h"
#include "core/FileError.h"
#include "core/FormatosPrograma.h"
#include "core/Programa.h"
#include "core/Rutas.h"
#include "core/Texto.h"
#include "engine/EngineError.h"
#include "framework/DialogosSistema.h"
#include "framework/NombresSistema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

struct tTextoCodigo {
    qint32 codigo;
    const char* texto;
};

// Explanations for data-access codes; buscar consults this table only for ceBaseDatos.
const tTextoCodigo kTablaBaseDatos[] = {
    {8708, "The record you are trying to access has been deleted"},
    {8709, "Record not found"},
    {8710, "Record not found"},
    {9217, "An error has occurred while reading"},
    {9218, "An error has occurred while writing"},
    {9219, "We can not access a folder"},
    {9220, "The record can not be deleted"},
    {9729, "There is another record with the same key values"},
    {10241, "This record is being modified by another user"},
    {10501, "You are not authorized to modify the database"},
};

// Explanations for engine codes; a code missing from its table gets the generic form instead.
const tTextoCodigo kTablaMotor[] = {
    {8708, "The record you are trying to access has been deleted"},
    {8710, "Record not found"},
    {9217, "An error has occurred while reading"},
    {9218, "An error has occurred while writing"},
    {9729, "There is another record with the same key values"},
    {10241, "This record is being modified by another user"},
    {10258, "This record is being modified by another user"},
    {11013, "The database cannot be opened because it is being used by another user."},
    {11276, "The connection to the database server has been lost."},
    {11280, "The connection to the database server cannot be established due to one of these reasons:\r\r"
            "* The server is not running.\r* The server is not active.\r"
            "* Incorrect IP address or incorrect connection port.\r\r"
            "To get more information, please check the program help about Connecting to the Server."},
    {11281, "The connection to the database server cannot be established. Currently the server is not accepting "
            "new logins.\r\rPlease, contact the system administrator to get more information."},
    {11282, "The connection to the server cannot be stablished because the maximum number of simultaneous "
            "connections has been reached."},
    {11283, "A connection to the server is not allowed from this computer"},
    {11287, "The connection to the database server cannot be established due to incorrect user name or password."},
    {11288, "You are not authorized to perform this operation.\r\rPlease, contact the system administrator if you "
            "want to perform such an action in the future."},
    {11289, "The selected user is not authorized to connect to the database server through the administration "
            "port."},
    {11308, "An invalid or unknown request was made to the database server."},
    // Refusals of our own server.
    {11320, "Too many failed logins have been made from this computer or for this user. Please, wait a moment "
            "before trying again."},
    {11321, "The last administrator account of the database server cannot be deleted or lose its administration "
            "right."},
    {11322, "The change has not been made because it would refuse the connections of the computer you are "
            "administering the server from."},
    {11323, "The database server does not have enough memory for this request now. Please, try again later."},
};

// Linear search in which the first match wins; a missing code gives an empty text.
template <std::size_t N>
QString buscar(const tTextoCodigo (&tabla)[N], qint32 codigo)
{
    for (const tTextoCodigo& t : tabla)
        if (t.codigo == codigo)
            return QString::fromLatin1(t.texto);
    return QString();
}

struct tClasificacion {
    tClaseError clase = ceGeneral;
    qint32 codigo = 0;
    QString texto;
};

// errno 2 is reported as 0, so it never adds a code line or the generic form to the message.
qint32 ultimoErrorSistema()
{
    const int ultimo = errno;
    return ultimo == 2 ? 0 : ultimo;
}

tClasificacion clasificar(const std::exception& e, qint32 codigoSistema)
{
    // When an exception derives from more than one of these types, the order of the casts decides
    // its class.
    if (auto* motor = dynamic_cast<const zel::EngineError*>(&e))
        // Without a code it is a table or field error of the data-access kind.
        return {motor->code() != 0 ? ceMotor : ceBaseDatos, motor->code(), motor->message()};
    if (auto* datos = dynamic_cast<const tErrorBaseDatos*>(&e))
        return {ceBaseDatos, datos->codigo(), datos->mensaje()};
    if (auto* es = dynamic_cast<const tErrorEntradaSalida*>(&e))
        return {ceGeneral, es->codigo(), es->mensaje()};
    if (auto* fichero = dynamic_cast<const zel::FileError*>(&e))
        return {ceGeneral, fichero->code(), fichero->message()};
    if (auto* sistema = dynamic_cast<const std::system_error*>(&e))
        return {ceGeneral, sistema->code().value(), QString::fromLocal8Bit(e.what())};
    // Any other standard exception takes its code from errno as read when the report began.
    return {ceGeneral, codigoSistema, QString::fromUtf8(e.what())};
}

tClasificacion clasificar(const std::exception_ptr& excepcion)
{
    // errno is read first, before rethrowing and before any text is built, so nothing this call
    // does can change the value used.
    const qint32 codigoSistema = ultimoErrorSistema();
    try {
        if (excepcion)
            std::rethrow_exception(excepcion);
        // A null pointer still counts as an error of class ceGeneral, with an empty text.
        return {ceGeneral, codigoSistema, QString()};
    } catch (const std::exception& e) {
        return clasificar(e, codigoSistema);
    } catch (...) {
        return {ceGeneral, codigoSistema, QStringLiteral("Unknown exception")};
    }
}

QString formaGenerica(const QString& texto, qint32 codigo)
{
    // Example: text "Disk full" and code 28 give "Disk full", a blank line, then " with the error
    // code 28".
    return QStringLiteral("%1\r\r with the error code %2").arg(texto).arg(codigo);
}

} // namespace

QString TextoCodigoError(tClaseError clase, qint32 codigo)
{
    if (clase == ceBaseDatos)
        return buscar(kTablaBaseDatos, codigo);
    if (clase == ceMotor)
        return buscar(kTablaMotor, codigo);
    return QString();
}

QString NombreFicheroLog(const QString& ficheroPrograma)
{
    const QFileInfo programa(ficheroPrograma);
    QString nombre = programa.fileName();
    // Drops the last suffix and its dot. For "AdminEmpleadosZel.exe" the suffix is "exe", so 4
    // characters go, leaving "AdminEmpleadosZel" before "_Errores.txt" is added.
    if (!programa.suffix().isEmpty())
        nombre.chop(programa.suffix().size() + 1);
    return PrimeraMayuscula(MinusculasEsp(nombre + QLatin1String("_Errores.txt")));
}

tExcepcion::tExcepcion() = default;

void tExcepcion::Clasificar(const std::exception& excepcion, const QString& mensajeUsuario)
{
    const tClasificacion resultado = clasificar(excepcion, ultimoErrorSistema());
    fClase_ = resultado.clase;
    fCodigo_ = resultado.codigo;
    fMensajeUsuario_ = mensajeUsuario;
    fTextoExcepcion_ = resultado.texto;
}

void tExcepcion::Clasificar(const std::exception_ptr& excepcion, const QString& mensajeUsuario)
{
    const tClasificacion resultado = clasificar(excepcion);
    fClase_ = resultado.clase;
    fCodigo_ = resultado.codigo;
    fMensajeUsuario_ = mensajeUsuario;
    fTextoExcepcion_ = resultado.texto;
}

QString tExcepcion::TextoError() const
{
    const QString cabecera = fMensajeUsuario_.isEmpty() ? QStringLiteral("The following error has occurred:\r\r")
                                                        : fMensajeUsuario_ + QLatin1String("\r\r");
    QString cuerpo;
    // Code 0 shows the text alone, and a general code uses the generic form. A database or engine
    // code adds its table text below the exception text, falling back to the generic form when the
    // table lacks the code. Example: ceMotor 11276 shows the engine's message, a blank line, then
    // "The connection to the database server has been lost."
    if (fCodigo_ == 0) {
        cuerpo = fTextoExcepcion_;
    } else if (fClase_ == ceGeneral) {
        cuerpo = formaGenerica(fTextoExcepcion_, fCodigo_);
    } else {
        const QString tabla = TextoCodigoError(fClase_, fCodigo_);
        cuerpo = tabla.isEmpty() ? formaGenerica(fTextoExcepcion_, fCodigo_)
                                 : fTextoExcepcion_ + QLatin1String("\r\r") + tabla;
    }
    return cabecera + cuerpo;
}

void tExcepcion::MostrarError()
{
    if (!HayError())
        return;
    MostrarAviso(QStringLiteral("Error"), TextoError(), avError);
    // The user message gets a trailing CR before logging, so its log line ends in CR CR LF.
    if (fRegistrar)
        GrabarLog(fMensajeUsuario_.isEmpty() ? QString() : fMensajeUsuario_ + QLatin1Char('\r'));
}

void tExcepcion::Informar(const std::exception& excepcion, const QString& mensajeUsuario)
{
    Clasificar(excepcion, mensajeUsuario);
    mostrarYLimpiar();
}

void tExcepcion::Informar(const std::exception_ptr& excepcion, const QString& mensajeUsuario)
{
    Clasificar(excepcion, mensajeUsuario);
    mostrarYLimpiar();
}

void tExcepcion::mostrarYLimpiar()
{
    // The guard clears the class even when showing or logging throws, so a failed report does not
    // leave HayError true.
    const auto limpiar = qScopeGuard([this] { Limpiar(); });
    MostrarError();
}

void tExcepcion::ExcepcionAplicacion(QObject*, const std::exception_ptr& excepcion)
{
    Informar(excepcion, QString());
}

QString tExcepcion::FicheroLog() const
{
    // A path set with PonerFicheroLog wins; otherwise the folder comes from Carpeta_Aplicacion and
    // the name from the executable.
    if (!ficheroLog_.isEmpty())
        return ficheroLog_;
    return Combinar_Ruta(Carpeta_Aplicacion(), NombreFicheroLog(zel::executablePath()));
}

QByteArray tExcepcion::EntradaLog(const QString& mensajeUsuario, const QDateTime& momento) const
{
    const QString identidad = QLatin1String("   Pc: ") + NombreEquipo() + QLatin1String(", Usuario: ") +
                              NombreUsuarioWindows();
    // Each entry begins with "***** ", the time, the computer name and the user name, and its
    // lines end in CR LF. The user-message line appears only for a non-empty message, and the code
    // line only for a non-zero code.
    QString texto = QLatin1String("***** ") + zel::dateTimeToText(momento) + identidad + QLatin1String("\r\n");
    if (!mensajeUsuario.isEmpty())
        texto += QLatin1String("Mensaje de usuario: ") + mensajeUsuario + QLatin1String("\r\n");
    texto += fTextoExcepcion_ + QLatin1String("\r\n");
    if (fCodigo_ != 0)
        texto += QStringLiteral("C\u00f3digo de Error: ") + QString::number(fCodigo_) + QLatin1String("\r\n");
    return zel::toCp1252(texto);
}

void tExcepcion::GrabarLog(const QString& mensajeUsuario)
{
    try {
        // Built once, so every retry writes the same entry with the same time.
        const QByteArray entrada = EntradaLog(mensajeUsuario, QDateTime::currentDateTime());
        const QString ruta = FicheroLog();
        int intentos = 0;
        for (;;) {
            QFile fichero(ruta);
            // Only an open, a complete write and a successful flush count as written; a failed
            // QFile is closed by its destructor at the end of the pass.
            if (fichero.open(QIODevice::WriteOnly | QIODevice::Append) && fichero.write(entrada) == entrada.size() &&
                fichero.flush()) {
                fichero.close();
                return;
            }
            ++intentos;
            // Three attempts at most: after the first and second failures the user is asked
            // whether to retry, and after the third the entry is dropped without asking.
            if (intentos >= 3)
                return;
            if (!zel::askPlainQuestion(
                    QStringLiteral("Writing error message to file"),
                    QStringLiteral("Cannot write to the error messages file.?Do you want to retry once more?")))
                return;
        }
    } catch (...) {
        // The log never raises anything to its caller.
    }
}

tExcepcion* ExcepcionGlobal()
{
    // One reporter for the program, built on the first call and returned by every call after it.
    static tExcepcion reporter;
    return &reporter;
}

void Informar(const std::exception_ptr& excepcion, const QString& mensajeUsuario)
{
    ExcepcionGlobal()->Informar(excepcion, mensajeUsuario);
}

void Informar(const std::exception& excepcion, const QString& mensajeUsuario)
{
    ExcepcionGlobal()->Informar(excepcion, mensajeUsuario);
}

// Logs whatever the shared reporter classified last; Limpiar resets only the class, so the code
// and texts are still there after Informar.
void GrabarLog(const QString& mensajeUsuario)
{
    ExcepcionGlobal()->GrabarLog(mensajeUsuario);
}
