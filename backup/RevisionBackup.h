#pragma once
// Reading a whole archive without restoring it: what it holds and whether it
// is sound. Used by the restore dialog's contents and verification.

#include "archive/ArchiveVerifier.h"

#include <QString>

#include <functional>

// Walks the archive at ruta and its further volumes, inflating every chunk.
// avance receives 0 to 100 before each chunk, on the caller's thread.
zel::archive::ArchiveReport Revisar_Archivo(const QString& ruta, const std::function<void(int)>& avance = {});

// How many defects a verification message lists.
inline constexpr int kDefectosMostrados = 5;
// The verification's verdict: "no defect", or the first defects with their
// volume and offset.
QString Texto_Verificacion(const zel::archive::ArchiveReport& informe);
