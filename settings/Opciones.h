#pragma once
// The options record and its file: 285 bytes, stored byte for byte.
//
//   offset   0, 8 bytes: Fecha_Ultimo_Backup, little-endian double (serial date-time)
//   offset   8, 256 bytes: Carpeta_Backup, short string of 255
//   offset 264, 16 bytes: Usuario, short string of 15
//   offset 280, 5 bytes: Version_Datos, short string of 4

#include "core/ShortString.h"

#include <QByteArray>
#include <QByteArrayView>

struct tOpciones {
    static constexpr int Tamano = 285;

    double Fecha_Ultimo_Backup = 0;
    zel::ShortString<255> Carpeta_Backup;
    zel::ShortString<15> Usuario;
    zel::ShortString<4> Version_Datos;

    // The 285 bytes of the file.
    QByteArray aBytes() const;
    // The record whose first bytes are bytes (at most 285 are taken) and whose
    // remaining bytes come from base.
    static tOpciones desdeBytes(QByteArrayView bytes, const tOpciones& base);
};

extern tOpciones Opciones;
// The options file is written only while this is true.
extern bool Guardar_Permitido;

// All bytes zero, then Usuario := "Admin"; with guardar, allows saving and saves.
void Opciones_Por_Defecto(bool guardar);
// Reads Fichero_Opciones into Opciones: a missing file is created with the
// defaults, a short one keeps the defaults for the bytes it lacks, an unreadable
// one is reported and rewritten with the defaults. Throws FileError when the
// file must be written and cannot be.
void Leer_Opciones();
// Writes Opciones to Fichero_Opciones when saving is allowed; the old file stays
// whole until the new one is complete. Throws FileError on failure.
void Guardar_Opciones();
