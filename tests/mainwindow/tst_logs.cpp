// The log windows of the Tools menu on the offscreen platform: the console's
// error log (a fixture of a few entries and a large one), the server's log
// and its audit trail from the real server on loopback, driven with clicks
// and keys: filters, copy to the clipboard, refresh.
#include "app/Principal.h"
#include "core/Programa.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Aplicacion.h"
#include "framework/Excepcion.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"
#include "framework/VerLog.h"
#include "server/ConexionServidor.h"
#include "server/LogAuditoria.h"
#include "settings/Comun.h"
#include "settings/ConstantesAdmin.h"
#include "tests/mainwindow/Consola.h"
#include "tests/server/ServerProcess.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Builds one entry in the layout the error-log window parses: a header line with date, machine and
// user, then the text, each ending in CRLF. The text may itself hold CRLF breaks, as the first
// fixture entry does.
QByteArray entrada(const QByteArray& fecha, const QByteArray& usuario, const QByteArray& texto)
{
    return "***** " + fecha + "   Pc: PC1, Usuario: " + usuario + "\r\n" + texto + "\r\n";
}

// The console with its error log in its folder.
class Consola : public zeltest::Consola {
public:
    Consola(quint16 puertoNormal, quint16 puertoAdmin)
        : zeltest::Consola(puertoNormal, puertoAdmin), log(ruta(QStringLiteral("Prueba_errores.txt")))
    {
        // Points the global exception handler at this console's log, so errors reported later with
        // Informar are appended to the same file the window reads.
        ExcepcionGlobal()->PonerFicheroLog(log);
    }

    // Path of the error log inside the console's folder; set before the constructor body runs,
    // which uses it.
    QString log;
};

// Picks an item of the Tools menu with the mouse; returns the window it opened.
template <class T>
T* abrirDesdeHerramientas(TFormPrincipal& v, QAction* accion)
{
    QMenu* menu = v.MnuHerramientas;
    // The menu is opened as a popup and must be exposed before the click; otherwise actionGeometry
    // would describe a menu that is not on screen.
    menu->popup(v.mapToGlobal(QPoint(10, 10)));
    if (!QTest::qWaitForWindowExposed(menu))
        return nullptr;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(accion).center());
    // The window is found as a child of the main window; if none was made, nullptr comes back and
    // the caller's QVERIFY fails.
    T* ventana = v.findChild<T*>();
    if (ventana && !QTest::qWaitForWindowExposed(ventana))
        return nullptr;
    return ventana;
}

// Collects column c of every top-level row. Filtered-out rows are hidden rather than removed, so
// soloVisibles decides whether they count.
QStringList columna(const QTreeWidget* lista, int c, bool soloVisibles = true)
{
    QStringList textos;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        if (!soloVisibles || !lista->topLevelItem(i)->isHidden())
            textos.append(lista->topLevelItem(i)->text(c));
    return textos;
}

