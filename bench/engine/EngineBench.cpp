// Engine against the sqlite3 command on an unencrypted copy of the same data, same run:
// open and full scan of 100,000 records, 10,000 appends, and a restructure adding
// twenty Boolean fields with default True. Prints the times and the ratios.
//
//   engine_bench [RECORDS]            (default 100000)
//   engine_bench --scan FOLDER NAME   (internal: a cold process scanning the table)
#include "engine/EngineError.h"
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

const QString Password = QStringLiteral("bench-password");
constexpr int Appends = 10000;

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

// The INSERT statements of the same appends, for the peer.
QByteArray insertScript(int first)
{
    QByteArray script = "BEGIN;\n";
    for (int n = first; n < first + Appends; ++n) {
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

QByteArray restructureScript(const QString& newFile)
{
    QStringList columns{QStringLiteral("zel_rid INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("\"Id\" INTEGER"),
                        QStringLiteral("\"sName\" TEXT"), QStringLiteral("\"sTown\" TEXT"), QStringLiteral("\"nCount\" INTEGER"),
                        QStringLiteral("\"xAmount\" REAL"), QStringLiteral("\"dDay\" TEXT"), QStringLiteral("\"fFlag\" INTEGER"),
                        QStringLiteral("\"mNotes\" TEXT")};
    QStringList ones;
    for (int i = 1; i <= 20; ++i) {
        columns << QStringLiteral("\"fNew%1\" INTEGER").arg(i);
        ones << QStringLiteral("1");
    }
    return QStringLiteral("ATTACH '%1' AS n;\n"
                          "BEGIN;\n"
                          "CREATE TABLE n.zel_meta AS SELECT * FROM zel_meta;\n"
                          "CREATE TABLE n.zel_fields AS SELECT * FROM zel_fields;\n"
                          "CREATE TABLE n.zel_indexes AS SELECT * FROM zel_indexes;\n"
                          "CREATE TABLE n.data(%2);\n"
                          "CREATE UNIQUE INDEX n.\"ix_Primary\" ON data(\"Id\");\n"
                          "INSERT INTO n.data SELECT *, %3 FROM data;\n"
                          "COMMIT;\n")
        .arg(newFile, columns.join(QStringLiteral(", ")), ones.join(QStringLiteral(", ")))
        .toUtf8();
}

double runProcess(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("failed: %1 %2: %3")
                                     .arg(program, args.join(QLatin1Char(' ')),
                                          QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
    return seconds;
}

int scan(const QString& folder, const QString& name)
{
    Session session;
    session.addPassword(Password);
    LocalTable table(session);
    table.setDatabaseName(folder);
    table.setTableName(name);
    table.open();
    qint64 checksum = 0;
    const QList<FieldDef> fields = table.fields();
    for (table.first(); !table.eof(); table.next())
        for (const FieldDef& field : fields)
            checksum += table.fieldByName(field.name).toString().size();
    std::printf("%lld\n", static_cast<long long>(checksum));
    return 0;
}

void report(const char* what, double ours, double peer)
{
    std::printf("%-42s engine %8.3f s   sqlite3 %8.3f s   ratio %5.2f\n", what, ours, peer, ours / peer);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 4 && args[1] == QLatin1String("--scan"))
            return scan(args[2], args[3]);
        const int records = args.size() > 1 ? args[1].toInt() : 100000;
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty() || records <= 0) {
            std::fprintf(stderr, "usage: engine_bench [RECORDS]; the sqlite3 command must be installed\n");
            return 2;
        }
        QTemporaryDir dir;
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("ZEL_BENCH_KEEP"));
        if (!dir.autoRemove())
            std::printf("Data kept in %s\n", qPrintable(dir.path()));
        const QString ours = QDir(dir.path()).filePath(QStringLiteral("ours"));
        const QString peer = QDir(dir.path()).filePath(QStringLiteral("peer"));
        QDir().mkpath(ours);
        QDir().mkpath(peer);

        Session session;
        session.addPassword(Password);
        std::printf("Building %d records...\n", records);
        {
            LocalTable table(session);
            table.setDatabaseName(ours);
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
        // The peer's copy: the same file, decrypted.
        QFile::copy(QDir(ours).filePath(QStringLiteral("Bench.dat")), QDir(peer).filePath(QStringLiteral("Bench.dat")));
        {
            LocalTable plain(session);
            plain.setDatabaseName(peer);
            plain.setTableName(QStringLiteral("Bench"));
            TableProperties properties = plain.properties();
            properties.encrypted = false;
            properties.password.clear();
            plain.loadDefinitions();
            plain.restructure(properties, false);
        }
        const QString peerFile = QDir(peer).filePath(QStringLiteral("Bench.dat"));
        const QString self = QCoreApplication::applicationFilePath();

        std::printf("Peer: %s on an unencrypted copy; engine tables encrypted, durable commits on both.\n",
                    qPrintable(sqlite3));
        const double scanOurs = runProcess(self, {QStringLiteral("--scan"), ours, QStringLiteral("Bench")});
        const double scanPeer = runProcess(sqlite3, {peerFile, QStringLiteral("SELECT * FROM data;")});
        report("open and full scan (cold process)", scanOurs, scanPeer);

        QElapsedTimer timer;
        {
            LocalTable table(session);
            table.setDatabaseName(ours);
            table.setTableName(QStringLiteral("Bench"));
            table.open();
            timer.start();
            table.startTransaction();
            for (int n = records; n < records + Appends; ++n)
                fillRecord(table, n);
            table.commit();
        }
        const double appendOurs = timer.nsecsElapsed() / 1e9;
        const double appendPeer = runProcess(sqlite3, {peerFile}, insertScript(records));
        report("10,000 appends in one transaction", appendOurs, appendPeer);

        {
            LocalTable table(session);
            table.setDatabaseName(ours);
            table.setTableName(QStringLiteral("Bench"));
            table.loadDefinitions();
            for (int i = 1; i <= 20; ++i)
                table.fieldDefinitions() << FieldDef(QStringLiteral("fNew%1").arg(i), FieldType::Boolean, 0, false, true);
            const TableProperties properties = table.properties();
            timer.start();
            table.restructure(properties, false);
        }
        const double restructureOurs = timer.nsecsElapsed() / 1e9;
        const double restructurePeer = runProcess(
            sqlite3, {peerFile}, restructureScript(QDir(peer).filePath(QStringLiteral("Bench.new"))));
        report("restructure adding 20 Boolean fields", restructureOurs, restructurePeer);
    } catch (const EngineError& error) {
        std::fprintf(stderr, "engine_bench: %s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "engine_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
