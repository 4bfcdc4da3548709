// Reading the console's error log from its end and the lines of the server's
// log: well-formed entries, damaged bytes, cut entries, empty and huge files.
#include "framework/LecturaLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one entry as the console writes it. The header is "***** ", the date, three spaces, "Pc:
// ", the machine, ", Usuario: " and the user, ending in CR LF. The text follows, also ending in CR
// LF.
QByteArray entrada(const QByteArray& fecha, const QByteArray& pc, const QByteArray& usuario, const QByteArray& texto)
{
    return "***** " + fecha + "   Pc: " + pc + ", Usuario: " + usuario + "\r\n" + texto + "\r\n";
}

// Truncates first, so a path written twice holds only the last bytes.
void escribir(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Lets QList<tEntradaLog> be used as a QTest data column.
Q_DECLARE_METATYPE(QList<tEntradaLog>)

class TstLecturaLog : public QObject {
    Q_OBJECT

private slots:
    void errores_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cortado");
        QTest::addColumn<QList<tEntradaLog>>("esperado");

        // The text holds CR CR LF, which the expected result turns into two line breaks: a lone CR
        // and a CR LF each become one "\n". Byte 0xF3 is decoded as Windows-1252. The entry
        // written last in the file is expected first.
        const QByteArray dos = entrada("21/03/2007 10:15", "PC1", "ana", "Mensaje de usuario: Backup\r\r\nDisco lleno\r\nC\xF3" "digo de Error: 28") +
                               entrada("22/03/2007", "PC2", "luis", "Fallo \x80 de red");
        QTest::newRow("empty file") << QByteArray() << false << QList<tEntradaLog>{};
        QTest::newRow("entries newest first, Windows-1252")
            << dos << false
            << QList<tEntradaLog>{{u"22/03/2007"_s, u"luis"_s, u"PC2"_s, u"Fallo \u20ac de red"_s},
                                  {u"21/03/2007 10:15"_s, u"ana"_s, u"PC1"_s,
                                   u"Mensaje de usuario: Backup\n\nDisco lleno\nC\u00f3digo de Error: 28"_s}};
        // NUL and the bytes 0x81 and 0x9D, which Windows-1252 leaves undefined, each become
        // U+FFFD.
        QTest::newRow("undefined and NUL bytes")
            << entrada("01/01/2020", "PC\x81", "u", QByteArray("a\0b\x9d", 4)) << false
            << QList<tEntradaLog>{{u"01/01/2020"_s, u"u"_s, u"PC\ufffd"_s, u"a\ufffdb\ufffd"_s}};
        // The final header is cut after "Pc: P". It still yields an entry with the date and
        // machine "P" but an empty user and message, and as the last entry in the file it comes
        // first.
        QTest::newRow("last entry cut short")
            << entrada("01/01/2020", "PC", "u", "uno") + "***** 02/01/2020   Pc: P" << false
            << QList<tEntradaLog>{{u"02/01/2020"_s, {}, u"P"_s, {}}, {u"01/01/2020"_s, u"u"_s, u"PC"_s, u"uno"_s}};
        // A header not in the usual shape keeps the whole rest of its line as the date, with empty
        // user and machine.
        QTest::newRow("header of another shape")
            << QByteArray("***** something odd\r\ntext\r\n") << false
            << QList<tEntradaLog>{{u"something odd"_s, {}, {}, u"text"_s}};
        // Text before the first header is kept as an entry with only a message. Being the oldest,
        // it comes last.
        QTest::newRow("stray text before the first entry kept")
            << "garbage\r\n" + entrada("01/01/2020", "PC", "u", "uno") << false
            << QList<tEntradaLog>{{u"01/01/2020"_s, u"u"_s, u"PC"_s, u"uno"_s}, {{}, {}, {}, u"garbage"_s}};
        // With cortado true, the text before the first header is taken as the tail of an entry cut
        // by the read and is dropped.
        QTest::newRow("read from the middle: the cut entry left out")
            << "rest of an entry\r\n" + entrada("01/01/2020", "PC", "u", "uno") << true
            << QList<tEntradaLog>{{u"01/01/2020"_s, u"u"_s, u"PC"_s, u"uno"_s}};
        // Stars start an entry only at the beginning of a line. Inside a line they stay part of
        // the message.
        QTest::newRow("stars inside a line are text")
            << entrada("01/01/2020", "PC", "u", "a ***** b") << false
            << QList<tEntradaLog>{{u"01/01/2020"_s, u"u"_s, u"PC"_s, u"a ***** b"_s}};
    }
    void errores()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cortado);
        QFETCH(QList<tEntradaLog>, esperado);
        // Each of the four fields is compared on its own so a failure names the field that
        // differs.
        const QList<tEntradaLog> leidas = AnalizarLogErrores(bytes, cortado);
        QCOMPARE(leidas.size(), esperado.size());
        for (qsizetype i = 0; i < leidas.size(); ++i) {
            QCOMPARE(leidas[i].fecha, esperado[i].fecha);
            QCOMPARE(leidas[i].usuario, esperado[i].usuario);
            QCOMPARE(leidas[i].equipo, esperado[i].equipo);
            QCOMPARE(leidas[i].mensaje, esperado[i].mensaje);
        }
    }

    void ficheroAusenteOVacio()
    {
        QTemporaryDir dir;
        // A file that does not exist gives no entries and no error text.
        tLecturaLog ausente = LeerLogErrores(dir.filePath(u"no.txt"_s));
        QVERIFY(ausente.entradas.isEmpty());
        QVERIFY(ausente.error.isEmpty());
        escribir(dir.filePath(u"vacio.txt"_s), {});
        tLecturaLog vacio = LeerLogErrores(dir.filePath(u"vacio.txt"_s));
        QVERIFY(vacio.entradas.isEmpty());
        QVERIFY(!vacio.recortado);
        QVERIFY(vacio.error.isEmpty());
    }

    // A huge log whose head is 50 MB of zero bytes (a sparse file): reading it
    // whole would give a stray entry of them; only the end is read.
    void logEnormeLeidoDesdeElFinal()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(u"enorme.txt"_s);
        QByteArray cola;
        for (int i = 0; i < 100; ++i)
            cola += entrada("01/01/2020", "PC", "u", "entrada " + QByteArray::number(i));
        {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 50 << 20 is 52,428,800 bytes. Resizing and then seeking to the end leaves that whole
            // head as zero bytes before the 100 entries.
            QVERIFY(f.resize(50 << 20));
            QVERIFY(f.seek(50 << 20));
            f.write(cola);
        }
        // The budget covers the 100 entries plus 1000 zero bytes. Those bytes come before any
        // header, so they are dropped as a cut entry and exactly 100 remain. recortado is set
        // because the head was not read.
        const tLecturaLog lectura = LeerLogErrores(ruta, cola.size() + 1000);
        QVERIFY(lectura.recortado);
        QCOMPARE(lectura.entradas.size(), 100);
        QCOMPARE(lectura.entradas.first().mensaje, u"entrada 99"_s);
        QCOMPARE(lectura.entradas.last().mensaje, u"entrada 0"_s);

        // The budget cuts inside an entry: the cut one is left out, none is shown partly.
        const tLecturaLog corta = LeerLogErrores(ruta, cola.size() / 2 + 7);
        QVERIFY(corta.recortado);
        QVERIFY(corta.entradas.size() < 100);
        QVERIFY(corta.entradas.size() >= 49);
        for (const tEntradaLog& e : corta.entradas)
            QVERIFY2(!e.fecha.isEmpty() && e.mensaje.startsWith(u"entrada "_s), qPrintable(e.mensaje));
    }

    void servidor()
    {
        // A dated line has an ISO timestamp, a space and the message. The "T" becomes a space in
        // fecha. An undated line keeps the whole text as its message with an empty date. The
        // entries come back in reverse order, last line first.
        const QList<tEntradaLog> leidas = AnalizarLogServidor(
            {u"2026-12-12T10:00:00.000 Server started"_s, u"not a dated line"_s,
             u"2026-12-12T10:00:05.123 admin from 127.0.0.1 added the user ana"_s});
        QCOMPARE(leidas.size(), 3);
        QCOMPARE(leidas[0].fecha, u"2026-12-12 10:00:05.123"_s);
        QCOMPARE(leidas[0].mensaje, u"admin from 127.0.0.1 added the user ana"_s);
        QCOMPARE(leidas[1].fecha, QString());
        QCOMPARE(leidas[1].mensaje, u"not a dated line"_s);
        QCOMPARE(leidas[2].mensaje, u"Server started"_s);
        QVERIFY(AnalizarLogServidor({}).isEmpty());

        // The server's escapes stay as written; a control character left in a
        // line (an older log) shows as an escape, and the line stays one entry.
        const QList<tEntradaLog> escapadas = AnalizarLogServidor(
            {u"2026-12-12T10:00:06.000 Login of x\\n2020-01-01T00:00:00.000 Server stopped refused"_s,
             u"2026-12-12T10:00:07.000 Login of a\rb\u0000c\u2028d refused"_s});
        QCOMPARE(escapadas.size(), 2);
        QCOMPARE(escapadas[1].mensaje, u"Login of x\\n2020-01-01T00:00:00.000 Server stopped refused"_s);
        QCOMPARE(escapadas[0].fecha, u"2026-12-12 10:00:07.000"_s);
        QCOMPARE(escapadas[0].mensaje, u"Login of a\\rb\\0c\\u2028d refused"_s);
    }
};

QTEST_GUILESS_MAIN(TstLecturaLog)
#include "tst_lectura_log.moc"
