// Making and restoring backups from the main window against the real server
// and a demo installation: the checks before, the server stopped for the
// dialog's whole life, the date recorded only for a complete backup, a
// restore that brings the data folder back and takes effect on the server,
// and a server that dies while the dialog is open.
#include "app/GanchosArchivo.h"
#include "app/Principal.h"
#include "backup/HacerBackup.h"
#include "backup/RestaurarBackup.h"
#include "backup/core/NombreBackup.h"
#include "core/CryptoTwofish.h"
#include "core/Fechas.h"
#include "core/Programa.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Monitores.h"
#include "server/ConexionServidor.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"
#include "tests/backup/Copias.h"
#include "tests/backup/TablaUsuarios.h"
#include "tests/core/FileSizeLimit.h"
#include "tests/mainwindow/Consola.h"
#include "tests/pages/Escenario.h"
#include "tests/pages/UsuarioGuion.h"
#include "tests/server/ServerProcess.h"

#include <QLineEdit>
#include <QPushButton>

using zeltest::ServerProcess;
using zeltest::UsuarioGuion;
using zeltest::escribir;

namespace {

const QString kUsuario = QString::fromLatin1(zel::kFirstConnectionUser);
const QString kClave = QString::fromLatin1(zel::kFirstConnectionPassword);

// Logs in through the login dialog; its notices (the first connection's) are answered.
void conectar(TFormPrincipal& ventana)
{
    zel::ScriptedDialogs avisos;
    zeltest::alAbrirse<TFormConexionServidor>([](TFormConexionServidor* d) {
        d->edUsuario->setText(kUsuario);
        d->edPassword->setText(kClave);
        QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
    });
    ventana.AccConectar->trigger();
}

// The texts of the server's audit entries of the kind since the time.
QStringList notas(const ServerProcess& servidor, const QString& tipo, const QDateTime& desde)
{
    QStringList textos;
    for (const auto& entrada : servidor.admin()->GetRemoteAudit(desde.toUTC()))
        if (entrada.kind == tipo)
            textos.append(entrada.text);
    return textos;
}

bool activo(const ServerProcess& servidor)
{
    return servidor.admin()->GetRemoteUpTime() != -1;
}

// Waits until the server no longer counts a session that the test closed.
bool sinConexiones(const ServerProcess& servidor)
{
    return zeltest::waitUntil([&] { return servidor.admin()->GetRemoteConnectedSessionCount() == 0; });
}

int usuarios(const ServerProcess& servidor, bool borrarUltimo = false)
{
    return zeltest::Usuarios_Tabla(servidor, borrarUltimo);
}

} // namespace

class TstBackupConsola : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    QTemporaryDir copias;
    std::unique_ptr<ServerProcess> servidor;
    std::unique_ptr<TFormPrincipal> ventana;
    int despuesConectar = 0;

    void instalar(const ServerProcess& s)
    {
        zel::setExecutablePath(QDir(s.root()).filePath(QStringLiteral("AdminEmpleadosZel")));
        Inicializar_Comun({});
        Opciones_Por_Defecto(true);
    }

    std::unique_ptr<TFormPrincipal> abrirVentana()
    {
        auto v = std::make_unique<TFormPrincipal>();
        PonerVentanaPrincipal(v.get());
        v->Enganches.Comprobar_Version_Datos = [this] { ++despuesConectar; };
        v->show();
        if (!QTest::qWaitForWindowExposed(v.get()))
            qWarning("the main window was not shown");
        return v;
    }

    QString archivoDeHoy() const { return QDir(copias.path()).filePath(Nombre_Fichero_Backup(QDate::currentDate())); }

    // Runs AccBackup with the dialog answered by accion; returns whether the
    // server was active while the dialog was open.
    bool hacerBackup(std::function<void(TFormHacerBackup*)> accion)
    {
        bool activoDurante = true;
        zeltest::alAbrirse<TFormHacerBackup>([&, accion](TFormHacerBackup* d) {
            activoDurante = activo(*servidor);
            accion(d);
        });
        ventana->AccBackup->trigger();
        return activoDurante;
    }

