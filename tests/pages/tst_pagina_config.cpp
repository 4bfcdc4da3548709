// The server configuration page against the real server: read-only until
// Edit, the key filters, both list checks, what a save sends and what the
// server does with it, leaving an unfinished edit, and failures.
#include "server/PaginaConfig.h"
#include "tests/pages/Escenario.h"
#include "tests/pages/UsuarioGuion.h"
#include "tests/server/ServerProcess.h"

#include "core/Rutas.h"
#include "engine/remote/FirstConnection.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using zeltest::ServerProcess;
using zeltest::UsuarioGuion;

namespace {

// The scripted users log in with the first-connection account; lista_autorizada shows it getting
// in from this computer before the authorised list is narrowed.
const QString kAdmin = QString::fromLatin1(zel::kFirstConnectionUser);
const QString kClave = QString::fromLatin1(zel::kFirstConnectionPassword);

// The configuration init() writes before each test. Its values differ from what the tests type, so
// a saved field can be told from an unsaved one; "*" lets this computer in, and one address is
// blocked.
zel::RemoteServerConfig configInicial(const QString& temporal)
{
    zel::RemoteServerConfig c;
    c.maxConnections = 7;
    c.loginsDenied = true;
    c.sessionTimeout = 3600;
    c.deadSessionInterval = 30;
    c.deadSessionExpires = 300;
    c.maxDeadSessions = 64;
    c.tempDirectory = temporal;
    c.authorisedAddresses = {QStringLiteral("*")};
    c.blockedAddresses = {QStringLiteral("10.0.0.9")};
    return c;
}

// The page on its own window, with the main window's part played by the test.
struct Pagina {
    // Declared before pagina, so it is built first and the constructor can hand its pointer to the
    // page; it is also destroyed after the page that holds that pointer.
    std::unique_ptr<zel::RemoteSession> sesion;
    // With the next two fields, stands for the main window's state: the link gives the page their
    // addresses, and the tests read back what the page wrote there.
    tEstadoConfig estado = ecNoEditando;
    bool loginsDenegados = false;
    quint16 maxConexiones = 0;
    // Counts the page's calls of Mostrar_Pagina; fin_de_edicion expects exactly one.
    int mostrada = 0;
    std::unique_ptr<TPaginaConfig> pagina;

    // The link is filled before the page is made, and the configuration is read once the page is
    // shown, so the fields start with the server's values.
    explicit Pagina(const ServerProcess& servidor) : sesion(servidor.admin())
    {
        tEnlaceConfig enlace;
        enlace.SesionAdmin = sesion.get();
        enlace.Estado_Config = &estado;
        enlace.Logins_Denegados = &loginsDenegados;
        enlace.Max_Conexiones = &maxConexiones;
        // The lambda keeps this, so a Pagina must stay where it was built while its page lives.
        enlace.Mostrar_Pagina = [this] { ++mostrada; };
        pagina = std::make_unique<TPaginaConfig>(std::move(enlace));
        pagina->resize(989, 400);
        pagina->show();
        pagina->activateWindow();
        pagina->Leer_Config_Servidor();
    }

    QAction* accion(const char* nombre) const { return pagina->findChild<QAction*>(QLatin1String(nombre)); }
    // PulsarBoton returns false for a disabled or hidden button, so QVERIFY(p.pulsar(...)) also
    // checks that the action is offered in the current state.
    bool pulsar(const char* nombre) const { return zeltest::PulsarBoton(pagina->ToolBar3, accion(nombre)); }
    // Asks the server afresh through the page's own session, so comparisons see what was stored
    // rather than what the page shows.
    zel::RemoteServerConfig enServidor() const { return sesion->GetRemoteServerConfig(); }
};

// Select all, then delete, both as key events; on a read-only field neither changes the text.
void vaciar(QWidget* campo)
{
    QTest::keyClick(campo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(campo, Qt::Key_Delete);
}

void escribir(QWidget* campo, const QString& texto)
{
    vaciar(campo);
    const QStringList lineas = texto.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lineas.size(); ++i) {
        if (i > 0)
            QTest::keyClick(campo, Qt::Key_Return);
        QTest::keyClicks(campo, lineas[i]);
    }
}

} // namespace

