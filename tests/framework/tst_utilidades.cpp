// Window utilities: colours, gradients, input controls, cursor stack,
// placement, shell and folder choices, tool bar gradient.
#include "framework/BarraHerramientas.h"
#include "framework/Carpetas.h"
#include "framework/Colores.h"
#include "framework/ConfigSesion.h"
#include "framework/Controles.h"
#include "framework/Cursor.h"
#include "framework/FormAvisos.h"
#include "framework/Graficos.h"
#include "framework/Hints.h"
#include "framework/Idioma.h"
#include "framework/Monitores.h"
#include "framework/ScriptedDialogs.h"
#include "framework/Shell.h"
#include "settings/PerfilConexion.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Reads the Base role, which is where the colouring functions put a control's background.
QColor fondo(const QWidget* w)
{
    return w->palette().color(QPalette::Base);
}

// A window with a few input controls.
struct Ventana {
    QWidget ventana;
    QLineEdit* uno = new QLineEdit(&ventana);
    QLineEdit* dos = new QLineEdit(&ventana);
    QLineEdit* soloLectura = new QLineEdit(&ventana);
    QComboBox* combo = new QComboBox(&ventana);
    QPlainTextEdit* memo = new QPlainTextEdit(&ventana);
    QTableView* rejilla = new QTableView(&ventana);
    QWidget* interior = new QWidget(&ventana);
    QLineEdit* anidado = new QLineEdit(interior);

    Ventana()
    {
        auto* d = new QVBoxLayout(&ventana);
        for (QWidget* w : std::initializer_list<QWidget*>{uno, dos, soloLectura, combo, memo, rejilla, interior})
            d->addWidget(w);
        (new QVBoxLayout(interior))->addWidget(anidado);
        soloLectura->setReadOnly(true);
    }
};

} // namespace

