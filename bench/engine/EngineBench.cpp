// The engine against two peers on copies of the same 100,000-record table, same run:
// the sqlite3 command on an unencrypted copy, and the sqlcipher command on an encrypted
// copy (same cipher, password, key derivation and page size as ours). Measured: open and
// full scan in a cold process, 10,000 appends in one transaction, and a restructure
// adding twenty Boolean fields with default True. Every figure is the best of a few runs,
// each on a fresh copy. Prints the times and the ratios.
//
//   engine_bench [RECORDS]            (default 100000)
//   engine_bench --scan FOLDER NAME   (internal: a cold process scanning the table)
#include "engine/EngineError.h"
#include "engine/KeyCache.h"
#include "engine/LocalTable.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace zel;

namespace {

// Creates the encrypted base table and opens every copy of it; the engine session, the cold scan
// process and the sqlcipher prologues all take it from here.
const QString Password = QStringLiteral("bench-password");
// Used by both insertScript and the engine's append loop, so the peers and the engine add the same
// rows; the report label spells out 10,000, so it must change with this.
constexpr int Appends = 10000;
// Each measure keeps the smallest of this many runs, and every run starts from fresh copies.
constexpr int Runs = 3;
// Page cache of every connection on every side, as the engine sets it.
const QByteArray CacheSize = "PRAGMA cache_size = -8000;\n";

// The AutoInc Id plus one field of each other type used here, with string lengths 40 and 30.
// insertScript and restructureScript spell the same fields as SQL columns, so any change here must
// be made there too.
QList<FieldDef> benchFields()
{
    return {{QStringLiteral("Id"), FieldType::AutoInc},
            {QStringLiteral("sName"), FieldType::String, 40},
            {QStringLiteral("sTown"), FieldType::String, 30},
            {QStringLiteral("nCount"), FieldType::Integer},
            {QStringLiteral("xAmount"), FieldType::Float},
            {QStringLiteral("dDay"), FieldType::Date},
            {QStringLiteral("fFlag"), FieldType::Boolean},
            {QStringLiteral("mNotes"), FieldType::Memo}};
}

// Appends record n inside whatever transaction the caller started. Every value depends only on n,
// so insertScript can reproduce it. For n = 100: "Town 3" (100 % 97), amount 150.0, day 2000-01-01
// plus 100 days, flag false because 100 % 3 is 1.
void fillRecord(LocalTable& table, int n)
{
    table.append();
    table.setFieldValue(QStringLiteral("sName"), QStringLiteral("Employee number %1").arg(n));
    table.setFieldValue(QStringLiteral("sTown"), QStringLiteral("Town %1").arg(n % 97));
    table.setFieldValue(QStringLiteral("nCount"), n);
    table.setFieldValue(QStringLiteral("xAmount"), n * 1.5);
    table.setFieldValue(QStringLiteral("dDay"), QDate(2000, 1, 1).addDays(n % 9000));
    table.setFieldValue(QStringLiteral("fFlag"), n % 3 == 0);
    table.setFieldValue(QStringLiteral("mNotes"), QStringLiteral("Some notes about record %1").arg(n));
    table.post();
}

// The INSERT statements of the same appends, for the peers.
QByteArray insertScript(int first)
{
    // Each INSERT takes its Id from zel_meta's 'autoinc' row plus one, and the following UPDATE
    // bumps that row, so the peer tables keep the counter in step with the new Ids. The single
    // BEGIN/COMMIT makes all appends one transaction, as on the engine side.
    QByteArray script = "BEGIN;\n";
    for (int n = first; n < first + Appends; ++n) {
        // Booleans go in as 1 or 0 and dates as ISO text, in line with the INTEGER and TEXT types
        // that restructureScript declares for fFlag and dDay.
        script += QStringLiteral("INSERT INTO data(\"Id\", \"sName\", \"sTown\", \"nCount\", \"xAmount\", \"dDay\", \"fFlag\","
                                 " \"mNotes\") VALUES((SELECT value + 1 FROM zel_meta WHERE key = 'autoinc'), "
                                 "'Employee number %1', 'Town %2', %1, %3, '%4', %5, 'Some notes about record %1');"
                                 "UPDATE zel_meta SET value = value + 1 WHERE key = 'autoinc';\n")
                      .arg(n)
                      .arg(n % 97)
                      .arg(n * 1.5)
                      .arg(QDate(2000, 1, 1).addDays(n % 9000).toString(Qt::ISODate))
                      .arg(n % 3 == 0 ? 1 : 0)
                      .toUtf8();
    }
    return script + "COMMIT;\n";
}

// keyText: empty for a plain file, else what ATTACH ... KEY takes.
QByteArray restructureScript(const QString& newFile, const QByteArray& keyText)
{
    // zel_rid first, then the eight bench fields, then fNew1 to fNew20 as INTEGER; the order must
    // match SELECT *, 1, ... below, which copies the old columns by position.
    QStringList columns{QStringLiteral("zel_rid INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("\"Id\" INTEGER"),
                        QStringLiteral("\"sName\" TEXT"), QStringLiteral("\"sTown\" TEXT"), QStringLiteral("\"nCount\" INTEGER"),
                        QStringLiteral("\"xAmount\" REAL"), QStringLiteral("\"dDay\" TEXT"), QStringLiteral("\"fFlag\" INTEGER"),
                        QStringLiteral("\"mNotes\" TEXT")};
    // One literal 1 per new field, so every copied row gets True in each of the twenty.
    QStringList ones;
    for (int i = 1; i <= 20; ++i) {
        columns << QStringLiteral("\"fNew%1\" INTEGER").arg(i);
        ones << QStringLiteral("1");
    }
    // With an empty keyText the ATTACH has no KEY clause and the plain peer gets an unencrypted
    // new file. Otherwise single quotes are doubled so the key stays one SQL string. The clause
    // fills %4 right after the alias, so the statement reads AS n KEY '...'.
    QString key;
    if (!keyText.isEmpty())
        key = QStringLiteral(" KEY '%1'").arg(QString::fromLatin1(keyText).replace(QLatin1Char('\''), QLatin1String("''")));
    // The new file is thrown away on failure, so it needs no journal; it is synced at commit.
    return QStringLiteral("ATTACH '%1' AS n%4;\n"
                          "PRAGMA n.journal_mode = OFF;\n"
                          "PRAGMA n.cache_size = -8000;\n"
                          "BEGIN;\n"
                          "CREATE TABLE n.zel_meta AS SELECT * FROM zel_meta;\n"
                          "CREATE TABLE n.zel_fields AS SELECT * FROM zel_fields;\n"
                          "CREATE TABLE n.zel_indexes AS SELECT * FROM zel_indexes;\n"
                          "CREATE TABLE n.data(%2);\n"
                          "CREATE UNIQUE INDEX n.\"ix_Primary\" ON data(\"Id\");\n"
                          "INSERT INTO n.data SELECT *, %3 FROM data;\n"
                          "COMMIT;\n")
        .arg(newFile, columns.join(QStringLiteral(", ")), ones.join(QStringLiteral(", ")), key)
        .toUtf8();
}

// Feeds input on stdin, then closes it so the command reaches end of input and exits. Standard
// output goes to the null device, so printed rows are never read back. The time covers process
// start as well. Any non-zero exit code or any text on standard error throws, so a failed peer
// cannot pass as a fast time.
double runProcess(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    // -1 waits with no timeout.
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() != 0 || !errors.isEmpty())
        throw std::runtime_error(QStringLiteral("failed: %1 %2: %3")
                                     .arg(program, args.join(QLatin1Char(' ')), QString::fromUtf8(errors))
                                     .toStdString());
    return seconds;
}

