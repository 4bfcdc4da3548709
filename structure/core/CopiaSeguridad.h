#pragma once
// The safety copy of a data folder: every file copied into a temporary folder
// before anything changes, and put back when a change failed.

#include "structure/core/FicherosCopia.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

// The safety copy could not be made or put back; the text says what and where.
class tErrorCopiaSeguridad : public std::runtime_error {
public:
    explicit tErrorCopiaSeguridad(const QString& texto) : std::runtime_error(texto.toStdString()), texto_(texto) {}
    QString texto() const { return texto_; }

private:
    QString texto_;
};

class tCopiaSeguridad {
public:
    tCopiaSeguridad(const QString& carpetaDatos, const QString& carpetaTemporal,
                    tFicherosCopia& ficheros = tFicherosCopia::Reales());

    // Creates or empties the temporary folder and copies every file of the data
    // folder into it. Throws tErrorCopiaSeguridad when any file could not be
    // copied whole; the temporary folder is then removed and nothing else changed.
    void Hacer();
    // Puts the data folder back as it was when Hacer ran: files that appeared
    // since are deleted and every copied file is copied back. When a file cannot
    // be put back the copy is kept (moved aside so that no later check empties
    // it) and tErrorCopiaSeguridad names the folder where it is.
    void Restaurar();
    // Removes the temporary folder unless Restaurar had to keep it.
    void Eliminar();

    // Where the copy is; after a failed Restaurar, the folder it was kept in.
    QString Ubicacion() const { return carpetaCopia_; }
    bool Conservada() const { return conservada_; }
    const QStringList& Ficheros() const { return copiados_; }

private:
    QString carpetaDatos_;
    QString carpetaCopia_;
    tFicherosCopia& ficheros_;
    QStringList copiados_;
    bool hecha_ = false;
    bool conservada_ = false;
};
