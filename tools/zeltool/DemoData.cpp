#include "tools/zeltool/DemoData.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace zel::demo {

namespace {

QStringList words(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(';')); }

const QStringList firstNames = words("Ana;Bruno;Carla;Daniel;Elena;Fernando;Gloria;Héctor;Irene;Javier;Laura;Manuel;"
                                     "Nuria;Óscar;Pilar;Raúl;Sara;Tomás;Úrsula;Víctor;Marta;Jorge;Lucía;Pablo");
const QStringList surnames = words("García;Martínez;López;Sánchez;Pérez;Gómez;Martín;Jiménez;Ruiz;Hernández;Díaz;"
                                   "Moreno;Álvarez;Muñoz;Romero;Alonso;Gutiérrez;Navarro;Torres;Domínguez;Vázquez;"
                                   "Ramos;Gil;Serrano;Blanco;Molina;Castro;Ortega;Rubio;Marín");
const QStringList towns = words("Madrid;Barcelona;Valencia;Sevilla;Zaragoza;Málaga;Murcia;Palma;Bilbao;Alicante;"
                                "Córdoba;Valladolid;Vigo;Gijón;Granada;Oviedo");
const QStringList streets = words("Calle Mayor;Avenida de la Constitución;Calle Real;Paseo del Prado;Calle Nueva;"
                                  "Plaza de España;Calle del Sol;Avenida de América;Calle Ancha;Ronda Norte");
const QStringList positions = words("Administrative assistant;Accountant;Systems technician;Sales representative;"
                                    "Warehouse manager;Receptionist;Finance director;Analyst;Machine operator;"
                                    "Quality manager;Payroll clerk;Designer");
const QStringList departments = words("Administration;Accounting;IT;Sales;Logistics;Human resources;Production;"
                                      "Quality");
const QStringList countries = words("Spain;Portugal;France;Italy;Germany;United Kingdom;Morocco;Mexico;Argentina;"
                                    "Colombia;Peru;Romania");
const QStringList countryCodes = words("ESP;PRT;FRA;ITA;DEU;GBR;MAR;MEX;ARG;COL;PER;ROU");
const QStringList contractKinds = words("Permanent;Fixed term;Internship;Apprenticeship;Project-based;Temporary cover");
const QStringList certificates = words("Occupational health and safety;Food handling;Forklift operator;First aid;"
                                       "English B2;ISO 9001 internal auditor");
const QStringList degrees = words("Degree in Business Administration;Degree in Computer Engineering;"
                                  "Higher Diploma in Administration and Finance;Law degree;"
                                  "Diploma in Office Administration;Master in Human Resources");
const QStringList schools = words("Complutense University of Madrid;University of Barcelona;Cervantes Secondary School;"
                                  "University of Seville;Polytechnic University of Valencia;Europa Business School");
const QStringList benefits = words("Health insurance;Meal vouchers;Pension plan;Childcare allowance;Commuting allowance;"
                                   "Language courses");
const QStringList courses = words("Advanced spreadsheets;Customer service;Team leadership;Information security;"
                                  "Equality at work;Time management;Business English");
const QStringList reasons = words("Good yearly performance;Exemplary punctuality;Repeated lateness;Misuse of equipment;"
                                  "Unjustified absence;Help with the improvement project;Breach of the rules");
const QStringList skills = words("Cost accounting;SQL;Negotiation;Forklift;Photoshop;Payroll and social security;"
                                 "German;Welding");
const QStringList companies = words("Levante Construction Ltd.;Northern Distribution Ltd.;Southern Print;"
                                    "Ruiz Brothers Workshops;Atlantic Consulting;Iberian Foods");
const QStringList materials = words("Laptop;Mobile phone;Uniform;Safety boots;Access card;Company car");
const QStringList checkups = words("Yearly medical check-up;Eye test;Hearing test;General blood test");
const QStringList concepts = words("Monthly pay;Extra pay;Back pay;Incentives");
const QStringList subjects = words("Appraisal interview;Contract renewal;Equipment handover;Follow-up meeting;"
                                   "Medical check-up");
