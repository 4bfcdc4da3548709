/*
 * Makes, puts back and discards the safety copy of a data folder, with a recovery journal beside
 * the copy so that an interrupted check can later be undone or finished. Hacer sets hecha_ only at
 * its very end, and until then Anotar_Paso and Restaurar do nothing. Restaurar and Eliminar share
 * conservada_: once the journal's undo fails, the copy is kept, carpetaCopia_ follows it to where
 * the journal left it, and Eliminar no longer touches it. Every file operation, including those of
 * the journal, goes through the same tFicherosCopia.
 */
#include "structure/core/CopiaSeguridad.h"

#include "core/FileError.h"

#include <QDir>
#include <QFileInfo>

tCopiaSeguridad::tCopiaSeguridad(const QString& carpetaDatos, const QString& carpetaTemporal, tFicherosCopia& ficheros)
    : carpetaDatos_(carpetaDatos), carpetaCopia_(carpetaTemporal), ficheros_(ficheros), diarioFicheros_(ficheros)
{
}

void tCopiaSeguridad::Hacer()
{
    const auto error = [this](const QString& motivo) {
        return tErrorCopiaSeguridad(
            QStringLiteral("The safety copy of the data folder \"%1\" could not be made in \"%2\": %3\r\r"
                           "Nothing has been changed.")
                .arg(QDir::toNativeSeparators(carpetaDatos_), QDir::toNativeSeparators(carpetaCopia_), motivo));
    };
    // What an interrupted operation left in the temporary folder is put right before it is emptied.
    try {
        // Building the journal first settles what earlier interrupted operations left in the
        // temporary folder; a FileError here is rethrown before any folder has been touched.
        diario_.emplace(QStringLiteral("structure check"), carpetaDatos_, carpetaCopia_, diarioFicheros_);
    } catch (const zel::FileError& fallo) {
        throw error(fallo.message());
    }
    // Drops the journal before deleting the folder it lives in and forgets the copied names; it
    // always throws, so the lines after each call run only on success.
    const auto abandonar = [&](const QString& motivo) {
        diario_.reset();
        ficheros_.EliminarCarpeta(carpetaCopia_);
        copiados_.clear();
        throw error(motivo);
    };
    // EliminarCarpeta also succeeds when the folder does not exist yet, so a first run reaches
    // CrearCarpeta.
    if (!ficheros_.EliminarCarpeta(carpetaCopia_) || !ficheros_.CrearCarpeta(carpetaCopia_))
        abandonar(QStringLiteral("the temporary folder cannot be prepared."));
    const QDir datos(carpetaDatos_);
    const QDir copia(carpetaCopia_);
    // Listar gives only files, so subfolders of the data folder are not copied; a name joins
    // copiados_ only after its copy succeeded.
    for (const QString& nombre : ficheros_.Listar(carpetaDatos_)) {
        if (!ficheros_.Copiar(datos.filePath(nombre), copia.filePath(nombre)))
            abandonar(QStringLiteral("the file \"%1\" cannot be copied (the disk may be full, or the file unreadable).")
                          .arg(nombre));
        copiados_.append(nombre);
    }
    try {
        // The journal starts only once every file is in the copy, and a failure here still removes
        // the folder through abandonar.
        diario_->begin(carpetaCopia_, true);
    } catch (const zel::FileError& fallo) {
        abandonar(fallo.message());
    }
    hecha_ = true;
}

void tCopiaSeguridad::Anotar_Paso(const QString& paso)
{
    if (hecha_)
        diario_->step(paso);
}

void tCopiaSeguridad::Restaurar()
{
    if (!hecha_)
        return;
    const zel::UndoResult deshecho = diario_->undo();
    // When undo completes, nothing is kept and nothing is thrown.
    if (deshecho.done)
        return;

    // The copy must survive the next check, which empties the temporary folder.
    conservada_ = true;
    if (!deshecho.keptIn.isEmpty())
        carpetaCopia_ = deshecho.keptIn;
    // The message lists, by file name only, first the files that could not be put back and then
    // those that could not be deleted.
    QStringList fallidos;
    for (const zel::UndoResult::NotPutBack& f : deshecho.notPutBack)
        fallidos.append(QFileInfo(f.file).fileName());
    for (const QString& f : deshecho.notDeleted)
        fallidos.append(QFileInfo(f).fileName());
    throw tErrorCopiaSeguridad(
        QStringLiteral("The data folder \"%1\" could not be put back as it was before the upgrade: %2 could not be "
                       "restored.\r\rA complete copy of the data folder as it was is kept in \"%3\". Close every "
                       "program that uses the data, stop the server and copy every file of that folder back into "
                       "the data folder.")
            .arg(QDir::toNativeSeparators(carpetaDatos_), fallidos.join(QStringLiteral(", ")),
                 QDir::toNativeSeparators(carpetaCopia_)));
}

void tCopiaSeguridad::Eliminar()
{
    // A copy kept by a failed undo stays where it is.
    if (conservada_)
        return;
    // Hacer never finished, so there is no started journal; only the temporary folder is removed.
    if (!hecha_) {
        ficheros_.EliminarCarpeta(carpetaCopia_);
        return;
    }
    // The journal removes the copy once the changes are marked complete, or once it is back in place.
    try {
        diario_->finish();
    } catch (const std::exception&) {
        // Not marked complete: the folder goes back as it was rather than lose its copy.
        const zel::UndoResult deshecho = diario_->undo();
        if (!deshecho.done) {
            conservada_ = true;
            if (!deshecho.keptIn.isEmpty())
                carpetaCopia_ = deshecho.keptIn;
        }
    }
}
