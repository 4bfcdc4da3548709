// The language database on the engine, and start-up without it.
#include "core/Avisos.h"
#include "core/ErrorReporter.h"
#include "core/Programa.h"
#include "engine/LanguageDatabase.h"
#include "framework/Aplicacion.h"
#include "framework/FormBase.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// A minimal form for the translation tests. Rows whose first column is TFormIdioma apply to it,
// and the button's object name BtnAceptar is the second key. The button's own caption is what
// remains when no translation applies.
class TFormIdioma : public tFormBase {
    Q_OBJECT
public:
    TFormIdioma()
    {
        setObjectName(QStringLiteral("FormIdioma"));
        boton = new QPushButton(QStringLiteral("&Aceptar"), this);
        boton->setObjectName(QStringLiteral("BtnAceptar"));
        // Called last, once the button exists, so the translation done during construction finds
        // it. The tests read the translated caption and title straight after the constructor
        // returns.
        Construir();
    }
    // Owned by the form through its Qt parent, so the tests only read it and never delete it.
    QPushButton* boton;
};

class TstIdioma : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;

    // FicheroIdioma is derived from this executable path. As the fichero test shows, the name
    // "AdminEmpleadosZel" becomes "AdminEmpleadosZel_eng.dat" in the same temporary folder.
    QString programa() const { return carpeta.filePath(QStringLiteral("AdminEmpleadosZel")); }

    // Written by the same routine that builds the shipped language database.
    void crearBaseIdioma(const QList<QStringList>& filas)
    {
        // A row given with only three strings gets a null QVariant as its translation.
        // nulaEnElMotor relies on this to store an untranslated field.
        QList<zel::TranslationRow> filasMotor;
        for (const QStringList& f : filas)
            filasMotor.append({f[0], f[1], f[2], f.size() > 3 ? QVariant(f[3]) : QVariant()});
        zel::writeLanguageDatabase(FicheroIdioma(), filasMotor);
    }

private slots:
    // Points the program path into the temporary folder before any test runs, so every database
    // written or looked for lives there. cleanupTestCase clears it again.
    void initTestCase() { zel::setExecutablePath(programa()); }
    void cleanupTestCase() { zel::setExecutablePath(QString()); }
    // Runs after each test. It shuts the framework down, drops the active table and deletes the
    // file, so the next test starts with no database. The "missing" row of arranqueSinBase depends
    // on this.
    void cleanup()
    {
        zel::TerminarFramework();
        PonerTablaIdioma(nullptr);
        QFile::remove(FicheroIdioma());
    }

    void fichero()
    {
        QCOMPARE(FicheroIdioma(), carpeta.filePath(QStringLiteral("AdminEmpleadosZel_eng.dat")));
    }

    void traduceDesdeElMotor()
    {
        // The same key TFormIdioma/BtnAceptar/Caption appears twice, and the later "&Accept" is
        // the one expected to take effect. The TFormOtra row has the same button name but must not
        // apply. The FormCaption row gives the window title.
        crearBaseIdioma({{QStringLiteral("TFormIdioma"), QStringLiteral("BtnAceptar"), QStringLiteral("Caption"),
                          QStringLiteral("&First")},
                         {QStringLiteral("TFormOtra"), QStringLiteral("BtnAceptar"), QStringLiteral("Caption"),
                          QStringLiteral("&Other")},
                         {QStringLiteral("TFormIdioma"), QStringLiteral("X"), QStringLiteral("FormCaption"),
                          QStringLiteral("Language test")},
                         {QStringLiteral("TFormIdioma"), QStringLiteral("BtnAceptar"), QStringLiteral("Caption"),
                          QStringLiteral("&Accept")}});
        // Created before start-up so any dialog shown while starting is recorded. A count of zero
        // proves the translation raised no notice.
        zel::ScriptedDialogs guion;
        QVERIFY(zel::IniciarFramework());
        QVERIFY(TablaIdioma()->Activa());
        TFormIdioma f;
        QCOMPARE(f.boton->text(), QStringLiteral("&Accept"));
        QCOMPARE(f.windowTitle(), QStringLiteral("Language test"));
        QCOMPARE(guion.count(), 0);
    }

    void nulaEnElMotor()
    {
        // The translation here is null. The button keeps "&Aceptar", and exactly one notice names
        // the field as Object.Property.
        crearBaseIdioma({{QStringLiteral("TFormIdioma"), QStringLiteral("BtnAceptar"), QStringLiteral("Caption")}});
        zel::ScriptedDialogs guion;
        QVERIFY(zel::IniciarFramework());
        TFormIdioma f;
        QCOMPARE(f.boton->text(), QStringLiteral("&Aceptar"));
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text, QStringLiteral("Campo BtnAceptar.Caption no traducido"));
    }

    void arranqueSinBase_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<bool>("existe");
        QTest::newRow("missing") << QByteArray() << false;
        // The "damaged" row is 200 copies of a plain text line, which is not a database. The
        // "empty file" row exists with zero bytes. All three rows must end in the same refusal to
        // start.
        QTest::newRow("damaged") << QByteArray("this is not a table, just some bytes\n").repeated(200) << true;
        QTest::newRow("empty file") << QByteArray() << true;
    }
    void arranqueSinBase()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(bool, existe);
        // The file is written only when existe is true. The "missing" row relies on cleanup having
        // deleted any earlier file.
        if (existe) {
            QFile f(FicheroIdioma());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenido);
        }
        zel::ScriptedDialogs guion;
        // Start-up fails and reports through exactly one plain message that contains the full path
        // of the database file.
        QVERIFY(!zel::IniciarFramework());
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().window, zel::ShownDialog::PlainMessage);
        QVERIFY(guion.last().text.startsWith(QStringLiteral("The language database of the program could not be opened:")));
        QVERIFY(guion.last().text.contains(FicheroIdioma()));
        QVERIFY(guion.last().text.contains(QStringLiteral("The program cannot start without it.")));
    }

    // After start-up, notices and handled failures of code without windows reach the dialog.
    void avisosTrasArrancar()
    {
        // An empty database is enough to start. The recorder is created only after start-up, so
        // just the two reports below are counted.
        crearBaseIdioma({});
        QVERIFY(zel::IniciarFramework());
        zel::ScriptedDialogs guion;
        MostrarAviso(QString(), QStringLiteral("Error reading the configuration file"), avError);
        // The expected text is the context, two carriage returns, then the exception's what()
        // text. The first report of an avError notice is captioned "Error" and beeps.
        zel::reportError(std::runtime_error("Disk full"), QStringLiteral("The server configuration could not be read"));
        QCOMPARE(guion.count(), 2);
        QCOMPARE(guion.shown()[0].caption, QStringLiteral("Error"));
        QCOMPARE(guion.shown()[0].window, zel::ShownDialog::Notice);
        QVERIFY(guion.shown()[0].beep);
        QVERIFY(guion.shown()[1].text.startsWith(QStringLiteral("The server configuration could not be read\r\rDisk full")));
    }
};

QTEST_MAIN(TstIdioma)
#include "tst_idioma.moc"
