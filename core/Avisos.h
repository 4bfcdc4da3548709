#pragma once
// Notices and questions as seen from code that links no widgets.
//
// The message dialog of the window framework installs itself here at start-up;
// until then (and in programs without windows) notices go to the standard
// error stream and questions take their default answer. Tests install their
// own handler to answer and record what the program asks.

#include <QString>
#include <functional>

enum tTipoAviso { avError, avInformacion, avAdvertencia, avConfirmacion };
enum tBotonesAviso { baSiNo, baAceptarCancelar, baAceptar };

struct tManejadorAvisos {
    // Shows a notice; returns when the user has closed it.
    std::function<void(const QString& titulo, const QString& texto, tTipoAviso tipo)> mostrar;
    // Asks a question; returns true for the affirmative answer (Yes / OK).
    std::function<bool(const QString& titulo, const QString& texto, bool defectoSegundo, tTipoAviso tipo,
                       tBotonesAviso botones)>
        preguntar;
};

// Replaces the current handler and returns the previous one.
tManejadorAvisos InstalarManejadorAvisos(tManejadorAvisos manejador);

void MostrarAviso(const QString& titulo, const QString& texto, tTipoAviso tipo);
// True for the first button (Yes / Accept). defectoSegundo makes the second
// button (No / Cancel) the default one; without a handler the default answers.
bool PreguntarAviso(const QString& titulo, const QString& texto, bool defectoSegundo, tTipoAviso tipo,
                    tBotonesAviso botones);

// The caption itself, or the kind's caption ("Error", "Information", "Warning",
// "Confirmation") when it is empty; "Error" for a value outside the kinds.
QString TituloAviso(const QString& titulo, tTipoAviso tipo);

// The standard record questions of data-entry dialogs (default answer No).
bool ConfirmarCancelarCambios();
bool ConfirmarBorrarRegistro(const QString& nombre);
