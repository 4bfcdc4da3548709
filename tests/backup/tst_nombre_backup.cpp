// Archive names, sealed titles and what a title tells about who made the archive.
#include "backup/core/NombreBackup.h"

#include "core/Cp1252.h"
#include "core/CryptoTwofish.h"

#include <QTest>

class TstNombreBackup : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a date with the archive name expected for it; month and day always take two
    // digits, so 1 January 2027 gives 2027-01-01.
    void nombre_data()
    {
        QTest::addColumn<QDate>("fecha");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("the designs' example") << QDate(2016, 7, 13)
                                              << "Backup Admin ZEL Employees 4.10 2016-07-13.bck";
        QTest::newRow("first of the year") << QDate(2027, 1, 1) << "Backup Admin ZEL Employees 4.10 2027-01-01.bck";
        QTest::newRow("end of the year") << QDate(1999, 12, 31) << "Backup Admin ZEL Employees 4.10 1999-12-31.bck";
    }
    // Runs once per row of nombre_data, fetching that row's date and its expected name.
    void nombre()
    {
        QFETCH(QDate, fecha);
        QFETCH(QString, nombre);
        QCOMPARE(Nombre_Fichero_Backup(fecha), nombre);
    }

    // The title is the name enciphered, byte for byte as long, and deciphers back.
    void titulo_sellado()
    {
        const QString nombre = Nombre_Fichero_Backup(QDate(2016, 7, 13));
        const QByteArray titulo = Sellar_Titulo(nombre);
        QCOMPARE(titulo.size(), nombre.size());
        // A title equal to the plain Latin-1 bytes of the name would mean nothing was enciphered.
        QVERIFY(titulo != nombre.toLatin1());
        QCOMPARE(Descifrar_Titulo(titulo), nombre);
        // Deciphering directly with Desencripta and ClaveEncriptadora must agree with
        // Descifrar_Titulo, so both rely on the same key.
        const std::string directo = Desencripta(titulo.toStdString(), ClaveEncriptadora());
        QCOMPARE(QByteArray::fromStdString(directo), nombre.toLatin1());
        // Another key does not give the name back.
        const std::string ajeno = Encripta(nombre.toStdString(), "another key");
        QVERIFY(Descifrar_Titulo(QByteArray::fromStdString(ajeno)) != nombre);
    }

    void origen_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("origen");
        QTest::addColumn<bool>("completo");
        // The enum values are stored as int because the column is declared int, and origen
        // compares them the same way.
        const int programa = int(tOrigenBackup::Programa);
        const int personal = int(tOrigenBackup::Personal);
        const int ajeno = int(tOrigenBackup::Ajeno);
        QTest::newRow("this program") << "Backup Admin ZEL Employees 4.10 2016-07-13.bck" << programa << true;
        QTest::newRow("an older version") << "Backup Admin ZEL Employees 3.02 2009-01-31.bck" << programa << true;
        QTest::newRow("the Personal edition") << "Backup ZEL Employees 4.10 2016-07-13.bck" << personal << true;
        // From here on, no row has .bck exactly once and only at the end, so none is a complete
        // title, even where the program is recognised.
        QTest::newRow("program name without extension") << "Backup Admin ZEL Employees 4.10" << programa << false;
        QTest::newRow("extension twice") << "Backup Admin ZEL Employees.bck 2016.bck" << programa << false;
        QTest::newRow("extension inside") << "Backup Admin ZEL Employees.bck.old" << programa << false;
        // Matching is case-sensitive: the lower-case name counts as another program, even though
        // its ending is whole.
        QTest::newRow("other case is another program") << "backup admin zel employees 4.10.bck" << ajeno << true;
        QTest::newRow("empty title") << "" << ajeno << false;
        QTest::newRow("noise") << "\x01\x02garbage" << ajeno << false;
    }
    // Origin and completeness are checked separately, so a title can name this program and still
    // be incomplete.
    void origen()
    {
        QFETCH(QString, texto);
        QFETCH(int, origen);
        QFETCH(bool, completo);
        QCOMPARE(int(Origen_Backup(texto)), origen);
        QCOMPARE(Titulo_Completo(texto), completo);
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TstNombreBackup)
#include "tst_nombre_backup.moc"
