/*
 * Builds temporary data folders for the structure tests and measures them. tablaAplicacion
 * describes an application table at a given version. tCarpetaDatos creates that table, encrypted,
 * in its Datos folder through its own session, and fills each record from valorMuestra. huella
 * gives a record count with a digest of chosen fields, and ficheros gives a digest of each file,
 * so a test can compare a folder before and after an operation.
 */
#pragma once
// Data folders for the structure tests: tables of the application built with
// chosen versions, locales and formats, and fingerprints of records and files
// to compare before and after a check.

#include "engine/LegacyFormat.h"
#include "engine/LocalTable.h"
#include "engine/Session.h"
#include "engine/TablesPassword.h"
#include "structure/core/EstructuraBdRed.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace zeltest {

// Description of one test table; by default version 1, locale 1033, the current format and five
// records.
struct tTablaPrueba {
    QString nombre;
    int version = 1;
    QList<zel::FieldDef> campos;
    QList<zel::IndexDef> indices;
    int idioma = 1033;
    bool formatoAntiguo = false;
    int registros = 5;
};

// The users table's base fields. When conAccesos is set, each name from Campos_Acceso_Usuario is
// added as a further Boolean field.
inline QList<zel::FieldDef> camposUsuarios(bool conAccesos)
{
    using zel::FieldDef;
    using zel::FieldType;
    QList<FieldDef> campos = {{QStringLiteral("IdUsuario"), FieldType::AutoInc},
                              {QStringLiteral("sUsuario"), FieldType::String, 15},
                              {QStringLiteral("sNombreCompleto"), FieldType::String, 60},
                              {QStringLiteral("fAdmin"), FieldType::Boolean}};
    if (conAccesos)
        for (const QString& nombre : Campos_Acceso_Usuario())
            campos.append(FieldDef(nombre, FieldType::Boolean, 0, false, true));
    return campos;
}

// A table of the application at a version, with the fields it has at that version.
inline tTablaPrueba tablaAplicacion(const QString& nombre, int version)
{
    using zel::FieldDef;
    using zel::FieldType;
    using zel::IndexDef;
    tTablaPrueba t;
    t.nombre = nombre;
    t.version = version;
    // Only the users table has its own fields and indexes, with the access fields from version 2
    // on.
    if (nombre == QLatin1String("BdRedUsuarios")) {
        t.campos = camposUsuarios(version >= 2);
        t.indices = {IndexDef(QStringLiteral("PK"), {QStringLiteral("IdUsuario")}, true),
                     IndexDef(QStringLiteral("IxUsuario"), {QStringLiteral("sUsuario")}, false, true, true)};
        return t;
    }
    // Every other name gets the same six generic fields and two indexes, and only BdAusencias and
    // BdContratos gain fields from version 2.
    t.campos = {{QStringLiteral("IdRegistro"), FieldType::AutoInc},
                {QStringLiteral("sNombre"), FieldType::String, 40},
                {QStringLiteral("mNotas"), FieldType::Memo},
                {QStringLiteral("dFecha"), FieldType::Date},
                {QStringLiteral("xImporte"), FieldType::Float},
                {QStringLiteral("bDatos"), FieldType::Blob}};
    t.indices = {IndexDef(QStringLiteral("PK"), {QStringLiteral("IdRegistro")}, true),
                 IndexDef(QStringLiteral("IxNombre"), {QStringLiteral("sNombre")})};
    if (nombre == QLatin1String("BdAusencias") && version >= 2)
        t.campos << FieldDef(QStringLiteral("HoraIni"), FieldType::Time) << FieldDef(QStringLiteral("HoraFin"), FieldType::Time);
    if (nombre == QLatin1String("BdContratos") && version >= 2)
        t.campos << FieldDef(QStringLiteral("pGrupoCotizacion"), FieldType::Integer);
    return t;
}

inline QVariant valorMuestra(const zel::FieldDef& campo, int n)
{
    using zel::FieldType;
    // Sample value for record n that changes with n. For n = 2, a Float gets 3.0, an Integer 11
    // and a Boolean true. Types not listed, AutoInc among them, get an invalid QVariant.
    switch (campo.type) {
    case FieldType::String: return QStringLiteral("%1 %2 \u00f1").arg(campo.name.left(10)).arg(n);
    case FieldType::Memo: return QStringLiteral("Line one\nline %1").arg(n);
    case FieldType::Boolean: return n % 2 == 0;
    case FieldType::Integer: return n * 7 - 3;
    case FieldType::Float: return n * 1.25 + 0.5;
    case FieldType::Date: return QDate(2020, 1, 1).addDays(n * 13);
    case FieldType::Time: return QTime(8, 30).addSecs(n * 61);
    case FieldType::DateTime: return QDateTime(QDate(2021, 3, 4), QTime(10, 0)).addSecs(n * 3601);
    case FieldType::Blob: return QByteArray("\x00\x01\xff", 3) + QByteArray::number(n);
    default: return {};
    }
}

