/*
 * Builds the table definitions of a demo installation from compact field texts. parseFieldList
 * turns each "Name:Type" item into a FieldDef, and the local table() helper wraps it with a name,
 * a structure version and a Primary index on IdRegistro placed ahead of any extra indexes.
 * sharedTables and employeeTables assemble the two lists; where a table is at version 2 they
 * record which fields exist only from that version, so callers can strip those fields and build an
 * older structure from the same definition.
 */
#include "tools/zeltool/DemoTables.h"

#include "structure/core/EstructuraBdRed.h"

#include <stdexcept>

namespace zel::demo {

// Splitting with SkipEmptyParts means doubled, leading or trailing blanks produce no empty items,
// and an empty text gives an empty list; fields come out in the order they appear in the text.
QList<FieldDef> parseFieldList(const QString& text)
{
    QList<FieldDef> fields;
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Each item needs exactly one colon: "Name" or "a:b:c" throws std::invalid_argument before
        // any field is built.
        const QStringList parts = item.split(QLatin1Char(':'));
        if (parts.size() != 2)
            throw std::invalid_argument("bad field item");
        const QString& type = parts[1];
        // Every field starts as String and only the S branch keeps that type, setting the size
        // instead; "S15" gives size 15 through mid(1).toInt(), and a bare "S" or "Sx" gives size 0
        // because toInt returns 0 when it cannot parse.
        FieldDef field(parts[0], FieldType::String);
        // Only S is matched by prefix; every other type must match exactly, so "DT" never falls
        // into the "D" branch and an unknown letter such as "Q" throws.
        if (type == QLatin1String("A"))
            field.type = FieldType::AutoInc;
        else if (type.startsWith(QLatin1Char('S')))
            field.size = type.mid(1).toInt();
        else if (type == QLatin1String("M"))
            field.type = FieldType::Memo;
        else if (type == QLatin1String("B"))
            field.type = FieldType::Boolean;
        else if (type == QLatin1String("I"))
            field.type = FieldType::Integer;
        else if (type == QLatin1String("F"))
            field.type = FieldType::Float;
        else if (type == QLatin1String("D"))
            field.type = FieldType::Date;
        else if (type == QLatin1String("T"))
            field.type = FieldType::Time;
        else if (type == QLatin1String("DT"))
            field.type = FieldType::DateTime;
        else if (type == QLatin1String("X"))
            field.type = FieldType::Blob;
        else
            throw std::invalid_argument("bad field type");
        fields << field;
    }
    return fields;
}

QStringList accessFieldNames()
{
    // Installation code indexes this list by position, so the order returned here decides which
    // access field each position names.
    return Campos_Acceso_Usuario();
}

namespace {

// Every table built here gets IdRegistro's Primary index as its first index, with the indexes
// passed in appended after it in their given order.
DemoTable table(const char* name, int version, const char* fields, QList<IndexDef> indexes = {})
{
    DemoTable t;
    t.name = QLatin1String(name);
    t.version = version;
    t.fields = parseFieldList(QLatin1String(fields));
    // Assigning rather than appending is what guarantees Primary comes first even though the extra
    // indexes arrive through a separate argument.
    t.indexes = {{QStringLiteral("Primary"), {QStringLiteral("IdRegistro")}, true}};
    t.indexes << indexes;
    return t;
}

// The secondary index on pEmpleado that every per-employee table shares.
IndexDef byEmployee() { return {QStringLiteral("IdEmpleado"), {QStringLiteral("pEmpleado")}}; }

} // namespace

