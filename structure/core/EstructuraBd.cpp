/*
 * Maps data kinds and employee indexes to table names, and builds the employee catalogue of names,
 * target versions and change steps. Both tables are built once, into function-local statics, on
 * first use. Kind k and index k - 1 name the same table.
 */
#include "structure/core/EstructuraBd.h"

#include <array>

namespace {

QString tablaDeTipo(int tipo)
{
    // Every slot starts as BdGrupos and only the listed kinds are overwritten; kind 3, for
    // example, is not listed and gives BdGrupos, while kinds 31 to 35 all give BdAgenda.
    static const std::array<const char*, kNumTiposFichero> nombres = [] {
        std::array<const char*, kNumTiposFichero> n{};
        n.fill("BdGrupos");
        const std::pair<int, const char*> propias[] = {
            {1, "BdEmpleados"},       {2, "BdPaises"},          {22, "BdTiposFichero"},
            {23, "BdTiposAusencias"}, {25, "BdTiposCursos"},    {26, "BdCalendario"},
            {31, "BdAgenda"},         {32, "BdAgenda"},         {33, "BdAgenda"},
            {34, "BdAgenda"},         {35, "BdAgenda"},         {36, "BdFamiliares"},
            {37, "BdEmpleados"},      {38, "BdSanciones"},      {39, "BdDocumentos"},
            {40, "BdHistorial"},      {41, "BdSalarios"},       {42, "BdRetrasos"},
            {43, "BdAmonestaciones"}, {44, "BdContratos"},      {45, "BdCertificados"},
            {46, "BdTitulaciones"},   {47, "BdBeneficios"},     {48, "BdHorasExtras"},
            {49, "BdAusencias"},      {50, "BdCursos"},         {51, "\"\\memory\\BdEstadisticas\""},
            {52, "BdFelicitaciones"}, {53, "\"\\memory\\BdResumen\""}, {54, "BdConocimientos"},
            {55, "BdExperiencia"},    {57, "BdTiposMateriales"}, {58, "BdMateriales"},
            {59, "\"\\memory\\BdInformes\""}, {60, "\"\\memory\\BdCaducidad\""},
            {61, "\"\\memory\\BdInfoAusencias\""}, {64, "BdSalud"},
        };
        // A kind k is stored at position k - 1, so the listed kinds must lie between 1 and
        // kNumTiposFichero.
        for (const auto& [tipo, nombre] : propias)
            n[size_t(tipo - 1)] = nombre;
        return n;
    }();
    return QLatin1String(nombres[size_t(tipo - 1)]);
}

} // namespace

QString Nombre_Tipo_Fichero(int tipo)
{
    // The range check keeps tablaDeTipo inside its array; kind 0 or 65 gives an empty string.
    return tipo >= 1 && tipo <= kNumTiposFichero ? tablaDeTipo(tipo) : QString();
}

QString Nombre_Tabla_Bd(int indice)
{
    // Index 43 is kind 44, BdContratos, and index 48 is kind 49, BdAusencias, as the comments on
    // the targets below say.
    return indice >= 0 && indice < kNumTiposFichero ? Nombre_Tipo_Fichero(indice + 1) : QString();
}

const tCatalogo& Catalogo_Bd()
{
    static const tCatalogo catalogo = [] {
        using zel::FieldDef;
        using zel::FieldType;
        tCatalogo c;
        // Every index starts with target 1 before the two exceptions are set.
        for (int indice = 0; indice < kNumTablasBd; ++indice) {
            c.tablas.append(Nombre_Tabla_Bd(indice));
            c.objetivos.append(1);
        }
        c.objetivos[43] = 2;   // BdContratos
        c.objetivos[48] = 2;   // BdAusencias
        // The steps of indexes 48 and 43 tag their new fields with 2, the same value as those
        // tables' targets; the step of index 0 carries no fields.
        c.pasos = {
            {0, 1, {}},
            {48, 2, {{FieldDef(QStringLiteral("HoraIni"), FieldType::Time), 2},
                     {FieldDef(QStringLiteral("HoraFin"), FieldType::Time), 2}}},
            {43, 2, {{FieldDef(QStringLiteral("pGrupoCotizacion"), FieldType::Integer), 2}}},
        };
        return c;
    }();
    return catalogo;
}

int Version_Tabla_Bd(int indice)
{
    return Catalogo_Bd().objetivo(indice);
}
