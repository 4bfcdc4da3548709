// Fitting and placement on a small primary monitor beside a larger second one.
#include "framework/FormAvisos.h"
#include "framework/FormBase.h"
#include "framework/Idioma.h"
#include "framework/Monitores.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

// A form with one label at a fixed place. The name decides whether it is treated as the main
// window: "FormPrincipal" is never rescaled.
class TFormGrande : public tFormBase {
    Q_OBJECT
public:
    explicit TFormGrande(const QSize& tamano, const QString& nombre = QStringLiteral("FormGrande"))
    {
        setObjectName(nombre);
        etiqueta = new QLabel(QStringLiteral("Texto"), this);
        etiqueta->setGeometry(100, 50, 300, 20);
        // The size is set before Construir, so the fitting inside Construir works from the
        // requested size.
        resize(tamano);
        Construir();
    }
    QLabel* etiqueta;
};

class TstMonitores : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Construir needs an active style, a translation table and the notice form. The two checks
        // confirm that main really set up the two monitors from its configuration.
        PonerEstiloActivo(true);
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarFormAvisos();
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(MonitorPrincipal()->geometry(), QRect(0, 0, 640, 480));
    }
    // Clears the main window after each test, so later forms and notices fall back to the primary
    // monitor.
    void cleanup() { PonerVentanaPrincipal(nullptr); }

    void reescalaEnMonitorPequeno()
    {
        TFormGrande f(QSize(1000, 700));
        // On the 640x480 primary, a 1000x700 form is scaled to 44 per cent, giving 440x308. The
        // label scales by the same figure: (100,50,300,20) becomes (44,22,132,9), where 20 × 0.44
        // = 8.8 rounds to 9.
        QCOMPARE(f.escalaAplicada(), 44);
        QCOMPARE(f.size(), QSize(440, 308));
        QCOMPARE(f.etiqueta->geometry(), QRect(44, 22, 132, 9));
    }

    void ventanaPrincipalNoSeReescala()
    {
        TFormGrande f(QSize(1000, 700), QStringLiteral("FormPrincipal"));
        // The main window keeps its size and scale 100 even though it does not fit the primary
        // monitor.
        QCOMPARE(f.escalaAplicada(), 100);
        QCOMPARE(f.size(), QSize(1000, 700));
    }

    void monitorDeLaVentanaPrincipal()
    {
        TFormGrande principal(QSize(600, 400), QStringLiteral("FormPrincipal"));
        // The main window is placed on the second monitor and shown, so new forms follow it there.
        principal.setScreen(QGuiApplication::screens().at(1));
        principal.move(700, 100);
        principal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&principal));
        PonerVentanaPrincipal(&principal);
        TFormGrande f(QSize(1200, 900));
        QCOMPARE(f.screen(), QGuiApplication::screens().at(1));
        // On the 1024x768 second monitor, the 1200x900 form is shrunk to 922x691 while its scale
        // stays 100, so its contents are not rescaled.
        QCOMPARE(f.size(), QSize(922, 691));
        QCOMPARE(f.escalaAplicada(), 100);
    }

    void avisoEnElMonitorDeLaVentanaPrincipal()
    {
        TFormGrande principal(QSize(600, 400), QStringLiteral("FormPrincipal"));
        principal.setScreen(QGuiApplication::screens().at(1));
        principal.move(700, 100);
        principal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&principal));
        PonerVentanaPrincipal(&principal);
        QRect donde;
        // The notice is modal and MostrarAviso does not return until it closes. This zero-delay
        // timer runs inside that modal loop, records where the notice sits and closes it. If no
        // modal widget is found, donde stays empty and the comparison below fails.
        QTimer::singleShot(0, this, [&] {
            QWidget* aviso = QApplication::activeModalWidget();
            if (!aviso)
                return;
            donde = aviso->geometry();
            aviso->close();
        });
        MostrarAviso(QString(), QStringLiteral("On the second monitor"), avInformacion);
        const QRect segundo = QGuiApplication::screens().at(1)->geometry();
        // Expects the notice centred on the second monitor, where the main window is.
        QCOMPARE(donde.topLeft(), QPoint(segundo.left() + (segundo.width() - donde.width()) / 2,
                                         segundo.top() + (segundo.height() - donde.height()) / 2));
    }

    void avisoConVentanaPrincipalMinimizada()
    {
        TFormGrande principal(QSize(600, 400), QStringLiteral("FormPrincipal"));
        principal.setScreen(QGuiApplication::screens().at(1));
        // A minimised main window does not pull the notice to its monitor. The notice is centred
        // on the 640x480 primary instead.
        principal.showMinimized();
        PonerVentanaPrincipal(&principal);
        QRect donde;
        QTimer::singleShot(0, this, [&] {
            QWidget* aviso = QApplication::activeModalWidget();
            if (!aviso)
                return;
            donde = aviso->geometry();
            aviso->close();
        });
        MostrarAviso(QString(), QStringLiteral("On the primary monitor"), avInformacion);
        QCOMPARE(donde.topLeft(), QPoint((640 - donde.width()) / 2, (480 - donde.height()) / 2));
    }
};

// Writes an offscreen platform configuration with two monitors and starts QApplication on it. The
// file name carries the process id so separate runs do not share it. Failing to write it ends the
// program with 2.
int main(int argc, char** argv)
{
    // Two monitors: a small primary one and a larger one to its right.
    const QString config = QDir::temp().filePath(QStringLiteral("zel_tst_monitores_%1.json").arg(QCoreApplication::applicationPid()));
    {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false, "screens": [
            {"name": "Primary", "x": 0, "y": 0, "width": 640, "height": 480, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "Second", "x": 640, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    const QByteArray plataforma = "offscreen:configfile=" + config.toLocal8Bit();
    // The "-platform" option is added to a copy of the arguments, because it must reach
    // QApplication at construction. qExec gets the original argc and argv, so it never sees that
    // option.
    QList<char*> argumentos(argv, argv + argc);
    char opcion[] = "-platform";
    argumentos << opcion << const_cast<char*>(plataforma.constData());
    int n = int(argumentos.size());
    QApplication app(n, argumentos.data());
    TstMonitores prueba;
    const int resultado = QTest::qExec(&prueba, argc, argv);
    // The configuration file is removed only after all tests have run.
    QFile::remove(config);
    return resultado;
}
#include "tst_monitores.moc"
