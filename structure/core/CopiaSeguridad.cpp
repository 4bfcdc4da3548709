#include "structure/core/CopiaSeguridad.h"

#include "framework/core/Ficheros.h"

#include <QDateTime>
#include <QDir>

tCopiaSeguridad::tCopiaSeguridad(const QString& carpetaDatos, const QString& carpetaTemporal, tFicherosCopia& ficheros)
    : carpetaDatos_(carpetaDatos), carpetaCopia_(carpetaTemporal), ficheros_(ficheros)
{
}

void tCopiaSeguridad::Hacer()
{
    const auto abandonar = [this](const QString& motivo) {
        ficheros_.EliminarCarpeta(carpetaCopia_);
        copiados_.clear();
        throw tErrorCopiaSeguridad(
            QStringLiteral("The safety copy of the data folder \"%1\" could not be made in \"%2\": %3\r\r"
                           "Nothing has been changed.")
                .arg(QDir::toNativeSeparators(carpetaDatos_), QDir::toNativeSeparators(carpetaCopia_), motivo));
    };
    if (!ficheros_.EliminarCarpeta(carpetaCopia_) || !ficheros_.CrearCarpeta(carpetaCopia_))
        abandonar(QStringLiteral("the temporary folder cannot be prepared."));
    const QDir datos(carpetaDatos_);
    const QDir copia(carpetaCopia_);
    for (const QString& nombre : ficheros_.Listar(carpetaDatos_)) {
        if (!ficheros_.Copiar(datos.filePath(nombre), copia.filePath(nombre)))
            abandonar(QStringLiteral("the file \"%1\" cannot be copied (the disk may be full, or the file unreadable).")
                          .arg(nombre));
        copiados_.append(nombre);
    }
    hecha_ = true;
}

void tCopiaSeguridad::Restaurar()
{
    if (!hecha_)
        return;
    const QDir datos(carpetaDatos_);
    const QDir copia(carpetaCopia_);
    QStringList fallidos;
    // What the failed steps created (new table files, engine leftovers) goes first.
    for (const QString& nombre : ficheros_.Listar(carpetaDatos_)) {
        const bool copiado = std::any_of(copiados_.begin(), copiados_.end(),
                                         [&](const QString& c) { return zel::sameNameIgnoringCase(c, nombre); });
        if (!copiado && !ficheros_.Borrar(datos.filePath(nombre)))
            fallidos.append(nombre);
    }
    for (const QString& nombre : copiados_)
        if (!ficheros_.Copiar(copia.filePath(nombre), datos.filePath(nombre)))
            fallidos.append(nombre);
    if (fallidos.isEmpty())
        return;

    // The copy must survive the next check, which empties the temporary folder.
    conservada_ = true;
    const QString aparte = carpetaCopia_ + QStringLiteral("_") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (ficheros_.RenombrarCarpeta(carpetaCopia_, aparte))
        carpetaCopia_ = aparte;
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
    if (!conservada_)
        ficheros_.EliminarCarpeta(carpetaCopia_);
}
