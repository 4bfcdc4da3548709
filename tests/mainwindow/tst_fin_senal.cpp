// SIGTERM ends the console in order whatever it shows: the real console,
// run as a child with error boxes up at start (before or while its main
// window is built) or idle, ends with status 0 and saves its connection
// profile; inside this process, a login dialog, a notice over it or the exit
// question is closed and the main loop is left, also with the server stopped.
#include "app/Principal.h"
#include "core/IniFile.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Aplicacion.h"
#include "framework/FinPorSenal.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/Monitores.h"
#include "framework/ScriptedDialogs.h"
#include "server/ConexionServidor.h"
#include "settings/Comun.h"
#include "tests/mainwindow/Consola.h"
#include "tests/server/ServerProcess.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QToolBar>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

using zeltest::pulsar;

namespace {

const QString kIniServidor = u"DbServer/Dbsrvr_ZELEmployeesMU_Eng.ini"_s;
const QString kOpciones = u"Adminempleadoszel.opc"_s;
const QString kPerfil = u"AdminEmpleadosZel.ini"_s;

// Whether a process has a handler of its own for SIGTERM.
bool atiendeSigterm(qint64 pid)
{
    QFile estado(u"/proc/%1/status"_s.arg(pid));
    if (!estado.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& linea : estado.readAll().split('\n')) {
        if (linea.startsWith("SigCgt:"))
            return (linea.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

// CPU time used so far by a process, in clock ticks.
qint64 tiempoCpu(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray texto = stat.readAll();
    const QList<QByteArray> campos = texto.mid(texto.lastIndexOf(')') + 2).split(' ');
    return campos.size() > 12 ? campos[11].toLongLong() + campos[12].toLongLong() : -1;
}

// Waits until the child catches SIGTERM and then has stopped working (it
// waits on a window); false when it ended or never got there.
bool esperarEnReposo(const QProcess& p)
{
    QDeadlineTimer plazo(20000);
    while (!atiendeSigterm(p.processId())) {
        if (p.state() != QProcess::Running || plazo.hasExpired())
            return false;
        QThread::msleep(10);
    }
    for (int quieto = 0; quieto < 5 && !plazo.hasExpired();) {
        const qint64 antes = tiempoCpu(p.processId());
        QThread::msleep(40);
        quieto = tiempoCpu(p.processId()) == antes ? quieto + 1 : 0;
    }
    return p.state() == QProcess::Running;
}

enum tDialogo { dNinguno, dLogin, dAvisoSobreLogin, dPreguntaSalir };

} // namespace

Q_DECLARE_METATYPE(tDialogo)

class TstFinSenal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarFormAvisos();
    }

    void consolaReal_data()
    {
        QTest::addColumn<bool>("iniIlegible");
        QTest::addColumn<bool>("opcionesIlegibles");
        QTest::addColumn<bool>("sinIdioma");
        QTest::addColumn<bool>("restauracionInterrumpida");
        QTest::newRow("idle main window") << false << false << false << false;
        QTest::newRow("error box of an unreadable server configuration") << true << false << false << false;
        QTest::newRow("boxes one after another: options and server configuration unreadable")
            << true << true << false << false;
        // The box of a missing language database comes before any window.
        QTest::newRow("plain box before the main window") << false << false << true << false;
        // A restore that stopped half-way is undone at the start and told in a box.
        QTest::newRow("box of an interrupted restore undone") << false << false << false << true;
    }

    // The real console as a child process in a fresh installation folder.
    void consolaReal()
    {
        QFETCH(bool, iniIlegible);
        QFETCH(bool, opcionesIlegibles);
        QFETCH(bool, sinIdioma);
        QFETCH(bool, restauracionInterrumpida);
        QTemporaryDir instalacion, runtime;
        const QDir carpeta(instalacion.path());
        const QString tabla = carpeta.filePath(u"Datos/BdPaises.dat"_s);
        if (restauracionInterrumpida) {
            // A table replaced, its original kept, the journal that says so.
            QVERIFY(carpeta.mkpath(u"Temp/Restore"_s) && carpeta.mkpath(u"Datos"_s));
            QFile nueva(tabla);
            QVERIFY(nueva.open(QIODevice::WriteOnly) && nueva.write("restored") == 8);
            QFile original(carpeta.filePath(u"Temp/Restore/0_BdPaises.dat"_s));
            QVERIFY(original.open(QIODevice::WriteOnly) && original.write("original") == 8);
            QFile diario(carpeta.filePath(u"Temp/Restore/.zel-journal"_s));
            QVERIFY(diario.open(QIODevice::WriteOnly));
            diario.write(QStringLiteral("{\"format\": 1, \"operation\": \"restore\", \"dataFolder\": \"%1\", "
                                        "\"step\": \"replacing\", \"running\": \"replacing BdPaises.dat\", "
                                        "\"pending\": \"\", \"before\": [\"BdPaises.dat\"], \"kept\": "
                                        "[{\"file\": \"BdPaises.dat\", \"copy\": \"0_BdPaises.dat\"}]}")
                             .arg(carpeta.filePath(u"Datos"_s))
                             .toUtf8());
        }
        const QDir bin(zeltest::binFolder());
        QVERIFY(QFile::copy(bin.filePath(u"AdminEmpleadosZel"_s), carpeta.filePath(u"AdminEmpleadosZel"_s)));
        if (!sinIdioma)
            QVERIFY(QFile::copy(bin.filePath(u"AdminEmpleadosZel_eng.dat"_s),
                                carpeta.filePath(u"AdminEmpleadosZel_eng.dat"_s)));
        QVERIFY(carpeta.mkpath(u"DbServer"_s));
        // A folder where a file is expected cannot be read.
        if (iniIlegible)
            QVERIFY(carpeta.mkpath(kIniServidor));
        if (opcionesIlegibles)
            QVERIFY(carpeta.mkpath(kOpciones));

        QProcess consola;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // A lock of its own: no other console of the test run is met.
        entorno.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        entorno.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        consola.setProcessEnvironment(entorno);
        consola.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        consola.start(carpeta.filePath(u"AdminEmpleadosZel"_s));
        QVERIFY(consola.waitForStarted(10000));
        QVERIFY(esperarEnReposo(consola));

        ::kill(pid_t(consola.processId()), SIGTERM);
        const bool terminada = consola.waitForFinished(30000);
        if (!terminada) {
            consola.kill();
            consola.waitForFinished(5000);
        }
        QVERIFY(terminada);
        QCOMPARE(consola.exitStatus(), QProcess::NormalExit);
        QCOMPARE(consola.exitCode(), 0);
        if (restauracionInterrumpida) {
            QFile recuperada(tabla);
            QVERIFY(recuperada.open(QIODevice::ReadOnly));
            QCOMPARE(recuperada.readAll(), QByteArray("original"));
            QVERIFY(!QFileInfo::exists(carpeta.filePath(u"Temp/Restore"_s)));
        }
        if (sinIdioma)
            return;
        // The end steps ran: the connection profile is written at destruction.
        QVERIFY(QFile::exists(carpeta.filePath(kPerfil)));
        if (!opcionesIlegibles)
            QCOMPARE(QFileInfo(carpeta.filePath(kOpciones)).size(), 285);
    }

    void dialogoAbierto_data()
    {
        QTest::addColumn<tDialogo>("dialogo");
        QTest::addColumn<bool>("servidorParado");
        QTest::newRow("login dialog") << dLogin << false;
        QTest::newRow("notice over the login dialog") << dAvisoSobreLogin << false;
        QTest::newRow("exit question") << dPreguntaSalir << false;
        // Connected to a server that answers nothing: the end does not wait on it.
        QTest::newRow("connected, server stopped") << dNinguno << true;
    }

    // Inside this process, with the program's own main loop.
    void dialogoAbierto()
    {
        QFETCH(tDialogo, dialogo);
        QFETCH(bool, servidorParado);
        zeltest::ServerProcess servidor;
        QVERIFY(servidor.start());
        QTemporaryDir instalacion;
        zeltest::instalarConsola(instalacion.path());
        zel::IniFile ini(QDir(instalacion.path()).filePath(u"DbServer/"_s + Ini_Servidor));
        ini.writeString(u"Server Parameters"_s, u"Administration Address"_s, u"127.0.0.1"_s);
        ini.writeInteger(u"Server Parameters"_s, u"Administration Port"_s, servidor.adminPort());
        ini.writeInteger(u"Server Parameters"_s, u"Server Port"_s, servidor.mainPort());
        ini.save();
        auto ventana = std::make_unique<TFormPrincipal>();
        TFormPrincipal& v = *ventana;
        PonerVentanaPrincipal(&v);
        v.show();
        QVERIFY(QTest::qWaitForWindowActive(&v));

        if (dialogo == dPreguntaSalir || dialogo == dNinguno) {
            zel::ScriptedDialogs guion;
            zeltest::alAbrirse<TFormConexionServidor>(
                [](TFormConexionServidor* d) { QTest::mouseClick(d->BtnAceptar, Qt::LeftButton); });
            pulsar(v, v.AccConectar);
            QVERIFY(v.SesionAdmin().Active());
            v.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&v));
        }
        if (dialogo == dLogin)
            Primera_Ejecucion = false;

