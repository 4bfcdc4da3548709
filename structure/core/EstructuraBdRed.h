#pragma once
// The catalogue of the shared tables (users, configuration, privilege profiles).

#include "structure/core/Catalogo.h"

inline constexpr int kNumTablasRed = 3;

// The table of a shared index (0 to 2); empty for any other index.
QString Nombre_Tabla_Red(int indice);
// The target structure version of a shared index; 0 for any other index.
int Version_Tabla_Red(int indice);
// The twenty access fields of the users table, in field order.
QStringList Campos_Acceso_Usuario();

const tCatalogo& Catalogo_BdRed();
