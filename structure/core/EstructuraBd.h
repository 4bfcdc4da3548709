#pragma once
// The catalogue of the employee tables: index i (0 to 63) stands for the data
// kind i + 1; several kinds share one table. Five names are in-memory tables
// of the engine and never exist as files.

#include "structure/core/Catalogo.h"

inline constexpr int kNumTablasBd = 66;
inline constexpr int kNumTiposFichero = 64;

// The table of a data kind (1 to 64); empty for any other kind.
QString Nombre_Tipo_Fichero(int tipo);
// The table of an employee index: the kind index + 1; empty outside 0 to 63.
QString Nombre_Tabla_Bd(int indice);
// The target structure version of an employee index; 0 outside the catalogue.
int Version_Tabla_Bd(int indice);

const tCatalogo& Catalogo_Bd();
