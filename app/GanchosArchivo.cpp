#include "app/GanchosArchivo.h"

#include "archive/EngineHooks.h"
#include "framework/DialogosSistema.h"

#include <QCoreApplication>

void InstalarGanchosArchivo()
{
    zel::archive::EngineHooks ganchos;
    ganchos.diskPrompt = [](const QString& texto) { return zel::askPlainOkCancel(texto); };
    ganchos.errorDialog = [](const QString& texto) { zel::showPlainError(texto); };
    ganchos.processMessages = [] { QCoreApplication::processEvents(); };
    zel::archive::installEngineHooks(std::move(ganchos));
}
