// The main window against the real server on loopback: first start, login
// and its refusals, the administration-port check, lamps and users tab,
// disconnect and close questions, a server that dies, page changes, the
// server-address dialog, F1 and the "local" start.
#include "app/Principal.h"
#include "core/IniFile.h"
#include "core/Programa.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/Handshake.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Aplicacion.h"
#include "framework/Componentes.h"
#include "framework/Estilo.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/Monitores.h"
#include "framework/ScriptedDialogs.h"
#include "framework/Shell.h"
#include "help/Ayuda.h"
#include "server/ConexionServidor.h"
#include "server/ConfigServidor.h"
#include "settings/Comun.h"
#include "settings/ConstantesAdmin.h"
#include "settings/Opciones.h"
#include "tests/mainwindow/Consola.h"
#include "tests/server/ServerProcess.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

using zeltest::Consola;
using zeltest::activar;
using zeltest::clicPestana;
using zeltest::pulsar;

namespace {

// The server program in the build's binary folder, copied next to the console by arranqueLocal.
const QString kPrograma = u"Dbsrvr_ZELEmployeesMU_Eng"_s;

// Logs in through the dialog: lets extra look at or change the dialog, types
// the password (when given) and clicks Connect; with cancelar the dialog is then
// closed with Cancel (for logins that are refused).
void entrar(TFormPrincipal& v, const QString& password = QString(),
            std::function<void(TFormConexionServidor*)> extra = {}, bool cancelar = false,
            std::function<void(TFormConexionServidor*)> despues = {})
{
    // Registered before the action is pulsed, so it runs once the dialog opens; captured by value
    // because it runs after this call has set it up.
    zeltest::alAbrirse<TFormConexionServidor>([=](TFormConexionServidor* d) {
        if (extra)
            extra(d);
        // A null password leaves the dialog's own prefilled text; an empty but non-null one clears
        // the field.
        if (!password.isNull()) {
            d->edPassword->clear();
            QTest::keyClicks(d->edPassword, password);
        }
        QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        if (despues)
            despues(d);
        // A refused login leaves the dialog open; with cancelar it is closed by Cancel so the call
        // can return.
        if (cancelar && d->isVisible())
            QTest::mouseClick(d->BtnCancelar, Qt::LeftButton);
    });
    pulsar(v, v.AccConectar);
}

int led(QLabel* l)
{
    // The lamp's state is kept in the label's imagen property: 0 disconnected or inactive, 1
    // connected and active, 2 connected to an inactive server, as these tests read it.
    return l->property("imagen").toInt();
}

bool pestanaUsuarios(TFormPrincipal& v)
{
    // The users tab is hidden rather than removed, so its visibility is checked by index.
    return v.MainPageControl->isTabVisible(v.MainPageControl->indexOf(v.tsUsuarios));
}

QString captionConectado(quint16 puerto)
{
    // The port in the connected title is the administration port.
    return u"Administrator of ZEL Employees 4.10 (Admin connected to 127.0.0.1 at port %1)"_s.arg(puerto);
}

const QString kDesconectado = u"Administrator of ZEL Employees 4.10 (disconnected)"_s;

// Whether an image-format plugin has been loaded into this process.
bool pluginsDeImagenCargados()
{
    // Reads this process's memory map; when it cannot be opened the function answers true, so the
    // caller's check fails instead of passing unchecked.
    QFile mapa(u"/proc/self/maps"_s);
    return !mapa.open(QIODevice::ReadOnly) || mapa.readAll().contains("/imageformats/");
}

} // namespace

class TstPrincipal : public QObject {
    Q_OBJECT

    std::unique_ptr<zeltest::ServerProcess> servidor;

