/*
 * Wraps the recovery journal of one restore. The constructor builds the journal on the folder that
 * holds carpeta, empties and recreates carpeta, then begins. Guardar, Terminar and Deshacer
 * forward to keep, finish and undo. diario_ is optional so that it can be built inside the
 * constructor's body.
 */
#include "backup/core/RespaldoRestauracion.h"

#include "core/FileError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

tRespaldoRestauracion::tRespaldoRestauracion(const QString& carpeta, const QString& carpetaDatos,
                                             zel::JournalFiles& ficheros)
{
    // The journal is built before carpeta is emptied, so its recovery of earlier operations comes
    // first.
    diario_.emplace(QStringLiteral("restore"), carpetaDatos, QFileInfo(carpeta).absolutePath(), ficheros);
    QDir dir(carpeta);
    if (dir.exists() && !dir.removeRecursively())
        throw zel::FileError(QStringLiteral("The folder \"%1\" cannot be emptied").arg(carpeta), carpeta, errno);
    if (!QDir().mkpath(carpeta) || !QFileInfo(carpeta).isDir())
        throw zel::FileError(QStringLiteral("The folder \"%1\" cannot be created").arg(carpeta), carpeta, errno);
    diario_->begin(carpeta);
}

tRespaldoRestauracion::~tRespaldoRestauracion() = default;

void tRespaldoRestauracion::Guardar(const QString& destino)
{
    // A path the engine reports again is kept only once, so the first kept copy stands.
    if (anotados_.contains(destino))
        return;
    diario_->keep(destino);
    anotados_.append(destino);
}

void tRespaldoRestauracion::Terminar()
{
    diario_->finish();
}

QStringList tRespaldoRestauracion::Deshacer()
{
    deshecho_ = diario_->undo();
    QStringList fallidos;
    for (const zel::UndoResult::NotPutBack& f : deshecho_.notPutBack)
        fallidos << f.file;
    // The files that could not be put back come first, then the created files that could not be
    // deleted.
    return fallidos + deshecho_.notDeleted;
}
