/*
 * Builds the catalogue of the three shared tables once, into a function-local static. The users
 * table has target 2 and a single change step that adds each access field as a Boolean tagged with
 * version 2; the other two tables stay at 1. The name and version lookups read this same
 * catalogue.
 */
#include "structure/core/EstructuraBdRed.h"

QStringList Campos_Acceso_Usuario()
{
    // The step below adds the fields in the order of this list, so the order here is the field
    // order of the users table.
    return {QStringLiteral("fAccesoInfoGeneral"),   QStringLiteral("fAccesoFamiliares"),
            QStringLiteral("fAccesoHistorial"),     QStringLiteral("fAccesoDocumentos"),
            QStringLiteral("fAccesoMateriales"),    QStringLiteral("fAccesoTitulaciones"),
            QStringLiteral("fAccesoCursos"),        QStringLiteral("fAccesoCertificados"),
            QStringLiteral("fAccesoConocimientos"), QStringLiteral("fAccesoExperiencia"),
            QStringLiteral("fAccesoContratos"),     QStringLiteral("fAccesoSalarios"),
            QStringLiteral("fAccesoBeneficiosSociales"), QStringLiteral("fAccesoAusencias"),
            QStringLiteral("fAccesoRetrasos"),      QStringLiteral("fAccesoHorasExtras"),
            QStringLiteral("fAccesoFelicitaciones"), QStringLiteral("fAccesoAmonestaciones"),
            QStringLiteral("fAccesoSanciones"),     QStringLiteral("fAccesoSalud")};
}

const tCatalogo& Catalogo_BdRed()
{
    static const tCatalogo catalogo = [] {
        tCatalogo c;
        c.tablas = {QStringLiteral("BdRedUsuarios"), QStringLiteral("BdRedConfig"), QStringLiteral("BdRedPrivilegios")};
        // Targets match tablas position by position: users 2, configuration 1, privileges 1.
        c.objetivos = {2, 1, 1};
        tPasoCambio usuarios{0, 2, {}};
        for (const QString& nombre : Campos_Acceso_Usuario())
            usuarios.campos.append({zel::FieldDef(nombre, zel::FieldType::Boolean, 0, false, true), 2});
        c.pasos = {usuarios};
        return c;
    }();
    return catalogo;
}

QString Nombre_Tabla_Red(int indice)
{
    return Catalogo_BdRed().nombreTabla(indice);
}

int Version_Tabla_Red(int indice)
{
    return Catalogo_BdRed().objetivo(indice);
}