// The body of the --scan child: the table is opened from nothing in its own process, so the open,
// including key derivation from Password, falls inside the time runProcess takes around it.
int scan(const QString& folder, const QString& name)
{
    Session session;
    session.addPassword(Password);
    LocalTable table(session);
    table.setDatabaseName(folder);
    table.setTableName(name);
    table.open();
    // Every field of every record as the typed value a caller gets; the sum keeps it used.
    qint64 checksum = 0;
    const QList<FieldDef> fields = table.fields();
    for (table.first(); !table.eof(); table.next())
        for (const FieldDef& field : fields) {
            const QVariant value = table.fieldByName(field.name);
            // Booleans and integers fall to the default case via toLongLong; doubles are truncated
            // toward zero; dates add their Julian day.
            switch (value.typeId()) {
            case QMetaType::QString:
                checksum += value.toString().size();
                break;
            case QMetaType::QDate:
                checksum += value.toDate().toJulianDay();
                break;
            case QMetaType::Double:
                checksum += qint64(value.toDouble());
                break;
            default:
                checksum += value.toLongLong();
            }
        }
    // The parent sends this to the null device, but printing it gives the reads an observable
    // result.
    std::printf("%lld\n", static_cast<long long>(checksum));
    return 0;
}

// Each folder holds the table as Bench.dat; freshCopy and the peers' command lines all go through
// this path.
QString tablePath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("Bench.dat")); }

// Removing and recreating the folder clears leftovers of an earlier run, such as Bench.new. It
// also keeps QFile::copy from failing on an existing target.
void freshCopy(const QString& from, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    if (!QFile::copy(tablePath(from), tablePath(folder)))
        throw std::runtime_error("cannot copy the bench table");
}