private slots:
    void initTestCase()
    {
        zeltest::PrepararFramework(carpeta);
        InstalarGanchosArchivo();
        servidor = std::make_unique<ServerProcess>();
        QVERIFY(servidor->layOutDemo());
        QVERIFY(servidor->start());
        instalar(*servidor);
        ventana = abrirVentana();
    }

    void cleanupTestCase()
    {
        ventana.reset();
        zel::setExecutablePath(QString());
    }

    // Without a session, or with another user connected, both actions only warn.
    void sin_sesion_o_con_usuarios_data()
    {
        QTest::addColumn<bool>("conectado");
        QTest::newRow("not connected") << false;
        QTest::newRow("another user connected") << true;
    }
    void sin_sesion_o_con_usuarios()
    {
        QFETCH(bool, conectado);
        std::unique_ptr<UsuarioGuion> otro;
        if (conectado) {
            if (!ventana->SesionAdmin().Active())
                conectar(*ventana);
            QVERIFY(ventana->SesionAdmin().Active());
            otro = std::make_unique<UsuarioGuion>(*servidor, UsuarioGuion::Opciones{kUsuario, servidor->adminPassword()});
            QVERIFY(otro->abierta());
        }
        for (QAction* accion : {ventana->AccBackup, ventana->AccRestore}) {
            zel::ScriptedDialogs guion;
            accion->trigger();
            QCOMPARE(guion.count(), 1);
            QCOMPARE(guion.last().text, Texto_Sin_Conexion());
            QCOMPARE(guion.last().kind, avAdvertencia);
            QVERIFY(activo(*servidor));
        }
        QCOMPARE(Opciones.Fecha_Ultimo_Backup, 0.0);
        if (otro) {
            otro->matar();
            auto admin = servidor->admin();
            while (const auto info = admin->GetRemoteSessionInfo(1))
                admin->RemoveRemoteSession(info->id);
        }
    }

    // The server is stopped while the dialog is open and started again on
    // every way out; only a complete backup is recorded.
    void backup_con_el_servidor_parado()
    {
        if (!ventana->SesionAdmin().Active())
            conectar(*ventana);
        QVERIFY(sinConexiones(*servidor));
        zel::ScriptedDialogs guion;
        const QDateTime alEmpezar = QDateTime::currentDateTime();
        QVERIFY(!hacerBackup([](TFormHacerBackup* d) { QTest::mouseClick(d->BtnCancelar, Qt::LeftButton); }));
        QVERIFY(activo(*servidor));
        QCOMPARE(Opciones.Fecha_Ultimo_Backup, 0.0);
        QCOMPARE(Opciones.Carpeta_Backup.text(), QString());
        QCOMPARE(zeltest::Errores(guion), 0);

        const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(!hacerBackup([this](TFormHacerBackup* d) {
            escribir(d->edDirBackup, copias.path());
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        }));
        QVERIFY(activo(*servidor));
        QCOMPARE(guion.last().text, QStringLiteral("The backup operation has finished successfully"));
        const QDateTime registrada = zel::fromSerialDateTime(Opciones.Fecha_Ultimo_Backup);
        QVERIFY(registrada >= antes && registrada <= QDateTime::currentDateTime().addSecs(1));
        QVERIFY(QFileInfo::exists(archivoDeHoy()));
        // Both noted in the server's audit trail, with how they ended.
        QCOMPARE(notas(*servidor, QStringLiteral("backup"), alEmpezar),
                 QStringList({QStringLiteral("started"), QStringLiteral("ended: failed: no backup made"),
                              QStringLiteral("started"), QStringLiteral("ended: succeeded: backup made")}));
        // The options file holds it too.
        const double registrado = Opciones.Fecha_Ultimo_Backup;
        Leer_Opciones();
        QCOMPARE(Opciones.Fecha_Ultimo_Backup, registrado);

        // A backup that fails (a full disk, no retry) leaves the date as it was.
        const QByteArray anterior = zeltest::Contenido(copias.path()).value(zel::fileNamePart(archivoDeHoy()));
        guion.answerNext(true);  // overwrite
        guion.answerNext(false); // no retry
        QVERIFY(!hacerBackup([](TFormHacerBackup* d) {
            FileSizeLimit limite(50000);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        }));
        QCOMPARE(guion.last().text,
                 QStringLiteral("The backup has not been completed.\r\rDo you want to make the backup again?"));
        QVERIFY(activo(*servidor));
        QCOMPARE(Opciones.Fecha_Ultimo_Backup, registrado);
        QCOMPARE(zeltest::Contenido(copias.path()).value(zel::fileNamePart(archivoDeHoy())), anterior);
    }

    // A restore of the console's backup brings the data folder back byte for
    // byte, over tables the server had open, and the server serves it.
    void restaurar_backup_de_la_consola()
    {
        if (!ventana->SesionAdmin().Active())
            conectar(*ventana);
        QVERIFY(sinConexiones(*servidor));
        zel::ScriptedDialogs guion;
        hacerBackup([this, &guion](TFormHacerBackup* d) {
            escribir(d->edDirBackup, copias.path());
            guion.answerNext(true); // overwrite an earlier test's archive
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QCOMPARE(guion.last().text, QStringLiteral("The backup operation has finished successfully"));
        const auto archivados = zeltest::Contenido(servidor->dataFolder());
        const int filas = usuarios(*servidor);
        QVERIFY(filas > 1);

        // Changed after the backup: a user deleted through the server, a new file.
        QCOMPARE(usuarios(*servidor, true), filas - 1);
        QVERIFY(zeltest::Escribir(QDir(servidor->dataFolder()).filePath(QStringLiteral("BdNueva.dat")), "new"));
        QVERIFY(sinConexiones(*servidor));

        // Restored with the server stopped beforehand: it is started afterwards.
        ventana->SesionAdmin().StopRemoteServer();
        ventana->Refrescar_Estado();
        QVERIFY(!activo(*servidor));
        guion.clear();
        despuesConectar = 0;
        bool activoDurante = true;
        QString propuesto;
        const QDateTime antesDeRestaurar = QDateTime::currentDateTime();
        guion.answerNext(true); // go on restoring
        guion.answerNext(true); // start restoring now
        zeltest::alAbrirse<TFormRestaurarBackup>([&](TFormRestaurarBackup* d) {
            activoDurante = activo(*servidor);
            propuesto = d->edFichBackup->text();
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        ventana->AccRestore->trigger();
        QCOMPARE(guion.count(), 3);
        QCOMPARE(guion.shown()[0].caption, QStringLiteral("Warning"));
        QVERIFY(guion.shown()[0].defaultSecond);
        QCOMPARE(guion.last().text, QStringLiteral("The restore operation has finished successfully"));
        QVERIFY(!activoDurante);
        QCOMPARE(propuesto, archivoDeHoy());
        QVERIFY(activo(*servidor));
        QCOMPARE(despuesConectar, 1);
        QCOMPARE(zeltest::Errores(guion), 0);

        auto esperado = archivados;
        esperado.insert(QStringLiteral("BdNueva.dat"), "new");
        QCOMPARE(zeltest::Contenido(servidor->dataFolder()), esperado);
        QCOMPARE(usuarios(*servidor), filas);
        QCOMPARE(notas(*servidor, QStringLiteral("restore"), antesDeRestaurar),
                 QStringList({QStringLiteral("started"), QStringLiteral("ended: succeeded: backup restored")}));
    }

    // Answering No to the first question changes nothing.
    void restaurar_declinado()
    {
        if (!ventana->SesionAdmin().Active())
            conectar(*ventana);
        QVERIFY(sinConexiones(*servidor));
        const auto antes = zeltest::Contenido(servidor->dataFolder());
        zel::ScriptedDialogs guion;
        despuesConectar = 0;
        guion.answerNext(false);
        ventana->AccRestore->trigger();
        QCOMPARE(guion.count(), 1);
        QVERIFY(activo(*servidor));
        QCOMPARE(despuesConectar, 0);
        QCOMPARE(zeltest::Contenido(servidor->dataFolder()), antes);
    }

    // The server dies while the dialog is open: starting it again reports the
    // error and the console goes on.
    void servidor_muerto()
    {
        ServerProcess propio;
        QVERIFY(propio.start());
        instalar(propio);
        {
            auto v = abrirVentana();
            conectar(*v);
            QVERIFY(v->SesionAdmin().Active());
            zel::ScriptedDialogs guion;
            bool abierto = false;
            zeltest::alAbrirse<TFormHacerBackup>([&](TFormHacerBackup* d) {
                abierto = true;
                propio.kill();
                QTest::mouseClick(d->BtnCancelar, Qt::LeftButton);
            });
            v->AccBackup->trigger();
            QVERIFY(abierto);
            QVERIFY(zeltest::Errores(guion) >= 1);
            QVERIFY(v->isVisible());
            // Still usable: the logout goes through.
            guion.answerNext(true);
            v->AccDesconectar->trigger();
            QVERIFY(!v->SesionAdmin().Active());
            QVERIFY(v->AccConectar->isEnabled());
        }
        instalar(*servidor);
    }
};

QTEST_MAIN(TstBackupConsola)
#include "tst_backup_consola.moc"
