#include "structure/FicherosObsoletos.h"

#include "framework/Excepcion.h"
#include "structure/core/BorradoObsoletos.h"

#include <stdexcept>

bool Borrar_Ficheros_Obsoletos(const QString& carpeta, const QString& patron)
{
    const QString mascara = Borrar_Obsoletos(carpeta, patron);
    if (mascara.isEmpty())
        return true;
    Informar(std::runtime_error("Cannot delete every file " + mascara.toStdString() + " in " + carpeta.toStdString()),
             QStringLiteral("Error deleting obsolete database files"));
    return false;
}
