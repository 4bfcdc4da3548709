#include "app/GanchosArchivo.h"

#include "archive/EngineHooks.h"
#include "framework/DialogosSistema.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

namespace {

// The engine asks after every chunk (thousands a second); the windows stay
// alive with a hundred passes a second, and the work is not slowed by the rest.
constexpr qint64 kIntervaloMensajes = 10;

} // namespace

void InstalarGanchosArchivo()
{
    zel::archive::EngineHooks ganchos;
    ganchos.diskPrompt = [](const QString& texto) { return zel::askPlainOkCancel(texto); };
    ganchos.errorDialog = [](const QString& texto) { zel::showPlainError(texto); };
    ganchos.processMessages = [ultimo = std::make_shared<QElapsedTimer>()] {
        if (ultimo->isValid() && ultimo->elapsed() < kIntervaloMensajes)
            return;
        QCoreApplication::processEvents();
        ultimo->start();
    };
    zel::archive::installEngineHooks(std::move(ganchos));
}