    // Every test builds its console against the shared server's two ports.
    Consola consola() { return Consola(servidor->mainPort(), servidor->adminPort()); }

private slots:
    void initTestCase()
    {
        // The language table, style, notice form and help key are installed before any window is
        // made.
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarEstilo();
        InstalarFormAvisos();
        InstalarTeclaAyuda();
        servidor = std::make_unique<zeltest::ServerProcess>();
        QVERIFY(servidor->start());
        auto admin = servidor->admin();
        // A user without administration rights, refused by negativas.
        admin->AddRemoteUser(u"maria"_s, u"maria123"_s, u"Clerk"_s, false, 5);
    }
    void cleanupTestCase() { servidor.reset(); }

    void init()
    {
        // Every test starts with a running, active server.
        auto admin = servidor->admin();
        // An up time of -1 means the server is inactive; it is started so tests that deactivate it
        // do not affect the next one.
        if (admin->GetRemoteUpTime() == -1)
            admin->StartRemoteServer();
    }

    void arranqueDesconectado()
    {
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        QCOMPARE(v.windowTitle(), kDesconectado);
        QCOMPARE(led(v.ImgLedConexion), 0);
        QCOMPARE(led(v.ImgLedEstadoServidor), 0);
        QCOMPARE(v.ImgLedConexion->toolTip(), u"Not connected to the server"_s);
        QCOMPARE(v.ImgLedEstadoServidor->toolTip(), u"The server is inactive"_s);
        QVERIFY(v.AccConectar->isEnabled());
        QVERIFY(!v.AccDesconectar->isEnabled());
        QVERIFY(v.AccConfigServidor->isEnabled());
        // The pages stay hidden until a login succeeds.
        QVERIFY(v.MainPageControl->isHidden());
        QVERIFY(!pestanaUsuarios(v));
        // Help context 210 while disconnected; the status, server and users pages give 4100, 4200
        // and 4300.
        QCOMPARE(v.contextoAyuda(), 210);
        QCOMPARE(v.OpcHerrServidor->text(), u"&Server configuration"_s);
        // Fixed client area under the menu; the window cannot be resized.
        QCOMPARE(v.centralWidget()->size(), QSize(989, 470));
        QCOMPARE(v.minimumSize(), v.maximumSize());
        // The first options file has been written.
        QCOMPARE(QFileInfo(Fichero_Opciones).size(), 285);
        // The first-run flag stays set until a login succeeds.
        QVERIFY(Primera_Ejecucion);
        // Hints reach the status bar.
        QStatusTipEvent hint(u"Connect to the server"_s);
        QCoreApplication::sendEvent(&v, &hint);
        QCOMPARE(v.StatusPanel->text(), u" Connect to the server"_s);
        // What the window shows is drawn by the program: no picture file was read.
        QVERIFY(!pluginsDeImagenCargados());
    }

