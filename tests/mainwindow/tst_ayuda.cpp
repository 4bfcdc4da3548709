// Help pages, the About box, and the windows of the console translated from
// the shipped language database.
#include "app/Principal.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Aplicacion.h"
#include "framework/Componentes.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"
#include "help/About.h"
#include "help/Ayuda.h"
#include "server/ConexionServidor.h"
#include "server/ConfigServidor.h"
#include "tests/mainwindow/Consola.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>

using namespace Qt::StringLiterals;

class TstAyuda : public QObject {
    Q_OBJECT

    QString bin;

private slots:
    void initTestCase()
    {
        // The executable path points into ZEL_BIN only while AbrirIdioma(true) runs and is then
        // cleared. The language is therefore loaded from the built programs, while later tests
        // start with no installation path. An empty ZEL_BIN fails the whole test case before
        // anything is opened.
        bin = qEnvironmentVariable("ZEL_BIN");
        QVERIFY2(!bin.isEmpty(), "ZEL_BIN names the folder of the built programs");
        zel::setExecutablePath(QDir(bin).filePath(u"AdminEmpleadosZel"_s));
        AbrirIdioma(true);
        zel::setExecutablePath(QString());
        InstalarFormAvisos();
        InstalarTeclaAyuda();
        PonerFicheroAyuda(QDir(bin).filePath(u"AdminEmpleadosZel.help"_s));
    }

    // One page per help context, and every link of the pages leads somewhere.
    void paginas()
    {
        // Each listed context must resolve through PaginaAyuda to an existing file, and a failure
        // prints the path that was looked for.
        for (int contexto : {10, 210, 410, 510, 530, 540, 550, 560, 570, 4100, 4200, 4300, 4310})
            QVERIFY2(QFile::exists(PaginaAyuda(contexto)), qPrintable(PaginaAyuda(contexto)));
        const QDir carpeta(FicheroAyuda());
        // Only hrefs with no '#' match. href="#top" and href="a.html#b" are skipped, and
        // href="a.html" is checked as a path relative to the help folder.
        const QRegularExpression enlace(u"href=\"([^\"#]+)\""_s);
        for (const QString& nombre : carpeta.entryList({u"*.html"_s}, QDir::Files)) {
            QFile pagina(carpeta.filePath(nombre));
            QVERIFY(pagina.open(QIODevice::ReadOnly));
            const QString texto = QString::fromUtf8(pagina.readAll());
            QVERIFY2(texto.contains(u"<title>"_s), qPrintable(nombre));
            for (auto it = enlace.globalMatch(texto); it.hasNext();) {
                const QString destino = it.next().captured(1);
                QVERIFY2(carpeta.exists(destino), qPrintable(nombre + u" -> "_s + destino));
            }
        }
    }

    void ventanaDeAyuda()
    {
        MostrarContenidosAyuda();
        // The help window is reached only through TFormAyuda::actual(). The checks below compare
        // that pointer to show that a second topic reuses it.
        TFormAyuda* ayuda = TFormAyuda::actual();
        QVERIFY(ayuda);
        QCOMPARE(ayuda->windowTitle(), u"Help"_s);
        QVERIFY(ayuda->pagina().endsWith(u"/contents.html"_s));
        QVERIFY(ayuda->Navegador->toPlainText().contains(u"Connecting to the Server"_s));
        // One help window: the next topic reuses it.
        MostrarAyuda(4100);
        QCOMPARE(TFormAyuda::actual(), ayuda);
        QVERIFY(ayuda->Navegador->toPlainText().contains(u"Server status"_s));
        // An unknown context still loads a page in the same window, one that says the topic was
        // not found.
        MostrarAyuda(99999);
        QVERIFY(ayuda->Navegador->toPlainText().contains(u"Help topic not found"_s));
        ayuda->close();
        // QTRY_VERIFY keeps processing events until actual() turns null or the wait times out.
        QTRY_VERIFY(!TFormAyuda::actual());
    }

