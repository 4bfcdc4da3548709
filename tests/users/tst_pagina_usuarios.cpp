// The users page inside the main window against the real server with a fresh
// demo installation: the first connection's rebuild of the accounts, the
// page's shortcuts, the search box, the splitter, an empty table and a data
// session lost under the page.
#include "app/Principal.h"
#include "backup/HacerBackup.h"
#include "backup/RestaurarBackup.h"
#include "server/ConexionServidor.h"
#include "server/PaginaEstado.h"
#include "settings/Comun.h"
#include "tests/mainwindow/Consola.h"
#include "tests/pages/Escenario.h"
#include "tests/pages/UsuarioGuion.h"
#include "tests/server/ServerProcess.h"
#include "users/EditarUsuario.h"
#include "users/PaginaUsuarios.h"

#include "core/Programa.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Cursor.h"
#include "users/CuentasUsuarios.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;
using zeltest::ServerProcess;
using zeltest::clicPestana;

namespace {

// Registers the answer to the connection dialog before AccConectar is triggered, so it is in place
// when the dialog opens; it fills in the user and password and presses OK. The defaults are the
// first-connection credentials, which primera_conexion relies on; later tests pass admin and its
// changed password.
void conectar(TFormPrincipal& ventana, const QString& usuario = QString::fromLatin1(zel::kFirstConnectionUser),
              const QString& clave = QString::fromLatin1(zel::kFirstConnectionPassword))
{
    zeltest::alAbrirse<TFormConexionServidor>([usuario, clave](TFormConexionServidor* d) {
        d->edUsuario->setText(usuario);
        d->edPassword->setText(clave);
        QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
    });
    ventana.AccConectar->trigger();
}

// The offscreen platform gives the activation back to no window when a dialog closes.
void activar(QWidget* w)
{
    // A popup window, such as a combo box's open list, is left as it is, so the key goes to the
    // list that already has it rather than to the main window.
    if (w->window()->windowType() == Qt::Popup)
        return;
    w->window()->activateWindow();
    // A failing QVERIFY here returns only from this helper; the caller goes on, but the test is
    // already marked failed.
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
}

// Presses a key and tells whether it opened the user editor (which is then closed).
bool abreEditor(QWidget* destino, Qt::Key tecla, Qt::KeyboardModifiers modificadores = Qt::NoModifier)
{
    // The target's window must be active, or the key click would not reach the shortcuts under
    // test.
    activar(destino);
    bool abierto = false;
    // The timer is set before the key is pressed. If the key opens the modal editor, the editor's
    // event loop runs the timer 50 ms later, and done(Rejected) closes it without saving. If no
    // editor opens, the timer runs during the qWait below. `abierto` is captured by reference, so
    // the timer must fire before this function returns; the 100 ms wait is longer than the 50 ms
    // delay for that reason.
    QTimer::singleShot(50, qApp, [&abierto] {
        if (auto* d = qobject_cast<TFormEditarUsuario*>(QApplication::activeModalWidget())) {
            abierto = true;
            d->done(QDialog::Rejected);
        }
    });
    QTest::keyClick(destino, tecla, modificadores);
    QTest::qWait(100);
    return abierto;
}

// Logs in through zeltool's user command with --hold 0. Returns an empty string when the exit
// status is 0 and zeltool's trimmed error output otherwise. An empty result therefore means the
// login worked, and a non-empty one carries the refusal.
QString entrar(const ServerProcess& servidor, const QString& usuario, const QString& clave)
{
    QString err;
    const int codigo = zeltest::runZeltool({u"user"_s, u"--address"_s, u"127.0.0.1"_s, u"--port"_s,
                                            QString::number(servidor.mainPort()), u"--user"_s, usuario,
                                            u"--password"_s, clave, u"--hold"_s, u"0"_s},
                                           nullptr, &err);
    return codigo == 0 ? QString() : err.trimmed();
}

} // namespace