// A peer command and what it types first: its key, if any, and the page cache.
struct Peer
{
    // The peer command, found on PATH.
    QString program;
    // Statements sent before the workload on stdin.
    QByteArray prologue;
};

// Returns the first SaltSize bytes of the file; a shorter file gives fewer bytes without an error.
QByteArray fileSalt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the bench table");
    return file.read(SaltSize);
}

// The key as a passphrase (the command derives it, as a cold engine process does) or
// as the derived raw key (as the engine holds it once derived).
QByteArray keyPrologue(const QByteArray& key)
{
    // The default page size also covers files attached later, such as the restructure's new file.
    // The main file's page size is set after the key. Quotes in the key are doubled so it stays
    // one literal.
    return "PRAGMA cipher_default_page_size = 4096;\nPRAGMA key = '" + QByteArray(key).replace('\'', "''") +
           "';\nPRAGMA cipher_page_size = 4096;\n";
}

struct Times
{
    // Starting at 1e9 seconds makes the first keep replace each value.
    double ours = 1e9, plain = 1e9, encrypted = 1e9;
    void keep(double o, double p, double e)
    {
        ours = std::min(ours, o);
        plain = std::min(plain, p);
        encrypted = std::min(encrypted, e);
    }
};

// Ratios are engine time over peer time, so below 1 means the engine was faster.
void report(const char* what, const Times& t)
{
    std::printf("%-38s %8.3f s  %8.3f s  %5.2f  %8.3f s  %5.2f\n", what, t.ours, t.plain, t.ours / t.plain, t.encrypted,
                t.ours / t.encrypted);
}

