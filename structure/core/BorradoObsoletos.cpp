#include "structure/core/BorradoObsoletos.h"

#include "core/Ficheros.h"

QString Borrar_Obsoletos(const QString& carpeta, const QString& patron)
{
    static const char* const extensiones[] = {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"};
    for (const char* extension : extensiones) {
        const QString mascara = patron + QLatin1String(extension);
        if (!BorrarFicheros(carpeta, mascara))
            return mascara;
    }
    return QString();
}
