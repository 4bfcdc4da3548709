/*
 * Tests the single-instance lock in two ways: in process, through zel::SingleInstanceLock and its
 * lock file path, and end to end, by launching copies of the built console and checking how a
 * second copy and a blocked lock end. SetUp points XDG_RUNTIME_DIR at a temporary folder of the
 * test's own and TearDown puts the old value back, so lock files of different tests and of other
 * programs never meet. ConsolaReal adds a copy of the program from ZEL_BIN in a fresh folder and
 * starts it with arrancar. Any process still running is killed in TearDown before the environment
 * is restored.
 */
#include "app/SingleInstanceLock.h"
#include "settings/ConstantesAdmin.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test gets its own runtime folder, so its locks meet no other program's.
class Bloqueo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        // The old value is kept for TearDown; when the variable was unset, qgetenv gives an empty
        // array and TearDown then sets it to empty rather than removing it.
        anterior_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", anterior_); }

    QTemporaryDir runtime_;
    QByteArray anterior_;
};

TEST_F(Bloqueo, UnSoloPoseedorPorNombre)
{
    auto primero = std::make_unique<zel::SingleInstanceLock>(QStringLiteral("Admin ZEL Employees"));
    EXPECT_TRUE(primero->isHeld());
    // The temporary second lock on the same name is refused while the first lives; a lock on
    // another name is independent of it.
    EXPECT_FALSE(zel::SingleInstanceLock(QStringLiteral("Admin ZEL Employees")).isHeld());
    EXPECT_TRUE(zel::SingleInstanceLock(QStringLiteral("Another program")).isHeld());
    // Destroying the owner frees the name for the next lock.
    primero.reset();
    EXPECT_TRUE(zel::SingleInstanceLock(QStringLiteral("Admin ZEL Employees")).isHeld());
}

TEST_F(Bloqueo, FicheroDelBloqueo)
{
    EXPECT_EQ(zel::SingleInstanceLock::lockFilePath(QStringLiteral("Admin ZEL Employees")),
              runtime_.path() + QStringLiteral("/Admin_ZEL_Employees.lock"));
    // Every character outside the kept set, here '.', '/' and 'ñ' like the space above, becomes
    // '_', so "../x/ñ" turns into "___x__" and cannot leave the runtime folder.
    EXPECT_EQ(zel::SingleInstanceLock::lockFilePath(QStringLiteral("../x/ñ")),
              runtime_.path() + QStringLiteral("/___x__.lock"));
    // With an empty XDG_RUNTIME_DIR the path falls back under /tmp, with a '-' after the cleaned
    // name; what follows the '-' is not checked here.
    qputenv("XDG_RUNTIME_DIR", "");
    EXPECT_TRUE(zel::SingleInstanceLock::lockFilePath(QStringLiteral("A b")).startsWith(QLatin1String("/tmp/A_b-")));
}

// The real console, copied into a fresh installation folder.
class ConsolaReal : public Bloqueo {
protected:
    void SetUp() override
    {
        Bloqueo::SetUp();
        const QString bin = QFile::decodeName(qgetenv("ZEL_BIN"));
        ASSERT_FALSE(bin.isEmpty()) << "ZEL_BIN names the folder of the built programs";
        ASSERT_TRUE(instalacion_.isValid());
        // canonicalPath resolves any symbolic links in the temporary path, so it compares equal to
        // the /proc cwd link target read in esperarCarpetaPrograma.
        carpeta_ = QDir(instalacion_.path()).canonicalPath();
        programa_ = carpeta_ + QStringLiteral("/AdminEmpleadosZel");
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/AdminEmpleadosZel"), programa_));
        // The owner's execute bit is set so the copy can be started whatever permissions it
        // received.
        QFile::setPermissions(programa_, QFile::permissions(programa_) | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        for (auto& p : procesos_) {
            // Consoles left running after a failed assertion are killed and awaited here, before
            // XDG_RUNTIME_DIR is put back, so none outlives its test.
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        Bloqueo::TearDown();
    }
    QProcess& arrancar(const QStringList& argumentos = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // The child takes its lock in the test's runtime folder, where the test looks; the
        // offscreen platform lets it run without a display.
        entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(entorno);
        // Starting at the root means a working directory equal to carpeta_ can only come from the
        // program moving into its own folder.
        p->setWorkingDirectory(QDir::rootPath());
        p->start(programa_, argumentos);
        EXPECT_TRUE(p->waitForStarted(10000));
        // procesos_ owns the process, which keeps the returned reference valid until TearDown.
        procesos_.push_back(std::move(p));
        return *procesos_.back();
    }
    // The console has passed its lock when it has moved into its own folder.
    bool esperarCarpetaPrograma(const QProcess& p)
    {
        const QString cwd = QStringLiteral("/proc/%1/cwd").arg(p.processId());
        // Polls every 20 ms for at most 15 s through the Linux /proc link; a process that stops
        // running first gives false at once.
        for (QDeadlineTimer plazo(15000); !plazo.hasExpired(); QThread::msleep(20)) {
            if (p.state() != QProcess::Running)
                return false;
            if (QFileInfo(cwd).symLinkTarget() == carpeta_)
                return true;
        }
        return false;
    }

    QTemporaryDir instalacion_;
    QString carpeta_;
    QString programa_;
    std::vector<std::unique_ptr<QProcess>> procesos_;
};

// The second copy has the first brought to the front, says so, and ends
// without a window of its own.
TEST_F(ConsolaReal, LaSegundaCopiaTraeLaPrimeraAlFrenteYTermina)
{
    QProcess& primera = arrancar();
    ASSERT_TRUE(esperarCarpetaPrograma(primera)) << primera.readAllStandardError().toStdString();

    // A plain start and a start with "local" must both find the first copy, exit normally with
    // code 0, and write only the one line to standard error.
    for (const QStringList& argumentos : {QStringList{}, QStringList{QStringLiteral("local")}}) {
        QProcess& segunda = arrancar(argumentos);
        ASSERT_TRUE(segunda.waitForFinished(20000));
        EXPECT_EQ(segunda.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(segunda.exitCode(), 0);
        EXPECT_TRUE(segunda.readAllStandardOutput().isEmpty());
        EXPECT_EQ(QString::fromLocal8Bit(segunda.readAllStandardError()),
                  QStringLiteral("Admin ZEL Employees is already running; its window has been brought to the front.\n"));
    }
    EXPECT_EQ(primera.state(), QProcess::Running);

    // However the first copy ends, the system frees the lock for the next one.
    primera.kill();
    ASSERT_TRUE(primera.waitForFinished(10000));
    // Started only after the killed first copy has finished; reaching its own folder shows it got
    // the lock.
    QProcess& tercera = arrancar();
    EXPECT_TRUE(esperarCarpetaPrograma(tercera)) << tercera.readAllStandardError().toStdString();
}

// A lock that cannot be had at all is said, with exit status 1.
TEST_F(ConsolaReal, SinBloqueoPosibleLoDiceYTermina)
{
    // A directory at the lock file's path makes the lock impossible to take, which the console
    // must report and end with exit code 1.
    ASSERT_TRUE(QDir().mkpath(zel::SingleInstanceLock::lockFilePath(QStringLiteral("Admin ZEL Employees"))));
    QProcess& consola = arrancar();
    ASSERT_TRUE(consola.waitForFinished(20000));
    EXPECT_EQ(consola.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(consola.readAllStandardError());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Admin ZEL Employees cannot start: its lock file "))) << error.toStdString();
}

} // namespace