// Qt Test runs these private slots in the order they are declared. They share one server, one main
// window and that window's state, and each test starts from what the previous one left.
// primera_conexion creates the window. password_propia changes admin's password to "nueva-clave",
// which the later tests use. tabla_vacia leaves the users table empty, and
// reconstruccion_al_conectar starts from that empty table.
class TstPaginaUsuarios : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    // Started once in initTestCase and shared by every test.
    std::unique_ptr<ServerProcess> servidor;
    // Stays null until primera_conexion creates it.
    std::unique_ptr<TFormPrincipal> ventana;

    // Dereferences the window, so it may only be called after primera_conexion has created it.
    TPaginaUsuarios& pagina() const { return *ventana->PaginaUsuarios; }

private slots:
    void initTestCase()
    {
        // The demo installation is laid out and the server is started before any test runs. The
        // program's executable path is then pointed into the server's root.
        zeltest::PrepararFramework(carpeta);
        servidor = std::make_unique<ServerProcess>();
        QVERIFY(servidor->layOutDemo());
        QVERIFY(servidor->start());
        zel::setExecutablePath(QDir(servidor->root()).filePath(u"AdminEmpleadosZel"_s));
        Inicializar_Comun({});
    }

    void cleanupTestCase()
    {
        // `ventana` can still be null here if primera_conexion failed before creating it.
        if (ventana)
            ventana->Cerrando = true;
        ventana.reset();
        // Resets the executable path that initTestCase set.
        zel::setExecutablePath(QString());
    }

    // The first connection rebuilds the accounts: the demo users log in with
    // their rights, and the users page opens with the rebuilt login.
    void primera_conexion()
    {
        // The ScriptedDialogs object collects the messages shown while it lives; zeltest::Errores
        // counts the errors among them.
        zel::ScriptedDialogs guion;
        QVERIFY(!entrar(*servidor, u"maria"_s, u"maria123"_s).isEmpty());
        ventana = std::make_unique<TFormPrincipal>();
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get()));
        conectar(*ventana);
        QVERIFY(ventana->SesionAdmin().Active());
        QCOMPARE(zeltest::Errores(guion), 0);
        auto admin = servidor->session(true, u"admin"_s, u"admin"_s);
        admin->Open();
        // Each demo user must end up with exactly this rights value on the EmpleadosZELMU
        // database. The values are compared as uint16_t.
        const QList<std::pair<QString, int>> derechos = {{u"admin"_s, 127}, {u"maria"_s, 7}, {u"jorge"_s, 1}, {u"lucia"_s, 15}};
        for (const auto& [usuario, conjunto] : derechos)
            QCOMPARE(admin->GetRemoteDatabaseUser(u"EmpleadosZELMU"_s, usuario), uint16_t(conjunto));
        QCOMPARE(admin->GetRemoteUserNames().size(), 4);
        QCOMPARE(entrar(*servidor, u"maria"_s, u"maria123"_s), QString());
        QCOMPARE(entrar(*servidor, u"lucia"_s, u"lucia123"_s), QString());

        clicPestana(*ventana, ventana->tsUsuarios);
        QCOMPARE(ventana->Pagina_Activa(), ventana->tsUsuarios);
        QCOMPARE(zeltest::Errores(guion), 0);
        QVERIFY(ventana->SesionBd().Active());
        // The grid's rows come in the order admin, jorge, lucia, maria. busqueda and the row
        // indexes below depend on that order.
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"4"_s);
        QCOMPARE(pagina().DBGrid->model()->rowCount(), 4);
        QCOMPARE(pagina().DBGrid->model()->index(0, 0).data().toString(), u"admin"_s);
        QCOMPARE(pagina().DBGrid->model()->index(0, 3).data().toString(), u"Administrator (all rights granted)"_s);
        QCOMPARE(pagina().DBGrid->model()->index(2, 2).data().toString(), QString()); // lucia: no profile
        // The notes pane shows the mNotas field of the table's current record.
        QCOMPARE(pagina().mNotas->toPlainText(), ventana->TblUsuarios().fieldByName(u"mNotas"_s).toString());
    }

    // Insert, Enter and Delete act on the users page only.
    void atajos()
    {
        zel::ScriptedDialogs guion;
        clicPestana(*ventana, ventana->tsStatus);
        QCOMPARE(ventana->Pagina_Activa(), ventana->tsStatus);
        // On the status page none of these keys may open the user editor.
        for (Qt::Key tecla : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Return})
            QVERIFY(!abreEditor(ventana->PaginaEstado->SessionsListView, tecla));
        clicPestana(*ventana, ventana->tsUsuarios);
        pagina().DBGrid->setFocus();
        // On the users page each key opens the editor. abreEditor then closes it with Rejected.
        for (Qt::Key tecla : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Return})
            QVERIFY2(abreEditor(pagina().DBGrid, tecla), qPrintable(QKeySequence(tecla).toString()));
        // The keypad's Enter edits too.
        QVERIFY(abreEditor(pagina().DBGrid, Qt::Key_Enter, Qt::KeypadModifier));
        // Delete opened the editor and was then rejected, so the table still has its four records.
        QCOMPARE(ventana->TblUsuarios().recordCount(), 4);
    }

    // Enter in the open search list picks the user; a second Enter edits it.
    // Moving in the grid empties the search box.
    void busqueda()
    {
        zel::ScriptedDialogs guion;
        QComboBox* buscar = pagina().luUsuario;
        // AccLimpiarUsr stays disabled while the search box has no user picked.
        QVERIFY(!ventana->AccLimpiarUsr->isEnabled());
        buscar->setFocus();
        // F4 opens the combo box's list.
        QTest::keyClick(buscar, Qt::Key_F4);
        QVERIFY(buscar->view()->isVisible());
        // Moves down until the list's current row is lucia's. findText must find lucia, as
        // primera_conexion showed; otherwise this loop would never end.
        while (buscar->view()->currentIndex().row() != buscar->findText(u"lucia"_s))
            QTest::keyClick(buscar->view(), Qt::Key_Down);
        // Return in the open list only picks the user. The table moves to lucia and the box shows
        // her name.
        QVERIFY(!abreEditor(buscar->view(), Qt::Key_Return));
        QCOMPARE(ventana->TblUsuarios().fieldByName(u"sUsuario"_s).toString(), u"lucia"_s);
        QCOMPARE(buscar->currentText(), u"lucia"_s);
        QVERIFY(ventana->AccLimpiarUsr->isEnabled());
        // Row 2 is lucia's row in the grid.
        QCOMPARE(pagina().DBGrid->currentIndex().row(), 2);

        QString editado;
        zeltest::alAbrirse<TFormEditarUsuario>([&editado](TFormEditarUsuario* d) {
            editado = d->edUsuario->text();
            QTest::mouseClick(d->BtnCancelar, Qt::LeftButton);
        });
        activar(buscar);
        // With the list closed, Return in the search box opens the editor for the picked user. The
        // handler above records the name and cancels.
        QTest::keyClick(buscar, Qt::Key_Return);
        QCOMPARE(editado, u"lucia"_s);

        // Clicking row 1 (jorge) moves the table's cursor. It also clears the search box back to
        // index -1, which disables AccLimpiarUsr again.
        const QRect fila = pagina().DBGrid->visualRect(pagina().DBGrid->model()->index(1, 0));
        QTest::mouseClick(pagina().DBGrid->viewport(), Qt::LeftButton, {}, fila.center());
        QCOMPARE(ventana->TblUsuarios().fieldByName(u"sUsuario"_s).toString(), u"jorge"_s);
        QCOMPARE(buscar->currentIndex(), -1);
        QVERIFY(!ventana->AccLimpiarUsr->isEnabled());
        // No message of any kind may have been shown.
        QCOMPARE(guion.count(), 0);
    }

    // A backup or a restore started from the users page: with another user
    // connected only the warning shows and the page keeps its data session;
    // otherwise the session is closed while the dialog is open (the server
    // stopped), and afterwards the page is shown again with a new one.
    void backup_desde_la_pagina_data()
    {
        QTest::addColumn<bool>("restaurar");
        QTest::addColumn<bool>("otroUsuario");
        QTest::newRow("backup, another user connected") << false << true;
        QTest::newRow("restore, another user connected") << true << true;
        QTest::newRow("backup cancelled") << false << false;
        QTest::newRow("restore cancelled") << true << false;
    }
    void backup_desde_la_pagina()
    {
        QFETCH(bool, restaurar);
        QFETCH(bool, otroUsuario);
        zel::ScriptedDialogs guion;
        // A separate admin connection is used to ask the server whether it is up, independently of
        // the window.
        auto admin = servidor->admin();
        QCOMPARE(ventana->Pagina_Activa(), ventana->tsUsuarios);
        QVERIFY(ventana->SesionBd().Active());
        // The window's data session id is saved so the test can tell whether the same session was
        // kept.
        const int32_t sesion = ventana->SesionBd().SessionId();
        std::unique_ptr<zeltest::UsuarioGuion> otro;
        if (otroUsuario) {
            // A second user, maria, holds her own session open while the backup or restore is
            // attempted.
            otro = std::make_unique<zeltest::UsuarioGuion>(*servidor, zeltest::UsuarioGuion::Opciones{u"maria"_s,
                                                                                                     u"maria123"_s});
            QVERIFY(otro->abierta());
        }
        bool abierto = false;
        bool sesionDurante = true;
        bool activoDurante = true;
        // Runs while the dialog is open. It records whether the window's data session is still
        // active, and whether the server answers: GetRemoteUpTime returning -1 counts as no
        // answer. Then it cancels the dialog.
        auto durante = [&](QDialog* d, QPushButton* cancelar) {
            abierto = true;
            sesionDurante = ventana->SesionBd().Active();
            activoDurante = admin->GetRemoteUpTime() != -1;
            QTest::mouseClick(cancelar, Qt::LeftButton);
            QVERIFY(!d->isVisible());
        };
        if (restaurar) {
            guion.answerNext(true); // go on restoring
            zeltest::alAbrirse<TFormRestaurarBackup>([&](TFormRestaurarBackup* d) { durante(d, d->BtnCancelar); });
            ventana->AccRestore->trigger();
        } else {
            zeltest::alAbrirse<TFormHacerBackup>([&](TFormHacerBackup* d) { durante(d, d->BtnCancelar); });
            ventana->AccBackup->trigger();
        }
        // The dialog opens only when no other user is connected.
        QCOMPARE(abierto, !otroUsuario);
        if (otroUsuario) {
            // With another user connected, the only thing shown is one message,
            // Texto_Sin_Conexion, and the data session id is unchanged.
            QCOMPARE(guion.count(), 1);
            QCOMPARE(guion.last().text, Texto_Sin_Conexion());
            QCOMPARE(ventana->SesionBd().SessionId(), sesion);
            otro.reset();
            // Waits until only one session remains connected, so the next rows and tests start
            // with just the window's session.
            QVERIFY(zeltest::waitUntil([&] { return admin->GetRemoteConnectedSessionCount() == 1; }));
        } else {
            QVERIFY(!sesionDurante);
            QVERIFY(!activoDurante);
        }
        QCOMPARE(zeltest::Errores(guion), 0);
        // After the dialog is cancelled, the server answers again, and the page has an active data
        // session with all four users.
        QVERIFY(admin->GetRemoteUpTime() != -1);
        QCOMPARE(ventana->Pagina_Activa(), ventana->tsUsuarios);
        QVERIFY(ventana->SesionBd().Active());
        QVERIFY(ventana->AccAnadirUsr->isEnabled());
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"4"_s);
        QCOMPARE(pagina().DBGrid->model()->rowCount(), 4);
    }

    // The grid keeps 100 pixels, the notes 50.
    void divisor()
    {
        QSplitter* divisor = pagina().Splitter;
        // Drags splitter handle 1 to a y position in the splitter's own coordinates. The position
        // is mapped through global coordinates into the handle's coordinates.
        auto arrastrar = [divisor](int hastaY) {
            QWidget* asa = divisor->handle(1);
            const QPoint centro = asa->rect().center();
            QTest::mousePress(asa, Qt::LeftButton, {}, centro);
            QTest::mouseMove(asa, asa->mapFromGlobal(divisor->mapToGlobal(QPoint(centro.x(), hastaY))));
            QTest::mouseRelease(asa, Qt::LeftButton, {}, asa->mapFromGlobal(divisor->mapToGlobal(QPoint(centro.x(), hastaY))));
        };
        // Dragging to y 30 asks for less than the grid's minimum, so the grid stays at twice
        // kMinimoSplitter.
        arrastrar(30);
        QCOMPARE(pagina().DBGrid->height(), 2 * TPaginaUsuarios::kMinimoSplitter);
        // Dragging to 10 pixels above the bottom leaves the notes pane at kMinimoSplitter.
        arrastrar(divisor->height() - 10);
        QCOMPARE(pagina().mNotas->height(), TPaginaUsuarios::kMinimoSplitter);
    }

    // A new password for the logged-in user: the page's next data session logs in with it.
    void password_propia()
    {
        zel::ScriptedDialogs guion;
        // Makes admin the current record, so Return edits admin's own account.
        QVERIFY(ventana->TblUsuarios().locate(u"sUsuario"_s, {u"admin"_s}));
        zeltest::alAbrirse<TFormEditarUsuario>([](TFormEditarUsuario* d) {
            // selectAll makes the typed text replace whatever the password field holds.
            d->edPassword->selectAll();
            QTest::keyClicks(d->edPassword, u"nueva-clave"_s);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        pagina().DBGrid->setFocus();
        activar(pagina().DBGrid);
        QTest::keyClick(pagina().DBGrid, Qt::Key_Return);
        QCOMPARE(zeltest::Errores(guion), 0);
        // The server accepts the new password at once. The later tests log in with it.
        QCOMPARE(entrar(*servidor, u"admin"_s, u"nueva-clave"_s), QString());
        // Leaving and re-entering the page opens a new data session. It is active only if it
        // logged in with the new password.
        clicPestana(*ventana, ventana->tsStatus);
        clicPestana(*ventana, ventana->tsUsuarios);
        QVERIFY(ventana->SesionBd().Active());
        QCOMPARE(zeltest::Errores(guion), 0);
    }

    // The data session removed on the server under the page: a clear error, no editor.
    void sesion_perdida()
    {
        zel::ScriptedDialogs guion;
        // A separate admin session, logged in with the changed password, removes the window's own
        // data session on the server.
        auto admin = servidor->session(true, u"admin"_s, u"nueva-clave"_s);
        admin->Open();
        const int32_t propia = ventana->SesionBd().SessionId();
        QVERIFY(admin->RemoveRemoteSession(propia));
        pagina().DBGrid->setFocus();
        // With its session gone, Insert opens no editor and shows exactly one error.
        QVERIFY(!abreEditor(pagina().DBGrid, Qt::Key_Insert));
        QCOMPARE(zeltest::Errores(guion), 1);
        // Leaving and entering the page again opens a new data session.
        clicPestana(*ventana, ventana->tsStatus);
        clicPestana(*ventana, ventana->tsUsuarios);
        QVERIFY(ventana->SesionBd().Active());
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"4"_s);
    }

    // An empty users table: "0", and nothing to edit or delete.
    void tabla_vacia()
    {
        zel::ScriptedDialogs guion;
        zel::RemoteTable& tabla = ventana->TblUsuarios();
        // Always deletes the first record until none remain. The records are deleted through the
        // window's own table, so the page sees each deletion.
        while (tabla.recordCount() > 0) {
            tabla.first();
            tabla.deleteRecord();
        }
        // The counter, the grid and the search list are all empty.
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"0"_s);
        QCOMPARE(pagina().DBGrid->model()->rowCount(), 0);
        QCOMPARE(pagina().luUsuario->count(), 0);
        pagina().DBGrid->setFocus();
        // With no record, neither Return nor Delete opens the editor, and no message is shown.
        QVERIFY(!abreEditor(pagina().DBGrid, Qt::Key_Return));
        QVERIFY(!abreEditor(pagina().DBGrid, Qt::Key_Delete));
        QCOMPARE(guion.count(), 0);
        clicPestana(*ventana, ventana->tsStatus);
        // The counter still reads "0" after the page is left.
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"0"_s);
    }

    // The rebuild at the next connection runs under the hourglass, and what it
    // refuses is shown: a table without administrator changes nothing, an
    // administrator without a password keeps the account he has.
    void reconstruccion_al_conectar_data()
    {
        // Each entry is split at its first colon: "admin:" gives the name admin with an empty
        // password, and "jefa:jefa-1" gives jefa with password jefa-1.
        QTest::addColumn<QStringList>("administradores"); // added to the table, "name:password"
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("aviso");
        QTest::addColumn<QStringList>("cuentas");
        // The row without administrators runs on the table tabla_vacia emptied. The server's four
        // accounts must stay as they were.
        const QStringList antes = {u"admin"_s, u"jorge"_s, u"lucia"_s, u"maria"_s};
        QTest::newRow("no administrator in the table")
            << QStringList() << int(avError)
            << u"The users table has no administrator; the server accounts were left as they are."_s << antes;
        // The table then holds only admin, with no password, and jefa. admin is refused and keeps
        // its account with "nueva-clave", jefa gets an account, and every other account is gone.
        QTest::newRow("an administrator without a password")
            << QStringList{u"admin:"_s, u"jefa:jefa-1"_s} << int(avAdvertencia)
            << Texto_Administradores_Rechazados({u"admin"_s}) << QStringList{u"admin"_s, u"jefa"_s};
    }
    void reconstruccion_al_conectar()
    {
        QFETCH(QStringList, administradores);
        QFETCH(int, tipo);
        QFETCH(QString, aviso);
        QFETCH(QStringList, cuentas);
        zel::ScriptedDialogs guion;
        // The users table is only active while the users page is shown, so the page is opened to
        // add the rows. It is left again before disconnecting.
        if (!administradores.isEmpty()) {
            clicPestana(*ventana, ventana->tsUsuarios);
            zel::RemoteTable& tabla = ventana->TblUsuarios();
            QVERIFY(tabla.isActive());
            for (const QString& a : administradores) {
                tabla.append();
                tabla.setFieldValue(u"sUsuario"_s, a.section(u':', 0, 0));
                tabla.setFieldValue(u"sPassword"_s, a.section(u':', 1));
                tabla.setFieldValue(u"sNombreCompleto"_s, a.section(u':', 0, 0));
                tabla.setFieldValue(u"fAdmin"_s, true);
                tabla.post();
            }
            clicPestana(*ventana, ventana->tsStatus);
        }
        ventana->AccDesconectar->trigger();
        QVERIFY(!ventana->SesionAdmin().Active());

        // Through the connection the users table is open only for the rebuild.
        QList<Qt::CursorShape> cursores;
        // Wraps the hook that updates the user count, recording the screen cursor each time the
        // users table is active. The original hook is kept so it still runs, and is put back after
        // the connection.
        const auto contar = ventana->Enganches.Actualizar_Num_Usuarios;
        ventana->Enganches.Actualizar_Num_Usuarios = [this, &cursores, contar] {
            if (ventana->TblUsuarios().isActive())
                cursores.append(CursorPantalla());
            contar();
        };
        conectar(*ventana, u"admin"_s, u"nueva-clave"_s);
        ventana->Enganches.Actualizar_Num_Usuarios = contar;
        QVERIFY(ventana->SesionAdmin().Active());
        QVERIFY(!cursores.isEmpty());
        // Every recorded cursor must be the wait cursor, and the cursor depth must be back at 0
        // afterwards.
        QCOMPARE(cursores.count(Qt::WaitCursor), cursores.size());
        QCOMPARE(ProfundidadCursor(), 0);
        // Exactly one message is shown: its kind must be `tipo` and its text must contain `aviso`.
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().kind, tipo);
        QVERIFY2(guion.last().text.contains(aviso), qPrintable(guion.last().text));

        auto admin = servidor->session(true, u"admin"_s, u"nueva-clave"_s);
        admin->Open();
        QStringList nombres;
        // Account names are lowercased and sorted before being compared with `cuentas`, which is
        // sorted and lowercase.
        for (const QString& nombre : admin->GetRemoteUserNames())
            nombres.append(nombre.toLower());
        nombres.sort();
        QCOMPARE(nombres, cuentas);
        QCOMPARE(entrar(*servidor, u"admin"_s, u"nueva-clave"_s), QString());
        // The new administrator logs in with the password taken from the table.
        if (cuentas.contains(u"jefa"_s))
            QCOMPARE(entrar(*servidor, u"jefa"_s, u"jefa-1"_s), QString());
    }
};

// QTEST_MAIN creates the QApplication that the widgets in these tests need.
QTEST_MAIN(TstPaginaUsuarios)
#include "tst_pagina_usuarios.moc"