// One server serves every test; init() puts its configuration back, so a test may save whatever it
// needs.
class TstPaginaConfig : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    std::unique_ptr<ServerProcess> servidor;
    zel::RemoteServerConfig inicial;

private slots:
    void initTestCase()
    {
        zeltest::PrepararFramework(carpeta);
        servidor = std::make_unique<ServerProcess>();
        QVERIFY(servidor->start());
        // Built after start(), with the temporary folder inside the server's folder.
        inicial = configInicial(QDir(servidor->serverFolder()).filePath(QStringLiteral("Temp")));
    }

    // Runs before each test, also after a failed one, so every test starts from inicial.
    void init() { servidor->admin()->ModifyRemoteServerConfig(inicial); }

    void lectura_edicion_y_salvado()
    {
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        TPaginaConfig& c = *p.pagina;
        // The read fills each field from the server: the numbers as text, the lists one line per
        // entry, and the two shared flags through the link.
        QCOMPARE(c.TimeoutEdit->text(), QStringLiteral("3600"));
        QCOMPARE(c.DeadSessionIntervalEdit->text(), QStringLiteral("30"));
        QCOMPARE(c.DeadSessionExpiresEdit->text(), QStringLiteral("300"));
        QCOMPARE(c.MaxDeadSessionsEdit->text(), QStringLiteral("64"));
        QCOMPARE(c.TempDirectoryEdit->text(), inicial.tempDirectory);
        QCOMPARE(LineasMemo(c.AuthorizedAddressesMemo), QStringList{QStringLiteral("*")});
        QCOMPARE(LineasMemo(c.BlockedAddressesMemo), QStringList{QStringLiteral("10.0.0.9")});
        QVERIFY(p.loginsDenegados);
        QCOMPARE(p.maxConexiones, quint16(7));

        // Read-only until Edit.
        QTest::keyClicks(c.TimeoutEdit, QStringLiteral("9"));
        QTest::keyClicks(c.AuthorizedAddressesMemo, QStringLiteral("1"));
        QCOMPARE(c.TimeoutEdit->text(), QStringLiteral("3600"));
        // The memo holds "*" followed by a line break, which shapes what the save sends below.
        QCOMPARE(c.AuthorizedAddressesMemo->toPlainText(), QStringLiteral("*\n"));
        QVERIFY(!c.SelectTempFilesDirButton->isVisible());
        QVERIFY(!p.accion("AccSalvarConfig")->isEnabled());
        QVERIFY(!p.accion("AccCancelarConfig")->isEnabled());
        QCOMPARE(c.TimeoutEdit->focusPolicy(), Qt::ClickFocus);

        // Edit is pressed only once the window is active, so the focus check that follows can
        // hold.
        QVERIFY(QTest::qWaitForWindowActive(p.pagina.get()));
        QVERIFY(p.pulsar("AccEditarConfig"));
        QCOMPARE(p.estado, ecEditando);
        QCOMPARE(QApplication::focusWidget(), c.TimeoutEdit);
        QVERIFY(c.SelectTempFilesDirButton->isVisible());
        QVERIFY(!p.accion("AccEditarConfig")->isEnabled());
        QCOMPARE(c.TimeoutEdit->focusPolicy(), Qt::StrongFocus);

        // Digits only; two digits at most for the dead sessions.
        escribir(c.TimeoutEdit, QStringLiteral("12a3 -.b"));
        QCOMPARE(c.TimeoutEdit->text(), QStringLiteral("123"));
        // The third digit is refused: "987" leaves "98", and one Backspace then leaves "9".
        escribir(c.MaxDeadSessionsEdit, QStringLiteral("987"));
        QCOMPARE(c.MaxDeadSessionsEdit->text(), QStringLiteral("98"));
        QTest::keyClick(c.MaxDeadSessionsEdit, Qt::Key_Backspace);
        QCOMPARE(c.MaxDeadSessionsEdit->text(), QStringLiteral("9"));
        // 65535 is the top of the 0 to 65535 range, and the save accepts it.
        escribir(c.DeadSessionExpiresEdit, QStringLiteral("65535"));
        escribir(c.BlockedAddressesMemo, QStringLiteral("10.0.0.9\n010.000.000.007"));

        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(guion.count(), 0);
        // Only the typed fields and the lists change. loginsDenied goes to false although it was
        // read true. The memo's trailing line break becomes an empty second authorised entry.
        zel::RemoteServerConfig esperada = inicial;
        esperada.loginsDenied = false;
        esperada.sessionTimeout = 123;
        esperada.maxDeadSessions = 9;
        esperada.deadSessionExpires = 65535;
        esperada.authorisedAddresses = {QStringLiteral("*"), QString()};
        // Leading zeros are sent as typed, not normalised.
        esperada.blockedAddresses = {QStringLiteral("10.0.0.9"), QStringLiteral("010.000.000.007")};
        QCOMPARE(p.enServidor(), esperada);
        QCOMPARE(c.DeadSessionExpiresEdit->text(), QStringLiteral("65535"));
        QCOMPARE(p.estado, ecNoEditando);
        QVERIFY(!p.loginsDenegados);
        QVERIFY(c.TimeoutEdit->isReadOnly());
        QVERIFY(!c.SelectTempFilesDirButton->isVisible());
        QVERIFY(p.accion("AccEditarConfig")->isEnabled());
    }

    // What the authorised list becomes, and what the server then lets in.
    void lista_autorizada()
    {
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        TPaginaConfig& c = *p.pagina;
        QVERIFY(p.pulsar("AccEditarConfig"));

        // Empty: the specific-addresses question; No sends nothing.
        vaciar(c.AuthorizedAddressesMemo);
        // An emptied list brings the question. No leaves the edit open and sends nothing; Yes
        // saves "*" in its place.
        guion.answerNext(false);
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(guion.count(), 1);
        QVERIFY(guion.last().text.startsWith(QLatin1String("You have selected specific IP addresses")));
        // The question's default is its second button.
        QVERIFY(guion.last().defaultSecond);
        QCOMPARE(p.estado, ecEditando);
        QCOMPARE(p.enServidor(), inicial);
        guion.answerNext(true);
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(p.enServidor().authorisedAddresses, QStringList{QStringLiteral("*")});
        QCOMPARE(LineasMemo(c.AuthorizedAddressesMemo), QStringList{QStringLiteral("*")});

        // Trailing empty lines become one empty entry.
        QVERIFY(p.pulsar("AccEditarConfig"));
        // The blank line and the empty lines after the address end up as a single empty entry,
        // both on the server and back in the memo.
        escribir(c.AuthorizedAddressesMemo, QStringLiteral("127.0.0.1\n  \n\n"));
        guion.answerNext(true);
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(p.enServidor().authorisedAddresses, (QStringList{QStringLiteral("127.0.0.1"), QString()}));
        QCOMPARE(LineasMemo(c.AuthorizedAddressesMemo), (QStringList{QStringLiteral("127.0.0.1"), QString()}));
        UsuarioGuion dentro(*servidor, {kAdmin, kClave});
        QVERIFY(dentro.abierta());

        // Another address only: this computer cannot log in any more.
        QVERIFY(p.pulsar("AccEditarConfig"));
        escribir(c.AuthorizedAddressesMemo, QStringLiteral("192.168.1.10\n\n"));
        guion.answerNext(true);
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(p.enServidor().authorisedAddresses, (QStringList{QStringLiteral("192.168.1.10"), QString()}));
        UsuarioGuion fuera(*servidor, {kAdmin, kClave});
        QVERIFY(!fuera.abierta());
        QVERIFY2(fuera.errores().contains(QLatin1String("error 11283")), qPrintable(fuera.errores()));

        // Back to "*"; no answer is queued for this save, and no error notice has come in the
        // whole test.
        QVERIFY(p.pulsar("AccEditarConfig"));
        escribir(c.AuthorizedAddressesMemo, QStringLiteral("*"));
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(zeltest::Errores(guion), 0);
    }

    // A refused address cannot log in on the normal port once the page has saved it.
    void lista_bloqueada()
    {
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        QVERIFY(p.pulsar("AccEditarConfig"));
        escribir(p.pagina->BlockedAddressesMemo, QStringLiteral("127.0.0.1"));
        QVERIFY(p.pulsar("AccSalvarConfig"));
        UsuarioGuion fuera(*servidor, {kAdmin, kClave});
        QVERIFY(!fuera.abierta());
        QVERIFY2(fuera.errores().contains(QLatin1String("error 11283")), qPrintable(fuera.errores()));
        // The page's own session goes on.
        QVERIFY(p.pulsar("AccEditarConfig"));
        // An emptied blocked list is saved as an empty list; unlike the emptied authorised list,
        // no answer is queued for this save.
        vaciar(p.pagina->BlockedAddressesMemo);
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(p.enServidor().blockedAddresses, QStringList());
        QCOMPARE(zeltest::Errores(guion), 0);
    }

    // Saved session limits rule the next sessions at once.
    void limites_de_sesion()
    {
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        QVERIFY(p.pulsar("AccEditarConfig"));
        // A one-second timeout, a one-second clean-up interval and no dead sessions kept.
        escribir(p.pagina->TimeoutEdit, QStringLiteral("1"));
        escribir(p.pagina->DeadSessionIntervalEdit, QStringLiteral("1"));
        escribir(p.pagina->MaxDeadSessionsEdit, QStringLiteral("0"));
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(p.pagina->TimeoutEdit->text(), QStringLiteral("1"));
        QCOMPARE(zeltest::Errores(guion), 0);
        // An idle user is cut after a second and, with no dead sessions kept, forgotten.
        UsuarioGuion ocioso(*servidor, {kAdmin, kClave});
        QVERIFY(ocioso.abierta());
        QVERIFY(zeltest::waitUntil([&] { return servidor->admin()->GetRemoteSessionCount() == 0; }, 8000));
    }

    void direccion_incorrecta_data()
    {
        QTest::addColumn<bool>("autorizadas");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("linea");
        QTest::newRow("authorised") << true << "*\n192.168.1.300" << "192.168.1.300";
        QTest::newRow("blocked") << false << "10.0.0.1\n192.168.1.300\n999.1.1.1" << "192.168.1.300";
        QTest::newRow("blank after the address") << false << "10.0.0.1 " << "10.0.0.1 ";
        QTest::newRow("three groups") << true << "*\n 10.0.1" << " 10.0.1";
    }
    void direccion_incorrecta()
    {
        QFETCH(bool, autorizadas);
        QFETCH(QString, texto);
        QFETCH(QString, linea);
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        QVERIFY(QTest::qWaitForWindowActive(p.pagina.get()));
        QVERIFY(p.pulsar("AccEditarConfig"));
        QPlainTextEdit* memo = autorizadas ? p.pagina->AuthorizedAddressesMemo : p.pagina->BlockedAddressesMemo;
        escribir(memo, texto);
        // Focus is moved away first, so the check below proves the failed save puts it back on the
        // memo.
        p.pagina->TimeoutEdit->setFocus();
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(guion.count(), 1);
        // The warning is a fixed prefix, two carriage returns and the line exactly as typed.
        QCOMPARE(guion.last().text, QStringLiteral("This IP address is not correct:\r\r") + linea);
        QCOMPARE(guion.last().kind, avAdvertencia);
        QCOMPARE(QApplication::focusWidget(), memo);
        QCOMPARE(p.estado, ecEditando);
        QCOMPARE(memo->toPlainText(), texto);
        QCOMPARE(p.enServidor(), inicial);
    }

    // A value the field cannot hold is refused with the field and its range
    // named; nothing is sent and the edit stays open on that field.
    void campo_numerico_incorrecto_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        // In vacio, %1 takes the field's name as the message quotes it; in fuera, the typed value
        // fills %1 and the name fills %2.
        const QString vacio = QStringLiteral("'' is not a valid integer value for the field \"%1\"");
        const QString fuera =
            QStringLiteral("%1 is out of range for the field \"%2\": enter a whole number from 0 to 65535");
        QTest::newRow("intervalo vacío") << QStringLiteral("DeadSessionIntervalEdit") << QString()
                                         << vacio.arg(QStringLiteral("Intervalo de limpieza de sesiones inactivas"));
        QTest::newRow("sesiones vacío") << QStringLiteral("MaxDeadSessionsEdit") << QString()
                                        << vacio.arg(QStringLiteral("Número máximo de sesiones inactivas"));
        // 65536 is the least value over the range; 99999 fits in the field but not in the range.
        QTest::newRow("límite fuera") << QStringLiteral("TimeoutEdit") << QStringLiteral("65536")
                                      << fuera.arg(QStringLiteral("65536"),
                                                   QStringLiteral("Límite de inactividad de una sesión"));
        QTest::newRow("permanencia fuera")
            << QStringLiteral("DeadSessionExpiresEdit") << QStringLiteral("99999")
            << fuera.arg(QStringLiteral("99999"), QStringLiteral("Tiempo de permanencia de sesiones inactivas"));
    }

    void campo_numerico_incorrecto()
    {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        QVERIFY(QTest::qWaitForWindowActive(p.pagina.get()));
        auto* edicion = p.pagina->findChild<QLineEdit*>(campo);
        QVERIFY(edicion);
        QVERIFY(p.pulsar("AccEditarConfig"));
        // A valid edit elsewhere, so the test shows that the refusal keeps other edits and sends
        // none of them.
        escribir(p.pagina->BlockedAddressesMemo, QStringLiteral("10.0.0.8"));
        // TimeoutEdit gets a valid changed value unless it is the field under test, so only one
        // field is wrong.
        if (edicion != p.pagina->TimeoutEdit)
            escribir(p.pagina->TimeoutEdit, QStringLiteral("77"));
        escribir(edicion, texto);
        // The field's filter lets the text through whole, so the refusal comes from the save's own
        // check.
        QCOMPARE(edicion->text(), texto);
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(zeltest::Errores(guion), 1);
        QVERIFY2(guion.last().text.contains(mensaje), qPrintable(guion.last().text));
        QCOMPARE(p.estado, ecEditando);
        QCOMPARE(edicion->text(), texto);
        QCOMPARE(QApplication::focusWidget(), edicion);
        QCOMPARE(LineasMemo(p.pagina->BlockedAddressesMemo), QStringList{QStringLiteral("10.0.0.8")});
        QVERIFY(p.accion("AccSalvarConfig")->isEnabled());
        QCOMPARE(p.enServidor(), inicial);
    }

    // Leaving the page (page change, logout, closing) while editing.
    void fin_de_edicion()
    {
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        // When not editing, leaving is allowed at once, with no question.
        QVERIFY(p.pagina->Confirmar_Fin_Edicion_Config());
        QCOMPARE(guion.count(), 0);

        QVERIFY(p.pulsar("AccEditarConfig"));
        escribir(p.pagina->TimeoutEdit, QStringLiteral("42"));
        guion.answerNext(false);
        // Answering No returns false and keeps the edit; the page also calls Mostrar_Pagina once,
        // so mostrada is 1.
        QVERIFY(!p.pagina->Confirmar_Fin_Edicion_Config());
        QCOMPARE(p.mostrada, 1);
        QCOMPARE(guion.last().text, QStringLiteral("The edition of the server configuration has not been completed."
                                                   "\r\rDo you want to cancel the modifications made to the server?"));
        QVERIFY(guion.last().defaultSecond);
        QCOMPARE(p.estado, ecEditando);
        QCOMPARE(p.pagina->TimeoutEdit->text(), QStringLiteral("42"));

        guion.answerNext(true);
        // Yes drops the edit: the fields read back the server's values, and nothing is saved.
        QVERIFY(p.pagina->Confirmar_Fin_Edicion_Config());
        QCOMPARE(p.estado, ecNoEditando);
        QCOMPARE(p.pagina->TimeoutEdit->text(), QStringLiteral("3600"));
        QVERIFY(p.pagina->TimeoutEdit->isReadOnly());
        QCOMPARE(p.enServidor(), inicial);

        // Cancel reloads the server's values.
        QVERIFY(p.pulsar("AccEditarConfig"));
        escribir(p.pagina->MaxDeadSessionsEdit, QStringLiteral("5"));
        QVERIFY(p.pulsar("AccCancelarConfig"));
        QCOMPARE(p.pagina->MaxDeadSessionsEdit->text(), QStringLiteral("64"));
        QCOMPARE(p.estado, ecNoEditando);
        QCOMPARE(zeltest::Errores(guion), 0);
    }

    void carpeta_temporal()
    {
        zel::ScriptedDialogs guion;
        Pagina p(*servidor);
        QLineEdit* edicion = p.pagina->TempDirectoryEdit;
        QVERIFY(p.pulsar("AccEditarConfig"));
        const QString existente = carpeta.path();
        escribir(edicion, existente);
        // With an empty answer queued, the dialog opens on the folder typed in the field, and the
        // field keeps its text.
        guion.chooseFolderNext(QString());
        QTest::mouseClick(p.pagina->SelectTempFilesDirButton, Qt::LeftButton);
        QCOMPARE(guion.last().window, zel::ShownDialog::FolderChoice);
        QCOMPARE(guion.last().folder, existente);
        QCOMPARE(edicion->text(), existente);

        // A chosen folder replaces the field's text.
        guion.chooseFolderNext(QStringLiteral("/tmp/elegida"));
        QTest::mouseClick(p.pagina->SelectTempFilesDirButton, Qt::LeftButton);
        QCOMPARE(edicion->text(), QStringLiteral("/tmp/elegida"));

        // A folder that does not exist: the program's folder is offered.
        escribir(edicion, existente + QStringLiteral("/no-existe"));
        // No answer is queued for this third dialog; the field keeps the missing folder, and three
        // dialogs have been shown in all.
        QTest::mouseClick(p.pagina->SelectTempFilesDirButton, Qt::LeftButton);
        QCOMPARE(guion.last().folder, zel::withTrailingSeparator(Carpeta_Aplicacion()));
        QCOMPARE(edicion->text(), existente + QStringLiteral("/no-existe"));
        QCOMPARE(guion.count(), 3);
    }

    // A server that dies under a save: the error is reported and the edit kept.
    void servidor_caido()
    {
        zel::ScriptedDialogs guion;
        // A server of its own, so killing it leaves the shared one running for the other tests.
        ServerProcess propio;
        QVERIFY(propio.start());
        Pagina p(propio);
        QVERIFY(p.pulsar("AccEditarConfig"));
        escribir(p.pagina->TimeoutEdit, QStringLiteral("77"));
        escribir(p.pagina->BlockedAddressesMemo, QStringLiteral("10.1.1.1"));
        // Killed after the edits and before the save, so the save is what meets the lost link.
        propio.kill();
        QVERIFY(p.pulsar("AccSalvarConfig"));
        QCOMPARE(zeltest::Errores(guion), 1);
        QVERIFY2(guion.last().text.contains(QLatin1String("The connection to the database server has been lost.")),
                 qPrintable(guion.last().text));
        QCOMPARE(p.estado, ecEditando);
        QCOMPARE(p.pagina->TimeoutEdit->text(), QStringLiteral("77"));
        QCOMPARE(p.pagina->BlockedAddressesMemo->toPlainText(), QStringLiteral("10.1.1.1"));
        QVERIFY(p.accion("AccSalvarConfig")->isEnabled());

        // Giving the edit up still works: the values last read come back, and
        // the lost link, already reported, is not reported again.
        guion.answerNext(true);
        // The fields go back to what was read when the page opened on this server, which init()
        // never configured; its blocked list was read empty.
        QVERIFY(p.pagina->Confirmar_Fin_Edicion_Config());
        QCOMPARE(zeltest::Errores(guion), 1);
        QCOMPARE(p.estado, ecNoEditando);
        QCOMPARE(p.pagina->TimeoutEdit->text(), QStringLiteral("3600"));
        QVERIFY(p.pagina->BlockedAddressesMemo->toPlainText().isEmpty());
    }
};

QTEST_MAIN(TstPaginaConfig)
#include "tst_pagina_config.moc"
