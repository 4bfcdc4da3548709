#pragma once
// The file operations of the safety copy, in one place so that tests can make
// them fail (a full disk, an unreadable file, a folder that cannot be written).

#include <QString>
#include <QStringList>

class tFicherosCopia {
public:
    virtual ~tFicherosCopia() = default;

    // The names of the files of carpeta (hidden ones too, no folders), sorted.
    virtual QStringList Listar(const QString& carpeta);
    // Copies origen to destino, replacing it; the copy appears whole or not at all
    // and has the size of origen. Returns false and leaves destino as it was on failure.
    virtual bool Copiar(const QString& origen, const QString& destino);
    // Deletes a file; true when it is gone.
    virtual bool Borrar(const QString& fichero);
    // Creates carpeta with its parents; true when it exists afterwards.
    virtual bool CrearCarpeta(const QString& carpeta);
    // Removes carpeta with everything in it; true when it is gone.
    virtual bool EliminarCarpeta(const QString& carpeta);
    // Moves a folder to a new name in the same file system.
    virtual bool RenombrarCarpeta(const QString& origen, const QString& destino);
    // True when a file can be created and deleted in carpeta.
    virtual bool SePuedeEscribir(const QString& carpeta);

    // The operations on the real file system.
    static tFicherosCopia& Reales();
};