    void primerArranqueYEntrada()
    {
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        bool expandido = false;
        QString usuario, password;
        entrar(v, QString(), [&](TFormConexionServidor* d) {
            // The notice of the first connection comes once the dialog has painted, so the
            // callback waits for it before reading the fields.
            QTRY_COMPARE(guion.count(), 1); // the notice of the first paint
            // On first start the server group is shown and user and password are prefilled with
            // the first-connection values.
            expandido = d->grupoServidorVisible();
            usuario = d->edUsuario->text();
            password = d->edPassword->text();
        });
        QVERIFY(expandido);
        QCOMPARE(usuario, u"Admin"_s);
        QCOMPARE(password, QString::fromLatin1(zel::kFirstConnectionPassword));
        // The lines of the notice are separated with carriage returns.
        QVERIFY(guion.shown().first().text.contains(u"Username:    Admin\r\rPassword:    zelad"_s));
        // The login itself raised nothing further.
        QCOMPARE(guion.count(), 1);

        QVERIFY(v.SesionAdmin().Active());
        QVERIFY(v.SesionAdmin().Encrypted());
        QCOMPARE(v.windowTitle(), captionConectado(servidor->adminPort()));
        // A successful login clears the first-run flag.
        QVERIFY(!Primera_Ejecucion);
        QVERIFY(!v.MainPageControl->isHidden());
        QCOMPARE(v.Pagina_Activa(), v.tsStatus);
        QCOMPARE(led(v.ImgLedConexion), 1);
        QCOMPARE(led(v.ImgLedEstadoServidor), 1);
        QCOMPARE(v.ImgLedEstadoServidor->toolTip(), u"The server is active"_s);
        QVERIFY(pestanaUsuarios(v));
        QVERIFY(!v.AccConectar->isEnabled());
        QVERIFY(v.AccDesconectar->isEnabled());
        // Server configuration stays disabled while connected.
        QVERIFY(!v.AccConfigServidor->isEnabled());
        QVERIFY(!v.OpcHerrServidor->isEnabled());
        QVERIFY(v.TimerEstado->isActive());
        // The data session is not opened until the users page is chosen.
        QVERIFY(!v.SesionBd().Active());
        QCOMPARE(v.contextoAyuda(), 4100);
        QVERIFY(v.AccDesactivar->isEnabled());
        QVERIFY(!v.AccActivar->isEnabled());

        // With the server active, logging out asks nothing.
        pulsar(v, v.AccDesconectar);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(v.windowTitle(), kDesconectado);
        QVERIFY(!v.SesionAdmin().Active());
        QVERIFY(v.MainPageControl->isHidden());
        QVERIFY(!v.TimerEstado->isActive());
        QCOMPARE(led(v.ImgLedConexion), 0);
        QCOMPARE(v.contextoAyuda(), 210);

        // Later logins offer the user but not the password, and show no notice.
        bool sinPassword = false, plegado = false;
        QWidget* foco = nullptr;
        // On later logins the password field is empty, so the password has to be typed.
        entrar(v, QString::fromLatin1(zel::kFirstConnectionPassword), [&](TFormConexionServidor* d) {
            sinPassword = d->edPassword->text().isEmpty() && d->edUsuario->text() == u"Admin"_s;
            plegado = !d->grupoServidorVisible();
            // Focus is set on the password field.
            foco = d->focusWidget() == d->edPassword ? d->edPassword : nullptr;
        });
        QVERIFY(sinPassword);
        QVERIFY(plegado);
        QVERIFY(foco);
        QCOMPARE(guion.count(), 1);
        QVERIFY(v.SesionAdmin().Active());
    }

