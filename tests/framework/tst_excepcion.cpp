// The error reporter: classification, shown texts, the log's bytes and its retries.
#include "core/FileError.h"
#include "core/FormatosPrograma.h"
#include "engine/EngineError.h"
#include "framework/Aplicacion.h"
#include "framework/Excepcion.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/NombresSistema.h"
#include "framework/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <system_error>

namespace {

// Wraps an EngineError with a fixed message in an exception_ptr, so that data rows can carry it
// and rethrow it later.
std::exception_ptr motor(int codigo)
{
    return std::make_exception_ptr(zel::EngineError(codigo, QStringLiteral("Engine message")));
}

// Returns an empty array when the log does not exist, so every contains check on it is false.
QByteArray leerFichero(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Throws from inside event() for QEvent::User. excepcionEnEvento expects the error to be reported
// and logged under the application made in main.
class Lanzador : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Thrown from an event handler");
        return QObject::event(e);
    }
};

} // namespace

// The temporary folder lasts for the whole run, and init points the log path at a fresh file
// inside it before each test.
class TstExcepcion : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    QString log;

private slots:
    void initTestCase()
    {
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarFormAvisos();
    }

    void init()
    {
        log = carpeta.filePath(QStringLiteral("Prueba_errores.txt"));
        // Removing the file before each test means the content checks see only that test's
        // entries. The global reporter is pointed at the same file, for the free Informar calls.
        QFile::remove(log);
        ExcepcionGlobal()->PonerFicheroLog(log);
    }

    void textos_data()
    {
        QTest::addColumn<std::exception_ptr>("excepcion");
        QTest::addColumn<int>("errnoAntes");
        QTest::addColumn<int>("clase");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("cuerpo");
        const QString tabla11280 = QStringLiteral(
            "The connection to the database server cannot be established due to one of these reasons:\r\r"
            "* The server is not running.\r* The server is not active.\r"
            "* Incorrect IP address or incorrect connection port.\r\r"
            "To get more information, please check the program help about Connecting to the Server.");
        // Engine codes that have their own text get the message, a blank line and that text. Other
        // codes get " with the error code N", with a leading space. An engine error with code 0 is
        // classified as a data-access error.
        QTest::newRow("engine, in the table") << motor(11280) << 0 << int(ceMotor) << 11280
                                              << QStringLiteral("Engine message\r\r") + tabla11280;
        QTest::newRow("engine, lost connection")
            << motor(11276) << 0 << int(ceMotor) << 11276
            << "Engine message\r\rThe connection to the database server has been lost.";
        QTest::newRow("engine, record locked (10258)")
            << motor(10258) << 0 << int(ceMotor) << 10258
            << "Engine message\r\rThis record is being modified by another user";
        QTest::newRow("engine, not in the table") << motor(11285) << 0 << int(ceMotor) << 11285
                                                  << "Engine message\r\r with the error code 11285";
        QTest::newRow("engine, data-access only code") << motor(8709) << 0 << int(ceMotor) << 8709
                                                       << "Engine message\r\r with the error code 8709";
        QTest::newRow("engine, no code: data access") << motor(0) << 0 << int(ceBaseDatos) << 0 << "Engine message";
        // Data-access codes are looked up in their own texts (8709, 10501). A code known only to
        // the engine, 11013, falls back to the generic code line.
        QTest::newRow("data access, in its table")
            << std::make_exception_ptr(tErrorBaseDatos(QStringLiteral("Field message"), 8709)) << 0
            << int(ceBaseDatos) << 8709 << "Field message\r\rRecord not found";
        QTest::newRow("data access, 10501")
            << std::make_exception_ptr(tErrorBaseDatos(QStringLiteral("Field message"), 10501)) << 0
            << int(ceBaseDatos) << 10501 << "Field message\r\rYou are not authorized to modify the database";
        QTest::newRow("data access, engine-only code")
            << std::make_exception_ptr(tErrorBaseDatos(QStringLiteral("Field message"), 11013)) << 0
            << int(ceBaseDatos) << 11013 << "Field message\r\r with the error code 11013";
        QTest::newRow("data access, no code")
            << std::make_exception_ptr(tErrorBaseDatos(QStringLiteral("Field 'x' not found"))) << 0
            << int(ceBaseDatos) << 0 << "Field 'x' not found";
        QTest::newRow("input/output with code")
            << std::make_exception_ptr(tErrorEntradaSalida(QStringLiteral("File access denied"), 5)) << 0
            << int(ceGeneral) << 5 << "File access denied\r\r with the error code 5";
        // With a plain std::exception, errno supplies the code, but 2 counts as no code. A
        // FileError ignores errno and uses only its own code, and a system_error uses its code and
        // its what() text.
        QTest::newRow("general, last error 2 counts as none")
            << std::make_exception_ptr(std::runtime_error("Plain failure")) << 2 << int(ceGeneral) << 0
            << "Plain failure";
        QTest::newRow("general, last error 13")
            << std::make_exception_ptr(std::runtime_error("Plain failure")) << 13 << int(ceGeneral) << 13
            << "Plain failure\r\r with the error code 13";
        QTest::newRow("file error without a system code, a stale errno ignored")
            << std::make_exception_ptr(zel::FileError(QStringLiteral("Cannot write the options file"),
                                                      QStringLiteral("/x/y.opc")))
            << 13 << int(ceGeneral) << 0 << "Cannot write the options file";
        QTest::newRow("file error with the code of its failure")
            << std::make_exception_ptr(zel::FileError(QStringLiteral("Cannot write the options file"),
                                                      QStringLiteral("/x/y.opc"), 28))
            << 2 << int(ceGeneral) << 28 << "Cannot write the options file\r\r with the error code 28";
        QTest::newRow("system error with its code")
            << std::make_exception_ptr(std::system_error(13, std::generic_category(), "open")) << 0 << int(ceGeneral)
            << 13 << QString::fromLocal8Bit(std::system_error(13, std::generic_category(), "open").what()) +
                         QStringLiteral("\r\r with the error code 13");
        // A thrown value that is not a std::exception, here an int, becomes "Unknown exception"
        // with code 0.
        QTest::newRow("general, nothing thrown of a known type") << std::make_exception_ptr(42) << 0
                                                                  << int(ceGeneral) << 0 << "Unknown exception";
    }
    void textos()
    {
        QFETCH(std::exception_ptr, excepcion);
        QFETCH(int, errnoAntes);
        QFETCH(int, clase);
        QFETCH(int, codigo);
        QFETCH(QString, cuerpo);
        zel::ScriptedDialogs guion;
        tExcepcion reporter;
        reporter.PonerFicheroLog(log);
        // errno is set again before Informar because it is read during classification, and the
        // calls in between may change it.
        errno = errnoAntes;
        reporter.Clasificar(excepcion, QString());
        QCOMPARE(int(reporter.clase()), clase);
        QCOMPARE(reporter.codigo(), codigo);
        QCOMPARE(reporter.TextoError(), QStringLiteral("The following error has occurred:\r\r") + cuerpo);
        errno = errnoAntes;
        reporter.Informar(excepcion);
        // HayError is false once Informar has finished.
        QVERIFY(!reporter.HayError());
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().caption, QStringLiteral("Error"));
        QCOMPARE(guion.last().kind, avError);
        QCOMPARE(guion.last().text, QStringLiteral("The following error has occurred:\r\r") + cuerpo);
        const QByteArray escrito = leerFichero(log);
        // The log has an error-code line exactly when the code is non-zero, and has no
        // caller-message line when none was passed.
        QCOMPARE(escrito.contains("C\xF3" "digo de Error: "), codigo != 0);
        QVERIFY(!escrito.contains("Mensaje de usuario"));
    }

    void mensajeDelLlamador()
    {
        zel::ScriptedDialogs guion;
        // The caller's message opens the shown text, followed by a blank line. In the log it gets
        // its own line, which ends in \r\r\n.
        Informar(motor(11280), QStringLiteral("Repair Table: BdRedUsuarios"));
        QVERIFY(guion.last().text.startsWith(QStringLiteral("Repair Table: BdRedUsuarios\r\rEngine message\r\r")));
        QVERIFY(leerFichero(log).contains("\r\nMensaje de usuario: Repair Table: BdRedUsuarios\r\r\n"));
    }

    void bytesDelLog()
    {
        tExcepcion reporter;
        // The message contains an embedded \r and non-ASCII characters. The expected bytes show
        // one byte per character and the \r kept inside the line, while each entry line ends in
        // \r\n.
        reporter.Clasificar(std::make_exception_ptr(tErrorBaseDatos(QStringLiteral("L\u00ednea uno\rdos \u20ac"), 9729)),
                            QString());
        const QDateTime momento(QDate(2007, 3, 21), QTime(10, 15));
        // The header prints the date as 21/03/2007 under the d.M.yy system format. fechaDelLog
        // shows that a month-first format gives 03/21/2007 and that midnight drops the time.
        NormalizarFormatos(QStringLiteral("d.M.yy"), QStringLiteral("H:mm"));
        const QByteArray cabecera = "***** 21/03/2007 10:15   Pc: " + NombreEquipo().toLocal8Bit() + ", Usuario: " +
                                    NombreUsuarioWindows().toLocal8Bit() + "\r\n";
        QCOMPARE(reporter.EntradaLog(QStringLiteral("Own message\r"), momento),
                 cabecera + "Mensaje de usuario: Own message\r\r\n"
                            "L\xEDnea uno\rdos \x80\r\n"
                            "C\xF3" "digo de Error: 9729\r\n");
        // With no caller message, the "Mensaje de usuario" line is left out entirely.
        QCOMPARE(reporter.EntradaLog(QString(), momento), cabecera + "L\xEDnea uno\rdos \x80\r\nC\xF3" "digo de Error: 9729\r\n");
    }

    void fechaDelLog_data()
    {
        QTest::addColumn<QString>("fechaSistema");
        QTest::addColumn<QString>("horaSistema");
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<QByteArray>("primeraLinea");
        QTest::newRow("day first") << "d.M.yy" << "H:mm" << QTime(9, 5) << QByteArray("***** 21/03/2007 09:05   Pc: ");
        QTest::newRow("month first") << "M/d/yy" << "HH:mm" << QTime(17, 5) << QByteArray("***** 03/21/2007 17:05   Pc: ");
        QTest::newRow("midnight: no time") << "d.M.yy" << "H:mm" << QTime(0, 0) << QByteArray("***** 21/03/2007   Pc: ");
    }
    void fechaDelLog()
    {
        QFETCH(QString, fechaSistema);
        QFETCH(QString, horaSistema);
        QFETCH(QTime, hora);
        QFETCH(QByteArray, primeraLinea);
        NormalizarFormatos(fechaSistema, horaSistema);
        tExcepcion reporter;
        QVERIFY(reporter.EntradaLog(QString(), QDateTime(QDate(2007, 3, 21), hora)).startsWith(primeraLinea));
        // Restores the day-first formats so that later tests see the same header layout.
        NormalizarFormatos(QStringLiteral("d.M.yy"), QStringLiteral("H:mm"));
    }

    // Without Clasificar, an entry is only the header line followed by a blank line, so it holds
    // exactly two \r\n.
    void logSinClasificar()
    {
        tExcepcion reporter;
        reporter.PonerFicheroLog(log);
        reporter.GrabarLog(QString());
        const QByteArray escrito = leerFichero(log);
        QVERIFY(escrito.startsWith("***** "));
        QVERIFY(escrito.endsWith("\r\n\r\n"));
        QCOMPARE(escrito.count("\r\n"), 2);
    }

    // Entries are appended to the log in the order they are reported.
    void seAnade()
    {
        zel::ScriptedDialogs guion;
        Informar(motor(11276));
        Informar(motor(11287));
        const QByteArray escrito = leerFichero(log);
        QCOMPARE(escrito.count("***** "), 2);
        QVERIFY(escrito.indexOf("11276") < escrito.indexOf("11287"));
    }

    void nombreDelLog_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("nombre");
        // Drops the folder and the extension, keeps the first letter in capitals, lowercases the
        // rest (accented letters included), and appends _errores.txt.
        QTest::newRow("windows name") << "AdminEmpleadosZel.exe" << "Adminempleadoszel_errores.txt";
        QTest::newRow("no extension") << "/opt/zel/AdminEmpleadosZel" << "Adminempleadoszel_errores.txt";
        QTest::newRow("accented capitals") << QStringLiteral("\u00c1RBOL\u00d1.exe")
                                           << QStringLiteral("\u00c1rbol\u00f1_errores.txt");
    }
    void nombreDelLog()
    {
        QFETCH(QString, programa);
        QFETCH(QString, nombre);
        QCOMPARE(NombreFicheroLog(programa), nombre);
    }

    // The log path is a folder, so every attempt fails.
    void reintentos_data()
    {
        QTest::addColumn<QList<bool>>("respuestas");
        QTest::addColumn<int>("preguntas");
        QTest::newRow("No at once") << QList<bool>{false} << 1;
        QTest::newRow("Yes, then No") << QList<bool>{true, false} << 2;
        // After two Yes answers the third attempt fails with no question asked, so at most two
        // questions appear and the third queued answer is never used.
        QTest::newRow("Yes twice: three attempts") << QList<bool>{true, true, true} << 2;
    }
    void reintentos()
    {
        QFETCH(QList<bool>, respuestas);
        QFETCH(int, preguntas);
        const QString bloqueado = carpeta.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(bloqueado));
        zel::ScriptedDialogs guion;
        for (bool r : respuestas)
            guion.answerNext(r);
        tExcepcion reporter;
        reporter.PonerFicheroLog(bloqueado);
        reporter.Informar(motor(11280));
        QCOMPARE(guion.count(), 1 + preguntas);
        // The error notice comes first, and each failed write is then followed by its retry
        // question.
        QCOMPARE(guion.shown()[0].window, zel::ShownDialog::Notice);
        for (int i = 1; i <= preguntas; ++i) {
            QCOMPARE(guion.shown()[i].window, zel::ShownDialog::PlainQuestion);
            QCOMPARE(guion.shown()[i].caption, QStringLiteral("Writing error message to file"));
            QCOMPARE(guion.shown()[i].text,
                     QStringLiteral("Cannot write to the error messages file.?Do you want to retry once more?"));
        }
    }

    // Reporting through a std::exception reference still classifies the EngineError by its code,
    // 11287.
    void informarPorReferencia()
    {
        zel::ScriptedDialogs guion;
        try {
            throw zel::EngineError(11287, QStringLiteral("Login failed"));
        } catch (const std::exception& e) {
            Informar(e, QStringLiteral("Could not log in"));
        }
        QCOMPARE(guion.last().text,
                 QStringLiteral("Could not log in\r\rLogin failed\r\rThe connection to the database server cannot be "
                                "established due to incorrect user name or password."));
    }

    void excepcionEnEvento()
    {
        zel::ScriptedDialogs guion;
        Lanzador lanzador;
        QEvent evento(QEvent::User);
        // sendEvent calls event() directly. The thrown error ends up reported once, with the
        // generic heading, and logged.
        QCoreApplication::sendEvent(&lanzador, &evento);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text,
                 QStringLiteral("The following error has occurred:\r\rThrown from an event handler"));
        QVERIFY(leerFichero(log).contains("Thrown from an event handler\r\n"));
    }
};

// The tests run under the program's own application class instead of QTEST_MAIN's default one.
int main(int argc, char** argv)
{
    zel::Aplicacion app(argc, argv);
    TstExcepcion prueba;
    return QTest::qExec(&prueba, argc, argv);
}
#include "tst_excepcion.moc"