QList<DemoTable> sharedTables()
{
    // The users table is the only shared table at version 2; besides Primary it carries the
    // IdUsuario index over sUsuario.
    DemoTable users = table("BdRedUsuarios", 2,
                            "IdRegistro:A sUsuario:S15 sPassword:S15 sNombreCompleto:S50 mNotas:M fAdmin:B fBdsAux:B"
                            " fCrear:B fModificar:B fEliminar:B fImportar:B fExportar:B fImprimir:B pPrivilegios:I"
                            " fIpConexion:B sIpConexion:S15",
                            {{QStringLiteral("IdUsuario"), {QStringLiteral("sUsuario")}, false, false, true}});
    // The access fields go after all fields of the text and are all Boolean; listing each one in
    // fieldsAddedAtVersion2 lets a version-1 build remove them again.
    for (const QString& name : accessFieldNames()) {
        users.fields << FieldDef(name, FieldType::Boolean, 0, false, true);
        users.fieldsAddedAtVersion2 << name;
    }
    // captions and captioned are parallel lists of eight entries each: caption i labels field
    // captioned[i], so an entry added to or removed from one must be matched in the other.
    const QStringList captions = {QStringLiteral("Usuario"), QStringLiteral("Password"),
                                  QStringLiteral("Nombre completo"), QStringLiteral("Notas"),
                                  QStringLiteral("Administrador"), QStringLiteral("Crear"),
                                  QStringLiteral("Modificar"), QStringLiteral("Eliminar")};
    const QStringList captioned = {QStringLiteral("sUsuario"), QStringLiteral("sPassword"),
                                   QStringLiteral("sNombreCompleto"), QStringLiteral("mNotas"),
                                   QStringLiteral("fAdmin"), QStringLiteral("fCrear"),
                                   QStringLiteral("fModificar"), QStringLiteral("fEliminar")};
    // Each name in captioned must be one of the users fields declared above, since its position
    // from findField is used directly as a list index.
    for (int i = 0; i < captioned.size(); ++i)
        users.fields[findField(users.fields, captioned[i])].description = captions[i];
    // Users, configuration and privilege profiles; only the profiles table adds an index beyond
    // Primary, the Perfil index over sPerfil.
    return {
        users,
        table("BdRedConfig", 1, "IdRegistro:A sVersionAdmin:S4 sVersionMinPrograma:S4 mNotas:M"),
        table("BdRedPrivilegios", 1,
              "IdRegistro:A sPerfil:S20 fPerfilEstandar:B fAdmin:B fBdsAux:B fCrear:B fModificar:B fEliminar:B"
              " fImportar:B fExportar:B fImprimir:B mNotas:M",
              {{QStringLiteral("Perfil"), {QStringLiteral("sPerfil")}, false, true, true}}),
    };
}