class tCarpetaDatos {
public:
    tCarpetaDatos()
    {
        // The tables password goes into the session before any table is opened, and durable writes
        // are turned off; the Datos folder is made inside the temporary root.
        sesion.addPassword(zel::tablesPassword());
        sesion.setDurableWrites(false);
        QDir(raiz.path()).mkpath(QStringLiteral("Datos"));
    }

    QString datos() const { return QDir(raiz.path()).filePath(QStringLiteral("Datos")); }
    QString temporal() const { return QDir(raiz.path()).filePath(QStringLiteral("Temp")); }
    QString fichero(const QString& nombre) const { return QDir(datos()).filePath(nombre); }

    void crear(const tTablaPrueba& t)
    {
        {
            // The inner scope destroys the table at its end, before the optional conversion works
            // on the table's .dat file.
            zel::LocalTable tabla(sesion);
            tabla.setDatabaseName(datos());
            tabla.setTableName(t.nombre);
            tabla.fieldDefinitions() = t.campos;
            tabla.indexDefinitions() = t.indices;
            zel::TableProperties propiedades;
            propiedades.encrypted = true;
            propiedades.password = zel::tablesPassword();
            propiedades.localeId = t.idioma;
            propiedades.userMajorVersion = t.version;
            propiedades.description = t.nombre;
            tabla.createTable(propiedades);
            // The table is opened exclusively once created. AutoInc fields are skipped while
            // filling, so their values come from the table.
            tabla.setExclusive(true);
            tabla.open();
            for (int n = 1; n <= t.registros; ++n) {
                tabla.append();
                for (const zel::FieldDef& campo : t.campos)
                    if (campo.type != zel::FieldType::AutoInc)
                        tabla.setFieldValue(campo.name, valorMuestra(campo, n));
                tabla.post();
            }
        }
        if (t.formatoAntiguo)
            zel::convertToLegacyFormat(sesion, fichero(t.nombre + QStringLiteral(".dat")));
    }

    void escribir(const QString& nombre, const QByteArray& bytes) const
    {
        QFile f(fichero(nombre));
        // Truncate empties any existing file before the new bytes are written.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }

    std::unique_ptr<zel::LocalTable> abrir(const QString& nombre)
    {
        // The table is bound to the session and the Datos folder but not opened; callers open it
        // themselves.
        auto tabla = std::make_unique<zel::LocalTable>(sesion);
        tabla->setDatabaseName(datos());
        tabla->setTableName(nombre);
        return tabla;
    }

    // Properties are read through a fresh table object that is destroyed on return.
    zel::TableProperties propiedades(const QString& nombre) { return abrir(nombre)->properties(); }

    // Record count and a digest of the listed fields of every record, in key order.
    std::pair<int, QByteArray> huella(const QString& nombre, const QStringList& campos)
    {
        auto tabla = abrir(nombre);
        tabla->open();
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (tabla->first(); !tabla->eof(); tabla->next())
            for (const QString& campo : campos)
                h.addData(tabla->fieldByName(campo).toString().toUtf8() + '\x1f');
        // The count is taken after the walk, from the same open table.
        return {tabla->recordCount(), h.result()};
    }

    // Every file of the data folder with a digest of its bytes.
    std::map<QString, QByteArray> ficheros() const
    {
        std::map<QString, QByteArray> mapa;
        // Hidden files are included, and the map keeps names sorted, so two maps can be compared
        // directly.
        for (const QString& nombre : QDir(datos()).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(fichero(nombre));
            f.open(QIODevice::ReadOnly);
            mapa[nombre] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        }
        return mapa;
    }

    QTemporaryDir raiz;
    // Declared after raiz, so it is destroyed first, before the temporary folder is removed.
    zel::Session sesion{QStringLiteral("Pruebas")};
};

inline QStringList nombresCampos(const QList<zel::FieldDef>& campos)
{
    // Field names in definition order, in the form huella takes.
    QStringList nombres;
    for (const zel::FieldDef& c : campos)
        nombres << c.name;
    return nombres;
}

} // namespace zeltest
