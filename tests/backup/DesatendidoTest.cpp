// zeltool backup-now and restore-now against the real server on loopback, in
// a fresh demo installation.
#include "tests/backup/Copias.h"
#include "tests/backup/TablaUsuarios.h"
#include "tests/core/FileSizeLimit.h"
#include "tests/server/ServerProcess.h"

#include "archive/BackupFile.h"
#include "backup/core/NombreBackup.h"
#include "backup/core/ProcedimientoBackup.h"
#include "core/Programa.h"
#include "core/Rutas.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using zeltest::runZeltool;
using zeltest::ServerProcess;

// Returns an empty array when the file can't be opened, so a missing file compares equal to empty
// contents.
QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes, then sets the permissions; a failed ASSERT here returns only from this helper,
// not from the calling test.
void escribir(const QString& ruta, const QByteArray& bytes, QFile::Permissions permisos)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_TRUE(f.setPermissions(permisos));
}

// Read and write for the owner alone; a credentials file also readable by group and others is
// refused with status 4.
constexpr QFile::Permissions kSoloDueno = QFile::ReadOwner | QFile::WriteOwner;

// One demo installation and one server serve the whole suite, while each test gets a fresh
// destination folder; tests share the server's state, so a later test can meet archives and audit
// entries left by earlier ones.
class Desatendido : public ::testing::Test {
protected:
    // Lays out the demo, starts the server and writes the shared credentials file, user admin and
    // the admin password on two lines, readable by the owner alone.
    static void SetUpTestSuite()
    {
        servidor_ = new ServerProcess;
        ASSERT_TRUE(servidor_->layOutDemo());
        ASSERT_TRUE(servidor_->start());
        carpetas_ = new QTemporaryDir;
        credenciales_ = carpetas_->filePath(QStringLiteral("credenciales"));
        escribir(credenciales_, "admin\n" + servidor_->adminPassword().toUtf8() + "\n", kSoloDueno);
    }
    static void TearDownTestSuite()
    {
        delete servidor_;
        delete carpetas_;
    }
    // Each test starts only if the server is still running and its own destination folder was
    // made.
    void SetUp() override
    {
        ASSERT_TRUE(servidor_->running());
        ASSERT_TRUE(destino_.isValid());
    }

    // The server counts as up when its admin interface answers with an up time other than -1; any
    // exception counts as down.
    static bool servidorActivo()
    {
        try {
            return servidor_->admin()->GetRemoteUpTime() != -1;
        } catch (const std::exception&) {
            return false;
        }
    }

    // A data session of a demo user held open on the main port until killed or held seconds passed.
    static std::unique_ptr<QProcess> usuarioConectado(int segundos)
    {
        auto proceso = std::make_unique<QProcess>();
        proceso->start(QDir(zeltest::binFolder()).filePath(QStringLiteral("zeltool")),
                       {QStringLiteral("user"), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("--port"), QString::number(servidor_->mainPort()), QStringLiteral("--user"),
                        QStringLiteral("admin"), QStringLiteral("--password"), servidor_->adminPassword(),
                        QStringLiteral("--hold"), QString::number(segundos)});
        proceso->waitForStarted();
        zeltest::waitUntil([] {
            try {
                return servidor_->admin()->GetRemoteConnectedSessionCount() > 0;
            } catch (const std::exception&) {
                return false;
            }
        });
        return proceso;
    }

    // The extra arguments come last, so a --to or --credentials among them overrides the defaults.
    QStringList backupNow(const QStringList& mas) const
    {
        return QStringList{QStringLiteral("backup-now"), servidor_->root(), QStringLiteral("--to"), destino_.path(),
                           QStringLiteral("--credentials"), credenciales_}
               + mas;
    }

    // The name the program gives today's archive, inside this test's destination.
    QString archivoDeHoy() const { return destino_.filePath(Nombre_Fichero_Backup(QDate::currentDate())); }

    static ServerProcess* servidor_;
    static QTemporaryDir* carpetas_;
    static QString credenciales_;
    QTemporaryDir destino_;
};

// Set in SetUpTestSuite and deleted in TearDownTestSuite, so they live from the first test to the
// last.
ServerProcess* Desatendido::servidor_ = nullptr;
QTemporaryDir* Desatendido::carpetas_ = nullptr;
QString Desatendido::credenciales_;