    void negativas_data()
    {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("puerto"); // 0: the administration port, -1: the normal port, -2: nothing there
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("wrong password")
            << u"Admin"_s << u"wrong"_s << 0
            << u"The connection to the database server cannot be established due to incorrect user name or password."_s;
        QTest::newRow("unknown user")
            << u"nobody"_s << u"x"_s << 0
            << u"The connection to the database server cannot be established due to incorrect user name or password."_s;
        QTest::newRow("not an administrator")
            << u"maria"_s << u"maria123"_s << 0
            << u"The selected user is not authorized to connect to the database server through the administration port."_s;
        QTest::newRow("server not running")
            << u"Admin"_s << u"zelad"_s << -2
            << u"The connection to the database server cannot be established due to one of these reasons:"_s;
        QTest::newRow("normal port")
            << u"Admin"_s << u"zelad"_s << -1
            << u"The selected user is not an administrator user \ror the connection information does not allow an "
               u"administration connection."_s;
    }
    void negativas()
    {
        QFETCH(QString, usuario);
        QFETCH(QString, password);
        QFETCH(int, puerto);
        QFETCH(QString, mensaje);
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        // Cleared so the dialog shows no first-connection notice; the script then counts only the
        // refusal.
        Primera_Ejecucion = false;
        // freePort gives a port nothing listens on, standing for a server that is not running.
        const quint16 destino = puerto == 0    ? servidor->adminPort()
                                : puerto == -1 ? servidor->mainPort()
                                               : zeltest::freePort();
        zel::ScriptedDialogs guion;
        bool abiertoTras = false, sesionTras = true;
        QString foco;
        entrar(
            v, password,
            [&](TFormConexionServidor* d) {
                d->edUsuario->setText(usuario);
                // BtnConfig shows the server fields so the port can be typed.
                d->BtnConfig->click();
                d->edPuerto->setText(QString::number(destino));
            },
            true,
            [&](TFormConexionServidor* d) {
                // Runs right after Connect and before Cancel, so it sees the dialog still open
                // after the refusal and no session.
                abiertoTras = d->isVisible();
                sesionTras = v.SesionAdmin().Active();
                // The dialog's own focus: the window may not be active yet.
                foco = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            });
        QVERIFY(abiertoTras);
        QVERIFY(!sesionTras);
        // After a refusal focus goes back to the user field.
        QCOMPARE(foco, u"edUsuario"_s);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().kind, avError);
        QVERIFY2(guion.last().text.contains(mensaje), qPrintable(guion.last().text));
        // The console stays usable.
        QCOMPARE(v.windowTitle(), kDesconectado);
        QVERIFY(v.AccConectar->isEnabled());
        QVERIFY(v.MainPageControl->isHidden());
    }

    void puertoAdministracion()
    {
        Consola c = consola();
        // The configuration file names another administration port than the one used.
        c.escribirIni(servidor->mainPort(), zeltest::freePort());
        TFormPrincipal& v = c.abrir();
        Primera_Ejecucion = false;
        zel::ScriptedDialogs guion;
        // Typing the server's real administration port, which differs from the one in the file, is
        // refused with a request for the administration port, before any session is opened.
        entrar(v, u"zelad"_s, [&](TFormConexionServidor* d) {
            d->BtnConfig->click();
            d->edPuerto->setText(QString::number(servidor->adminPort()));
        });
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text, u"Please, enter the administration port of the server"_s);
        QCOMPARE(guion.last().kind, avError);
        QVERIFY(!v.SesionAdmin().Active());
        QCOMPARE(v.windowTitle(), kDesconectado);
        QVERIFY(v.MainPageControl->isHidden());
        // A refused login leaves the first-run flag as it was.
        QVERIFY(Primera_Ejecucion == false);
    }

    void servidorInactivo()
    {
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        // The first-connection notice comes once the dialog has painted.
        entrar(v, QString(), [&](TFormConexionServidor*) { QTRY_COMPARE(guion.count(), 1); });
        QCOMPARE(guion.count(), 1);
        guion.clear();
        // Deactivated by another console: the lamps follow only after an action of ours.
        servidor->admin()->StopRemoteServer();
        QCOMPARE(led(v.ImgLedEstadoServidor), 1);
        // Refreshing reads the server's state: the connection lamp stays on and the state lamp
        // turns to inactive.
        v.Actualizar_Estado_Ventana();
        QCOMPARE(led(v.ImgLedConexion), 1);
        QCOMPARE(led(v.ImgLedEstadoServidor), 2);
        QCOMPARE(v.ImgLedEstadoServidor->toolTip(), u"The server is inactive"_s);
        // An inactive server hides the users tab.
        QVERIFY(!pestanaUsuarios(v));

        // Disconnecting from an inactive server asks first; No keeps the session.
        guion.answerNext(false);
        pulsar(v, v.AccDesconectar);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().caption, u"Warning"_s);
        // The second button, No, is the default.
        QVERIFY(guion.last().defaultSecond);
        QVERIFY(guion.last().text.endsWith(u"Although the server is inactive, do you want to disconnect now?"_s));
        QVERIFY(v.SesionAdmin().Active());

        // Closing: two questions; No on the first keeps the window without the second.
        guion.clear();
        // The first of the two questions is about exiting with the server inactive.
        guion.answerNext(false);
        // close() returns false when the window refuses to close.
        QVERIFY(!v.close());
        QCOMPARE(guion.count(), 1);
        QVERIFY(guion.last().text.endsWith(u"Do you want to exit the program with the server inactive?"_s));
        QVERIFY(v.isVisible());
        guion.clear();
        // Yes to the first question and No to the second, the general exit question.
        guion.answerNext(true);
        guion.answerNext(false);
        QVERIFY(!v.close());
        QCOMPARE(guion.count(), 2);
        QCOMPARE(guion.last().text, u"Do you want to exit the program?"_s);
        QVERIFY(!guion.last().defaultSecond);
        QVERIFY(v.isVisible());
        guion.clear();
        guion.answerNext(true);
        guion.answerNext(true);
        // Yes to both, and the window closes.
        QVERIFY(v.close());
        QCOMPARE(guion.count(), 2);
        // Closing logs out without a further question.
        QVERIFY(v.Cerrando);
        QVERIFY(!v.SesionAdmin().Active());
    }

    void cierreServidorActivo()
    {
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        entrar(v);
        guion.clear();
        // With an active server only the general exit question is asked.
        guion.answerNext(false);
        QVERIFY(!v.close());
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text, u"Do you want to exit the program?"_s);
        QVERIFY(v.SesionAdmin().Active());
        // The menu item closes too.
        guion.clear();
        guion.answerNext(true);
        // The menu item goes through the same close path and question.
        v.AccCerrar->trigger();
        QCOMPARE(guion.count(), 1);
        QVERIFY(!v.isVisible());
    }

    // The first connection keeps the server's key in the profile; a server
    // whose key changed is refused naming both keys, until its line is deleted.
    void claveDelServidorCambiada()
    {
        // A server of its own, because its key file is deleted below and the shared one must stay
        // as it is.
        zeltest::ServerProcess propio;
        QVERIFY(propio.start());
        Consola c(propio.mainPort(), propio.adminPort());
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        entrar(v);
        QVERIFY(v.SesionAdmin().Active());
        QVERIFY(v.SesionAdmin().Encrypted());
        const QByteArray primera = v.SesionAdmin().ServerKey();
        const QString servidor = u"127.0.0.1:%1"_s.arg(propio.adminPort());
        // The first login stores the server's key in the connection profile under host and port.
        QCOMPARE(Leer_Clave_Servidor(v.Carpeta_Programa, NombrePrograma(false), servidor), primera);
        pulsar(v, v.AccDesconectar);

        // The key file was lost: the server makes itself a new key.
        QCOMPARE(propio.stop(), 0);
        // Without its key file the server makes a new key at its next start.
        QVERIFY(QFile::remove(propio.keyPath()));
        QVERIFY(propio.start());
        guion.clear();
        bool sesionTras = true;
        // The new key does not match the stored one, so the login is refused and the dialog is
        // cancelled.
        entrar(v, u"zelad"_s, {}, true, [&](TFormConexionServidor*) { sesionTras = v.SesionAdmin().Active(); });
        QVERIFY(!sesionTras);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().kind, avError);
        // ServerKey still holds the key the refused server offered.
        const QByteArray nueva = v.SesionAdmin().ServerKey();
        QVERIFY(!nueva.isEmpty() && nueva != primera);
        for (const QByteArray& clave : {primera, nueva})
            QVERIFY2(guion.last().text.contains(zel::handshake::fingerprint(clave)), qPrintable(guion.last().text));
        QCOMPARE(v.windowTitle(), kDesconectado);
        // A refusal leaves the stored key unchanged.
        QCOMPARE(Leer_Clave_Servidor(v.Carpeta_Programa, NombrePrograma(false), servidor), primera);

        // Deleting the server's line accepts the new key at the next connection.
        {
            zel::IniFile perfil(Fichero_Perfil_Conexion(v.Carpeta_Programa, NombrePrograma(false)));
            // Deleting the stored key for this server makes the next connection accept and store
            // the new key.
            perfil.deleteKey(u"Server Keys"_s, servidor);
            perfil.save();
        }
        guion.clear();
        // The main window is made active again before the next login.
        QVERIFY(activar(v));
        entrar(v, u"zelad"_s);
        QVERIFY(v.SesionAdmin().Active());
        // Accepting a new key asks nothing.
        QCOMPARE(guion.count(), 0);
        QCOMPARE(Leer_Clave_Servidor(v.Carpeta_Programa, NombrePrograma(false), servidor), nueva);
    }

    void servidorCaido()
    {
        zeltest::ServerProcess propio;
        QVERIFY(propio.start());
        Consola c(propio.mainPort(), propio.adminPort());
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        entrar(v);
        guion.clear();
        QVERIFY(activar(v));
        // A short interval so the loss is noticed quickly; kill() ends the server without an
        // orderly stop.
        v.TimerEstado->setInterval(30);
        propio.kill();
        // Every tick reports the loss until the console disconnects.
        QTRY_VERIFY_WITH_TIMEOUT(guion.count() >= 3, 5000);
        for (const zel::ShownDialog& d : guion.shown())
            QVERIFY2(d.text.contains(u"The connection to the database server has been lost."_s), qPrintable(d.text));
        // Disconnecting a lost session asks nothing; the ticks stop.
        guion.clear();
        // Disconnecting a lost session asks no question.
        pulsar(v, v.AccDesconectar);
        QCOMPARE(guion.count(), 0);
        QCOMPARE(v.windowTitle(), kDesconectado);
        QVERIFY(!v.TimerEstado->isActive());
        // Long enough for several ticks at 30 ms, to show that none fire after disconnecting.
        QTest::qWait(100);
        QCOMPARE(guion.count(), 0);
        // Back up again, the console connects again.
        QVERIFY(propio.start());
        // No longer a first start, so the password must be typed.
        entrar(v, u"zelad"_s);
        QVERIFY(v.SesionAdmin().Active());
        QCOMPARE(guion.count(), 0);
    }

    // A tick while a dialog is up does nothing: reports never pile up.
    void temporizadorConDialogo()
    {
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        entrar(v);
        int refrescos = 0;
        // The refresh is replaced by a counter, so ticks can be counted without the server.
        v.Enganches.Refrescar_Estado = [&] { ++refrescos; };
        // An application-modal window stands for any dialog that is up.
        TFormConfigServidor otro(v.Direcciones);
        otro.setWindowModality(Qt::ApplicationModal);
        otro.show();
        QVERIFY(QTest::qWaitForWindowActive(&otro));
        // The tick is called directly while the modal window is active and refreshes nothing.
        v.TimerEstadoTimer();
        QCOMPARE(refrescos, 0);
        otro.close();
        QVERIFY(activar(v));
        // With the main window active again, a tick refreshes once.
        v.TimerEstadoTimer();
        QCOMPARE(refrescos, 1);
    }

    void cambiosDePagina()
    {
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        entrar(v);
        guion.clear();
        bool dejar = false;
        int refrescos = 0;
        // The check for unfinished configuration edits is scripted: false keeps the current page.
        v.Enganches.Confirmar_Fin_Edicion_Config = [&] { return dejar; };
        v.Enganches.Refrescar_Estado = [&] { ++refrescos; };

        // The configuration page's check keeps the page.
        clicPestana(v, v.tsServer);
        QCOMPARE(v.Pagina_Activa(), v.tsStatus);
        // A refused change refreshes nothing and leaves the status timer running.
        QCOMPARE(refrescos, 0);
        QVERIFY(v.TimerEstado->isActive());

        dejar = true;
        clicPestana(v, v.tsServer);
        QCOMPARE(v.Pagina_Activa(), v.tsServer);
        QVERIFY(refrescos >= 1);
        // The status timer runs only on the status page.
        QVERIFY(!v.TimerEstado->isActive());
        QCOMPARE(v.contextoAyuda(), 4200);

        // The users page without the shared tables: the failure is reported and
        // the page is left without a data session.
        clicPestana(v, v.tsUsuarios);
        QCOMPARE(v.Pagina_Activa(), v.tsUsuarios);
        QCOMPARE(v.contextoAyuda(), 4300);
        // Without the shared tables the users page reports one error and opens no data session.
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().kind, avError);
        QVERIFY(!v.SesionBd().Active());
        QVERIFY(!v.AccAnadirUsr->isEnabled());

        clicPestana(v, v.tsStatus);
        QCOMPARE(v.Pagina_Activa(), v.tsStatus);
        // Back on the status page the timer runs again.
        QVERIFY(v.TimerEstado->isActive());
        QCOMPARE(v.contextoAyuda(), 4100);

        // Disconnecting runs the check too.
        dejar = false;
        // With the check refusing, disconnecting keeps the session.
        pulsar(v, v.AccDesconectar);
        QVERIFY(v.SesionAdmin().Active());
        dejar = true;
        pulsar(v, v.AccDesconectar);
        QVERIFY(!v.SesionAdmin().Active());
    }

    void paginaUsuarios()
    {
        zeltest::ServerProcess demo;
        // The demo data gives the server the shared tables the users page needs.
        QVERIFY(demo.layOutDemo());
        QVERIFY(demo.start());
        Consola c(demo.mainPort(), demo.adminPort());
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        entrar(v);
        guion.clear();
        clicPestana(v, v.tsUsuarios);
        QCOMPARE(guion.count(), 0);
        QVERIFY(v.SesionBd().Active());
        QVERIFY(v.TblUsuarios().isActive());
        QVERIFY(v.TblUsuarios().recordCount() > 0);
        QVERIFY(v.AccAnadirUsr->isEnabled());
        QVERIFY(v.AccEditarUsr->isEnabled());
        QVERIFY(v.AccEliminarUsr->isEnabled());
        // Deactivated while the page is shown: the users tab goes and its data session with it.
        v.SesionAdmin().StopRemoteServer();
        v.Actualizar_Estado_Ventana();
        QVERIFY(!pestanaUsuarios(v));
        QVERIFY(v.Pagina_Activa() != v.tsUsuarios);
        QVERIFY(!v.SesionBd().Active());
        QVERIFY(!v.AccAnadirUsr->isEnabled());
    }

    void direccionesDelServidor()
    {
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;
        zeltest::alAbrirse<TFormConfigServidor>([](TFormConfigServidor* d) {
            // Clicks near the left edge so the typed address starts at the first group; the groups
            // are typed zero-padded.
            QTest::mouseClick(d->edIPAdmin, Qt::LeftButton, {}, QPoint(2, d->edIPAdmin->height() / 2));
            QTest::keyClicks(d->edIPAdmin, u"192.168.001.010"_s);
            // Selected first so the typed port replaces the old one.
            d->edPuertoAdmin->selectAll();
            QTest::keyClicks(d->edPuertoAdmin, u"13006"_s);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        pulsar(v, v.AccConfigServidor);
        // Saving the addresses shows one warning.
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().kind, avAdvertencia);
        zel::IniFile ini(c.rutaIni());
        // The file stores the address without the padding zeros, while the connection data keep
        // the padded form.
        QCOMPARE(ini.readString(u"Server Parameters"_s, u"Administration Address"_s, {}), u"192.168.1.10"_s);
        QCOMPARE(ini.readString(u"Server Parameters"_s, u"Administration Port"_s, {}), u"13006"_s);
        // The server address is not touched.
        QCOMPARE(ini.readString(u"Server Parameters"_s, u"Server Address"_s, {}), u"127.0.0.1"_s);
        QCOMPARE(v.Datos_Conexion.Direccion_Ip, u"192.168.001.010"_s);
        QCOMPARE(v.Datos_Conexion.Puerto, 13006);
        // The login dialog offers the padded form.
        Primera_Ejecucion = false;
        QString mostrada;
        zeltest::alAbrirse<TFormConexionServidor>([&](TFormConexionServidor* d) {
            mostrada = d->edIP->text();
            // reject() closes the dialog without connecting.
            d->reject();
        });
        pulsar(v, v.AccConectar);
        QCOMPARE(mostrada, u"192.168.001.010"_s);
    }

    // The profile written at exit keeps the last login's connection type.
    void perfilGuardado()
    {
        Consola c = consola();
        {
            TFormPrincipal& v = c.abrir();
            zel::ScriptedDialogs guion;
            // Picks the second connection type, whose compression is kCompresionInternet.
            entrar(v, QString(), [](TFormConexionServidor* d) { d->rgTipoConexion->setItemIndex(1); });
            QCOMPARE(v.SesionAdmin().RemoteCompression, kCompresionInternet);
            // Destroying the window writes the profile.
            c.ventana.reset();
        }
        zel::IniFile perfil(c.ruta(u"AdminEmpleadosZel.ini"_s));
        // The compression is stored as text in the profile.
        QCOMPARE(perfil.readString(u"Admin Info"_s, u"Remote Compression"_s, {}), u"6"_s);
        TFormPrincipal& otra = c.abrir();
        // A new window reads the saved connection type back.
        QCOMPARE(otra.Datos_Conexion.Compresion, kCompresionInternet);
    }

    void teclaF1()
    {
        Consola c = consola();
        TFormPrincipal& v = c.abrir();
        // F1 opens help at the page of the current context.
        QTest::keyClick(&v, Qt::Key_F1);
        QVERIFY(TFormAyuda::actual());
        QVERIFY(TFormAyuda::actual()->pagina().endsWith(u"/210.html"_s));
        zel::ScriptedDialogs guion;
        entrar(v);
        QVERIFY(activar(v));
        QTest::keyClick(&v, Qt::Key_F1);
        QVERIFY(TFormAyuda::actual()->pagina().endsWith(u"/4100.html"_s));
        // In the login dialog, its own topic.
        QString tema;
        zeltest::alAbrirse<TFormConexionServidor>([&](TFormConexionServidor* d) {
            // F1 inside the login dialog opens the dialog's own topic.
            QTest::keyClick(d->edUsuario, Qt::Key_F1);
            tema = TFormAyuda::actual()->pagina();
            d->reject();
        });
        // Disconnected first so Connect is enabled.
        pulsar(v, v.AccDesconectar);
        pulsar(v, v.AccConectar);
        QVERIFY(tema.endsWith(u"/410.html"_s));
        // The help window is deleted so it does not outlive the test.
        delete TFormAyuda::actual();
    }

    // Started with "local": the window starts DbServer/Dbsrvr when shown.
    void arranqueLocal()
    {
        // Two free ports for the server the console starts itself.
        const quint16 normal = zeltest::freePort(), admin = zeltest::freePort();
        {
            // Started with the local argument, which names the server file.
            Consola c(normal, admin, {u"LOCAL"_s});
            QCOMPARE(Fichero_Servidor, u"Dbsrvr"_s);
            // The server program is copied into the console's folder under that name, where the
            // window starts it.
            QVERIFY(QFile::copy(QDir(zeltest::binFolder()).filePath(kPrograma), c.ruta(u"DbServer/Dbsrvr"_s)));
            TFormPrincipal& v = c.abrir();
            zel::ScriptedDialogs guion;
            // Polls with fresh sessions until the started server accepts an administration login;
            // Open() throws while it is not up.
            QVERIFY(zeltest::waitUntil([&] {
                zel::RemoteSession s;
                s.RemoteAddress = u"127.0.0.1"_s;
                s.RemotePort = admin;
                s.RemoteEncryption = true;
                s.RemoteUser = u"Admin"_s;
                s.RemotePassword = u"zelad"_s;
                try {
                    s.Open();
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            }));
            entrar(v);
            QVERIFY(v.SesionAdmin().Active());
            // The session uses the administration port the local server was given.
            QCOMPARE(v.SesionAdmin().RemotePort, admin);
            c.ventana.reset();
            // The server started here ends with the console.
            TerminarProgramas(10000);
            // The server leaves its state file behind after it ends.
            QVERIFY(QFile::exists(c.ruta(u"DbServer/Dbsrvr.state"_s)));
        }
    }
};

int main(int argc, char** argv)
{
    // The program's own application object is built here instead of through QTEST_MAIN.
    zel::Aplicacion app(argc, argv);
    // Windows closed in the tests must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    TstPrincipal prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_principal.moc"