    void acercaDe()
    {
        // guion records what the code under test shows or opens. The link clicks below are checked
        // through its last() entry.
        zel::ScriptedDialogs guion;
        TAboutBox caja;
        caja.show();
        QVERIFY(QTest::qWaitForWindowActive(&caja));
        QCOMPARE(caja.windowTitle(), u"About Admin ZEL Employees"_s);
        QCOMPARE(caja.ProductLabel->text(), u"Administrator of ZEL Employees"_s);
        QCOMPARE(caja.contextoAyuda(), 10);
        const QStringList lineas = caja.VersionMemo->toPlainText().split(u'\n');
        QVERIFY(lineas.contains(u"Version 4.10"_s));
        QVERIFY(lineas.contains(u"13 July 2016"_s));
        // The end year of the notice follows today's date, so the expected line is built with the
        // current year.
        QVERIFY(lineas.contains(u"Copyright \u00a9 2001-%1 ZEL Labware"_s.arg(QDate::currentDate().year())));
        QCOMPARE(caja.Lblweb->text(), u"www.zel.example"_s);
        // The links are centred and open what they show.
        QCOMPARE(caja.Lblweb->x(), (caja.PanelDatos->width() - caja.Lblweb->width()) / 2);
        QTest::mouseClick(caja.Lblweb, Qt::LeftButton);
        QCOMPARE(guion.last().window, zel::ShownDialog::OpenedDocument);
        QCOMPARE(guion.last().text, u"www.zel.example"_s);
        QTest::mouseClick(caja.LblEmail, Qt::LeftButton);
        QCOMPARE(guion.last().text, caja.LblEmail->text());
        QCOMPARE(caja.Lblweb->toolTip(), u"Go to the web page of the program"_s);
        // F1 on it opens the general topic.
        QTest::keyClick(&caja, Qt::Key_F1);
        // F1 must open context 10's page. The window is then deleted so the next test starts with
        // no help window.
        QVERIFY(TFormAyuda::actual()->pagina().endsWith(u"/10.html"_s));
        delete TFormAyuda::actual();
    }

    void acercaDeSeCierra_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("resultado");
        // The keys and results are stored as int and cast back in acercaDeSeCierra.
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void acercaDeSeCierra()
    {
        QFETCH(int, tecla);
        QFETCH(int, resultado);
        TAboutBox caja;
        caja.show();
        QVERIFY(QTest::qWaitForWindowActive(&caja));
        // The key goes to the focused widget, as a user's press would, or to the box itself when
        // nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &caja, Qt::Key(tecla));
        QVERIFY(!caja.isVisible());
        QCOMPARE(caja.result(), resultado);
    }

    void anoDelAviso()
    {
        // LineasAcercaDe takes the year as an argument, so the notice's year span is checked with
        // 2031 regardless of the clock.
        QVERIFY(LineasAcercaDe(2031).contains(u"Copyright \u00a9 2001-2031 ZEL Labware"_s));
    }

    // Every window of this area comes out in English, and no row lacks its text.
    void traducciones()
    {
        zel::ScriptedDialogs guion;
        QTemporaryDir carpeta;
        zeltest::instalarConsola(carpeta.path());
        {
            // The main window lives in its own block, so it is destroyed before the other windows
            // are built.
            TFormPrincipal principal;
            QCOMPARE(principal.windowTitle(), u"Administrator of ZEL Employees 4.10 (disconnected)"_s);
            QCOMPARE(principal.AccConectar->text(), u"&Connect"_s);
            QCOMPARE(principal.AccConectar->statusTip(), u"Connect to the server"_s);
            QCOMPARE(principal.AccEditarUsr->toolTip(), u"Edit user"_s);
            QCOMPARE(principal.MnuAyuda->title(), u"&Help"_s);
            QCOMPARE(principal.OpcHerrServidor->text(), u"&Server configuration"_s);
            QCOMPARE(principal.MainPageControl->tabText(principal.MainPageControl->indexOf(principal.tsStatus)),
                     u"Server status"_s);
        }
        zel::RemoteSession sesion;
        TFormConexionServidor conexion(sesion, false, tDatosConexion());
        QCOMPARE(conexion.windowTitle(), u"Connection to the data server"_s);
        QCOMPARE(conexion.rgTipoConexion->items(), (QStringList{u"&Local network"_s, u"&Internet"_s}));
        QCOMPARE(conexion.BtnAceptar->text(), u"C&onnect"_s);
        tDireccionesServidor d;
        TFormConfigServidor direcciones(d);
        QCOMPARE(direcciones.windowTitle(), u"Server configuration"_s);
        TAboutBox caja;
        QCOMPARE(caja.windowTitle(), u"About Admin ZEL Employees"_s);
        QCOMPARE(caja.BtnAceptar->text(), u"&OK"_s);
        // Any plain message shown while these windows were built fails the test, and the message's
        // text is printed.
        for (const zel::ShownDialog& mostrado : guion.shown())
            QVERIFY2(mostrado.window != zel::ShownDialog::PlainMessage, qPrintable(mostrado.text));
        // This undoes the Inicializar_Comun that instalarConsola ran and clears the path, as
        // Consola's destructor does.
        Finalizar_Comun();
        zel::setExecutablePath(QString());
    }
};

int main(int argc, char** argv)
{
    zel::Aplicacion app(argc, argv);
    // Closing the last visible window, such as a dialog or the help window, must not quit the
    // application while tests remain.
    QApplication::setQuitOnLastWindowClosed(false);
    TstAyuda prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_ayuda.moc"