QList<DemoTable> employeeTables()
{
    // Built apart from the return list because its version-2 field has to be recorded after
    // construction; pGrupoCotizacion is last in the text, so removing it leaves the version-1
    // field order intact.
    DemoTable contracts = table("BdContratos", 2,
                                "IdRegistro:A pEmpleado:I sTipoContrato:S40 dFechaInicio:D dFechaFin:D nHorasSemana:I"
                                " xSalarioAnual:F mNotas:M pGrupoCotizacion:I",
                                {byEmployee()});
    contracts.fieldsAddedAtVersion2 = {QStringLiteral("pGrupoCotizacion")};
    // Same pattern as contracts: version 2, with HoraIni and HoraFin as the trailing version-2
    // fields.
    DemoTable absences = table("BdAusencias", 2,
                               "IdRegistro:A pEmpleado:I pTipoAusencia:I dFechaInicio:D dFechaFin:D mNotas:M"
                               " HoraIni:T HoraFin:T",
                               {byEmployee()});
    absences.fieldsAddedAtVersion2 = {QStringLiteral("HoraIni"), QStringLiteral("HoraFin")};
    // Apart from contracts and absences every employee table is at version 1; BdEmpleados carries
    // two extra indexes, Codigo over sCodigo and Apellidos over sApellidos then sNombre.
    return {
        table("BdEmpleados", 1,
              "IdRegistro:A sCodigo:S10 sNombre:S30 sApellidos:S50 sDni:S15 dFechaNacimiento:D sDireccion:S80"
              " sPoblacion:S40 sCodigoPostal:S10 pPais:I sTelefono:S20 sEmail:S60 dFechaAlta:D dFechaBaja:D"
              " fActivo:B pDepartamento:I sPuesto:S40 mObservaciones:M bFoto:X",
              {{QStringLiteral("Codigo"), {QStringLiteral("sCodigo")}, false, true, true},
               {QStringLiteral("Apellidos"), {QStringLiteral("sApellidos"), QStringLiteral("sNombre")}, false, false, true}}),
        table("BdPaises", 1, "IdRegistro:A sPais:S40 sCodigo:S3"),
        table("BdGrupos", 1, "IdRegistro:A nTipo:I sDescripcion:S50 mNotas:M",
              {{QStringLiteral("Tipo"), {QStringLiteral("nTipo"), QStringLiteral("sDescripcion")}}}),
        table("BdTiposFichero", 1, "IdRegistro:A sDescripcion:S40 sExtension:S10"),
        table("BdTiposAusencias", 1, "IdRegistro:A sDescripcion:S40 fRetribuida:B"),
        table("BdTiposCursos", 1, "IdRegistro:A sDescripcion:S40"),
        table("BdCalendario", 1, "IdRegistro:A dFecha:D sDescripcion:S50 fFestivo:B"),
        table("BdAgenda", 1, "IdRegistro:A nTipo:I pEmpleado:I dtFechaHora:DT sAsunto:S60 mNotas:M fRealizado:B",
              {byEmployee()}),
        table("BdFamiliares", 1, "IdRegistro:A pEmpleado:I sNombre:S50 sParentesco:S20 dFechaNacimiento:D",
              {byEmployee()}),
        table("BdSanciones", 1, "IdRegistro:A pEmpleado:I dFecha:D sMotivo:S80 nDias:I mNotas:M", {byEmployee()}),
        table("BdDocumentos", 1, "IdRegistro:A pEmpleado:I pTipoFichero:I sNombre:S80 dFecha:D bDocumento:X",
              {byEmployee()}),
        table("BdHistorial", 1, "IdRegistro:A pEmpleado:I dFecha:D sPuesto:S40 sDepartamento:S40 mNotas:M",
              {byEmployee()}),
        table("BdSalarios", 1, "IdRegistro:A pEmpleado:I dFecha:D xSalarioBase:F xComplementos:F sConcepto:S40",
              {byEmployee()}),
        table("BdRetrasos", 1, "IdRegistro:A pEmpleado:I dFecha:D tHoraLlegada:T nMinutos:I fJustificado:B",
              {byEmployee()}),
        table("BdAmonestaciones", 1, "IdRegistro:A pEmpleado:I dFecha:D sMotivo:S80 mNotas:M", {byEmployee()}),
        contracts,
        table("BdCertificados", 1,
              "IdRegistro:A pEmpleado:I sCertificado:S60 dFechaObtencion:D dFechaCaducidad:D", {byEmployee()}),
        table("BdTitulaciones", 1, "IdRegistro:A pEmpleado:I sTitulo:S80 sCentro:S60 nAnio:I", {byEmployee()}),
        table("BdBeneficios", 1, "IdRegistro:A pEmpleado:I sBeneficio:S60 xImporte:F dFechaInicio:D",
              {byEmployee()}),
        table("BdHorasExtras", 1, "IdRegistro:A pEmpleado:I dFecha:D xHoras:F fCompensadas:B", {byEmployee()}),
        absences,
        table("BdCursos", 1,
              "IdRegistro:A pEmpleado:I pTipoCurso:I sCurso:S80 dFechaInicio:D dFechaFin:D nHoras:I",
              {byEmployee()}),
        table("BdFelicitaciones", 1, "IdRegistro:A pEmpleado:I dFecha:D sMotivo:S80", {byEmployee()}),
        table("BdConocimientos", 1, "IdRegistro:A pEmpleado:I sConocimiento:S60 nNivel:I", {byEmployee()}),
        table("BdExperiencia", 1,
              "IdRegistro:A pEmpleado:I sEmpresa:S60 sPuesto:S40 dFechaInicio:D dFechaFin:D", {byEmployee()}),
        table("BdTiposMateriales", 1, "IdRegistro:A sDescripcion:S40"),
        table("BdMateriales", 1,
              "IdRegistro:A pEmpleado:I pTipoMaterial:I sMaterial:S60 dFechaEntrega:D dFechaDevolucion:D",
              {byEmployee()}),
        table("BdSalud", 1, "IdRegistro:A pEmpleado:I dFecha:D sReconocimiento:S60 fApto:B mNotas:M",
              {byEmployee()}),
    };
}

} // namespace zel::demo
