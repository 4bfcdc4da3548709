/*
 * The hooks live in one function-local static made on first use. Each call goes to the installed
 * function, or, when that member is empty, to the Avisos notices; processPendingMessages then does
 * nothing.
 */
#include "archive/EngineHooks.h"

#include "core/Avisos.h"

#include <utility>

namespace zel::archive {

namespace {

EngineHooks& current()
{
    static EngineHooks hooks;
    return hooks;
}

} // namespace

EngineHooks installEngineHooks(EngineHooks hooks)
{
    return std::exchange(current(), std::move(hooks));
}

bool askForDisk(const QString& text)
{
    if (current().diskPrompt)
        return current().diskPrompt(text);
    return PreguntarAviso(QString(), text, true, avInformacion, baAceptarCancelar);
}

void showErrorDialog(const QString& text)
{
    if (current().errorDialog)
        current().errorDialog(text);
    else
        MostrarAviso(QString(), text, avError);
}

void processPendingMessages()
{
    if (current().processMessages)
        current().processMessages();
}

} // namespace zel::archive
