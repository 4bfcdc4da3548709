/*
 * Wraps Borrar_Obsoletos with error reporting: an empty mask means success, otherwise the first
 * failing mask and the folder are reported through Informar.
 */
#include "structure/FicherosObsoletos.h"

#include "framework/Excepcion.h"
#include "structure/core/BorradoObsoletos.h"

#include <cerrno>

bool Borrar_Ficheros_Obsoletos(const QString& carpeta, const QString& patron)
{
    const QString mascara = Borrar_Obsoletos(carpeta, patron);
    if (mascara.isEmpty())
        return true;
    Informar(tErrorEntradaSalida(QStringLiteral("Cannot delete every file %1 in %2").arg(mascara, carpeta), errno),
             QStringLiteral("Error deleting obsolete database files"));
    return false;
}