const QStringList relatives = words("Spouse;Son;Daughter;Father;Mother");
const QStringList notes = words("No incidents.;To be reviewed with the manager.;Documents handed in.;"
                                "The employee is informed in writing.;See the attached file.");

QList<QStringList> lookupRows(const QString& table)
{
    auto rows = [](const char* text) {
        QList<QStringList> result;
        for (const QString& row : words(text))
            result << row.split(QLatin1Char('|'));
        return result;
    };
    if (table == QLatin1String("BdTiposFichero"))
        return rows("PDF document|pdf;Text document|docx;Spreadsheet|xlsx;Picture|jpg;Scanned image|png;"
                    "Compressed archive|zip");
    if (table == QLatin1String("BdTiposAusencias"))
        return rows("Holidays|T;Sick leave|T;Personal leave|F;Parental leave|T;Training|T;Unpaid leave|F");
    if (table == QLatin1String("BdTiposCursos"))
        return rows("Office software;Languages;Health and safety;Management skills;Technical;Quality");
    if (table == QLatin1String("BdTiposMateriales"))
        return rows("Computers;Telephones;Clothing;Safety;Vehicles;Other");
    return {};
}

} // namespace

QList<DemoUser> demoUsers()
{
    return {
        {QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("System administrator"),
         true, true, true, true, true, true, 1},
        {QStringLiteral("maria"), QStringLiteral("maria123"), QStringLiteral("María López Serrano"),
         false, false, true, true, false, true, 2},
        {QStringLiteral("jorge"), QStringLiteral("jorge123"), QStringLiteral("Jorge Ramos Gil"),
         false, false, false, false, false, false, 3},
        {QStringLiteral("lucia"), QStringLiteral("lucia123"), QStringLiteral("Lucía Torres Marín"),
         false, true, true, true, true, true, 0},
    };
}

QList<QVariantMap> demoProfiles()
{
    auto profile = [](const char* name, bool standard, bool admin, bool aux, bool create, bool modify, bool erase,
                      bool print, const char* text) {
        return QVariantMap{{QStringLiteral("sPerfil"), QString::fromUtf8(name)},
                           {QStringLiteral("fPerfilEstandar"), standard},
                           {QStringLiteral("fAdmin"), admin},
                           {QStringLiteral("fBdsAux"), aux},
                           {QStringLiteral("fCrear"), create},
                           {QStringLiteral("fModificar"), modify},
                           {QStringLiteral("fEliminar"), erase},
                           {QStringLiteral("fImportar"), admin},
                           {QStringLiteral("fExportar"), admin},
                           {QStringLiteral("fImprimir"), print},
                           {QStringLiteral("mNotas"), QString::fromUtf8(text)}};
    };
    return {
        profile("Administrator", true, true, true, true, true, true, true, "Every right."),
        profile("Personnel management", true, false, false, true, true, false, true,
                "Creates and changes records, never deletes them."),
        profile("Read only", false, false, false, false, false, false, false, "Looks, changes nothing."),
    };
}

QDate SampleGenerator::dateBetween(int fromYear, int toYear)
{
    const QDate from(fromYear, 1, 1);
    return from.addDays(between(0, int(from.daysTo(QDate(toYear, 12, 31)))));
}