void escribir(const QString& ruta, const QByteArray& bytes, QIODevice::OpenMode modo = QIODevice::Truncate)
{
    QFile f(ruta);
    // A failed QVERIFY returns only from this helper; the test is marked failed while the caller
    // goes on. Truncate by default, so the file holds exactly these bytes.
    QVERIFY(f.open(QIODevice::WriteOnly | modo));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TstLogs : public QObject {
    Q_OBJECT

    std::unique_ptr<zeltest::ServerProcess> servidor;

private slots:
    void initTestCase()
    {
        // The language table and the notice form are installed before any window is built, since
        // the windows take their texts and dialogs from them.
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarFormAvisos();
        // One server process serves every test; logDelServidor stops and restarts it, so it must
        // be running again when that test ends.
        servidor = std::make_unique<zeltest::ServerProcess>();
        QVERIFY(servidor->start());
    }
    void cleanupTestCase() { servidor.reset(); }

    void logDeErrores()
    {
        Consola c(servidor->mainPort(), servidor->adminPort());
        // The entries are written oldest first; the window lists them newest first, as the
        // comparisons below show. The accented letters are written as single bytes.
        escribir(c.log, entrada("21/03/2007 10:15", "ana", "Disco lleno\r\nC\xF3" "digo de Error: 28") +
                            entrada("22/03/2007 09:00", "luis", "Fallo de red") +
                            entrada("23/03/2007 12:30", "ana", "Tabla da\xF1" "ada"));
        TFormPrincipal& v = c.abrir();
        auto* w = abrirDesdeHerramientas<TFormLogErrores>(v, v.AccLogErrores);
        QVERIFY(w);
        QCOMPARE(columna(w->Lista, 0), (QStringList{u"23/03/2007 12:30"_s, u"22/03/2007 09:00"_s, u"21/03/2007 10:15"_s}));
        QCOMPARE(columna(w->Lista, 1), (QStringList{u"ana"_s, u"luis"_s, u"ana"_s}));
        QCOMPARE(columna(w->Lista, 2), (QStringList{u"PC1"_s, u"PC1"_s, u"PC1"_s}));
        // The single bytes in the file read back as the accented character.
        QCOMPARE(w->Lista->topLevelItem(0)->text(3), u"Tabla da\u00f1ada"_s);
        // The tooltip holds the whole text of the entry, with its CRLF break turned into a single
        // newline.
        QCOMPARE(w->Lista->topLevelItem(2)->toolTip(3), u"Disco lleno\nC\u00f3digo de Error: 28"_s);
        // A small log is read whole, so the label about showing only the end stays hidden.
        QVERIFY(w->LblRecortado->isHidden());
        // With no filter the count shows just the total; once filtered it reads shown / total.
        QCOMPARE(w->LblCuenta->text(), u"3"_s);

        // The filter, typed, matches any column without regard to case.
        QTest::keyClicks(w->EdtFiltro, u"ANA"_s);
        QCOMPARE(columna(w->Lista, 0), (QStringList{u"23/03/2007 12:30"_s, u"21/03/2007 10:15"_s}));
        QCOMPARE(w->LblCuenta->text(), u"2 / 3"_s);
        // With nothing selected Copy takes every entry shown.
        QApplication::clipboard()->clear();
        // With nothing selected, Copy writes one line per visible row, columns joined by tabs and
        // rows by newlines; the multi-line text keeps its inner break.
        QTest::mouseClick(w->BtnCopiar, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(),
                 u"23/03/2007 12:30\tana\tPC1\tTabla da\u00f1ada\n21/03/2007 10:15\tana\tPC1\tDisco lleno\nC\u00f3digo de Error: 28"_s);
        // Ctrl+A then Backspace empties the field through keys, the way a user would.
        QTest::keyClick(w->EdtFiltro, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->EdtFiltro, Qt::Key_Backspace);
        // Clearing the filter shows the three rows again; they were never removed from the list.
        QCOMPARE(w->Lista->topLevelItemCount(), 3);
        QCOMPARE(columna(w->Lista, 0).size(), 3);
        QTest::keyClicks(w->EdtFiltro, u"nothing like this"_s);
        QVERIFY(columna(w->Lista, 0).isEmpty());
        QCOMPARE(w->LblCuenta->text(), u"0 / 3"_s);
        // Emptied before the click, so every row is visible and row 1 is the middle entry.
        w->EdtFiltro->clear();

        // A clicked row, copied with Ctrl+C.
        QTreeWidgetItem* luis = w->Lista->topLevelItem(1);
        // Clicks the centre of row 1's rectangle inside the viewport, where mouse events for the
        // tree arrive.
        QTest::mouseClick(w->Lista->viewport(), Qt::LeftButton, {}, w->Lista->visualItemRect(luis).center());
        QVERIFY(luis->isSelected());
        // Ctrl+C copies only the selected row, in the same tab-separated form as the button.
        QTest::keyClick(w->Lista, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"22/03/2007 09:00\tluis\tPC1\tFallo de red"_s);

        // An error reported meanwhile shows at the top after Refresh.
        {
            // The script takes the notice Informar shows; its scope ends before Refresh is
            // clicked.
            zel::ScriptedDialogs guion;
            // The report also goes into the log file set in the constructor, which is why Refresh
            // then finds four entries.
            Informar(tErrorBaseDatos(u"Nuevo fallo"_s, 77));
            QCOMPARE(guion.count(), 1);
        }
        QTest::mouseClick(w->BtnActualizar, Qt::LeftButton);
        QCOMPARE(w->Lista->topLevelItemCount(), 4);
        QVERIFY(w->Lista->topLevelItem(0)->toolTip(3).contains(u"Nuevo fallo"_s));

        // Picking the menu item again brings the same window forward.
        QCOMPARE(abrirDesdeHerramientas<TFormLogErrores>(v, v.AccLogErrores), w);
        QCOMPARE(v.findChildren<TFormLogErrores*>().size(), 1);
        QTest::mouseClick(w->BtnCerrar, Qt::LeftButton);
        // The window leaves the list of children only after events are processed, so the check is
        // retried.
        QTRY_VERIFY(v.findChildren<TFormLogErrores*>().isEmpty());
    }

    // A log of 50 MB opens with its newest entries, saying only the end is shown;
    // one that cannot be read is reported.
    void logDeErroresGrande()
    {
        Consola c(servidor->mainPort(), servidor->adminPort());
        {
            QFile f(c.log);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each filler entry carries 100 characters of text; a thousand of them per block let
            // the loop reach the size in a few writes.
            const QByteArray una = entrada("01/01/2020 08:00", "ana", QByteArray(100, 'x'));
            QByteArray bloque;
            for (int i = 0; i < 1000; ++i)
                bloque += una;
            // 50 << 20 is 52,428,800 bytes.
            while (f.size() < (50 << 20))
                f.write(bloque);
            // The last entry in the file is the newest, so it must head the list.
            f.write(entrada("02/01/2020 09:00", "luis", "La \xFAltima"));
        }
        TFormPrincipal& v = c.abrir();
        auto* w = abrirDesdeHerramientas<TFormLogErrores>(v, v.AccLogErrores);
        QVERIFY(w);
        // The label saying only the end is shown appears for a file this large.
        QVERIFY(!w->LblRecortado->isHidden());
        QCOMPARE(w->Lista->topLevelItem(0)->text(3), u"La \u00faltima"_s);
        // Each filler entry is more than 100 bytes, so fewer than 2 * kBytesLogErrores / 100 rows
        // means only a bounded tail was parsed, not the whole file.
        QVERIFY(w->Lista->topLevelItemCount() < 2 * kBytesLogErrores / 100);
        // Every row after the first is a complete filler entry, so no entry cut where the tail
        // begins shows up in the list.
        for (int i = 1; i < w->Lista->topLevelItemCount(); ++i)
            QCOMPARE(w->Lista->topLevelItem(i)->text(3), QString(100, u'x'));
        // Closed so the next pick opens the window again and reads the file anew.
        w->close();

        // Only the owner's write right remains; if the file still opens for reading, the process
        // has rights that ignore permissions and the rest cannot be checked.
        QFile(c.log).setPermissions(QFileDevice::WriteOwner);
        if (QFile(c.log).open(QIODevice::ReadOnly))
            QSKIP("the test runs with rights that read any file");
        zel::ScriptedDialogs guion;
        auto* ilegible = abrirDesdeHerramientas<TFormLogErrores>(v, v.AccLogErrores);
        QVERIFY(ilegible);
        // The unreadable file is reported once as an error, and the window still opens, with an
        // empty list.
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().kind, avError);
        QCOMPARE(ilegible->Lista->topLevelItemCount(), 0);
    }

    void logDelServidor()
    {
        Consola c(servidor->mainPort(), servidor->adminPort());
        TFormPrincipal& v = c.abrir();
        // The server's log needs an administration session, so its menu item starts disabled.
        QVERIFY(!v.AccLogServidor->isEnabled());
        zel::ScriptedDialogs guion;
        // Runs when the login dialog opens: the prefilled password is replaced by the server's
        // administrator password before Accept.
        zeltest::alAbrirse<TFormConexionServidor>([&](TFormConexionServidor* d) {
            d->edPassword->clear();
            QTest::keyClicks(d->edPassword, servidor->adminPassword());
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        // The toolbar button is clicked rather than the action triggered, so the dialog opens as
        // it would for a user.
        QTest::mouseClick(v.ToolBar1->widgetForAction(v.AccConectar), Qt::LeftButton);
        QVERIFY(v.SesionAdmin().Active());
        QVERIFY(v.AccLogServidor->isEnabled());

        auto* w = abrirDesdeHerramientas<TFormLogServidor>(v, v.AccLogServidor);
        QVERIFY(w);
        QVERIFY(w->Lista->topLevelItemCount() > 0);
        // The rows are joined so that one search covers the whole log for the server's first-start
        // event.
        QVERIFY(columna(w->Lista, 3).join(u'\n').contains(u"First start"_s));
        const QString masNueva = w->Lista->topLevelItem(0)->text(0);
        // The newest row's time column starts with a year-first date and time; on failure the
        // message shows the text found.
        QVERIFY2(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"_s).match(masNueva).hasMatch(),
                 qPrintable(masNueva));
        QVERIFY(w->LblRecortado->isHidden());
        // Columns 1 and 2 are hidden in this window.
        QVERIFY(w->Lista->isColumnHidden(1) && w->Lista->isColumnHidden(2));

        // An event on the server shows at the top after Refresh (F5).
        servidor->admin()->AddRemoteUser(u"registrada"_s, u"clave123"_s, QString(), false, 1);
        w->Lista->setFocus();
        QTest::keyClick(w->Lista, Qt::Key_F5);
        QVERIFY(w->Lista->topLevelItem(0)->text(3).contains(u"added the user registrada"_s));
        // Times in this year-first format order correctly as strings, so the new row is not older
        // than the previous newest.
        QVERIFY(w->Lista->topLevelItem(0)->text(0) >= masNueva);

        QTest::keyClicks(w->EdtFiltro, u"registrada"_s);
        QCOMPARE(columna(w->Lista, 3).size(), 1);
        QTest::mouseClick(w->BtnCopiar, Qt::LeftButton);
        // The copied text ends with the full event, with the administrator flag and password state
        // spelled out.
        QVERIFY(QApplication::clipboard()->text().endsWith(u"added the user registrada (administrator: no; password set)"_s));

        // A login whose name carries a line break and markup is one entry, shown as it came.
        w->EdtFiltro->clear();
        const int filas = w->Lista->topLevelItemCount();
        // The user name carries a line break followed by what looks like a log line, plus markup;
        // it comes from another loopback address and the login is refused.
        auto forjada = servidor->session(false, u"x\n2020-01-01T00:00:00.000 Server stopped <b>y</b>"_s, u"pw"_s);
        forjada->RemoteLocalAddress = u"127.0.0.2"_s;
        QVERIFY(zeltest::codeOf([&] { forjada->Open(); }) != 0);
        w->Lista->setFocus();
        QTest::keyClick(w->Lista, Qt::Key_F5);
        // Exactly one row more: the line break did not split the event into two entries.
        QCOMPARE(w->Lista->topLevelItemCount(), filas + 1);
        // The list shows the break escaped as a backslash and n, and the rest as it came.
        QVERIFY2(w->Lista->topLevelItem(0)->text(3).contains(u"x\\n2020-01-01T00:00:00.000 Server stopped <b>y</b>"_s),
                 qPrintable(w->Lista->topLevelItem(0)->text(3)));
        // The tooltip escapes the markup as entities, so it shows as text.
        QVERIFY(w->Lista->topLevelItem(0)->toolTip(3).contains(u"&lt;b&gt;y&lt;/b&gt;"_s));
        // The filter is set again, so the list kept after the failed refresh is known to have one
        // row.
        QTest::keyClicks(w->EdtFiltro, u"registrada"_s);

        // Without the server the refresh is reported and the list kept.
        const int errores = guion.count();
        servidor->stop();
        QTest::mouseClick(w->BtnActualizar, Qt::LeftButton);
        QVERIFY(guion.count() > errores);
        // The first dialog raised by the refresh is an error.
        QCOMPARE(guion.shown()[errores].kind, avError);
        QCOMPARE(columna(w->Lista, 3).size(), 1);
        // Started again for the tests that follow.
        QVERIFY(servidor->start());
    }

    void logDeAuditoria()
    {
        Consola c(servidor->mainPort(), servidor->adminPort());
        TFormPrincipal& v = c.abrir();
        // The audit trail also needs an administration session.
        QVERIFY(!v.AccLogAuditoria->isEnabled());
        zel::ScriptedDialogs guion;
        zeltest::alAbrirse<TFormConexionServidor>([&](TFormConexionServidor* d) {
            d->edPassword->clear();
            QTest::keyClicks(d->edPassword, servidor->adminPassword());
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        QTest::mouseClick(v.ToolBar1->widgetForAction(v.AccConectar), Qt::LeftButton);
        QVERIFY(v.SesionAdmin().Active());
        QVERIFY(v.AccLogAuditoria->isEnabled());

        auto* w = abrirDesdeHerramientas<TFormLogAuditoria>(v, v.AccLogAuditoria);
        QVERIFY(w);
        QVERIFY(w->Lista->topLevelItemCount() > 0);
        // Newest first; this console's own login among them.
        const QList<zel::protocol::RemoteAuditEntry> vistas = w->Visibles();
        for (qsizetype i = 1; i < vistas.size(); ++i)
            QVERIFY(vistas[i - 1].time >= vistas[i].time);
        QVERIFY(std::any_of(vistas.cbegin(), vistas.cend(), [&](const auto& e) {
            // Among them is the accepted login of the user this console connected as.
            return e.kind == u"login-accepted"_s && e.administrator == v.SesionAdmin().RemoteUser;
        }));

        // Changes by another administrator show at the top after Refresh (F5).
        auto otra = servidor->admin();
        // The first user is created as an administrator and the second is not; logging in as the
        // first and deleting the second makes the newest event a deletion by another
        // administrator.
        otra->AddRemoteUser(u"auditora"_s, u"clave-auditora"_s, QString(), true, 2);
        otra->AddRemoteUser(u"auditada"_s, u"clave-auditada"_s, QString(), false, 1);
        auto auditora = servidor->session(true, u"auditora"_s, u"clave-auditora"_s);
        auditora->Open();
        auditora->DeleteRemoteUser(u"auditada"_s);
        w->Lista->setFocus();
        QTest::keyClick(w->Lista, Qt::Key_F5);
        QCOMPARE(w->Lista->topLevelItem(0)->text(TFormLogAuditoria::ColTipo), u"account-deleted"_s);
        QCOMPARE(w->Lista->topLevelItem(0)->text(TFormLogAuditoria::ColAdministrador), u"auditora"_s);
        // The address column holds the client's loopback address followed by a colon and its port.
        QVERIFY(w->Lista->topLevelItem(0)->text(TFormLogAuditoria::ColDireccion).startsWith(u"127.0.0.1:"_s));
        const int todas = w->Lista->topLevelItemCount();

        // By administrator, with the keyboard.
        QVERIFY(w->CmbAdministrador->findText(u"auditora"_s) > 0);
        w->CmbAdministrador->setFocus();
        // Typing into the focused combo picks the matching item by keyboard search.
        QTest::keyClicks(w->CmbAdministrador, u"auditora"_s);
        QCOMPARE(w->CmbAdministrador->currentText(), u"auditora"_s);
        // Only its login and its deletion; the two accounts were created by the other session.
        QCOMPARE(w->Visibles().size(), 2); // its login and its deletion
        // And by kind.
        w->CmbTipo->setFocus();
        QTest::keyClicks(w->CmbTipo, u"account-deleted"_s);
        QCOMPARE(w->CmbTipo->currentText(), u"account-deleted"_s);
        QCOMPARE(w->Visibles().size(), 1);
        // With a filter the count reads shown / total.
        QVERIFY(w->LblCuenta->text().startsWith(u"1 / "_s));
        // The filters stay through a refresh.
        QTest::mouseClick(w->BtnActualizar, Qt::LeftButton);
        QCOMPARE(w->CmbTipo->currentText(), u"account-deleted"_s);
        QCOMPARE(w->Visibles().size(), 1);

        // By text, over every administrator and kind.
        w->CmbAdministrador->setCurrentIndex(0);
        w->CmbTipo->setCurrentIndex(0);
        QCOMPARE(w->Lista->topLevelItemCount(), todas);
        QTest::keyClicks(w->EdtFiltro, u"AUDITADA"_s);
        // The text filter ignores case and searches over every administrator and kind: the
        // account's creation and its deletion both name it.
        QCOMPARE(w->Visibles().size(), 2); // created and deleted
        for (const auto& entrada : w->Visibles())
            QVERIFY(entrada.text.contains(u"auditada"_s));
        w->close();
    }

    // One fixed entry is checked against each row's three filters; an empty string means that
    // filter is not applied.
    void filtroDeAuditoria_data()
    {
        QTest::addColumn<QString>("administrador");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("visible");
        QTest::newRow("no filter") << QString() << QString() << QString() << true;
        // The administrator filter ignores case.
        QTest::newRow("administrator without regard to case") << u"admin"_s << QString() << QString() << true;
        QTest::newRow("another administrator") << u"ana"_s << QString() << QString() << false;
        QTest::newRow("kind") << QString() << u"config-saved"_s << QString() << true;
        QTest::newRow("another kind") << QString() << u"backup"_s << QString() << false;
        // The text filter ignores case and searches the detail text.
        QTest::newRow("text in the detail") << QString() << QString() << u"SESSIONTIMEOUT"_s << true;
        // This matches only if address and port are searched joined by a colon, since it is a
        // prefix of that joined form.
        QTest::newRow("text in the address") << QString() << QString() << u"10.0.0.7:4"_s << true;
        QTest::newRow("text nowhere") << QString() << QString() << u"nada"_s << false;
        // All three filters must hold together for the entry to show.
        QTest::newRow("all three") << u"Admin"_s << u"config-saved"_s << u"600"_s << true;
    }
    void filtroDeAuditoria()
    {
        QFETCH(QString, administrador);
        QFETCH(QString, tipo);
        QFETCH(QString, texto);
        QFETCH(bool, visible);
        zel::protocol::RemoteAuditEntry e;
        e.time = QDateTime::currentDateTimeUtc();
        e.kind = u"config-saved"_s;
        e.administrator = u"Admin"_s;
        e.address = u"10.0.0.7"_s;
        e.port = 4242;
        e.text = u"sessionTimeout: 300 -> 600"_s;
        // The predicate is called directly, with no window.
        QCOMPARE(EntradaAuditoriaVisible(e, administrador, tipo, texto), visible);
    }
};

QTEST_MAIN(TstLogs)
#include "tst_logs.moc"
