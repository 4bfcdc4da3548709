// The login and server-address dialogs on their own: key filters, the
// connect button rule, the collapsing server group, the first-connection
// notice, the values the server-address dialog gives back and the focus
// colour that follows the focus.
#include "core/DireccionesIP.h"
#include "framework/Colores.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Aplicacion.h"
#include "framework/Componentes.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"
#include "server/ConexionServidor.h"
#include "server/ConfigServidor.h"
#include "server/EdicionIP.h"
#include "tests/mainwindow/Consola.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds connection data like a saved one: a user name, the address in the zero-padded three-digit
// groups that NormalizarIP returns, and a port. Callers add the host, address or password that
// each case needs.
tDatosConexion datosGuardados()
{
    tDatosConexion datos;
    datos.Nombre_Usuario = QStringLiteral("Admin");
    datos.Direccion_Ip = QStringLiteral("127.000.000.001");
    datos.Puerto = 12006;
    return datos;
}

// The fields of a window that show the focus colour.
QList<QLineEdit*> resaltados(const QWidget* ventana)
{
    // Collects every line edit of the window whose Base colour equals the focus colour, in
    // findChildren order. The tests compare the result with one-element lists, so two highlighted
    // fields, or none, fail the check.
    QList<QLineEdit*> lista;
    for (QLineEdit* e : ventana->findChildren<QLineEdit*>())
        if (e->palette().color(QPalette::Base) == ColorDiseno(ColorFoco))
            lista.append(e);
    return lista;
}

// Exactly the field with the focus, and only while its window is active.
QList<QLineEdit*> soloElFoco(const QWidget* ventana)
{
    // Returns an empty list when nothing has the focus, when the focus is not a line edit, or when
    // it sits in another window. Comparing resaltados with this list therefore requires that no
    // field is highlighted while the dialog is not the focus window.
    auto* foco = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!foco || foco->window() != ventana)
        return {};
    return {foco};
}

// Another window takes the activation and gives it back.
bool otraVentanaActiva(QWidget* ventana)
{
    // The helper window is a local object, so it is destroyed on return even when the checks fail.
    QWidget otra;
    otra.setWindowTitle(QStringLiteral("other"));
    otra.resize(120, 80);
    otra.show();
    otra.activateWindow();
    // Fails if the helper never becomes active, or if the dialog still shows a highlighted field
    // while it is inactive.
    if (!QTest::qWaitForWindowActive(&otra) || !resaltados(ventana).isEmpty())
        return false;
    otra.close();
    // Gives the activation back so the caller can check that the highlight returns to the same
    // field.
    ventana->activateWindow();
    return QTest::qWaitForWindowActive(ventana);
}

} // namespace

// Each test builds its own dialog on the stack. They share this RemoteSession, so a case must not
// leave the session changed for the cases that follow.
class TstDialogos : public QObject {
    Q_OBJECT

    zel::RemoteSession sesion;

private slots:
    void initTestCase()
    {
        // Runs once before any test. It installs the in-memory language table and the notice form
        // before any dialog is built, so every text the tests compare comes from that table.
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarFormAvisos();
    }

    void teclaIP_data()
    {
        // The address field holds four groups of three characters separated by dots, so groups
        // start at positions 0, 4, 8 and 12. A dot is refused there, where it would leave an empty
        // group, and accepted after one or three digits of a group.
        QTest::addColumn<QChar>("tecla");
        QTest::addColumn<int>("posicion");
        QTest::addColumn<bool>("pasa");
        QTest::newRow("digit at a group start") << QChar(u'7') << 0 << true;
        QTest::newRow("digit inside a group") << QChar(u'0') << 6 << true;
        QTest::newRow("backspace") << QChar(u'\b') << 4 << true;
        for (int inicio : {0, 4, 8, 12})
            QTest::addRow("dot at group start %d", inicio) << QChar(u'.') << inicio << false;
        QTest::newRow("dot after one digit") << QChar(u'.') << 1 << true;
        QTest::newRow("dot after three digits") << QChar(u'.') << 3 << true;
        QTest::newRow("letter") << QChar(u'a') << 2 << false;
        QTest::newRow("blank") << QChar(u' ') << 2 << false;
        QTest::newRow("minus") << QChar(u'-') << 2 << false;
    }
    void teclaIP()
    {
        QFETCH(QChar, tecla);
        QFETCH(int, posicion);
        QFETCH(bool, pasa);
        // TeclaIPPermitida decides from the character and the caret position alone, with no widget
        // involved.
        QCOMPARE(TeclaIPPermitida(tecla, posicion), pasa);
    }

