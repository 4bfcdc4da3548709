/*
 * Keeps one process-wide handler in a function-local static; MostrarAviso and PreguntarAviso call
 * its members when they are set, and otherwise write to the standard error stream, with questions
 * taking their default answer. InstalarManejadorAvisos swaps the handler, and the record questions
 * are built on PreguntarAviso.
 */
#include "core/Avisos.h"

#include <QTextStream>
#include <utility>

namespace {

tManejadorAvisos& manejadorActual()
{
    // Created on first use, so the handler exists even when it is called during the static
    // initialisation of other files.
    static tManejadorAvisos manejador;
    return manejador;
}

void escribirEnConsola(const QString& titulo, const QString& texto)
{
    QTextStream err(stderr);
    if (!titulo.isEmpty())
        err << titulo << ": ";
    // Texts use \r as a line break, as in ConfirmarBorrarRegistro; on the console it becomes \n.
    err << QString(texto).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
}

} // namespace

tManejadorAvisos InstalarManejadorAvisos(tManejadorAvisos manejador)
{
    return std::exchange(manejadorActual(), std::move(manejador));
}

void MostrarAviso(const QString& titulo, const QString& texto, tTipoAviso tipo)
{
    const auto& m = manejadorActual();
    if (m.mostrar)
        m.mostrar(titulo, texto, tipo);
    else
        escribirEnConsola(titulo, texto);
}

bool PreguntarAviso(const QString& titulo, const QString& texto, bool defectoSegundo, tTipoAviso tipo,
                    tBotonesAviso botones)
{
    const auto& m = manejadorActual();
    if (m.preguntar)
        return m.preguntar(titulo, texto, defectoSegundo, tipo, botones);
    escribirEnConsola(titulo, texto);
    // The default answer: defectoSegundo true answers No (false).
    return !defectoSegundo;
}

QString TituloAviso(const QString& titulo, tTipoAviso tipo)
{
    if (!titulo.isEmpty())
        return titulo;
    switch (tipo) {
    case avInformacion:
        return QStringLiteral("Information");
    case avAdvertencia:
        return QStringLiteral("Warning");
    case avConfirmacion:
        return QStringLiteral("Confirmation");
    case avError:
    default:
        return QStringLiteral("Error");
    }
}

bool ConfirmarCancelarCambios()
{
    return PreguntarAviso(QStringLiteral("Cancel modifications"),
                          QStringLiteral("Do you want to CANCEL the modifications made to this record?"),
                          true, avConfirmacion, baSiNo);
}

bool ConfirmarBorrarRegistro(const QString& nombre)
{
    QString texto = QStringLiteral("Do you want to DELETE this record?");
    // A name such as Smith is added after two line breaks, in quotes.
    if (!nombre.isEmpty())
        texto += QLatin1String("\r\r\"") + nombre + QLatin1Char('"');
    return PreguntarAviso(QStringLiteral("Delete record"), texto, true, avConfirmacion, baSiNo);
}
