/*
 * Carries out the safety copy's file operations on the real file system. The std::filesystem calls
 * take an error_code, so they report failure through their results instead of throwing. Each
 * operation checks what it achieved rather than trusting the call: a copy must match the source's
 * size, and a deletion counts only when the file or folder is then absent.
 */
#include "structure/core/FicherosCopia.h"

#include "core/CrashPoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path ruta(const QString& texto)
{
    return fs::path(texto.toStdString());
}

} // namespace

QStringList tFicherosCopia::Listar(const QString& carpeta)
{
    return QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool tFicherosCopia::Copiar(const QString& origen, const QString& destino)
{
    // The data goes to a ".part~" file that is renamed over destino only when complete, so destino
    // is never left half-written; a leftover from an earlier attempt is removed first.
    const QString parcial = destino + QStringLiteral(".part~");
    std::error_code error;
    fs::remove(ruta(parcial), error);
    // The error is checked after both file_size calls because a failed call gives the same error
    // value for both, which would otherwise compare equal.
    const bool copiado = fs::copy_file(ruta(origen), ruta(parcial), fs::copy_options::overwrite_existing, error) &&
                         fs::file_size(ruta(parcial), error) == fs::file_size(ruta(origen), error) && !error;
    if (copiado) {
        fs::rename(ruta(parcial), ruta(destino), error);
        if (!error) {
            zel::crashPoint("file copied");
            return true;
        }
    }
    fs::remove(ruta(parcial), error);
    return false;
}

bool tFicherosCopia::Borrar(const QString& fichero)
{
    std::error_code error;
    fs::remove(ruta(fichero), error);
    // A file that never existed also counts as deleted.
    return !fs::exists(ruta(fichero), error);
}

bool tFicherosCopia::CrearCarpeta(const QString& carpeta)
{
    return QDir().mkpath(carpeta) && QFileInfo(carpeta).isDir();
}

bool tFicherosCopia::EliminarCarpeta(const QString& carpeta)
{
    QDir(carpeta).removeRecursively();
    return !QFileInfo::exists(carpeta);
}

bool tFicherosCopia::RenombrarCarpeta(const QString& origen, const QString& destino)
{
    std::error_code error;
    fs::rename(ruta(origen), ruta(destino), error);
    return !error;
}

bool tFicherosCopia::SePuedeEscribir(const QString& carpeta)
{
    QFile prueba(QDir(carpeta).filePath(QStringLiteral(".zel-escritura~")));
    const bool escrito = prueba.open(QIODevice::WriteOnly) && prueba.write("x", 1) == 1;
    prueba.close();
    // The probe file is removed even when writing failed, and both steps must succeed.
    return prueba.remove() && escrito;
}

tFicherosCopia& tFicherosCopia::Reales()
{
    static tFicherosCopia reales;
    return reales;
}
