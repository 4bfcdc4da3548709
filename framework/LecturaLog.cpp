#include "framework/LecturaLog.h"

#include "core/ControlEscapes.h"
#include "core/Cp1252.h"

#include <QFile>

#include <algorithm>

namespace {

const QByteArray kCabecera = QByteArrayLiteral("***** ");
const QString kEquipo = QStringLiteral("   Pc: ");
const QString kUsuario = QStringLiteral(", Usuario: ");

// The header "***** <date>   Pc: <computer>, Usuario: <user>"; a header of
// another shape keeps its text as the date.
tEntradaLog entradaDeCabecera(const QString& cabecera)
{
    tEntradaLog entrada;
    const qsizetype equipo = cabecera.indexOf(kEquipo);
    if (equipo < 0) {
        entrada.fecha = cabecera.trimmed();
        return entrada;
    }
    entrada.fecha = cabecera.left(equipo).trimmed();
    const QString resto = cabecera.mid(equipo + kEquipo.size());
    const qsizetype usuario = resto.lastIndexOf(kUsuario);
    if (usuario < 0) {
        entrada.equipo = resto.trimmed();
    } else {
        entrada.equipo = resto.left(usuario).trimmed();
        entrada.usuario = resto.mid(usuario + kUsuario.size()).trimmed();
    }
    return entrada;
}

// Message text: lone carriage returns are line breaks too.
QString textoMensaje(QByteArrayView bytes)
{
    QString texto = zel::fromCp1252(bytes);
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(u'\r', u'\n');
    // Bytes that are no text (NUL, the code page's undefined ones) are shown as such.
    for (QChar& c : texto)
        if ((c.unicode() < 0x20 && c != u'\n' && c != u'\t') || (c.unicode() >= 0x80 && c.unicode() <= 0x9F))
            c = QChar::ReplacementCharacter;
    while (!texto.isEmpty() && texto.back().isSpace())
        texto.chop(1);
    return texto;
}

// A header begins a line; after bytes of a damaged write (NULs) it begins one too.
bool empiezaEntrada(QByteArrayView bytes, qsizetype posicion)
{
    if (posicion > 0 && bytes[posicion - 1] != '\n' && bytes[posicion - 1] != '\r' && bytes[posicion - 1] != '\0')
        return false;
    return bytes.sliced(posicion).startsWith(kCabecera);
}

} // namespace

QString tEntradaLog::Texto() const
{
    QStringList campos{fecha, usuario, equipo, mensaje};
    return campos.join(QLatin1String("\t"));
}

QList<tEntradaLog> AnalizarLogErrores(QByteArrayView bytes, bool principioCortado)
{
    QList<tEntradaLog> entradas;
    // Entry starts: a "***** " at the beginning of a line.
    QList<qsizetype> inicios;
    for (qsizetype i = bytes.indexOf(kCabecera); i >= 0; i = bytes.indexOf(kCabecera, i + 1))
        if (empiezaEntrada(bytes, i))
            inicios.append(i);
    // Text before the first entry: the rest of an entry cut by the reading, or
    // stray text at the head of the file, kept so that nothing is hidden.
    const qsizetype primero = inicios.isEmpty() ? bytes.size() : inicios.first();
    if (!principioCortado) {
        const QString suelto = textoMensaje(bytes.first(primero));
        if (!suelto.trimmed().isEmpty())
            entradas.append(tEntradaLog{{}, {}, {}, suelto});
    }
    for (qsizetype n = 0; n < inicios.size(); ++n) {
        const qsizetype inicio = inicios[n] + kCabecera.size();
        const qsizetype fin = n + 1 < inicios.size() ? inicios[n + 1] : bytes.size();
        const QByteArrayView entrada = bytes.sliced(inicio, fin - inicio);
        qsizetype finCabecera = entrada.indexOf('\n');
        if (finCabecera < 0)
            finCabecera = entrada.size();
        tEntradaLog leida = entradaDeCabecera(textoMensaje(entrada.first(finCabecera)));
        if (finCabecera < entrada.size())
            leida.mensaje = textoMensaje(entrada.sliced(finCabecera + 1));
        entradas.append(leida);
    }
    std::reverse(entradas.begin(), entradas.end());
    return entradas;
}

tLecturaLog LeerLogErrores(const QString& ruta, qint64 maxBytes)
{
    tLecturaLog lectura;
    QFile fichero(ruta);
    if (!fichero.exists())
        return lectura;
    if (!fichero.open(QIODevice::ReadOnly)) {
        lectura.error = fichero.errorString();
        return lectura;
    }
    const qint64 tamano = fichero.size();
    // One byte before the part read tells whether it begins a line.
    const qint64 inicio = std::max<qint64>(0, tamano - std::max<qint64>(0, maxBytes) - 1);
    if (inicio > 0 && !fichero.seek(inicio)) {
        lectura.error = fichero.errorString();
        return lectura;
    }
    const QByteArray bytes = fichero.read(tamano - inicio);
    if (bytes.size() != tamano - inicio && fichero.error() != QFileDevice::NoError) {
        lectura.error = fichero.errorString();
        return lectura;
    }
    lectura.recortado = inicio > 0;
    lectura.entradas = AnalizarLogErrores(bytes, lectura.recortado);
    return lectura;
}

QList<tEntradaLog> AnalizarLogServidor(const QStringList& lineas)
{
    QList<tEntradaLog> entradas;
    entradas.reserve(lineas.size());
    for (auto it = lineas.crbegin(); it != lineas.crend(); ++it) {
        // The server writes its lines escaped; a control character left in
        // one (an older log) is shown as an escape too, never as a line break.
        const QString linea = escapeControls(*it, false);
        const qsizetype espacio = linea.indexOf(u' ');
        tEntradaLog entrada;
        // A line that does not start with its time keeps it all as the message.
        const bool conFecha = espacio >= 10 && linea.at(0).isDigit() && linea.at(4) == u'-';
        if (conFecha) {
            entrada.fecha = linea.left(espacio);
            entrada.fecha.replace(u'T', u' ');
            entrada.mensaje = linea.mid(espacio + 1);
        } else {
            entrada.mensaje = linea;
        }
        entradas.append(entrada);
    }
    return entradas;
}