    // Typed into the real field: dots at group starts and letters are dropped,
    // a dot inside a group moves on to the next one.
    void escribirDireccion()
    {
        TFormConexionServidor dialogo(sesion, false, tDatosConexion());
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogo));
        dialogo.BtnConfig->click();
        QLineEdit* ip = dialogo.edIP;
        ip->setFocus();
        ip->setCursorPosition(0);
        // Trace: the leading dot is dropped at a group start and the x is dropped. "192" fills the
        // first group and the dot after it moves on. "168" and a dot follow. "1" then a dot leaves
        // "1  " padded, and "10" fills the last group as "10 ".
        QTest::keyClicks(ip, QStringLiteral(".19x2.168.1.10"));
        QCOMPARE(TextoIP(ip), QStringLiteral("192.168.1  .10 "));
        // NormalizarIP turns every group into three digits with leading zeros: "1  " becomes "001"
        // and "10 " becomes "010".
        QCOMPARE(NormalizarIP(TextoIP(ip)), QStringLiteral("192.168.001.010"));
    }

    void botonConectar_data()
    {
        // The rows show the Accept rule. It needs a user, a password that is not only blanks, a
        // port, and a host or an address other than 0.0.0.0. A missing password disables it even
        // with both host and address known.
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("puerto");
        QTest::addColumn<bool>("habilitado");
        QTest::newRow("host and port") << u"Admin"_s << u"x"_s << u"srv01"_s << u""_s << u"12006"_s << true;
        QTest::newRow("address and port") << u"Admin"_s << u"x"_s << u""_s << u"10.0.0.5"_s << u"12006"_s << true;
        QTest::newRow("no password") << u"Admin"_s << u""_s << u"srv01"_s << u"10.0.0.5"_s << u"12006"_s << false;
        QTest::newRow("blank password") << u"Admin"_s << u"   "_s << u"srv01"_s << u""_s << u"12006"_s << false;
        QTest::newRow("no user") << u""_s << u"x"_s << u"srv01"_s << u""_s << u"12006"_s << false;
        QTest::newRow("no host, no address") << u"Admin"_s << u"x"_s << u""_s << u""_s << u"12006"_s << false;
        QTest::newRow("no host, zero address") << u"Admin"_s << u"x"_s << u""_s << u"0.0.0.0"_s << u"12006"_s << false;
        QTest::newRow("no port") << u"Admin"_s << u"x"_s << u"srv01"_s << u"10.0.0.5"_s << u""_s << false;
    }
    void botonConectar()
    {
        QFETCH(QString, usuario);
        QFETCH(QString, password);
        QFETCH(QString, host);
        QFETCH(QString, ip);
        QFETCH(QString, puerto);
        QFETCH(bool, habilitado);
        tDatosConexion datos;
        datos.Nombre_Usuario = usuario;
        datos.Nombre_Host = host;
        datos.Direccion_Ip = ip;
        TFormConexionServidor dialogo(sesion, false, datos);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogo));
        // The port field is cleared before typing, so the row's text alone decides the port. The
        // button state is then read after the key events, not only as the constructor left it.
        dialogo.edPuerto->clear();
        QTest::keyClicks(dialogo.edPuerto, puerto);
        QTest::keyClicks(dialogo.edPassword, password);
        QCOMPARE(dialogo.BtnAceptar->isEnabled(), habilitado);
    }

    void grupoServidor_data()
    {
        // The rows show the group rule. It opens on a first connection, or when neither host nor
        // address is known. It starts folded when either one is known.
        QTest::addColumn<bool>("primera");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("expandido");
        QTest::newRow("first connection") << true << u"srv01"_s << u"10.0.0.5"_s << true;
        QTest::newRow("address known") << false << u""_s << u"10.0.0.5"_s << false;
        QTest::newRow("host known") << false << u"srv01"_s << u""_s << false;
        QTest::newRow("nothing known") << false << u""_s << u""_s << true;
    }
    void grupoServidor()
    {
        QFETCH(bool, primera);
        QFETCH(QString, host);
        QFETCH(QString, ip);
        QFETCH(bool, expandido);
        // In scope for the first row, whose first connection brings up a notice.
        zel::ScriptedDialogs guion;
        tDatosConexion datos = datosGuardados();
        datos.Nombre_Host = host;
        datos.Direccion_Ip = ip;
        TFormConexionServidor dialogo(sesion, primera, datos);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogo));
        const int completa = TFormConexionServidor::kAlto;
        // The folded height is the full height less the group's height and a further 10. For
        // example, with a group 120 high the folded dialog is kAlto minus 130.
        const int plegada = completa - dialogo.gbServidor->height() - 10;
        QCOMPARE(dialogo.grupoServidorVisible(), expandido);
        QCOMPARE(dialogo.BtnConfig->isChecked(), expandido);
        QCOMPARE(dialogo.height(), expandido ? completa : plegada);
        // The button toggles the group; folding it keeps the focus on the user's fields.
        QTest::mouseClick(dialogo.BtnConfig, Qt::LeftButton);
        QCOMPARE(dialogo.grupoServidorVisible(), !expandido);
        QCOMPARE(dialogo.height(), expandido ? plegada : completa);
        // A second click must bring back the starting state, so the toggle keeps no other state.
        QTest::mouseClick(dialogo.BtnConfig, Qt::LeftButton);
        QCOMPARE(dialogo.grupoServidorVisible(), expandido);
    }

    // Later starts: the password is not offered and the focus waits on it.
    void focoEnPassword()
    {
        tDatosConexion datos = datosGuardados();
        datos.Password = QStringLiteral("zelad");
        TFormConexionServidor dialogo(sesion, false, datos);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        QVERIFY(dialogo.edPassword->text().isEmpty());
        QCOMPARE(dialogo.edUsuario->text(), QStringLiteral("Admin"));
        QCOMPARE(QApplication::focusWidget(), dialogo.edPassword);
        // With the record's default compression the first connection type is chosen. In
        // avisoPrimeraConexion, kCompresionInternet selects item 1 instead.
        QCOMPARE(dialogo.rgTipoConexion->itemIndex(), 0);
    }

    void avisoPrimeraConexion()
    {
        zel::ScriptedDialogs guion;
        tDatosConexion datos = datosGuardados();
        datos.Password = QStringLiteral("zelad");
        datos.Compresion = kCompresionInternet;
        TFormConexionServidor dialogo(sesion, true, datos);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogo));
        // The notice comes after the dialog is shown, so QTRY_COMPARE keeps running the event loop
        // until it is counted.
        QTRY_COMPARE(guion.count(), 1);
        QCOMPARE(guion.last().caption, QStringLiteral("Warning"));
        QCOMPARE(guion.last().kind, avInformacion);
        // The notice separates its lines with \r\r. Only the start, with user name and password,
        // and the closing sentence are checked, not the text between them.
        QVERIFY(guion.last().text.startsWith(
            QStringLiteral("In this First Connection to the Server the following credentials will be used:\r\r"
                           "Username:    Admin\r\rPassword:    zelad\r\r")));
        QVERIFY(guion.last().text.endsWith(QStringLiteral(
            "\r\rIMPORTANT: enter the Name or IP Address of the computer where the Program Server has been installed.")));
        // On a first connection the saved password stays in its field, unlike the later starts in
        // focoEnPassword.
        QCOMPARE(dialogo.edPassword->text(), QStringLiteral("zelad"));
        QCOMPARE(dialogo.rgTipoConexion->itemIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), dialogo.edUsuario);
        // Only on the first paint.
        dialogo.repaint();
        QTest::qWait(20);
        QCOMPARE(guion.count(), 1);
    }

    void direccionesServidor_data()
    {
        QTest::addColumn<QString>("ipAdmin");
        QTest::addColumn<QString>("puertoAdmin");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("puerto");
        QTest::addColumn<bool>("aviso");
        QTest::addColumn<QString>("dirAdmin");
        QTest::addColumn<int>("portAdmin");
        QTest::addColumn<QString>("dirNormal");
        QTest::addColumn<int>("portNormal");
        QTest::newRow("both addresses empty") << u""_s << u"12006"_s << u""_s << u"12005"_s << false << u""_s << 12006 << u""_s << 12005;
        QTest::newRow("administration address")
            << u"192.168.1.10"_s << u"12006"_s << u""_s << u"12005"_s << true << u"192.168.001.010"_s << 12006 << u""_s << 12005;
        QTest::newRow("normal address") << u""_s << u"12006"_s << u"10.0.0.2"_s << u"12005"_s << true << u""_s << 12006
                                        << u"010.000.000.002"_s << 12005;
        QTest::newRow("all zero address") << u"0.0.0.0"_s << u"12006"_s << u""_s << u"12005"_s << true << u""_s << 12006 << u""_s << 12005;
        QTest::newRow("ports that are no numbers") << u""_s << u"12a"_s << u""_s << u"x"_s << false << u""_s << 12014 << u""_s << 12013;
        QTest::newRow("ports out of range") << u""_s << u"99999"_s << u""_s << u"0"_s << false << u""_s << 12014 << u""_s << 12013;
    }
    void direccionesServidor()
    {
        QFETCH(QString, ipAdmin);
        QFETCH(QString, puertoAdmin);
        QFETCH(QString, ip);
        QFETCH(QString, puerto);
        QFETCH(bool, aviso);
        QFETCH(QString, dirAdmin);
        QFETCH(int, portAdmin);
        QFETCH(QString, dirNormal);
        QFETCH(int, portNormal);
        zel::ScriptedDialogs guion;
        tDireccionesServidor d;
        Direcciones_Por_Defecto(d);
        TFormConfigServidor dialogo(d);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        // The dialog opens with the focus on the administration address.
        QCOMPARE(QApplication::focusWidget(), dialogo.edIPAdmin);
        for (auto [campo, texto] : {std::pair{dialogo.edIPAdmin, ipAdmin}, std::pair{dialogo.edIP, ip}}) {
            // A click at the field's left end puts the caret on the first group.
            QTest::mouseClick(campo, Qt::LeftButton, {}, QPoint(2, campo->height() / 2));
            QTest::keyClicks(campo, texto);
        }
        // Pasted texts: the key filter lets only digits be typed.
        dialogo.edPuertoAdmin->setText(puertoAdmin);
        dialogo.edPuerto->setText(puerto);
        // Accept stays enabled in every row, including those with bad port texts: those ports are
        // replaced rather than refused.
        QVERIFY(dialogo.BtnAceptar->isEnabled());
        QTest::mouseClick(dialogo.BtnAceptar, Qt::LeftButton);
        QCOMPARE(dialogo.result(), int(QDialog::Accepted));
        // Exactly one warning when either address field got text, none when both stayed empty.
        QCOMPARE(guion.count(), aviso ? 1 : 0);
        if (aviso) {
            QCOMPARE(guion.last().kind, avAdvertencia);
            QVERIFY(guion.last().text.startsWith(
                QStringLiteral("If you experience problems connecting to the Server, come back to this dialog")));
        }
        // The returned record is read after acceptance, so it holds the values as the dialog
        // converted them.
        const tDireccionesServidor& r = dialogo.direcciones();
        QCOMPARE(r.Direccion_Admin, dirAdmin);
        QCOMPARE(r.Puerto_Admin, portAdmin);
        QCOMPARE(r.Direccion_Normal, dirNormal);
        QCOMPARE(r.Puerto_Normal, portNormal);
    }

    // Tab, clicks, another window, and a failed connection (the dialog is
    // disabled while it tries): the highlight is always on the focused field.
    void focoLogin()
    {
        zel::ScriptedDialogs guion;
        tDatosConexion datos;
        datos.Nombre_Usuario = QStringLiteral("Admin");
        datos.Nombre_Host = QStringLiteral("127.0.0.1");
        // Nothing listens on port 1: the connection is refused at once.
        datos.Puerto = 1;
        datos.Password = QStringLiteral("zelad");
        TFormConexionServidor dialogo(sesion, true, datos);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        // The server group is open on a first connection, so the tab order below reaches host,
        // address and port.
        QTRY_COMPARE(guion.count(), 1); // the first-connection notice
        QCOMPARE(QApplication::focusWidget(), dialogo.edUsuario);
        // Checks that the highlight sits only on the focused field of this window at the start.
        QCOMPARE(resaltados(&dialogo), soloElFoco(&dialogo));
        const QList<QLineEdit*> orden = {dialogo.edPassword, dialogo.edHost, dialogo.edIP, dialogo.edPuerto};
        for (QLineEdit* siguiente : orden) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), siguiente);
            QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{siguiente});
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Backtab from the port moves the highlight back to the address field.
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edIP});
        QTest::mouseClick(dialogo.edUsuario, Qt::LeftButton);
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edUsuario});
        QVERIFY(otraVentanaActiva(&dialogo));
        // After another window takes the activation and gives it back, the highlight returns to
        // the field that had the focus.
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edUsuario});

        // Enter on the user name connects; it fails and the focus comes back to the user name.
        QVERIFY(dialogo.BtnAceptar->isEnabled());
        QTest::keyClick(dialogo.edUsuario, Qt::Key_Return);
        // The refused connection adds one notice. The dialog stays open and keeps the values typed
        // so far.
        QCOMPARE(guion.count(), 2);
        QVERIFY(dialogo.isVisible());
        QCOMPARE(QApplication::focusWidget(), dialogo.edUsuario);
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edUsuario});
        QTest::keyClick(dialogo.edUsuario, Qt::Key_Tab);
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edPassword});
        QTest::keyClick(dialogo.edPassword, Qt::Key_Return);
        // Return in the password field also connects. After the second failure the focus and the
        // highlight go to the user name, not to the password.
        QCOMPARE(guion.count(), 3);
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edUsuario});
        QTest::mouseClick(dialogo.edIP, Qt::LeftButton);
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edIP});
    }

    void focoDirecciones()
    {
        tDireccionesServidor d;
        Direcciones_Por_Defecto(d);
        // Gives the administration address a value before the dialog opens. The dialog still
        // starts with the focus and the highlight on that field.
        d.Direccion_Admin = QStringLiteral("127.000.000.001");
        TFormConfigServidor dialogo(d);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edIPAdmin});
        // The tab order is administration address, its port, the normal address, then its port.
        for (QLineEdit* siguiente : {dialogo.edPuertoAdmin, dialogo.edIP, dialogo.edPuerto}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), siguiente);
            QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{siguiente});
        }
        QTest::mouseClick(dialogo.edIPAdmin, Qt::LeftButton);
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edIPAdmin});
        // Editing the field does not keep its highlight once another field is clicked.
        QTest::keyClicks(dialogo.edIPAdmin, QStringLiteral("10"));
        QTest::mouseClick(dialogo.edIP, Qt::LeftButton);
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edIP});
        QVERIFY(otraVentanaActiva(&dialogo));
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edIP});
        QTest::keyClick(dialogo.edIP, Qt::Key_Backtab);
        // Backtab from the normal address goes to the administration port, the field before it in
        // tab order.
        QCOMPARE(resaltados(&dialogo), QList<QLineEdit*>{dialogo.edPuertoAdmin});
    }

    void direccionesSinPuerto()
    {
        tDireccionesServidor d;
        // The record is left as constructed, without Direcciones_Por_Defecto.
        TFormConfigServidor dialogo(d);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialogo));
        dialogo.edPuerto->setFocus();
        dialogo.edPuerto->selectAll();
        QTest::keyClick(dialogo.edPuerto, Qt::Key_Backspace);
        // With the port field empty, Accept is disabled.
        QVERIFY(!dialogo.BtnAceptar->isEnabled());
        // Escape cancels and leaves the record alone.
        QTest::keyClick(&dialogo, Qt::Key_Escape);
        QCOMPARE(dialogo.result(), int(QDialog::Rejected));
    }
};

int main(int argc, char** argv)
{
    // The application object must exist before the test object and the widgets that its slots
    // create. qExec then runs the slots in declaration order.
    zel::Aplicacion app(argc, argv);
    TstDialogos prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_dialogos.moc"