QVariant SampleGenerator::valueFor(const QString& table, const FieldDef& field, int n)
{
    const QString& name = field.name;
    auto is = [&](const char* text) { return name == QLatin1String(text); };
    if (is("pEmpleado"))
        return between(1, EmployeeCount);
    if (is("pPais"))
        return between(1, 100) <= 85 ? 1 : between(2, int(countries.size()));
    if (is("pDepartamento"))
        return between(1, int(departments.size()));
    if (is("pGrupoCotizacion"))
        return between(1, 11);
    if (name.startsWith(QLatin1String("pTipo")))
        return between(1, 6);
    switch (field.type) {
    case FieldType::Boolean:
        return is("fActivo") || is("fApto") ? between(1, 10) <= 9 : between(0, 1) == 1;
    case FieldType::Date: {
        if (is("dFechaNacimiento"))
            return dateBetween(1960, 2002);
        if (is("dFechaBaja") || is("dFechaFin") || is("dFechaDevolucion") || is("dFechaCaducidad"))
            return between(1, 3) == 1 ? QVariant() : QVariant(dateBetween(2024, 2027));
        return dateBetween(2012, 2025);
    }
    case FieldType::Time:
        return QTime(between(7, 18), between(0, 3) * 15);
    case FieldType::DateTime:
        return QDateTime(dateBetween(2024, 2026), QTime(between(8, 18), between(0, 3) * 15));
    case FieldType::Integer:
        if (is("nAnio"))
            return between(1985, 2022);
        if (is("nNivel"))
            return between(1, 5);
        if (is("nMinutos"))
            return between(5, 60);
        if (is("nHorasSemana"))
            return QList<int>{20, 30, 37, 40}[between(0, 3)];
        if (is("nDias"))
            return between(1, 15);
        return between(4, 120);
    case FieldType::Float:
        if (is("xSalarioAnual"))
            return double(between(18, 60) * 1000);
        if (is("xSalarioBase"))
            return double(between(1200, 4000));
        if (is("xHoras"))
            return between(1, 16) * 0.5;
        return double(between(50, 500));
    case FieldType::Memo:
        return between(0, 2) == 0 ? QVariant() : QVariant(pick(notes));
    case FieldType::Blob: {
        if (is("bFoto"))
            return QVariant();
        QByteArray bytes(between(512, 4096), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(between(0, 255));
        return bytes;
    }
    default:
        break;
    }
    if (is("sPuesto"))
        return pick(positions);
    if (is("sDepartamento"))
        return pick(departments);
    if (is("sTipoContrato"))
        return pick(contractKinds);
    if (is("sCertificado"))
        return pick(certificates);
    if (is("sTitulo"))
        return pick(degrees);
    if (is("sCentro"))
        return pick(schools);
    if (is("sBeneficio"))
        return pick(benefits);
    if (is("sCurso"))
        return pick(courses);
    if (is("sMotivo"))
        return pick(reasons);
    if (is("sConocimiento"))
        return pick(skills);
    if (is("sEmpresa"))
        return pick(companies);
    if (is("sMaterial"))
        return pick(materials);
    if (is("sReconocimiento"))
        return pick(checkups);
    if (is("sConcepto"))
        return pick(concepts);
    if (is("sAsunto"))
        return pick(subjects);
    if (is("sParentesco"))
        return pick(relatives);
    if (is("sNombre") && table == QLatin1String("BdFamiliares"))
        return pick(firstNames) + QLatin1Char(' ') + pick(surnames);
    if (is("sNombre") && table == QLatin1String("BdDocumentos"))
        return QStringLiteral("document_%1.pdf").arg(n + 1);
    return QStringLiteral("%1 %2").arg(name.mid(1)).arg(n + 1).left(field.size);
}

QList<QVariantMap> SampleGenerator::rowsFor(const DemoTable& table)
{
    QList<QVariantMap> rows;
    const QString& name = table.name;
    auto plain = [&](int count) {
        for (int n = 0; n < count; ++n) {
            QVariantMap row;
            for (const FieldDef& field : table.fields)
                if (field.type != FieldType::AutoInc)
                    row[field.name] = valueFor(name, field, n);
            rows << row;
        }
    };
    if (name == QLatin1String("BdEmpleados")) {
        for (int n = 0; n < EmployeeCount; ++n) {
            QVariantMap row;
            for (const FieldDef& field : table.fields)
                if (field.type != FieldType::AutoInc)
                    row[field.name] = valueFor(name, field, n);
            const QString first = pick(firstNames);
            const QString last = pick(surnames) + QLatin1Char(' ') + pick(surnames);
            const QString dniDigits = QString::number(between(10000000, 99999999));
            row[QStringLiteral("sCodigo")] = QStringLiteral("E%1").arg(n + 1, 4, 10, QLatin1Char('0'));
            row[QStringLiteral("sNombre")] = first;
            row[QStringLiteral("sApellidos")] = last;
            row[QStringLiteral("sDni")] = dniDigits + QLatin1Char("TRWAGMYFPDXBNJZSQVHLCKE"[dniDigits.toInt() % 23]);
            row[QStringLiteral("sDireccion")] = QStringLiteral("%1, %2").arg(pick(streets)).arg(between(1, 150));
            row[QStringLiteral("sPoblacion")] = pick(towns);
            row[QStringLiteral("sCodigoPostal")] = QString::number(between(1000, 52999)).rightJustified(5, QLatin1Char('0'));
            row[QStringLiteral("sTelefono")] = QStringLiteral("6%1 %2 %3").arg(between(10, 99)).arg(between(100, 999)).arg(between(100, 999));
            row[QStringLiteral("sEmail")] = QStringLiteral("%1.%2@company.example")
                                                .arg(first.toLower(), last.section(QLatin1Char(' '), 0, 0).toLower());
            row[QStringLiteral("fActivo")] = !row.value(QStringLiteral("dFechaBaja")).isValid();
            rows << row;
        }
    } else if (name == QLatin1String("BdPaises")) {
        for (int i = 0; i < countries.size(); ++i)
            rows << QVariantMap{{QStringLiteral("sPais"), countries[i]}, {QStringLiteral("sCodigo"), countryCodes[i]}};
    } else if (name == QLatin1String("BdGrupos")) {
        // Departments (kind 3), then a few entries for other kinds kept in this table.
        for (const QString& department : departments)
            rows << QVariantMap{{QStringLiteral("nTipo"), 3}, {QStringLiteral("sDescripcion"), department}};
        for (int kind : {4, 5, 6, 7, 8, 9, 10, 24, 27, 28, 56, 62})
            for (int i = 1; i <= 3; ++i)
                rows << QVariantMap{{QStringLiteral("nTipo"), kind},
                                    {QStringLiteral("sDescripcion"), QStringLiteral("Group %1.%2").arg(kind).arg(i)}};
    } else if (name == QLatin1String("BdCalendario")) {
        const QList<std::pair<QDate, const char*>> holidays = {
            {QDate(2026, 1, 1), "New Year's Day"},  {QDate(2026, 1, 6), "Epiphany"},
            {QDate(2026, 4, 3), "Good Friday"},     {QDate(2026, 5, 1), "Labour Day"},
            {QDate(2026, 8, 15), "Assumption Day"}, {QDate(2026, 10, 12), "National Day"},
            {QDate(2026, 11, 1), "All Saints' Day"}, {QDate(2026, 12, 6), "Constitution Day"},
            {QDate(2026, 12, 8), "Immaculate Conception"}, {QDate(2026, 12, 25), "Christmas Day"},
        };
        for (const auto& [day, text] : holidays)
            rows << QVariantMap{{QStringLiteral("dFecha"), day},
                                {QStringLiteral("sDescripcion"), QString::fromUtf8(text)},
                                {QStringLiteral("fFestivo"), true}};
    } else if (const QList<QStringList> lookup = lookupRows(name); !lookup.isEmpty()) {
        for (const QStringList& values : lookup) {
            QVariantMap row{{QStringLiteral("sDescripcion"), values[0]}};
            if (name == QLatin1String("BdTiposFichero"))
                row[QStringLiteral("sExtension")] = values[1];
            if (name == QLatin1String("BdTiposAusencias"))
                row[QStringLiteral("fRetribuida")] = values[1] == QLatin1String("T");
            rows << row;
        }
    } else if (name == QLatin1String("BdAgenda")) {
        plain(40);
        for (QVariantMap& row : rows)
            row[QStringLiteral("nTipo")] = between(31, 35);
    } else {
        const bool busy = name == QLatin1String("BdContratos") || name == QLatin1String("BdSalarios") ||
                          name == QLatin1String("BdAusencias") || name == QLatin1String("BdHistorial");
        plain(busy ? EmployeeCount + between(20, 60) : between(25, 70));
    }
    return rows;
}

} // namespace zel::demo