class TstUtilidades : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>()); }

    // ColorDiseno turns a design colour constant into a QColor. ColorResaltado is expected to give
    // (0,0,0x80).
    void colorDiseno() { QCOMPARE(ColorDiseno(ColorResaltado), QColor(0, 0, 0x80)); }

    void oscurecer_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("porcentaje");
        QTest::addColumn<QColor>("esperado");
        // 0xF4 is 244, and 244 × 0.8 = 195.2 gives 195. A percentage of 0 is treated as 20. Halves
        // round to even: 5, 15, 25 at 50 per cent give 2, 8, 12. 150 is clamped to 99: 50 × 0.01 =
        // 0.5 gives 0. -5 is clamped to 1: 50 × 0.99 = 49.5 gives 50.
        QTest::newRow("20 per cent") << QColor(0xF4, 0xF4, 0xF4) << 20 << QColor(195, 195, 195);
        QTest::newRow("0 means 20") << QColor(0xF4, 0xF4, 0xF4) << 0 << QColor(195, 195, 195);
        QTest::newRow("ties to even") << QColor(5, 15, 25) << 50 << QColor(2, 8, 12);
        QTest::newRow("above 99 is 99") << QColor(200, 100, 50) << 150 << QColor(2, 1, 0);
        QTest::newRow("below 1 is 1") << QColor(200, 100, 50) << -5 << QColor(198, 99, 50);
    }
    void oscurecer()
    {
        QFETCH(QColor, color);
        QFETCH(int, porcentaje);
        QFETCH(QColor, esperado);
        QCOMPARE(OscurecerColor(color, porcentaje), esperado);
    }

    void degradado_data()
    {
        QTest::addColumn<bool>("aTraves");
        QTest::addColumn<int>("pasos");
        QTest::newRow("along the height, 4 bands") << false << 4;
        QTest::newRow("across, 4 bands") << true << 4;
        QTest::newRow("one band per line") << false << 40;
        QTest::newRow("no steps means one") << false << 0;
    }
    void degradado()
    {
        QFETCH(bool, aTraves);
        QFETCH(int, pasos);
        // The image is filled red first, so any pixel the gradient misses stays visibly red.
        QImage imagen(40, 40, QImage::Format_RGB32);
        imagen.fill(Qt::red);
        {
            QPainter p(&imagen);
            RellenarDegradado(p, QColor(0, 0, 0), QColor(200, 100, 40), aTraves, imagen.rect(), pasos);
        }
        // Band i starts at Redondear(i × 40 / n) and takes start + (end − start) × i / n. With 4
        // bands, band 1 starts at 10 with colour (50,25,10), and band 3 starts at 30 with
        // (150,75,30). The end colour itself is never reached.
        const int n = std::max(pasos, 1);
        const double tamano = 40.0 / n;
        for (int i = 0; i < n; ++i) {
            const int inicio = Redondear(i * tamano);
            const QColor esperado(Redondear(200.0 * i / n), Redondear(100.0 * i / n), Redondear(40.0 * i / n));
            // Across, the bands run along x and are sampled on row 20. Otherwise they run along y
            // and are sampled on column 20.
            const QPoint punto = aTraves ? QPoint(inicio, 20) : QPoint(20, inicio);
            QCOMPARE(imagen.pixelColor(punto), esperado);
        }
        // Nothing outside the rectangle is left unpainted.
        QCOMPARE(imagen.pixelColor(39, 39).red() != 255 || imagen.pixelColor(39, 39).green() != 0, true);
    }

    void pilaDeCursores()
    {
        // 21 pushes alternating two shapes. The depth stops at kMaxCursores, and 21 pops bring it
        // to 0 without going below, leaving no override cursor.
        for (int i = 0; i < 21; ++i)
            PonerCursor(i % 2 ? Qt::BusyCursor : Qt::WaitCursor);
        QCOMPARE(ProfundidadCursor(), kMaxCursores);
        QVERIFY(QGuiApplication::overrideCursor());
        for (int i = 0; i < 21; ++i)
            QuitarCursor();
        QCOMPARE(ProfundidadCursor(), 0);
        QCOMPARE(CursorPantalla(), Qt::ArrowCursor);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void cursoresAnidados()
    {
        // Each push shows its own shape, and each pop brings back the one beneath. An extra pop on
        // an empty stack leaves the arrow.
        PonerCursor(Qt::WaitCursor);
        PonerCursor(Qt::BusyCursor);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QuitarCursor();
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QuitarCursor();
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QuitarCursor(); // one too many: still the default cursor
        QCOMPARE(CursorPantalla(), Qt::ArrowCursor);
    }

    void centrado_data()
    {
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<QRect>("monitor");
        QTest::addColumn<int>("porcentaje");
        QTest::addColumn<QRect>("esperado");
        // Keeping the size, (1024 − 301) / 2 = 361.5 gives x 361 and (768 − 200) / 2 gives y 284.
        // On the second monitor the offset is added: 1024 + 250 = 1274. Too wide a window is cut
        // to the monitor's width, so x is 0 and y is 234.
        QTest::newRow("keep size") << QSize(301, 200) << QRect(0, 0, 1024, 768) << 0 << QRect(361, 284, 301, 200);
        QTest::newRow("second monitor") << QSize(300, 200) << QRect(1024, 0, 800, 600) << 0
                                        << QRect(1274, 200, 300, 200);
        QTest::newRow("shrunk to the monitor") << QSize(2000, 300) << QRect(0, 0, 1024, 768) << 0
                                               << QRect(0, 234, 1024, 300);
        // At 50 per cent, 1025 gives width 512 and 767 gives height 383, both truncated. The
        // window then sits at ((1025 − 512) / 2, (767 − 383) / 2) = (256, 192). At 100 per cent it
        // takes the monitor's whole rectangle, offset included.
        QTest::newRow("half the monitor") << QSize(10, 10) << QRect(0, 0, 1025, 767) << 50
                                          << QRect(256, 192, 512, 383);
        QTest::newRow("whole monitor") << QSize(10, 10) << QRect(100, 50, 800, 600) << 100
                                       << QRect(100, 50, 800, 600);
    }
    void centrado()
    {
        QFETCH(QSize, ventana);
        QFETCH(QRect, monitor);
        QFETCH(int, porcentaje);
        QFETCH(QRect, esperado);
        QCOMPARE(RectCentrado(ventana, monitor, porcentaje), esperado);
    }

    void centrarVentana()
    {
        QWidget w;
        w.resize(300, 200);
        w.setWindowState(Qt::WindowMaximized);
        // With 0 the window keeps its 300x200 size. It leaves the maximised state and is centred
        // on its own screen.
        CentrarEnMonitor(&w, 0);
        QVERIFY(!(w.windowState() & Qt::WindowMaximized));
        const QRect m = w.screen()->geometry();
        QCOMPARE(w.pos(), QPoint(m.left() + (m.width() - 300) / 2, m.top() + (m.height() - 200) / 2));
        QCOMPARE(MonitorPrincipal(), QGuiApplication::primaryScreen());
    }

    void resaltado()
    {
        Ventana v;
        // PrepararControles hooks up focus highlighting. The window must be active before Tab can
        // move focus between controls.
        PrepararControles(&v.ventana);
        v.ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&v.ventana));
        const QColor antes = fondo(v.dos);
        v.uno->setFocus();
        QTest::keyClick(v.uno, Qt::Key_Tab);
        QVERIFY(v.dos->hasFocus());
        QCOMPARE(fondo(v.dos), ColorDiseno(ColorFoco));
        QCOMPARE(fondo(v.uno), antes);
        // Tab moves on to the read-only edit, which is not highlighted. The control just left gets
        // its own colour back.
        QTest::keyClick(v.dos, Qt::Key_Tab); // to the read-only edit: not highlighted
        QCOMPARE(fondo(v.dos), antes);
        QVERIFY(v.soloLectura->hasFocus());
        QCOMPARE(fondo(v.soloLectura), antes);
        v.anidado->setFocus();
        QCOMPARE(fondo(v.anidado), ColorDiseno(ColorFoco));
        // The focus colour leaves with the focus, also from a control disabled while it had it.
        v.anidado->setEnabled(false);
        QVERIFY(!v.anidado->hasFocus());
        QCOMPARE(fondo(v.anidado), antes);
        v.anidado->setEnabled(true);
        // A second focus-in without a focus-out (the window activated again)
        // does not take the focus colour for the control's own.
        v.dos->setFocus();
        // A second focus-in without a focus-out in between. When the focus later leaves, the edit
        // must get its own colour back, not the focus colour.
        QFocusEvent otraVez(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(v.dos, &otraVez);
        QTest::keyClick(v.dos, Qt::Key_Tab);
        QCOMPARE(fondo(v.dos), antes);
        // A new own colour given while the control has the focus shows once the focus leaves.
        v.uno->setFocus();
        // Mode 2 is applied while uno has the focus, so uno keeps the focus colour. The inactive
        // colour shows only once the focus moves to dos.
        ColorearControles(&v.ventana, 2);
        QCOMPARE(fondo(v.uno), ColorDiseno(ColorFoco));
        v.dos->setFocus();
        QCOMPARE(fondo(v.uno), ColorDiseno(ColorInactivo));
        // Back to mode 1 so the check below starts from the editable colour.
        ColorearControles(&v.ventana, 1);
        // A control disabled meanwhile keeps its colour.
        v.uno->setEnabled(false);
        // Highlighting a disabled control on entry leaves it with its editable colour.
        ResaltarAlEntrar(v.uno);
        QCOMPARE(fondo(v.uno), ColorDiseno(ColorEditable));
    }

    void numerico_data()
    {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("digits") << "12006" << "12006";
        // Only digits get through. Signs, separators, letters and blanks are all dropped.
        QTest::newRow("signs and separators") << "-1.2,3+" << "123";
        QTest::newRow("letters and blanks") << "a1 b2" << "12";
    }
    void numerico()
    {
        QFETCH(QString, tecleado);
        QFETCH(QString, esperado);
        QLineEdit e;
        // HacerNumerico is expected to reset the "tag" property from 7 to 0.
        e.setProperty("tag", 7);
        HacerNumerico(&e);
        QCOMPARE(e.property("tag").toInt(), 0);
        QTest::keyClicks(&e, tecleado);
        QCOMPARE(e.text(), esperado);
        QTest::keyClick(&e, Qt::Key_Backspace);
        // Backspace still works and removes the last digit kept.
        QCOMPARE(e.text(), esperado.chopped(1));
    }

    void editable_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<bool>("soloLectura");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("enTabulacion");
        QTest::addColumn<bool>("comboActivo");
        QTest::newRow("read-only") << 0 << true << ColorDiseno(ColorSoloLectura) << false << false;
        QTest::newRow("editable") << 1 << false << ColorDiseno(ColorEditable) << true << true;
    }
    void editable()
    {
        QFETCH(int, modo);
        QFETCH(bool, soloLectura);
        QFETCH(QColor, color);
        QFETCH(bool, enTabulacion);
        QFETCH(bool, comboActivo);
        Ventana v;
        // uno starts in the opposite state so the change made by HacerEditables is observable.
        v.uno->setReadOnly(!soloLectura);
        // Mode 0 makes controls read-only with no frame, no tab focus, a disabled combo and the
        // read-only colour. Mode 1 is the reverse. Both reach the nested edit.
        HacerEditables(&v.ventana, modo, true);
        QCOMPARE(v.uno->isReadOnly(), soloLectura);
        QCOMPARE(v.uno->hasFrame(), !soloLectura);
        QCOMPARE(fondo(v.uno), color);
        QCOMPARE(fondo(v.anidado), color);
        QCOMPARE(bool(v.uno->focusPolicy() & Qt::TabFocus), enTabulacion);
        QCOMPARE(v.memo->isReadOnly(), soloLectura);
        QCOMPARE(v.combo->isEnabled(), comboActivo);
        QCOMPARE(fondo(v.combo), color);
    }

    void editableOtroModo()
    {
        Ventana v;
        // In mode 2 the edit becomes writable while the combo is disabled.
        HacerEditable(v.uno, 2, true);
        QVERIFY(!v.uno->isReadOnly());
        HacerEditable(v.combo, 2, true);
        QVERIFY(!v.combo->isEnabled());
    }

    void colorear_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QColor>("color");
        QTest::newRow("read-only") << 0 << ColorDiseno(ColorSoloLectura);
        QTest::newRow("editable") << 1 << ColorDiseno(ColorEditable);
        QTest::newRow("inactive") << 2 << ColorDiseno(ColorInactivo);
        // An unknown mode such as 7 gives the editable colour. Every control, including the table
        // view and the nested edit, gets the same background.
        QTest::newRow("other") << 7 << ColorDiseno(ColorEditable);
    }
    void colorear()
    {
        QFETCH(int, modo);
        QFETCH(QColor, color);
        Ventana v;
        ColorearControles(&v.ventana, modo);
        for (QWidget* w : std::initializer_list<QWidget*>{v.uno, v.soloLectura, v.combo, v.memo, v.rejilla, v.anidado})
            QCOMPARE(fondo(w), color);
    }

    void panel_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QColor>("fondo");
        QTest::addColumn<QColor>("texto");
        QTest::newRow("mode 0") << 0 << ColorDiseno(0x00FFE3FF) << ColorDiseno(0x00800000);
        QTest::newRow("mode 1") << 1 << ColorDiseno(0x00FFFFFF) << ColorDiseno(0x00000080);
        // For a mode other than 0 or 1, the palette is left as it was and only bold is applied.
        QTest::newRow("other mode: bold only") << 5 << QColor() << QColor();
    }
    void panel()
    {
        QFETCH(int, modo);
        QFETCH(QColor, fondo);
        QFETCH(QColor, texto);
        QWidget panel;
        const QPalette antes = panel.palette();
        EstiloPanel(&panel, modo);
        QVERIFY(panel.font().bold());
        QCOMPARE(panel.palette().color(QPalette::Window), fondo.isValid() ? fondo : antes.color(QPalette::Window));
        QCOMPARE(panel.palette().color(QPalette::WindowText),
                 texto.isValid() ? texto : antes.color(QPalette::WindowText));
    }

    void hints_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("corto");
        QTest::addColumn<QString>("largo");
        // The part before "|" is the short hint and the part after it the long one. Without a bar
        // both are the whole text. A trailing bar gives an empty long hint.
        QTest::newRow("both parts") << "Connect|Connects to the server" << "Connect" << "Connects to the server";
        QTest::newRow("no bar") << "Connect" << "Connect" << "Connect";
        QTest::newRow("empty long part") << "Connect|" << "Connect" << QString();
    }
    void hints()
    {
        QFETCH(QString, hint);
        QFETCH(QString, corto);
        QFETCH(QString, largo);
        QCOMPARE(HintCorto(hint), corto);
        QCOMPARE(HintLargo(hint), largo);
    }

    void destino_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<QString>("esperado");
        // Text with "@" and no scheme gets "mailto:" put in front. An existing mailto prefix in
        // any case, and any URL with a scheme, are left as they are, even when they contain "@".
        // Anything over 255 characters is cut to 255.
        QTest::newRow("e-mail") << "support@zel.example" << "mailto:support@zel.example";
        QTest::newRow("e-mail already prefixed") << "MAILTO:support@zel.example" << "MAILTO:support@zel.example";
        QTest::newRow("web with at sign") << "https://zel.example/a@b" << "https://zel.example/a@b";
        QTest::newRow("ftp with at sign") << "ftp://user@zel.example" << "ftp://user@zel.example";
        QTest::newRow("web") << "http://www.zel.example" << "http://www.zel.example";
        QTest::newRow("cut at 255") << QString(300, QLatin1Char('a')) << QString(255, QLatin1Char('a'));
    }
    void destino()
    {
        QFETCH(QString, destino);
        QFETCH(QString, esperado);
        QCOMPARE(PrepararDestino(destino), esperado);
    }

    void abrirDocumento()
    {
        zel::ScriptedDialogs guion;
        // An empty target opens nothing. Otherwise the prepared target is what gets opened.
        AbrirDocumento(QString());
        QCOMPARE(guion.count(), 0);
        AbrirDocumento(QStringLiteral("support@zel.example"));
        QCOMPARE(guion.last().window, zel::ShownDialog::OpenedDocument);
        QCOMPARE(guion.last().text, QStringLiteral("mailto:support@zel.example"));
    }

    void carpetas()
    {
        zel::ScriptedDialogs guion;
        // Answers are queued in order. An empty answer makes SeleccionarDirectorio return false
        // and leave the variable unchanged.
        guion.chooseFolderNext(QStringLiteral("/srv/backups"));
        guion.chooseFolderNext(QString());
        QString carpeta = QStringLiteral("/tmp");
        QVERIFY(SeleccionarDirectorio(carpeta));
        QCOMPARE(carpeta, QStringLiteral("/srv/backups"));
        QVERIFY(!SeleccionarDirectorio(carpeta));
        QCOMPARE(carpeta, QStringLiteral("/srv/backups"));
        QCOMPARE(guion.shown()[0].window, zel::ShownDialog::FolderChoice);
    }

    void buscarCarpeta()
    {
        QWidget ventana;
        auto* edicion = new QLineEdit(&ventana);
        auto* otro = new QLineEdit(&ventana);
        (new QVBoxLayout(&ventana))->addWidget(edicion);
        ventana.layout()->addWidget(otro);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        zel::ScriptedDialogs guion;
        guion.chooseFolderNext(QStringLiteral("/srv/copies"));
        guion.chooseFolderNext(QString());
        otro->setFocus();
        // The folder chosen is written into the edit, and the edit gets the focus. When the choice
        // is cancelled the text stays but the focus still moves to the edit.
        Buscar_Carpeta(QStringLiteral("Backup folder"), QStringLiteral("/tmp"), edicion);
        QCOMPARE(edicion->text(), QStringLiteral("/srv/copies"));
        QVERIFY(edicion->hasFocus());
        otro->setFocus();
        Buscar_Carpeta(QStringLiteral("Backup folder"), QStringLiteral("/tmp"), edicion);
        QCOMPARE(edicion->text(), QStringLiteral("/srv/copies"));
        QVERIFY(edicion->hasFocus());
        QCOMPARE(guion.shown()[0].folder, QStringLiteral("/srv/copies"));
        QCOMPARE(guion.shown()[1].answer, false);
    }

    void configSesion_data()
    {
        QTest::addColumn<bool>("conDireccion");
        QTest::newRow("with the address") << true;
        QTest::newRow("without the address") << false;
    }
    void configSesion()
    {
        QFETCH(bool, conDireccion);
        tPerfilConexion perfil;
        perfil.RemoteHost = QStringLiteral("server1");
        perfil.RemoteAddress = QStringLiteral("10.1.0.25");
        perfil.RemotePort = 12014;
        perfil.RemoteService = QStringLiteral("zeladmin");
        perfil.RemoteCompression = 6;
        perfil.RemoteTrace = true;
        perfil.RemotePing = true;
        perfil.RemotePingInterval = 30;
        perfil.RemoteTimeout = 120;
        zel::RemoteSession sesion;
        const zel::RemoteSession nueva;
        // Host, address, port and service are copied only when conDireccion is true; otherwise
        // they keep a fresh RemoteSession's values. Compression, trace, ping, ping interval and
        // timeout are always copied.
        AplicarConfigSesion(sesion, conDireccion, perfil);
        QCOMPARE(sesion.RemoteHost, conDireccion ? perfil.RemoteHost : nueva.RemoteHost);
        QCOMPARE(sesion.RemoteAddress, conDireccion ? perfil.RemoteAddress : nueva.RemoteAddress);
        QCOMPARE(sesion.RemotePort, conDireccion ? perfil.RemotePort : nueva.RemotePort);
        QCOMPARE(sesion.RemoteService, conDireccion ? perfil.RemoteService : nueva.RemoteService);
        QCOMPARE(sesion.RemoteCompression, perfil.RemoteCompression);
        QCOMPARE(sesion.RemoteTrace, true);
        QCOMPARE(sesion.RemotePing, true);
        QCOMPARE(sesion.RemotePingInterval, perfil.RemotePingInterval);
        QCOMPARE(sesion.RemoteTimeout, perfil.RemoteTimeout);
    }

    void barraDegradado()
    {
        // Installs the notice form so the warning from DegradadoBarra reaches the recorder.
        InstalarFormAvisos();
        QToolBar barra;
        barra.setObjectName(QStringLiteral("TbUsuarios"));
        barra.resize(200, 30);
        zel::ScriptedDialogs guion;
        DegradadoBarra(&barra, true);
        QCOMPARE(guion.count(), 0);
        const QImage imagen = barra.grab().toImage();
        QCOMPARE(imagen.pixelColor(5, 0), ColorDiseno(ColorBarraDegradado));
        // Row y gets red 0xF4 + (195 − 0xF4) × y / 30, where 195 is 0xF4 darkened by 20 per cent
        // as in oscurecer. For y = 29 this is 244 − 47.37 = 196.63, which gives 197.
        QCOMPARE(imagen.pixelColor(5, 29).red(), Redondear(0xF4 + (195 - 0xF4) * 29 / 30.0));
        DegradadoBarra(&barra, false);
        QCOMPARE(guion.count(), 0);
        // False shows nothing. Asking again with true shows one warning that names the bar's
        // object name.
        DegradadoBarra(&barra, true);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().caption, QStringLiteral("Warning"));
        QCOMPARE(guion.last().kind, avAdvertencia);
        QCOMPARE(guion.last().text, QStringLiteral("Error: TbUsuarios.OnCustomDraw ya est\u00e1 asignado"));
    }
};

QTEST_MAIN(TstUtilidades)
#include "tst_utilidades.moc"
