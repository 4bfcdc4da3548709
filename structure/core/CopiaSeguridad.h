#pragma once
// The safety copy of a data folder: every file copied into a temporary folder
// before anything changes, and put back when a change failed. A recovery
// journal beside the copy lets the next recovery put the folder back, or
// finish, when the check stops half-way.

#include "structure/core/FicherosCopia.h"

#include "core/RecoveryJournal.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The safety copy could not be made or put back; the text says what and where.
class tErrorCopiaSeguridad : public std::runtime_error {
public:
    explicit tErrorCopiaSeguridad(const QString& texto) : std::runtime_error(texto.toStdString()), texto_(texto) {}
    QString texto() const { return texto_; }

private:
    QString texto_;
};

// The file operations of a journal done through tFicherosCopia, so that the
// failures a test gives it reach the journal's undo too.
class tFicherosDiario : public zel::JournalFiles {
public:
    explicit tFicherosDiario(tFicherosCopia& ficheros) : ficheros_(ficheros) {}
    bool putBack(const QString& copia, const QString& fichero) override { return ficheros_.Copiar(copia, fichero); }
    bool remove(const QString& fichero) override { return ficheros_.Borrar(fichero); }
    bool renameFolder(const QString& origen, const QString& destino) override
    {
        return ficheros_.RenombrarCarpeta(origen, destino);
    }

private:
    tFicherosCopia& ficheros_;
};

class tCopiaSeguridad {
public:
    tCopiaSeguridad(const QString& carpetaDatos, const QString& carpetaTemporal,
                    tFicherosCopia& ficheros = tFicherosCopia::Reales());

    // Recovers what the temporary folder holds from interrupted operations,
    // creates or empties it, copies every file of the data folder into it and
    // writes the journal. Throws tErrorCopiaSeguridad when anything failed;
    // the temporary folder is then removed (unless it held what could not be
    // recovered) and the data folder left as it was.
    void Hacer();
    // Records in the journal the step about to run. Throws zel::FileError.
    void Anotar_Paso(const QString& paso);
    // Puts the data folder back as it was when Hacer ran: files that appeared
    // since are deleted and every copied file is copied back. When a file cannot
    // be put back the copy is kept (moved aside so that no later check empties
    // it) and tErrorCopiaSeguridad names the folder where it is.
    void Restaurar();
    // The changes are complete: removes the temporary folder unless Restaurar
    // had to keep it.
    void Eliminar();

    // Where the copy is; after a failed Restaurar, the folder it was kept in.
    QString Ubicacion() const { return carpetaCopia_; }
    bool Conservada() const { return conservada_; }
    const QStringList& Ficheros() const { return copiados_; }

private:
    QString carpetaDatos_;
    QString carpetaCopia_;
    tFicherosCopia& ficheros_;
    tFicherosDiario diarioFicheros_;
    std::optional<zel::RecoveryJournal> diario_;
    QStringList copiados_;
    bool hecha_ = false;
    bool conservada_ = false;
};