        zel::tFinPorSenal fin;
        auto senal = [](QWidget*) { ::kill(::getpid(), SIGTERM); };
        if (dialogo == dLogin)
            zeltest::alAbrirse<TFormConexionServidor>(senal);
        else if (dialogo != dNinguno)
            zeltest::alAbrirse<TFormAvisos>(senal);
        if (servidorParado)
            ::kill(pid_t(servidor.pid()), SIGSTOP);
        if (dialogo == dNinguno) {
            QTimer::singleShot(0, &v, [] { ::kill(::getpid(), SIGTERM); });
        } else {
            QAction* accion = dialogo == dPreguntaSalir ? v.AccCerrar : v.AccConectar;
            QTimer::singleShot(0, &v, [&v, accion] { pulsar(v, accion); });
        }
        // Should the signal be lost, the test still ends (and fails).
        QTimer seguro;
        seguro.setSingleShot(true);
        connect(&seguro, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        seguro.start(30000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(fin.pedido());
        QVERIFY(!QApplication::activeModalWidget());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QDialog*>(w) || !w->isVisible(), qPrintable(w->objectName()));

        // The usual end: the window goes, its sessions closed and profile saved.
        ventana.reset();
        PonerVentanaPrincipal(nullptr);
        if (servidorParado)
            ::kill(pid_t(servidor.pid()), SIGCONT);
        QVERIFY(QFile::exists(QDir(instalacion.path()).filePath(kPerfil)));
        Finalizar_Comun();
        zel::setExecutablePath(QString());
    }
};

int main(int argc, char** argv)
{
    zel::Aplicacion app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TstFinSenal prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_fin_senal.moc"
