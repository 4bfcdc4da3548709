// Restores and structure checks ended abruptly (_exit, no clean-up) at every
// crash point they pass, in a child process; then recovery, and the data
// folder must be exactly the folder before or the folder after, file by file.
#include "tests/backup/Copias.h"
#include "tests/structure/CarpetaDatos.h"

#include "core/CrashPoints.h"
#include "core/RecoveryJournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <set>

namespace {

using Folder = QMap<QString, QByteArray>;

// Finds zel_crash_child beside the running test binary, whose path comes from the Linux
// /proc/self/exe link.
QString childProgram()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absoluteDir().filePath(
        QStringLiteral("zel_crash_child"));
}

// Holds the result of one child run; status stays -1 when the child did not finish normally in
// time.
struct ChildRun {
    int status = -1;
    QString point;   // where it ended itself
    QString output;
};

// Runs the child with ZEL_CRASH_AT=k so that it ends itself at its k-th crash point, or with no
// ZEL_CRASH_AT when k is 0 so that it runs to its end; ZEL_PAUSE_AT is dropped so an inherited
// value cannot hold the child.
ChildRun runChild(const QStringList& args, int crashAt)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ZEL_PAUSE_AT"));
    if (crashAt > 0)
        env.insert(QStringLiteral("ZEL_CRASH_AT"), QString::number(crashAt));
    else
        env.remove(QStringLiteral("ZEL_CRASH_AT"));
    child.setProcessEnvironment(env);
    child.start(childProgram(), args);
    ChildRun run;
    // A two-minute timeout or an abnormal exit returns status -1, which matches no caller's
    // expected status.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    // The point is the text after the first colon that follows the last "crash point ", up to the
    // line's end: output ending in "crash point 3: x" gives "x".
    const qsizetype at = run.output.lastIndexOf(QStringLiteral("crash point "));
    if (at >= 0)
        run.point = run.output.mid(at).section(u':', 1).trimmed().section(u'\n', 0, 0);
    return run;
}

// Copies the files flat, hidden ones included, and skips subfolders; the target is always a new,
// empty installation, so QFile::copy never meets an existing file.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
}

