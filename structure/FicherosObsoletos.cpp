#include "structure/FicherosObsoletos.h"

#include "framework/Excepcion.h"
#include "framework/core/Ficheros.h"

#include <stdexcept>

bool Borrar_Ficheros_Obsoletos(const QString& carpeta, const QString& patron)
{
    static const char* const extensiones[] = {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"};
    for (const char* extension : extensiones) {
        const QString mascara = patron + QLatin1String(extension);
        if (!BorrarFicheros(carpeta, mascara)) {
            Informar(std::runtime_error("Cannot delete every file " + mascara.toStdString() + " in " +
                                        carpeta.toStdString()),
                     QStringLiteral("Error deleting obsolete database files"));
            return false;
        }
    }
    return true;
}
