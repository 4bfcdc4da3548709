// The server status page against the real server: what it shows, the session
// list, activation and deactivation, session removal, and a server that dies
// under an action.
#include "server/PaginaEstado.h"
#include "tests/pages/Escenario.h"
#include "tests/pages/UsuarioGuion.h"
#include "tests/server/ServerProcess.h"

#include "engine/remote/FirstConnection.h"
#include "framework/Imagenes.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

using zeltest::ServerProcess;
using zeltest::UsuarioGuion;

namespace {

// The first-connection account, used by the scripted user sessions that log in as the
// administrator; in estado_y_activacion that account's row is expected first in the list.
const QString kAdmin = QString::fromLatin1(zel::kFirstConnectionUser);
const QString kClave = QString::fromLatin1(zel::kFirstConnectionPassword);

// The page on its own window, with the main window's part played by the test.
struct Pagina {
    // Owned here and handed to the page as a raw pointer; it is declared before pagina, and
    // members are destroyed in reverse order, so it outlives the page that uses it.
    std::unique_ptr<zel::RemoteSession> sesion;
    // The page writes the number of connected sessions here through the link; -1 shows that the
    // page never wrote it.
    int conexionesActivas = -1;
    int actualizaciones = 0;     // calls of Actualizar_Estado_Ventana
    QStringList salidas;         // calls of Salir_Pagina_Usuarios, with the server's up-time then
    std::unique_ptr<TPaginaEstado> pagina;

    // Builds the link the main window would give the page, pointing at this object's counters,
    // then builds the page; servidor is captured by reference, so the ServerProcess must outlive
    // this object.
    explicit Pagina(const ServerProcess& servidor) : sesion(servidor.admin())
    {
        tEnlaceEstado enlace;
        enlace.SesionAdmin = sesion.get();
        enlace.Conexiones_Activas = &conexionesActivas;
        enlace.Actualizar_Estado_Ventana = [this] { ++actualizaciones; };
        // When Salir_Pagina_Usuarios is called, records "1" if a new admin session still reads an
        // up-time other than -1 and "0" otherwise, so the test can tell whether the call came
        // before the server stopped.
        enlace.Salir_Pagina_Usuarios = [this, &servidor] {
            salidas.append(QString::number(servidor.admin()->GetRemoteUpTime() != -1 ? 1 : 0));
        };
        pagina = std::make_unique<TPaginaEstado>(std::move(enlace));
        pagina->resize(989, 400);
    }

    // Finds a toolbar action by object name; it gives null when no child has that name.
    QAction* accion(const char* nombre) const { return pagina->findChild<QAction*>(QLatin1String(nombre)); }
    void refrescar() const { pagina->Refrescar_Estado(); }
    // Gives the first row whose user column matches exactly, or null; the tests use the null case
    // to check that a session's row is gone.
    QTreeWidgetItem* fila(const QString& usuario) const
    {
        const auto filas = pagina->SessionsListView->findItems(usuario, Qt::MatchExactly, TPaginaEstado::colUsuario);
        return filas.isEmpty() ? nullptr : filas.front();
    }
    // Gives the user of the first selected row, or an empty string when nothing is selected.
    QString seleccionada() const
    {
        const auto filas = pagina->SessionsListView->selectedItems();
        return filas.isEmpty() ? QString() : filas.front()->text(TPaginaEstado::colUsuario);
    }
};

// Draws the row's user-column icon at 16 pixels and compares it image by image with the picture
// from the users image list; a null row gives false.
bool iconoEs(const QTreeWidgetItem* fila, TPaginaEstado::ImagenFila imagen)
{
    return fila && fila->icon(TPaginaEstado::colUsuario).pixmap(16).toImage() ==
                       Imagen(tListaImagenes::Usuarios, imagen).toImage();
}

} // namespace

class TstPaginaEstado : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    // One server shared by the tests that run on it; init empties its sessions before each test.
    std::unique_ptr<ServerProcess> servidor;