// Where the data of one run lives: <root>/Datos and <root>/Temp.
struct Installation {
    // Deleted with everything in it when the Installation goes out of scope, so each run starts
    // empty.
    QTemporaryDir root;
    QString data() const { return QDir(root.path()).filePath(QStringLiteral("Datos")); }
    QString temp() const { return QDir(root.path()).filePath(QStringLiteral("Temp")); }
    // Every file under the installation that is a journal of an operation.
    QStringList journals() const
    {
        QStringList found;
        QDirIterator it(root.path(), {QStringLiteral(".zel-journal")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
};

struct Scenario {
    std::string name;
    QString templateFolder;                              // the data folder before
    // Builds the child's command line for a given installation, so each run points at its own
    // Datos and Temp.
    std::function<QStringList(const Installation&)> args;
    // Two folders that hold the same tables (records and structure) where bytes may differ.
    std::function<bool(const QString& a, const QString& b)> equivalent;
    bool mayFinish = true;                               // false: the operation fails and undoes itself
};

// Crashes the operation at every point k in turn; each time recovery must give before or after.
void crashEverywhere(const Scenario& s)
{
    // One run without a crash, on its own copy, gives the after folder; with mayFinish false the
    // operation undoes itself, so after must equal before.
    const Folder before = zeltest::Contenido(s.templateFolder);
    Installation afterInstallation;
    copyFolder(s.templateFolder, afterInstallation.data());
    const ChildRun full = runChild(s.args(afterInstallation), 0);
    ASSERT_EQ(full.status, 0) << full.output.toStdString();
    const Folder after = zeltest::Contenido(afterInstallation.data());
    const bool changes = after != before;
    EXPECT_EQ(changes, s.mayFinish) << "the operation did not do what the scenario expects: "
                                    << full.output.toStdString();

    std::set<QString> points;
    int k = 1;
    // Each pass starts from a fresh copy and crashes at point k; when the child exits 0, it passed
    // fewer than k points, so the loop stops. With five points, k runs from 1 to 5 crashing and
    // stops at 6.
    for (;; ++k) {
        SCOPED_TRACE("crash point " + std::to_string(k));
        ASSERT_LT(k, 1000) << "the operation never ends";
        Installation inst;
        copyFolder(s.templateFolder, inst.data());
        const ChildRun run = runChild(s.args(inst), k);
        if (run.status == 0)
            break;
        // Any other end, such as a real failure, stops this scenario.
        ASSERT_EQ(run.status, zel::kCrashPointStatus) << run.output.toStdString();
        points.insert(run.point);

        // Recovery reads the journals under Temp. It must report no trouble and leave Datos
        // byte-equal to before or after, or, where the scenario allows it, equivalent to after by
        // table content.
        const zel::RecoveryReport report = zel::recoverInterrupted(inst.temp());
        EXPECT_TRUE(report.clean()) << report.text().toStdString();
        const Folder now = zeltest::Contenido(inst.data());
        const bool isBefore = now == before;
        const bool isAfter = now == after || (s.equivalent && s.equivalent(inst.data(), afterInstallation.data()));
        EXPECT_TRUE(isBefore || isAfter) << "after \"" << run.point.toStdString() << "\" the data folder is neither "
                                         << "as before nor as after";
        // Recovery must also remove every journal, so a second recovery finds nothing to do.
        EXPECT_TRUE(inst.journals().isEmpty()) << inst.journals().join(u' ').toStdString();
        EXPECT_TRUE(zel::recoverInterrupted(inst.temp()).empty());
    }
    // k - 1 is the number of crash points passed; a k of 1 would mean the child finished without
    // reaching any.
    EXPECT_GT(k, 1) << "no crash point was passed";
    std::cout << s.name << ": " << (k - 1) << " crash points, each recovered; kinds:";
    for (const QString& point : points)
        std::cout << " [" << point.toStdString() << "]";
    std::cout << std::endl;
}

// The table files of a folder compared by content: same names, the same bytes for
// every file but tables, whose structure version, fields and records must match.
bool sameTables(const QString& a, const QString& b)
{
    const QStringList names = QDir(a).entryList(QDir::Files | QDir::Hidden);
    if (names != QDir(b).entryList(QDir::Files | QDir::Hidden))
        return false;
    zel::Session session(QStringLiteral("Comparar"));
    session.addPassword(zel::tablesPassword());
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".dat"))) {
            // Files that are not tables must match byte for byte; Contenido reads each folder
            // again for every such file.
            if (zeltest::Contenido(a).value(name) != zeltest::Contenido(b).value(name))
                return false;
            continue;
        }
        // Each .dat table is read from both folders and reduced to a SHA-256 digest. The digest
        // covers the major version, format version and locale, the field names in order, and every
        // record's field values as text, each followed by 0x1f; a renamed field or changed value
        // differs, while file layout bytes do not matter.
        QByteArray digests[2];
        int i = 0;
        for (const QString& folder : {a, b}) {
            zel::LocalTable table(session);
            table.setDatabaseName(folder);
            table.setTableName(name.chopped(4));
            table.loadDefinitions();
            const zel::TableProperties p = table.properties();
            QCryptographicHash h(QCryptographicHash::Sha256);
            h.addData(QByteArray::number(p.userMajorVersion) + p.formatVersion.toUtf8() + QByteArray::number(p.localeId));
            for (const zel::FieldDef& f : table.fieldDefinitions())
                h.addData(f.name.toUtf8() + '\x1f');
            table.open();
            for (table.first(); !table.eof(); table.next())
                for (const zel::FieldDef& f : table.fieldDefinitions())
                    h.addData(table.fieldByName(f.name).toString().toUtf8() + '\x1f');
            digests[i++] = h.result();
        }
        if (digests[0] != digests[1])
            return false;
    }
    return true;
}

