/*
 * Derives the options file's path and the server's file names from the executable's name and the
 * first command-line argument, and locates the data, server and temporary folders under the
 * installation folder. Inicializar_Comun must run before anything that uses those names. The
 * temporary folder is emptied only when no recovery journal is in it.
 */
#include "settings/Comun.h"

#include "core/Ficheros.h"
#include "core/Programa.h"
#include "core/RecoveryJournal.h"
#include "core/Rutas.h"
#include "core/Texto.h"
#include "settings/ConstantesAdmin.h"
#include "settings/Opciones.h"
#include "settings/Ubicaciones.h"

#include <QDir>

QString Fichero_Opciones;
bool Primera_Ejecucion = false;
QString Fichero_Servidor;
QString Ini_Servidor;

namespace {
bool argumentoLocal = false;
}

bool Argumento_Local()
{
    return argumentoLocal;
}

void Inicializar_Comun(const QStringList& argumentos)
{
    // Saving stays off during start-up, so the defaults set here are not written; Leer_Opciones
    // turns it on later.
    Guardar_Permitido = false;
    const QString nombreOpciones =
        PrimeraMayuscula(MinusculasEsp(zel::replaceExtension(NombrePrograma(true), QStringLiteral(".opc"))));
    // The user folders are created before the options path is built inside one of them.
    Crear_Carpetas_Usuario();
    Fichero_Opciones = Combinar_Ruta(Carpeta_Configuracion(), nombreOpciones);
    // Tested before anything can write the options file.
    Primera_Ejecucion = !Existe_Fichero(Fichero_Opciones);
    Opciones_Por_Defecto(false);
    // Executables carry no extension here, so the configuration file adds one.
    argumentoLocal = !argumentos.isEmpty() && argumentos.first().toLower() == QLatin1String("local");
    if (argumentoLocal)
        Fichero_Servidor = QStringLiteral("Dbsrvr");
    else
        Fichero_Servidor = QStringLiteral("Dbsrvr_ZELEmployeesMU") + Sufijo_Idioma();
    Ini_Servidor = zel::replaceExtension(Fichero_Servidor, QStringLiteral(".ini"));
}

void Finalizar_Comun()
{
    Fichero_Opciones.clear();
    Ini_Servidor.clear();
    Fichero_Servidor.clear();
}

QString Carpeta_Datos()
{
    return Combinar_Ruta(Carpeta_Instalacion(), QStringLiteral("Datos"));
}

QString Carpeta_Servidor()
{
    return Combinar_Ruta(Carpeta_Instalacion(), QStringLiteral("DbServer"));
}

QString Carpeta_Temporal()
{
    return Combinar_Ruta(Carpeta_Instalacion(), QStringLiteral("Temp"));
}

void Preparar_Carpeta_Temporal()
{
    if (Existe_Fichero(Carpeta_Temporal()))
        Vaciar_Carpeta_Temporal();
    else
        QDir().mkpath(Carpeta_Temporal());
}

void Vaciar_Carpeta_Temporal()
{
    // The originals of an interrupted operation stay until recovery has put them back.
    if (Existe_Fichero(Carpeta_Temporal()) && !zel::holdsJournal(Carpeta_Temporal()))
        BorrarFicheros(Carpeta_Temporal(), QStringLiteral("*.*"));
}

void Eliminar_Carpeta_Temporal()
{
    if (!Existe_Fichero(Carpeta_Temporal()))
        return;
    Vaciar_Carpeta_Temporal();
    // QDir::rmdir removes only an empty folder, so a folder keeping a journal or sub-folders
    // stays.
    QDir().rmdir(Carpeta_Temporal());
}