private slots:
    void initTestCase()
    {
        zeltest::PrepararFramework(carpeta);
        // The normal port on every address, so that the page shows "All IP addresses".
        servidor = std::make_unique<ServerProcess>();
        QFile ini(servidor->serverFolder() + QStringLiteral("/Dbsrvr_ZELEmployeesMU_Eng.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Server Parameters]\r\nServer Address=\r\nServer Port=%1\r\n"
                                 "Administration Address=127.0.0.1\r\nAdministration Port=%2\r\n")
                      .arg(servidor->mainPort())
                      .arg(servidor->adminPort())
                      .toLatin1());
        ini.close();
        QVERIFY(servidor->start());
        auto admin = servidor->admin();
        // Two accounts for the scripted users, added once for the whole run; init removes sessions
        // between tests, but the accounts stay.
        admin->AddRemoteUser(QStringLiteral("Ana"), QStringLiteral("clave-ana"), {}, false, 10);
        admin->AddRemoteUser(QStringLiteral("luis"), QStringLiteral("clave-luis"), {}, false, 10);
    }

    // Every test starts without sessions.
    void init()
    {
        auto admin = servidor->admin();
        // Asks for session info with 1 and removes the session it names, by id, until nothing
        // comes back, so no session from an earlier test stays on the list.
        while (const auto info = admin->GetRemoteSessionInfo(1))
            admin->RemoveRemoteSession(info->id);
    }

    // Each row gives a locale, megabytes and the expected memory text. The text has two decimals,
    // no grouping and six significant digits: 12345.678 becomes 12345.7 and shows as 12345.70, and
    // 99999.96 rounds to 100000 and shows as 100000.00.
    void textos_data()
    {
        QTest::addColumn<QString>("idioma");
        QTest::addColumn<double>("megas");
        QTest::addColumn<QString>("memoria");
        QTest::newRow("two decimals") << "C" << 12.5 << "12.50 MB";
        QTest::newRow("no thousands separator, six digits") << "C" << 12345.678 << "12345.70 MB";
        QTest::newRow("six digits reach the decimals") << "C" << 123.4567 << "123.46 MB";
        QTest::newRow("six digits round up a unit") << "C" << 99999.96 << "100000.00 MB";
        QTest::newRow("nothing in use") << "C" << 0.0 << "0.00 MB";
        QTest::newRow("comma locale") << "es_ES" << 12.5 << "12,50 MB";
    }
    void textos()
    {
        QFETCH(QString, idioma);
        QFETCH(double, megas);
        QFETCH(QString, memoria);
        // The default locale decides the decimal mark; it is set back to C before the up-time
        // checks and for the tests that follow.
        QLocale::setDefault(QLocale(idioma));
        QCOMPARE(TextoMemoria(megas), memoria);
        QLocale::setDefault(QLocale::c());
        // The up-time text is the plain seconds count; -1, the value GetRemoteUpTime gives for a
        // stopped server, reads Inactive.
        QCOMPARE(TextoTiempoActivo(5400), QStringLiteral("5400 seconds"));
        QCOMPARE(TextoTiempoActivo(-1), QStringLiteral("Inactive"));
    }

    // Counters, rows and images, then deactivation and activation.
    void estado_y_activacion()
    {
        // Collects the messages the page shows and gives them the answers queued with answerNext.
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        p.pagina->show();
        p.refrescar();
        const TPaginaEstado& e = *p.pagina;
        QCOMPARE(e.EngineVersionEdit->text(), QStringLiteral("4.26"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d MB$")).match(e.ServerMemoryEdit->text()).hasMatch());
        QCOMPARE(e.MainAddressEdit->text(), QStringLiteral("All IP addresses"));
        QCOMPARE(e.MainPortEdit->text(), QString::number(servidor->mainPort()));
        QCOMPARE(e.AdminAddressEdit->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(e.AdminPortEdit->text(), QString::number(servidor->adminPort()));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+ seconds$")).match(e.UpTimeEdit->text()).hasMatch());
        // The counter reads sessions / connected sessions, as the 3 / 2 below shows. The server
        // runs, so only deactivation is enabled, and removal needs a selected row.
        QCOMPARE(e.PanelNumConexiones->text(), QStringLiteral("0 / 0"));
        QVERIFY(!p.accion("AccActivar")->isEnabled());
        QVERIFY(p.accion("AccDesactivar")->isEnabled());
        QVERIFY(!p.accion("AccEliminarConexion")->isEnabled());
        QVERIFY(e.UpTimeEdit->isReadOnly());
        QCOMPARE(e.UpTimeEdit->focusPolicy(), Qt::ClickFocus);

        // Three sessions, two connected (one of them encrypted), one disconnected.
        UsuarioGuion luis(*servidor, {QStringLiteral("luis"), QStringLiteral("clave-luis")});
        // The third field asks for an encrypted link, which gives Ana's row the encrypted image.
        UsuarioGuion ana(*servidor, {QStringLiteral("Ana"), QStringLiteral("clave-ana"), true});
        UsuarioGuion perdido(*servidor, {kAdmin, kClave});
        QVERIFY(luis.abierta() && ana.abierta() && perdido.abierta());
        // Killing the user's process leaves its session on the server, disconnected; the wait lets
        // the server notice, so the counter then reads 3 sessions / 2 connected.
        perdido.matar();
        QVERIFY(zeltest::waitUntil([&] { return p.sesion->GetRemoteConnectedSessionCount() == 2; }));
        p.refrescar();
        QCOMPARE(e.PanelNumConexiones->text(), QStringLiteral("3 / 2"));
        QCOMPARE(p.conexionesActivas, 2);
        // Column 0 is the user and column 1 the address; the address is prefixed with Disconnected
        // for the session whose process was killed.
        QCOMPARE(zeltest::Columna(e.SessionsListView, 0), (QStringList{kAdmin, QStringLiteral("Ana"), QStringLiteral("luis")}));
        QCOMPARE(zeltest::Columna(e.SessionsListView, 1),
                 (QStringList{QStringLiteral("Disconnected (127.0.0.1)"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("127.0.0.1")}));
        QVERIFY(iconoEs(p.fila(kAdmin), TPaginaEstado::imgDesconectada));
        QVERIFY(iconoEs(p.fila(QStringLiteral("Ana")), TPaginaEstado::imgCifrada));
        QVERIFY(iconoEs(p.fila(QStringLiteral("luis")), TPaginaEstado::imgSinCifrar));
        // Both date columns must look like nn/nn/nnnn, optionally followed by nn:nn or nn:nn:nn
        // after a space.
        const QRegularExpression fechaHora(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}( \\d\\d:\\d\\d(:\\d\\d)?)?$"));
        for (int c : {TPaginaEstado::colConexion, TPaginaEstado::colUltimaConexion})
            QVERIFY2(fechaHora.match(p.fila(QStringLiteral("Ana"))->text(c)).hasMatch(),
                     qPrintable(p.fila(QStringLiteral("Ana"))->text(c)));

        // Deactivating with users connected asks; No leaves everything as it was.
        QCOMPARE(guion.count(), 0);
        // The answer is queued before the press, because the question is asked during it.
        guion.answerNext(false);
        QVERIFY(zeltest::PulsarBoton(e.ToolBar2, p.accion("AccDesactivar")));
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text,
                 QStringLiteral("Currently there are users connected to the server. If the server is deactivated all "
                                "the connections will be cancelled.\r\rDo you want to deactivate the server?"));
        // The second button is the default one.
        QVERIFY(guion.last().defaultSecond);
        QVERIFY(p.salidas.isEmpty());
        // Even after No, the main window is told once to update its state.
        QCOMPARE(p.actualizaciones, 1);
        QVERIFY(p.sesion->GetRemoteUpTime() != -1);
        QCOMPARE(p.sesion->GetRemoteConnectedSessionCount(), 2);
        QCOMPARE(e.PanelNumConexiones->text(), QStringLiteral("3 / 2"));

        // Yes: the console's data session goes first, then the server stops.
        guion.answerNext(true);
        QVERIFY(zeltest::PulsarBoton(e.ToolBar2, p.accion("AccDesactivar")));
        // The single "1" shows that Salir_Pagina_Usuarios ran once, and before the server stopped.
        QCOMPARE(p.salidas, QStringList{QStringLiteral("1")});
        QCOMPARE(p.actualizaciones, 2);
        QCOMPARE(p.sesion->GetRemoteUpTime(), -1);
        QCOMPARE(e.UpTimeEdit->text(), QStringLiteral("Inactive"));
        // The server is stopped: up-time -1 shows as Inactive, the counter falls to 1 / 0, and the
        // count passed back to the window is 0.
        QCOMPARE(e.PanelNumConexiones->text(), QStringLiteral("1 / 0"));
        QCOMPARE(p.conexionesActivas, 0);
        QVERIFY(p.accion("AccActivar")->isEnabled());
        QVERIFY(!p.accion("AccDesactivar")->isEnabled());

        // Activating asks nothing and makes the third window update.
        QVERIFY(zeltest::PulsarBoton(e.ToolBar2, p.accion("AccActivar")));
        QVERIFY(p.sesion->GetRemoteUpTime() != -1);
        QVERIFY(e.UpTimeEdit->text().endsWith(QLatin1String(" seconds")));
        QCOMPARE(p.actualizaciones, 3);
        QVERIFY(!p.accion("AccActivar")->isEnabled());

        // Nobody connected: no question.
        QVERIFY(zeltest::PulsarBoton(e.ToolBar2, p.accion("AccDesactivar")));
        // The question count is still two: with no one connected, deactivation stops the server
        // without asking.
        QCOMPARE(guion.count(), 2);
        QCOMPARE(p.sesion->GetRemoteUpTime(), -1);
        QVERIFY(zeltest::PulsarBoton(e.ToolBar2, p.accion("AccActivar")));
        // No step of the test raised an error message.
        QCOMPARE(zeltest::Errores(guion), 0);
    }

    // The selected session stays selected by its id, also beside another session
    // from the same address; a session that has gone leaves nothing selected.
    // Removal asks first.
    void seleccion_y_eliminacion()
    {
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        p.pagina->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.pagina.get()));
        UsuarioGuion luis(*servidor, {QStringLiteral("luis"), QStringLiteral("clave-luis"), false, true});
        UsuarioGuion ana(*servidor, {QStringLiteral("Ana"), QStringLiteral("clave-ana")});
        UsuarioGuion perdido(*servidor, {kAdmin, kClave});
        QVERIFY(luis.abierta() && ana.abierta() && perdido.abierta());
        perdido.matar();
        QVERIFY(zeltest::waitUntil([&] { return p.sesion->GetRemoteConnectedSessionCount() == 2; }));
        p.refrescar();
        QTreeWidget* lista = p.pagina->SessionsListView;
        QVERIFY(p.seleccionada().isEmpty());

        zeltest::PulsarFila(lista, p.fila(QStringLiteral("luis")));
        QCOMPARE(p.seleccionada(), QStringLiteral("luis"));
        QVERIFY(p.accion("AccEliminarConexion")->isEnabled());
        // Ana has the same address and comes first.
        p.refrescar();
        QCOMPARE(p.seleccionada(), QStringLiteral("luis"));
        QVERIFY(p.accion("AccEliminarConexion")->isEnabled());
        zeltest::PulsarFila(lista, p.fila(kAdmin));
        p.refrescar();
        QCOMPARE(p.seleccionada(), kAdmin);

        // No keeps the session.
        guion.answerNext(false);
        // Keeps the update count from before the press, because No still adds one update.
        const int antes = p.actualizaciones;
        QVERIFY(zeltest::PulsarBoton(p.pagina->ToolBar2, p.accion("AccEliminarConexion")));
        QCOMPARE(guion.last().text, QStringLiteral("If the connection is deleted, the program connected to the server "
                                                   "will get errors.\r\rDo you want to delete the connection?"));
        QVERIFY(guion.last().defaultSecond);
        QCOMPARE(p.actualizaciones, antes + 1);
        // All three sessions stay after No.
        QCOMPARE(p.sesion->GetRemoteSessionCount(), 3);

        // The disconnected session goes; no other row has its address.
        guion.answerNext(true);
        QVERIFY(zeltest::PulsarBoton(p.pagina->ToolBar2, p.accion("AccEliminarConexion")));
        // Two sessions are left, both connected; the removed row took the selection with it, so
        // removal is disabled again.
        QCOMPARE(p.pagina->PanelNumConexiones->text(), QStringLiteral("2 / 2"));
        QVERIFY(!p.fila(kAdmin));
        QVERIFY(p.seleccionada().isEmpty());
        QVERIFY(!p.accion("AccEliminarConexion")->isEnabled());

        // Removing a connected user cuts its link; the user sees the error.
        zeltest::PulsarFila(lista, p.fila(QStringLiteral("luis")));
        guion.answerNext(true);
        QVERIFY(zeltest::PulsarBoton(p.pagina->ToolBar2, p.accion("AccEliminarConexion")));
        QCOMPARE(zeltest::Columna(lista, 0), QStringList{QStringLiteral("Ana")});
        QVERIFY(p.seleccionada().isEmpty());
        QVERIFY(!p.accion("AccEliminarConexion")->isEnabled());
        // The cut user's process must end within 10 seconds, exit with 1 and have reported the
        // error text checked below.
        QVERIFY(luis.terminado(10000));
        QCOMPARE(luis.codigoSalida(), 1);
        QVERIFY2(luis.errores().contains(QLatin1String("error 11276")), qPrintable(luis.errores()));

        // A session ended elsewhere between two refreshes.
        zeltest::PulsarFila(lista, p.fila(QStringLiteral("Ana")));
        QVERIFY(p.accion("AccEliminarConexion")->isEnabled());
        // Removes Ana's session through a separate admin session, using the id stored in her row,
        // so the page learns of it only at the next refresh.
        servidor->admin()->RemoveRemoteSession(TPaginaEstado::IdSesion(p.fila(QStringLiteral("Ana"))));
        p.refrescar();
        QVERIFY(!p.fila(QStringLiteral("Ana")));
        QVERIFY(p.seleccionada().isEmpty());
        QVERIFY(!p.accion("AccEliminarConexion")->isEnabled());
        QCOMPARE(zeltest::Errores(guion), 0);
    }

    // A server that dies under an action: the engine's error, the page as it was.
    void servidor_caido()
    {
        // A server of this test's own, because it is killed; the shared server stays up for the
        // other tests.
        zel::ScriptedDialogs guion;
        ServerProcess propio;
        QVERIFY(propio.start());
        Pagina p(propio);
        p.pagina->show();
        UsuarioGuion ana(propio, {kAdmin, kClave});
        QVERIFY(ana.abierta());
        p.refrescar();
        QCOMPARE(p.pagina->PanelNumConexiones->text(), QStringLiteral("1 / 1"));
        const QString memoria = p.pagina->ServerMemoryEdit->text();
        // After the kill, the page still shows its last refresh: one session, connected.
        propio.kill();

        // The failed action shows one error with the engine's lost-connection text and changes
        // nothing. The counters, memory, rows, the count passed to the window and the enabled
        // action all stay, and Salir_Pagina_Usuarios is never called.
        QVERIFY(zeltest::PulsarBoton(p.pagina->ToolBar2, p.accion("AccDesactivar")));
        QCOMPARE(zeltest::Errores(guion), 1);
        QVERIFY2(guion.last().text.contains(QLatin1String("The connection to the database server has been lost.")),
                 qPrintable(guion.last().text));
        QCOMPARE(p.pagina->PanelNumConexiones->text(), QStringLiteral("1 / 1"));
        QCOMPARE(p.pagina->ServerMemoryEdit->text(), memoria);
        QCOMPARE(p.pagina->SessionsListView->topLevelItemCount(), 1);
        QCOMPARE(p.conexionesActivas, 1);
        QVERIFY(p.accion("AccDesactivar")->isEnabled());
        QVERIFY(p.salidas.isEmpty());
        // The error is also written to Prueba_errores.txt in the folder the framework was prepared
        // with.
        QVERIFY(QFile::exists(carpeta.filePath(QStringLiteral("Prueba_errores.txt"))));
    }
};

QTEST_MAIN(TstPaginaEstado)
#include "tst_pagina_estado.moc"
