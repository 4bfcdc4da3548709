/*
 * Sets up and closes down the framework around the application object. It also makes the
 * application report exceptions from event handlers instead of letting them end the program.
 * IniciarFramework runs before any window exists, and TerminarFramework runs after exec returns.
 */
#include "framework/Aplicacion.h"

#include "core/ErrorReporter.h"
#include "framework/DialogosSistema.h"
#include "framework/Estilo.h"
#include "framework/Excepcion.h"
#include "framework/FormAvisos.h"
#include "framework/FormBase.h"
#include "framework/Idioma.h"

#include <QTextStream>
#include <exception>

namespace zel {

Aplicacion::Aplicacion(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool Aplicacion::notify(QObject* receptor, QEvent* evento)
{
    try {
        return QApplication::notify(receptor, evento);
    } catch (...) {
        const std::exception_ptr excepcion = std::current_exception();
        // The report runs inside its own try block, so an exception from the reporter cannot leave
        // notify. It only produces a line on standard error.
        try {
            ExcepcionGlobal()->ExcepcionAplicacion(receptor, excepcion);
        } catch (...) {
            // The report itself failed: leave at least a trace.
            QTextStream(stderr) << "Unreported error in an event handler\n";
        }
        // Returning false tells Qt that the event was not handled.
        return false;
    }
}

bool IniciarFramework()
{
    InstalarEstilo();
    PonerEstiloActivo(true);
    ExcepcionGlobal()->fRegistrar = true;
    InstalarFormAvisos();
    installErrorReporter([](const std::exception& error, const QString& mensaje) { Informar(error, mensaje); });
    QString detalle;
    try {
        // Opening the language database is the only step here that can stop start-up. If it fails,
        // control reaches the message below with the exception's text.
        AbrirIdioma(true);
        return true;
    } catch (const std::exception& e) {
        detalle = QString::fromUtf8(e.what());
    } catch (...) {
        detalle = QStringLiteral("Unknown error");
    }
    showPlainMessage(QStringLiteral("The language database of the program could not be opened:\r\r%1\r\r%2\r\r"
                                    "The program cannot start without it. Please reinstall the program or "
                                    "restore this file from a backup.")
                         .arg(FicheroIdioma(), detalle));
    return false;
}

void TerminarFramework()
{
    CerrarIdioma();
}

} // namespace zel