// Returns the first space-separated word of the command's output, which the header prints as the
// version.
QString firstLine(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0).trimmed();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        // The child mode needs exactly four arguments.
        if (args.size() == 4 && args[1] == QLatin1String("--scan"))
            return scan(args[2], args[3]);
        // A non-numeric RECORDS gives 0 from toInt, which the check below rejects.
        const int records = args.size() > 1 ? args[1].toInt() : 100000;
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        const QString sqlcipher = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
        if (sqlite3.isEmpty() || sqlcipher.isEmpty() || records <= 0) {
            std::fprintf(stderr, "usage: engine_bench [RECORDS]; the sqlite3 and sqlcipher commands must be installed\n");
            return 2;
        }
        QTemporaryDir dir;
        // Any non-empty ZEL_BENCH_KEEP keeps the folder after exit.
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("ZEL_BENCH_KEEP"));
        if (!dir.autoRemove())
            std::printf("Data kept in %s\n", qPrintable(dir.path()));
        const QDir root(dir.path());
        const QString base = root.filePath(QStringLiteral("base"));
        const QString plainBase = root.filePath(QStringLiteral("plain"));
        const QString ours = root.filePath(QStringLiteral("ours"));
        const QString plainPeer = root.filePath(QStringLiteral("peer-plain"));
        const QString encryptedPeer = root.filePath(QStringLiteral("peer-encrypted"));
        QDir().mkpath(base);

        Session session;
        session.addPassword(Password);
        std::printf("Building %d records...\n", records);
        {
            // The base table is built encrypted, in one transaction. The block ends the table's
            // life before freshCopy copies its file.
            LocalTable table(session);
            table.setDatabaseName(base);
            table.setTableName(QStringLiteral("Bench"));
            table.fieldDefinitions() = benchFields();
            table.indexDefinitions() = {{QStringLiteral("Primary"), {QStringLiteral("Id")}, true}};
            TableProperties properties;
            properties.encrypted = true;
            properties.password = Password;
            table.createTable(properties);
            table.open();
            table.startTransaction();
            for (int n = 0; n < records; ++n)
                fillRecord(table, n);
            table.commit();
        }
        // The plain peer's copy: the same file, decrypted.
        freshCopy(base, plainBase);
        {
            // The plain copy comes from restructuring a copy of the encrypted base with encryption
            // off, so both peers start from the same records and schema.
            LocalTable plain(session);
            plain.setDatabaseName(plainBase);
            plain.setTableName(QStringLiteral("Bench"));
            TableProperties properties = plain.properties();
            properties.encrypted = false;
            properties.password.clear();
            plain.loadDefinitions();
            plain.restructure(properties, false);
        }
        // freshCopy copies bytes, so every encrypted copy shares the base file's first bytes and
        // thus fileKey. newFileKey is what the encrypted peer's ATTACH uses for its Bench.new.
        const QByteArray fileKey = rawKey(Password, fileSalt(tablePath(base)));
        const QByteArray newFileKey = rawKey(Password, saltForNewFiles(Password));
        const Peer plain{sqlite3, CacheSize};
        // coldEncrypted passes the password so sqlcipher derives the key, as the cold engine scan
        // does. encrypted passes fileKey and is used for appends and restructure, which the header
        // describes as starting from the derived key.
        const Peer coldEncrypted{sqlcipher, keyPrologue(Password.toUtf8()) + CacheSize};
        const Peer encrypted{sqlcipher, keyPrologue(fileKey) + CacheSize};
        // The engine's cold scan re-runs this same program with --scan.
        const QString self = QCoreApplication::applicationFilePath();

        std::printf("Peers: sqlite3 %s on an unencrypted copy; sqlcipher (SQLite %s) on an encrypted copy (same cipher,\n"
                    "password, key derivation and 4096-byte pages as the engine's tables).\n"
                    "Every side: 4096-byte pages, 8 MB page cache, rollback journal with synchronous = FULL\n"
                    "(durable commits). Restructure: every side writes the new file without a journal and\n"
                    "syncs it at the end; the engine also swaps it in by rename and syncs the folder.\n"
                    "Cold scans derive the key from the password on both encrypted sides; appends and\n"
                    "restructure start from the derived key on both. The engine's scan reads every field\n"
                    "of every record as its typed value; the peers print every value as text.\n"
                    "Best of %d runs, each on a fresh copy.\n\n",
                    qPrintable(firstLine(sqlite3, {QStringLiteral("--version")})),
                    qPrintable(firstLine(sqlcipher, {QStringLiteral("--version")})), Runs);
        std::printf("%-38s %10s  %10s  %5s  %10s  %5s\n", "", "engine", "sqlite3", "ratio", "sqlcipher", "ratio");

        Times scans, appends, restructures;
        const QString newFile = QStringLiteral("Bench.new");
        // All three copies are restored at the top of each run, so one run's appends and
        // restructure never carry into the next.
        for (int run = 0; run < Runs; ++run) {
            freshCopy(base, ours);
            freshCopy(plainBase, plainPeer);
            freshCopy(base, encryptedPeer);
            const QByteArray select = "SELECT * FROM data;\n";
            // All three scans are separate processes timed the same way by runProcess.
            scans.keep(runProcess(self, {QStringLiteral("--scan"), ours, QStringLiteral("Bench")}),
                       runProcess(plain.program, {tablePath(plainPeer)}, plain.prologue + select),
                       runProcess(coldEncrypted.program, {tablePath(encryptedPeer)}, coldEncrypted.prologue + select));

            // The engine's append time includes opening the table and the commit.
            QElapsedTimer timer;
            timer.start();
            {
                LocalTable table(session);
                table.setDatabaseName(ours);
                table.setTableName(QStringLiteral("Bench"));
                table.open();
                table.startTransaction();
                for (int n = records; n < records + Appends; ++n)
                    fillRecord(table, n);
                table.commit();
            }
            const double appendOurs = timer.nsecsElapsed() / 1e9;
            // The peers append the same records, numbered records to records + Appends - 1, that
            // fillRecord just wrote.
            const QByteArray inserts = insertScript(records);
            appends.keep(appendOurs, runProcess(plain.program, {tablePath(plainPeer)}, plain.prologue + inserts),
                         runProcess(encrypted.program, {tablePath(encryptedPeer)}, encrypted.prologue + inserts));

            double restructureOurs = 0;
            {
                LocalTable table(session);
                table.setDatabaseName(ours);
                table.setTableName(QStringLiteral("Bench"));
                // The existing field list is loaded first, so the twenty new fields are added
                // after it.
                table.loadDefinitions();
                for (int i = 1; i <= 20; ++i)
                    table.fieldDefinitions() << FieldDef(QStringLiteral("fNew%1").arg(i), FieldType::Boolean, 0, false, true);
                const TableProperties properties = table.properties();
                // The timer restarts here, so only the restructure itself is counted.
                timer.start();
                table.restructure(properties, false);
                restructureOurs = timer.nsecsElapsed() / 1e9;
            }
            // Each peer writes Bench.new in its own folder and leaves it next to Bench.dat; the
            // next run's freshCopy removes it. The plain peer gets an empty key, so its ATTACH has
            // no KEY clause.
            restructures.keep(
                restructureOurs,
                runProcess(plain.program, {tablePath(plainPeer)},
                           plain.prologue + restructureScript(QDir(plainPeer).filePath(newFile), {})),
                runProcess(encrypted.program, {tablePath(encryptedPeer)},
                           encrypted.prologue + restructureScript(QDir(encryptedPeer).filePath(newFile), newFileKey)));
        }
        report("open and full scan (cold process)", scans);
        report("10,000 appends in one transaction", appends);
        report("restructure adding 20 Boolean fields", restructures);
    } catch (const EngineError& error) {
        // EngineError is caught before std::exception so its own message is printed.
        std::fprintf(stderr, "engine_bench: %s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "engine_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
