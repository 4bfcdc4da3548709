#pragma once
// What a restore replaces, kept so that a restore that does not complete can
// be undone: the data folder is then exactly as it was before.
//
// Before the restore writes a file, Guardar keeps the file that is there (a
// hard link, or a copy where links cannot be made) and records it in the
// recovery journal beside the kept copies, so that a crash at any point is
// undone by the next recovery. Terminar, once the restore has completed,
// deletes the kept copies; Deshacer puts every kept file back and deletes the
// files the restore created. A file that cannot be put back keeps its
// original, moved to a folder beside the temporary folder (Conservados).

#include "core/RecoveryJournal.h"

#include <QString>
#include <QStringList>

#include <optional>

class tRespaldoRestauracion {
public:
    // Recovers what the temporary folder (carpeta's folder) holds from
    // interrupted operations, then creates carpeta empty (a folder of that
    // name is emptied first) and starts the journal of a restore into
    // carpetaDatos. Throws zel::FileError when any of that fails; the data
    // folder is then untouched.
    tRespaldoRestauracion(const QString& carpeta, const QString& carpetaDatos,
                          zel::JournalFiles& ficheros = zel::JournalFiles::real());
    // Undoes a restore that was neither finished nor undone.
    ~tRespaldoRestauracion();
    tRespaldoRestauracion(const tRespaldoRestauracion&) = delete;
    tRespaldoRestauracion& operator=(const tRespaldoRestauracion&) = delete;

    // Keeps the file at destino before it is replaced (once per path). Throws
    // zel::FileError when it cannot be kept.
    void Guardar(const QString& destino);
    // The restore completed: the kept copies are deleted. Throws
    // zel::FileError when that cannot be recorded (they stay then).
    void Terminar();
    // Puts the kept files back and removes the created ones. Returns the
    // paths that could not be put back or removed (empty: all done).
    QStringList Deshacer();
    // After a Deshacer that could not put everything back: the folder that
    // holds the originals, and each file with its original.
    const zel::UndoResult& Resultado_Deshacer() const { return deshecho_; }
    // Paths noted so far, kept or created.
    int Anotados() const { return int(anotados_.size()); }
    // What the recovery of interrupted operations did first (empty: nothing).
    QString Recuperacion() const { return diario_->recovery().text(); }

private:
    QStringList anotados_;
    std::optional<zel::RecoveryJournal> diario_;
    zel::UndoResult deshecho_;
};
