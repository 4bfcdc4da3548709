/*
 * Lays out a new installation folder: a Datos folder with encrypted tables, a DbServer folder with
 * the server INI files and, depending on the options, demo rows, a readme and copies of the
 * program. layOutInstallation runs InstallationWork::run, which creates the shared tables and then
 * the employee tables through a single Session, optionally grows the documents table to a target
 * size, converts the data files to the legacy format and leaves stray copies, and always writes
 * the server folder. The options choose between demo rows from a seeded SampleGenerator and an
 * empty installation holding only the first-connection administrator, and can lower structure
 * versions to exercise upgrades.
 */
#include "tools/zeltool/Installation.h"

#include "tools/zeltool/DemoData.h"
#include "tools/zeltool/DemoTables.h"

#include "core/Cp1252.h"
#include "engine/EngineError.h"
#include "engine/LegacyFormat.h"
#include "engine/LocalTable.h"
#include "engine/TablesPassword.h"
#include "engine/remote/FirstConnection.h"
#include "users/CuentasUsuarios.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <random>

namespace {

using namespace zel;
using namespace zel::demo;
using zeltool::InstallationOptions;


class InstallationWork
{
public:
    // The generator shares the seed with growDocuments, and the tables password is registered with
    // the session before any table is created or opened.
    explicit InstallationWork(const InstallationOptions& options) : options_(options), generator_(options.seed)
    {
        session_.addPassword(tablesPassword());
        // Demo data is throwaway: a crash means running the tool again.
        session_.setDurableWrites(!options.demoData);
        // data_ is filled in here, before run, because every step below reads it.
        data_ = QDir(options_.dir).filePath(QStringLiteral("Datos"));
    }

    void run()
    {
        prepareFolders();
        // Each definition is taken by value, so dropToVersion1 and putBelowTarget change only the
        // local copy and not the list they came from.
        for (DemoTable table : sharedTables()) {
            if (table.name == QLatin1String("BdRedUsuarios") && options_.usersV1)
                dropToVersion1(table);
            createTable(table, sharedRows(table));
        }
        for (DemoTable table : employeeTables()) {
            if (options_.belowTargets)
                putBelowTarget(table);
            // An empty installation gets the employee tables with no rows.
            createTable(table, options_.demoData ? generator_.rowsFor(table) : QList<QVariantMap>{});
        }
        // Runs after all tables exist, since it opens BdDocumentos to append to it.
        if (options_.sizeMb > 0)
            growDocuments();
        // Conversion comes after every write, the grown documents included, and covers each .dat
        // file directly inside Datos.
        if (options_.oldFormat)
            for (const QString& file : QDir(data_).entryList({QStringLiteral("*.dat")}, QDir::Files))
                convertToLegacyFormat(session_, QDir(data_).filePath(file));
        if (options_.leftovers)
            writeLeftovers();
        // Written for every kind of installation, unlike the readme and the program copies.
        writeServerFolder();
        if (options_.demoData)
            writeReadme();
        if (options_.programs)
            copyProgram();
    }

private:
    void prepareFolders()
    {
        QDir root(options_.dir);
        // mkpath on "." creates the root together with any missing parent folders.
        if (!root.mkpath(QStringLiteral(".")))
            throw EngineError(ErrorCode::FolderNotFound, QStringLiteral("Cannot create the folder %1").arg(options_.dir));
        // An empty installation refuses any existing data or server state whether or not --force
        // was given; only demo installations may replace Datos with --force.
        if (!options_.demoData)
            refuseExistingInstallation();
        QDir data(data_);
        if (data.exists() && !data.isEmpty(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!options_.force)
                throw EngineError(ErrorCode::TableExists,
                                  QStringLiteral("The folder %1 already holds data; use --force to replace it").arg(data_));
            // The whole Datos folder is removed and then recreated below.
            data.removeRecursively();
        }
        root.mkpath(QStringLiteral("Datos"));
        root.mkpath(QStringLiteral("DbServer"));
    }

