#pragma once
// What a restore replaces, kept so that a restore that does not complete can
// be undone: the data folder is then exactly as it was before.
//
// Before the restore writes a file, Guardar keeps the file that is there (a
// hard link, or a copy where links cannot be made) or notes that there was
// none. Deshacer puts every kept file back and removes the files the restore
// created. The kept copies live in a folder of their own, removed with the
// object.

#include <QString>
#include <QStringList>

#include <vector>

class tRespaldoRestauracion {
public:
    // Creates carpeta empty (a folder of that name is emptied first). Throws
    // zel::FileError when it cannot.
    explicit tRespaldoRestauracion(const QString& carpeta);
    ~tRespaldoRestauracion();
    tRespaldoRestauracion(const tRespaldoRestauracion&) = delete;
    tRespaldoRestauracion& operator=(const tRespaldoRestauracion&) = delete;

    // Keeps the file at destino before it is replaced (once per path). Throws
    // zel::FileError when it cannot be kept.
    void Guardar(const QString& destino);
    // Puts the kept files back and removes the created ones. Returns the
    // paths that could not be put back or removed (empty: all done).
    QStringList Deshacer();
    // Paths noted so far, kept or created.
    int Anotados() const { return int(anotados_.size()); }

private:
    struct tAnotado {
        QString destino;
        QString copia; // empty: the file did not exist
    };
    QString carpeta_;
    std::vector<tAnotado> anotados_;
};