// Each failure must exit with its own status and a message, while the server stays up and the
// older archive stays the only file, unchanged.
TEST_F(Desatendido, CadaFalloTieneSuEstadoYDejaElServidorActivoYLasCopiasViejasIntactas)
{
    // An older archive name, rewritten before each case, that each failing run must leave as the
    // only file with its contents.
    const QString viejo = Nombre_Fichero_Backup(QDate(2020, 1, 1));
    const QString malas = carpetas_->filePath(QStringLiteral("malas"));
    const QString abiertas = carpetas_->filePath(QStringLiteral("abiertas"));
    escribir(malas, "admin\nwrong password\n", kSoloDueno);
    escribir(abiertas, "admin\n" + servidor_->adminPassword().toUtf8() + "\n",
             kSoloDueno | QFile::ReadGroup | QFile::ReadOther);
    struct Caso {
        const char* nombre;
        QStringList argumentos;
        int estado;
        // antes optionally starts a process before the run and hands it back to be killed after;
        // limite, when above 0, is passed to FileSizeLimit for the run, 65536 in the destination
        // full case.
        std::function<std::unique_ptr<QProcess>()> antes = {};
        rlim_t limite = 0;
    };
    // Statuses expected: 2 for bad option values, 3 for users connected without waiting, 4 for a
    // credentials file missing or readable by others, 5 for a wrong password, 6 for a destination
    // missing or full.
    const std::vector<Caso> casos = {
        {"credentials file missing",
         {QStringLiteral("--credentials"), carpetas_->filePath(QStringLiteral("nada"))},
         4},
        {"credentials file mode 0644", {QStringLiteral("--credentials"), abiertas}, 4},
        {"wrong password", {QStringLiteral("--credentials"), malas}, 5},
        {"--keep 0", {QStringLiteral("--keep"), QStringLiteral("0")}, 2},
        {"--keep -1", {QStringLiteral("--keep"), QStringLiteral("-1")}, 2},
        {"--wait -1", {QStringLiteral("--wait"), QStringLiteral("-1")}, 2},
        {"destination missing", {QStringLiteral("--to"), carpetas_->filePath(QStringLiteral("no/such"))}, 6},
        {"users connected, no waiting", {}, 3, [] { return usuarioConectado(60); }},
        {"destination full", {}, 6, {}, 64 * 1024},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Rewritten each case, so one case that touched it cannot hide the next.
        escribir(destino_.filePath(viejo), "older archive", kSoloDueno);
        std::unique_ptr<QProcess> usuario = caso.antes ? caso.antes() : nullptr;
        QString err;
        int estado = 0;
        {
            // Scoped to the block around the run, so the limit object is gone before the checks.
            std::optional<FileSizeLimit> limite;
            if (caso.limite > 0)
                limite.emplace(caso.limite);
            // The last --to or --credentials given wins.
            estado = runZeltool(backupNow(caso.argumentos), nullptr, &err);
        }
        // The held session is killed once the run returns, so the next case does not start with a
        // user connected.
        if (usuario) {
            usuario->kill();
            usuario->waitForFinished();
        }
        EXPECT_EQ(estado, caso.estado) << err.toStdString();
        EXPECT_FALSE(err.isEmpty());
        EXPECT_TRUE(servidorActivo());
        // A failed run must leave no new or partial archive beside the older one.
        EXPECT_EQ(QDir(destino_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{viejo});
        EXPECT_EQ(leer(destino_.filePath(viejo)), QByteArray("older archive"));
        // Waits for the server to drop every session, the killed user's included, before the next
        // case.
        zeltest::waitUntil([] { return servidor_->admin()->GetRemoteConnectedSessionCount() == 0; });
    }
}

// --keep 2 counts today's new archive, so of the three older archives only the most recent
// survives; other.bck, not named like an archive, is left alone.
TEST_F(Desatendido, CopiaVerificadaYPodaLasMasViejas)
{
    const QStringList viejos = {Nombre_Fichero_Backup(QDate(2021, 3, 4)), Nombre_Fichero_Backup(QDate(2022, 5, 6)),
                                Nombre_Fichero_Backup(QDate(2020, 1, 1))};
    for (const QString& nombre : viejos)
        escribir(destino_.filePath(nombre), "older archive", kSoloDueno);
    escribir(destino_.filePath(QStringLiteral("other.bck")), "not ours", kSoloDueno);
    QString out;
    QString err;
    ASSERT_EQ(runZeltool(backupNow({QStringLiteral("--keep"), QStringLiteral("2")}), &out, &err), 0)
        << err.toStdString();
    // A successful run prints exactly one line on standard output.
    EXPECT_EQ(out.count(u'\n'), 1) << out.toStdString();
    EXPECT_TRUE(servidorActivo());
    QStringList quedan = QDir(destino_.path()).entryList(QDir::Files | QDir::Hidden);
    quedan.sort();
    // What stays: today's archive, viejos[1] as the most recent older one, and other.bck.
    QStringList esperados = {Nombre_Fichero_Backup(QDate::currentDate()), viejos[1], QStringLiteral("other.bck")};
    esperados.sort();
    EXPECT_EQ(quedan, esperados);

    TBackupFile motor;
    // The title stored in the archive must equal the name of today's archive.
    EXPECT_EQ(Titulo_Backup(motor, archivoDeHoy()), Nombre_Fichero_Backup(QDate::currentDate()));

    // The options file of the installation records the folder and the date, as the console does.
    zel::setExecutablePath(QDir(servidor_->root()).filePath(QStringLiteral("AdminEmpleadosZel")));
    Inicializar_Comun({});
    Leer_Opciones();
    // The recorded backup folder is the destination with a trailing separator.
    EXPECT_EQ(Opciones.Carpeta_Backup.text(), zel::withTrailingSeparator(destino_.path()));
    EXPECT_GT(Opciones.Fecha_Ultimo_Backup, 0.0);
    zel::setExecutablePath(QString());

    // Byte for byte: what the archive restores is the data folder as it is.
    QTemporaryDir restaurado;
    ASSERT_EQ(runZeltool({QStringLiteral("restore"), archivoDeHoy(), restaurado.path()}, nullptr, &err), 0)
        << err.toStdString();
    // The archive keeps names in lower case.
    QStringList datos = QDir(servidor_->dataFolder()).entryList({QStringLiteral("Bd*.*")}, QDir::Files);
    // Names with these upper-case suffixes are left out; endsWith here is case-sensitive, so only
    // these exact suffixes are dropped.
    datos.removeIf([](const QString& nombre) { return nombre.endsWith(QLatin1String(".DBK")) || nombre.endsWith(QLatin1String(".BUP"))
                                                      || nombre.endsWith(QLatin1String(".IBK")) || nombre.endsWith(QLatin1String(".BBK"))
                                                      || nombre.endsWith(QLatin1String(".IUP")) || nombre.endsWith(QLatin1String(".DUP")); });
    const QStringList ficheros = QDir(restaurado.path()).entryList(QDir::Files);
    // The restore holds as many files as the filtered data folder, each with the same bytes under
    // its lower-case name.
    EXPECT_EQ(ficheros.size(), datos.size());
    for (const QString& nombre : datos)
        EXPECT_EQ(leer(restaurado.filePath(nombre.toLower())), leer(QDir(servidor_->dataFolder()).filePath(nombre)))
            << nombre.toStdString();
    // No leftovers were archived.
    EXPECT_TRUE(QDir(restaurado.path()).entryList({QStringLiteral("*.DBK"), QStringLiteral("*.BUP")}).isEmpty());
}

TEST_F(Desatendido, EsperaAQueSalganLosUsuarios)
{
    // The user leaves after 2 seconds, and --wait 60 lets the backup wait for that; runZeltool is
    // given a 90000 limit for the longer run.
    auto usuario = usuarioConectado(2);
    QString err;
    EXPECT_EQ(runZeltool(backupNow({QStringLiteral("--wait"), QStringLiteral("60")}), nullptr, &err, 90000), 0)
        << err.toStdString();
    // Reaps the user process before checking that today's archive was made.
    usuario->waitForFinished();
    EXPECT_TRUE(QFile::exists(archivoDeHoy()));
    EXPECT_TRUE(servidorActivo());
}

// The restore brings back a deleted row and the archived files, keeps a file made after the
// backup, and both runs are noted in the audit trail.
TEST_F(Desatendido, RestauracionDevuelveUnUsuarioBorradoDespuesDeLaCopia)
{
    // The server shares this machine's clock; the tests before ran backups too.
    const QDateTime antes = QDateTime::currentDateTimeUtc();
    QString err;
    ASSERT_EQ(runZeltool(backupNow({}), nullptr, &err), 0) << err.toStdString();
    // The data folder as archived; after the restore it must match again with BdNueva.dat added.
    const auto archivados = zeltest::Contenido(servidor_->dataFolder());
    const int filas = zeltest::Usuarios_Tabla(*servidor_);
    ASSERT_GT(filas, 1);
    // Changed after the backup: a user deleted through the server, a new file.
    ASSERT_EQ(zeltest::Usuarios_Tabla(*servidor_, true), filas - 1);
    ASSERT_TRUE(zeltest::Escribir(QDir(servidor_->dataFolder()).filePath(QStringLiteral("BdNueva.dat")), "new"));
    // restore-now runs without --wait, so every session, the table calls' included, must be gone
    // first or it would meet status 3.
    zeltest::waitUntil([] { return servidor_->admin()->GetRemoteConnectedSessionCount() == 0; });

    const QStringList restaurar = {QStringLiteral("restore-now"), servidor_->root(), archivoDeHoy(),
                                   QStringLiteral("--credentials"), credenciales_};
    QString out;
    ASSERT_EQ(runZeltool(restaurar, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(servidorActivo());
    EXPECT_EQ(out.count(u'\n'), 1) << out.toStdString();
    // The deleted user's row is back.
    EXPECT_EQ(zeltest::Usuarios_Tabla(*servidor_), filas);
    auto esperado = archivados;
    esperado.insert(QStringLiteral("BdNueva.dat"), "new");
    EXPECT_EQ(zeltest::Contenido(servidor_->dataFolder()), esperado);

    // Both noted in the server's audit trail.
    QStringList notas;
    for (const auto& entrada : servidor_->admin()->GetRemoteAudit(antes))
        if (entrada.kind == QLatin1String("backup") || entrada.kind == QLatin1String("restore"))
            notas.append(entrada.kind + u' ' + entrada.text);
    // Exactly four entries in this order, both endings naming today's archive.
    EXPECT_EQ(notas, QStringList({QStringLiteral("backup started"),
                                  QStringLiteral("backup ended: succeeded: backup made: ") + archivoDeHoy(),
                                  QStringLiteral("restore started"),
                                  QStringLiteral("restore ended: succeeded: backup restored: ") + archivoDeHoy()}))
        << notas.join(u'\n').toStdString();
}

// Each case fails before the restore starts, so the data folder stays byte for byte as it was.
TEST_F(Desatendido, RestauracionQueNoPuedeEmpezarDejaLosDatosYElServidorActivo)
{
    QString err;
    ASSERT_EQ(runZeltool(backupNow({}), nullptr, &err), 0) << err.toStdString();
    // Starts the cases with no session open on the server.
    zeltest::waitUntil([] { return servidor_->admin()->GetRemoteConnectedSessionCount() == 0; });
    const auto antes = zeltest::Contenido(servidor_->dataFolder());
    struct Caso {
        const char* nombre;
        QStringList argumentos;
        int estado;
        const char* aviso;
        std::function<std::unique_ptr<QProcess>()> antes = {};
    };
    // Status 2 for a missing --credentials or a negative --wait, 3 for users connected; each must
    // print the message given.
    const std::vector<Caso> casos = {
        {"no credentials", {}, 2, "--credentials FILE is needed"},
        {"--wait -1",
         {QStringLiteral("--credentials"), credenciales_, QStringLiteral("--wait"), QStringLiteral("-1")},
         2,
         "--wait must be a whole number of seconds, 0 or more"},
        {"users connected, no waiting",
         {QStringLiteral("--credentials"), credenciales_},
         3,
         "users are connected to the server; the restore needs them gone",
         [] { return usuarioConectado(60); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        std::unique_ptr<QProcess> usuario = caso.antes ? caso.antes() : nullptr;
        const int estado = runZeltool(QStringList{QStringLiteral("restore-now"), servidor_->root(), archivoDeHoy()}
                                          + caso.argumentos,
                                      nullptr, &err);
        if (usuario) {
            usuario->kill();
            usuario->waitForFinished();
        }
        EXPECT_EQ(estado, caso.estado) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(caso.aviso))) << err.toStdString();
        EXPECT_TRUE(servidorActivo());
        EXPECT_EQ(zeltest::Contenido(servidor_->dataFolder()), antes);
        zeltest::waitUntil([] { return servidor_->admin()->GetRemoteConnectedSessionCount() == 0; });
    }
}

// An archive made by the plain backup command is not one of the program's own backups, so
// restore-now refuses it with status 8, as it does a missing file.
TEST_F(Desatendido, RestauracionRechazaLoQueNoEsUnaCopiaDelPrograma)
{
    const QString ajeno = destino_.filePath(QStringLiteral("ajeno.bck"));
    QString err;
    ASSERT_EQ(runZeltool({QStringLiteral("backup"), ajeno, servidor_->dataFolder() + QStringLiteral("/BdPaises.*")},
                         nullptr, &err),
              0)
        << err.toStdString();
    const QByteArray antes = leer(QDir(servidor_->dataFolder()).filePath(QStringLiteral("BdPaises.dat")));
    struct Caso {
        const char* nombre;
        QString archivo;
        int estado;
    };
    for (const Caso& caso : {Caso{"not a backup of this program", ajeno, 8},
                             Caso{"missing", destino_.filePath(QStringLiteral("none.bck")), 8}}) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(runZeltool({QStringLiteral("restore-now"), servidor_->root(), caso.archivo,
                              QStringLiteral("--credentials"), credenciales_},
                             nullptr, &err),
                  caso.estado)
            << err.toStdString();
        EXPECT_TRUE(servidorActivo());
    }
    // Neither refused restore changed BdPaises.dat.
    EXPECT_EQ(leer(QDir(servidor_->dataFolder()).filePath(QStringLiteral("BdPaises.dat"))), antes);
}

} // namespace