    // An empty installation never replaces anything: neither tables nor the
    // server's accounts, key or configuration.
    void refuseExistingInstallation() const
    {
        const QDir root(options_.dir);
        const QDir data(data_);
        // Unlike the check in prepareFolders this one also counts hidden entries, so even a Datos
        // holding only hidden files is refused.
        if (data.exists() && !data.isEmpty(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            throw EngineError(ErrorCode::TableExists, QStringLiteral("The folder %1 already holds data").arg(data_));
        const QDir server(root.filePath(QStringLiteral("DbServer")));
        // Only files matching these four patterns in DbServer count as existing server state;
        // anything else there is left alone.
        const QStringList serverFiles = server.entryList({QStringLiteral("*.state"), QStringLiteral("*.key"),
                                                          QStringLiteral("*.ini"), QStringLiteral("*.log")},
                                                         QDir::Files | QDir::Hidden);
        if (!serverFiles.isEmpty())
            throw EngineError(ErrorCode::TableExists, QStringLiteral("The folder %1 already holds the server's %2")
                                                          .arg(server.path(), serverFiles.constFirst()));
    }

    static void dropToVersion1(DemoTable& table)
    {
        table.version = 1;
        // Each name in fieldsAddedAtVersion2 must be a field of the table, since its position from
        // findField is passed straight to removeAt.
        for (const QString& name : table.fieldsAddedAtVersion2)
            table.fields.removeAt(findField(table.fields, name));
    }

    static void putBelowTarget(DemoTable& table)
    {
        // BdEmpleados and BdPaises drop to version 0 with their fields untouched; other tables
        // that have version-2 fields drop to version 1 without them, and the rest keep their
        // version.
        if (table.name == QLatin1String("BdEmpleados") || table.name == QLatin1String("BdPaises"))
            table.version = 0;
        else if (!table.fieldsAddedAtVersion2.isEmpty())
            dropToVersion1(table);
    }

    static QString notesFor(const QString& user)
    {
        static const QHash<QString, QString> notes = {
            {QStringLiteral("admin"), QStringLiteral("The system administrator's account. Not for everyday work.")},
            {QStringLiteral("maria"), QStringLiteral("Human resources. Adds and updates employee records; "
                                                     "Luc\u00eda handles the leavers.")},
            {QStringLiteral("jorge"), QStringLiteral("Reception. Looks up basic details only.")},
            {QStringLiteral("lucia"), QStringLiteral("Head of administration. Keeps the lookup tables.")},
        };
        // Users without an entry get an empty note, because value returns a default QString for a
        // missing key.
        return notes.value(user);
    }

    QList<QVariantMap> sharedRows(const DemoTable& table)
    {
        QList<QVariantMap> rows;
        // BdRedConfig always receives exactly one row; its note is empty unless demo data was
        // asked for.
        if (table.name == QLatin1String("BdRedConfig")) {
            rows << QVariantMap{{QStringLiteral("sVersionAdmin"), QStringLiteral("4.10")},
                                {QStringLiteral("sVersionMinPrograma"), QStringLiteral("4.00")},
                                {QStringLiteral("mNotas"), options_.demoData ? QStringLiteral("Demo installation")
                                                                             : QString()}};
        } else if (table.name == QLatin1String("BdRedPrivilegios")) {
            if (options_.demoData)
                rows = demoProfiles();
        } else if (!options_.demoData) {
            // The only shared table left at this point is the users table, which in an empty
            // installation gets just the first-connection administrator.
            rows << initialAdministrator(table);
        } else {
            const QStringList areas = accessFieldNames();
            // Positions into areas that only trusted users receive; every other position is
            // granted to every user.
            const QList<int> sensitive = {1, 2, 3, 4, 10, 11, 12, 16, 17, 18, 19};
            for (const DemoUser& user : demoUsers()) {
                // A profile of 0 stores a null pPrivilegios, and import and export rights follow
                // the admin flag.
                QVariantMap row{{QStringLiteral("sUsuario"), user.user},
                                {QStringLiteral("sPassword"), user.password},
                                {QStringLiteral("sNombreCompleto"), user.fullName},
                                {QStringLiteral("fAdmin"), user.admin},
                                {QStringLiteral("fBdsAux"), user.bdsAux},
                                {QStringLiteral("fCrear"), user.create},
                                {QStringLiteral("fModificar"), user.modify},
                                {QStringLiteral("fEliminar"), user.erase},
                                {QStringLiteral("fImportar"), user.admin},
                                {QStringLiteral("fExportar"), user.admin},
                                {QStringLiteral("fImprimir"), user.print},
                                {QStringLiteral("pPrivilegios"), user.profile ? QVariant(user.profile) : QVariant()},
                                {QStringLiteral("fIpConexion"), false},
                                {QStringLiteral("mNotas"), notesFor(user.user)}};
                // A user is trusted when an administrator or when holding all five of create,
                // modify, erase, bdsAux and print.
                const bool trusted = user.admin || (user.create && user.modify && user.erase && user.bdsAux && user.print);
                // Areas missing from the table, as after a drop to version 1, get no value; for a
                // user who is not trusted, position 1 is false and position 5 is true.
                for (int i = 0; i < areas.size(); ++i)
                    if (findField(table.fields, areas[i]) >= 0)
                        row[areas[i]] = trusted || !sensitive.contains(i);
                rows << row;
            }
        }
        return rows;
    }

    // The server's first account as a user of the table, with every right, so
    // that the console's first connection keeps it when it rebuilds the accounts.
    static QVariantMap initialAdministrator(const DemoTable& table)
    {
        // Any right or field not set in this map stays unset when the row is posted.
        QVariantMap row{{QStringLiteral("sUsuario"), QLatin1String(kFirstConnectionUser)},
                        {QStringLiteral("sPassword"), QLatin1String(kFirstConnectionPassword)},
                        {QStringLiteral("sNombreCompleto"), QStringLiteral("Administrator")},
                        {QStringLiteral("fIpConexion"), false}};
        for (const char* right : {"fAdmin", "fBdsAux", "fCrear", "fModificar", "fEliminar", "fImportar", "fExportar",
                                  "fImprimir"})
            row[QLatin1String(right)] = true;
        // Access fields are granted only when the table has them, so a version-1 users table gets
        // the eight basic rights alone.
        for (const QString& area : accessFieldNames())
            if (findField(table.fields, area) >= 0)
                row[area] = true;
        return row;
    }

    void createTable(const DemoTable& definition, const QList<QVariantMap>& rows)
    {
        // Each table is created, then opened exclusively, and all of its rows go in under one
        // transaction.
        LocalTable table(session_);
        table.setDatabaseName(data_);
        table.setTableName(definition.name);
        table.fieldDefinitions() = definition.fields;
        table.indexDefinitions() = definition.indexes;
        TableProperties properties;
        properties.encrypted = true;
        properties.password = tablesPassword();
        properties.localeId = options_.localeId;
        // The definition's version is stored as the table's user major version.
        properties.userMajorVersion = definition.version;
        properties.description = definition.name;
        table.createTable(properties);
        table.setExclusive(true);
        table.open();
        table.startTransaction();
        for (const QVariantMap& row : rows) {
            table.append();
            // Keys with no matching field are skipped silently, so rows built for a fuller
            // structure still load into a reduced one.
            for (auto it = row.begin(); it != row.end(); ++it)
                if (table.hasField(it.key()))
                    table.setFieldValue(it.key(), it.value());
            table.post();
        }
        table.commit();
        QTextStream(stdout) << definition.name << ": " << table.recordCount() << " records, version "
                            << definition.version << '\n';
    }

    static qint64 folderSize(const QString& folder)
    {
        qint64 total = 0;
        // Only files directly inside the folder are counted; subfolders are not included.
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
            total += info.size();
        return total;
    }

    // Documents with incompressible contents until the data folder reaches the size asked for.
    void growDocuments()
    {
        // The size is checked only between transactions, so the folder can pass the target by up
        // to 32 documents of 1 MiB each; with a target of 100 MB and a folder at 99 MB, one more
        // batch of 32 is written.
        constexpr int documentSize = 1 << 20;
        constexpr int perTransaction = 32;
        // The same seed always gives the same document bytes; random 64-bit words leave nothing
        // for compression to remove.
        std::mt19937_64 random(options_.seed);
        LocalTable table(session_);
        table.setDatabaseName(data_);
        table.setTableName(QStringLiteral("BdDocumentos"));
        table.setExclusive(true);
        table.open();
        const qint64 target = options_.sizeMb * 1024 * 1024;
        int written = 0;
        while (folderSize(data_) < target) {
            table.startTransaction();
            for (int i = 0; i < perTransaction; ++i) {
                QByteArray bytes(documentSize, Qt::Uninitialized);
                // The buffer is filled eight bytes at a time, which covers it exactly because 1
                // MiB is divisible by 8.
                auto* words = reinterpret_cast<quint64*>(bytes.data());
                for (int w = 0; w < documentSize / 8; ++w)
                    words[w] = random();
                table.append();
                // written is incremented only on the next line, so the first document goes to
                // employee 1, is named scan_1.pdf and is dated 2025-01-02; document 121 wraps back
                // to employee 1.
                table.setFieldValue(QStringLiteral("pEmpleado"), 1 + written % EmployeeCount);
                table.setFieldValue(QStringLiteral("pTipoFichero"), 1);
                table.setFieldValue(QStringLiteral("sNombre"), QStringLiteral("scan_%1.pdf").arg(++written));
                table.setFieldValue(QStringLiteral("dFecha"), QDate(2025, 1, 1).addDays(written % 365));
                table.setFieldValue(QStringLiteral("bDocumento"), bytes);
                table.post();
            }
            table.commit();
        }
        QTextStream(stdout) << "BdDocumentos: " << written << " documents of 1 MB added\n";
    }

    void writeLeftovers()
    {
        const QDir data(data_);
        // Each pair copies a table file under another name and extension; QFile::copy does not
        // overwrite, so a target that already exists is left as it is.
        const QList<std::pair<const char*, const char*>> copies = {
            {"BdEmpleados.dat", "BdEmpleados.DBK"}, {"BdRedUsuarios.dat", "BdRedUsuarios.BUP"},
            {"BdSalud.dat", "BdSalud.IBK"},         {"BdPaises.dat", "BdPaises.DUP"},
            {"BdCursos.dat", "BdCursos.BBK"},       {"BdRedConfig.dat", "BdRedConfig.IUP"},
            {"BdPaises.dat", "Other.DBK"},
        };
        for (const auto& [from, to] : copies)
            QFile::copy(data.filePath(QLatin1String(from)), data.filePath(QLatin1String(to)));
    }

    void writeServerFolder()
    {
        const QDir server(QDir(options_.dir).filePath(QStringLiteral("DbServer")));
        // CRLF lines, with the same address used for both the server and the administration
        // entries.
        const QString ini = QStringLiteral("[Server Parameters]\r\n"
                                           "Server Address=%1\r\n"
                                           "Server Port=%2\r\n"
                                           "Administration Address=%1\r\n"
                                           "Administration Port=%3\r\n")
                                .arg(options_.address)
                                .arg(options_.port)
                                .arg(options_.adminPort);
        // Both files get identical content, written as Latin-1.
        for (const char* name : {"Dbsrvr_ZELEmployeesMU_Eng.ini", "Dbsrvr.ini"}) {
            QFile file(server.filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ini.toLatin1()) < 0)
                throw EngineError(ErrorCode::WriteError, QStringLiteral("Cannot write %1").arg(file.fileName()));
        }
    }

    // Readme.rtf, which the console's first-connection notice points to: how
    // to log in and what each demo user may do.
    void writeReadme()
    {
        QStringList lines;
        lines << QStringLiteral("\\b Admin ZEL Employees: demo installation\\b0")
              << QString()
              << QStringLiteral("First connection to the server: user %1, password %2 (the console offers them).")
                     .arg(QLatin1String(kFirstConnectionUser), QLatin1String(kFirstConnectionPassword))
              << QStringLiteral("During that first connection the console makes one server account for every "
                                "user below, with the rights shown. The account %1 becomes the account of the user "
                                "admin: from then on log in to the console as admin, password admin; the "
                                "first-connection password no longer works.")
                     .arg(QLatin1String(kFirstConnectionUser))
              << QString() << QStringLiteral("\\b Users of the demo data\\b0");
        for (const DemoUser& user : demoUsers()) {
            tDerechos rights;
            rights.Admin = user.admin;
            rights.Crear = user.create;
            rights.Modificar = user.modify;
            rights.Eliminar = user.erase;
            rights.BdsAux = user.bdsAux;
            rights.Imprimir = user.print;
            const bool allAreas = user.admin || rights.Todos();
            lines << QString()
                  << QStringLiteral("\\b %1\\b0 , password %2: %3").arg(user.user, user.password, user.fullName)
                  << QStringLiteral("Rights: %1 (server rights set %2).")
                         .arg(Resumen_Derechos(rights))
                         .arg(Conjunto_Derechos(rights))
                  << (allAreas ? QStringLiteral("Sees every area of employee information.")
                               : QStringLiteral("Sees the basic areas of employee information only (no family, "
                                                "history, documents, materials, contracts, salaries, benefits, "
                                                "commendations, warnings, sanctions or health)."))
                  << (user.admin ? QStringLiteral("May log in to this console and manage the server and the users.")
                                 : QStringLiteral("May log in to the employee application only, not to this console."));
        }
        // The header declares code page 1252, which is the encoding the loop below converts each
        // character to.
        QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\r\n";
        for (const QString& line : lines) {
            for (const QChar c : line) {
                // Characters are written byte by byte with no escaping of backslashes or braces,
                // which is what lets the \b and \b0 markup in the lines through; a byte such as
                // 0xE9 becomes \'e9, and a result of 0 or less becomes '?'.
                const int byte = toCp1252(c.unicode());
                if (byte >= 0x80)
                    rtf += "\\'" + QByteArray::number(byte, 16);
                else if (byte > 0)
                    rtf += char(byte);
                else
                    rtf += '?';
            }
            rtf += "\\par\r\n";
        }
        rtf += "}\r\n";
        QFile file(QDir(options_.dir).filePath(QStringLiteral("Readme.rtf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(rtf) < 0)
            throw EngineError(ErrorCode::WriteError, QStringLiteral("Cannot write %1").arg(file.fileName()));
    }

    static void copyReplacing(const QString& from, const QString& to)
    {
        // The old target is removed first because QFile::copy will not overwrite an existing file.
        QFile::remove(to);
        if (!QFile::copy(from, to))
            throw EngineError(ErrorCode::WriteError, QStringLiteral("Cannot copy %1 to %2").arg(from, to));
    }

    void copyProgram()
    {
        const QDir bin(QCoreApplication::applicationDirPath());
        const QDir root(options_.dir);
        const QString server = bin.filePath(QStringLiteral("Dbsrvr_ZELEmployeesMU_Eng"));
        // The server binary is copied under both names, and only when it sits beside this tool;
        // missing program files are skipped without error.
        if (QFile::exists(server)) {
            copyReplacing(server, root.filePath(QStringLiteral("DbServer/Dbsrvr_ZELEmployeesMU_Eng")));
            copyReplacing(server, root.filePath(QStringLiteral("DbServer/Dbsrvr")));
        }
        for (const char* name : {"AdminEmpleadosZel", "AdminEmpleadosZel_eng.dat"}) {
            const QString file = bin.filePath(QLatin1String(name));
            if (QFile::exists(file))
                copyReplacing(file, root.filePath(QLatin1String(name)));
        }
        // The help pages, one folder beside the console.
        const QDir help(bin.filePath(QStringLiteral("AdminEmpleadosZel.help")));
        if (help.exists()) {
            root.mkpath(QStringLiteral("AdminEmpleadosZel.help"));
            // Only files directly inside the help folder are copied; subfolders are not.
            for (const QString& page : help.entryList(QDir::Files))
                copyReplacing(help.filePath(page), root.filePath(QStringLiteral("AdminEmpleadosZel.help/") + page));
        }
    }

    InstallationOptions options_;
    // Seeded in the constructor from options.seed; its rows are consumed table by table in the
    // order run visits the employee tables.
    SampleGenerator generator_;
    // The single session shared by every table created, grown or converted by this object.
    Session session_{QStringLiteral("Demo")};
    QString data_;
};

} // namespace

namespace zeltool {

void layOutInstallation(const InstallationOptions& options)
{
    // A temporary object runs the whole layout; any exception from a step stops the remaining
    // steps and reaches the caller.
    InstallationWork(options).run();
}

} // namespace zeltool
