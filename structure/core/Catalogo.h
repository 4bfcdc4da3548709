#pragma once
// What a catalogue of the application's tables holds: the table name and the
// target structure version of every index, and the ordered change steps.

#include "engine/FieldDef.h"

#include <QList>
#include <QString>
#include <QStringList>

// A field that a change step adds while the table's structure version is below aplicaBajo.
struct tCampoNuevo {
    zel::FieldDef campo;
    int aplicaBajo = 0;
};

// The changes that bring one catalogue index up to its target.
struct tPasoCambio {
    int indice = 0;
    int objetivo = 0;
    QList<tCampoNuevo> campos;   // none: the restructure alone
};

struct tCatalogo {
    QStringList tablas;          // by index; empty for an index without table
    QList<int> objetivos;        // target structure version by index
    QList<tPasoCambio> pasos;    // in the order they run

    int numIndices() const { return int(tablas.size()); }
    // Empty for an index outside the catalogue.
    QString nombreTabla(int indice) const { return indice >= 0 && indice < tablas.size() ? tablas[indice] : QString(); }
    // 0 for an index outside the catalogue.
    int objetivo(int indice) const { return indice >= 0 && indice < objetivos.size() ? objetivos[indice] : 0; }
};