// Fails the whole suite at once when the child program is missing or not executable.
class CrashPoints : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QFileInfo(childProgram()).isExecutable()) << childProgram().toStdString();
    }
};

// Two scenarios run over the same before folder: a whole archive that must restore, and the same
// archive missing its last 100 bytes, whose restore fails and undoes itself.
TEST_F(CrashPoints, Restore)
{
    QTemporaryDir work;
    const QDir w(work.path());
    // The data folder before: three tables and a file the archive does not hold.
    const QString before = w.filePath(QStringLiteral("before"));
    zeltest::Llenar_Datos(before);
    ASSERT_TRUE(zeltest::Escribir(QDir(before).filePath(QStringLiteral("Other.txt")), "not in the archive"));
    // The archive: the tables changed since, one table more.
    const QString source = w.filePath(QStringLiteral("source"));
    zeltest::Llenar_Datos(source);
    for (const QString& name : QDir(source).entryList(QDir::Files))
        ASSERT_TRUE(zeltest::Anadir(QDir(source).filePath(name), "changed since"));
    ASSERT_TRUE(zeltest::Escribir(QDir(source).filePath(QStringLiteral("BdNueva.dat")), zeltest::Bytes(50000, 9)));
    const QString whole = w.filePath(QStringLiteral("whole.bck"));
    ASSERT_TRUE(zeltest::Hacer_Archivo(source, whole));
    // The same archive cut short: the restore fails at its last file and undoes what it did.
    const QString damaged = w.filePath(QStringLiteral("damaged.bck"));
    ASSERT_TRUE(QFile::copy(whole, damaged));
    ASSERT_TRUE(zeltest::Cortar(damaged, QFileInfo(damaged).size() - 100));

    for (const auto& [name, archive, finishes] : {std::tuple{"restore", whole, true},
                                                  std::tuple{"restore of a damaged archive", damaged, false}}) {
        SCOPED_TRACE(name);
        Scenario s;
        s.name = name;
        s.templateFolder = before;
        s.mayFinish = finishes;
        // The archive path is copied into a named local, so the lambda captures a plain QString.
        const QString path = archive;
        s.args = [path](const Installation& inst) {
            return QStringList{QStringLiteral("restore"), path, inst.data(), inst.temp()};
        };
        crashEverywhere(s);
    }
}

// Builds three application tables and a file that is not a table. The check may rewrite tables, so
// sameTables accepts an after folder that is equal by content rather than by bytes.
TEST_F(CrashPoints, StructureCheck)
{
    zeltest::tCarpetaDatos carpeta;
    zeltest::tTablaPrueba empleados = zeltest::tablaAplicacion(QStringLiteral("BdEmpleados"), 0);
    carpeta.crear(empleados);
    carpeta.crear(zeltest::tablaAplicacion(QStringLiteral("BdAusencias"), 1));
    carpeta.crear(zeltest::tablaAplicacion(QStringLiteral("BdContratos"), 1));
    carpeta.escribir(QStringLiteral("Other.txt"), "not a table");

    for (const auto& [name, failing] : {std::pair{"structure check", false},
                                        std::pair{"structure check with a failing step", true}}) {
        SCOPED_TRACE(name);
        Scenario s;
        s.name = name;
        s.templateFolder = carpeta.datos();
        // With the failing step, the child adds a field that cannot be made to the last change
        // step; the check then repairs the table and puts the folder back, so nothing changes.
        s.mayFinish = !failing;
        s.equivalent = sameTables;
        const bool fails = failing;
        s.args = [fails](const Installation& inst) {
            QStringList args{QStringLiteral("check"), inst.data(), inst.temp()};
            if (fails)
                args << QStringLiteral("--failing-step");
            return args;
        };
        crashEverywhere(s);
    }
}

} // namespace
