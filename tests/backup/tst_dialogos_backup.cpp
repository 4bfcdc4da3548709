// The make-backup and restore dialogs over an installation folder, without a
// server: folder checks, the archive's name and title, what is archived, the
// checks of a chosen archive, the date questions, a restore that completes
// and restores that stop part-way, and the archive's contents and verification.
#include "app/GanchosArchivo.h"
#include "backup/ContenidoBackup.h"
#include "backup/HacerBackup.h"
#include "backup/RestaurarBackup.h"
#include "backup/RevisionBackup.h"
#include "backup/core/NombreBackup.h"
#include "core/CryptoTwofish.h"
#include "core/Fechas.h"
#include "core/FormatosPrograma.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"
#include "tests/backup/Copias.h"
#include "tests/core/FileSizeLimit.h"
#include "tests/mainwindow/Consola.h"
#include "tests/pages/Escenario.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <unistd.h>

using zel::ShownDialog;

using zeltest::escribir;

namespace {

// Each value names one way of preparing the chosen archive in comprobaciones_del_archivo's switch.
// The data table carries it as an int, and the switch compares it against these enumerators.
enum tCaso { cFalta, cTexto, cCabeceraCortada, cOtraClave, cPersonalNo, cPersonalSi, cNombreIncompleto, cDatosCortados };

// Expected texts are compared verbatim against what the scripted dialogs recorded, so every \r
// must match the program's own line breaks.
const QString kExito = QStringLiteral("The backup operation has finished successfully");
// The retry question shown after a backup fails; backup_fallido and its callers expect it as the
// last text, with No as the default button.
const QString kReintento = QStringLiteral("The backup has not been completed.\r\rDo you want to make the backup again?");
// The single notice for several kinds of bad archive: plain text, a cut header, a title under
// another key, or a declined Personal archive.
const QString kNoEsBackup = QStringLiteral("The selected file is not a backup of this program");
// The warning after a restore stops part-way; restauracion_interrumpida expects it last, with the
// data folder exactly as before.
const QString kIgual = QStringLiteral("An error has been found while restoring the backup\r\rNothing has been "
                                      "restored: the data folder is exactly as it was before the restore.");

// The one confirmation shown when no date question is needed. Passing "%1" as ruta keeps a
// placeholder, which comprobaciones_del_archivo later fills with the archive's path.
QString preguntaUnica(const QString& ruta)
{
    return QStringLiteral("This backup is going to be restored\r%1\r\rDo you want to start restoring now?").arg(ruta);
}

// Texts of the program's own notices and questions, in order.
QStringList textos(const zel::ScriptedDialogs& guion)
{
    // Only Notice and Question windows are kept, so the engine's plain error boxes are left out
    // here and counted on their own by erroresSimples.
    QStringList lista;
    for (const ShownDialog& d : guion.shown())
        if (d.window == ShownDialog::Notice || d.window == ShownDialog::Question)
            lista << d.text;
    return lista;
}

int erroresSimples(const zel::ScriptedDialogs& guion)
{
    // Counts PlainMessage boxes of kind avError; each matching box adds the bool's value of 1.
    int n = 0;
    for (const ShownDialog& d : guion.shown())
        n += d.window == ShownDialog::PlainMessage && d.kind == avError;
    return n;
}

} // namespace

// Each slot builds the backup dialogs directly over the installation laid out by instalarConsola,
// with no server, and checks the dialogs' texts, the archive and the data folder.
class TstDialogosBackup : public QObject {
    Q_OBJECT

    QTemporaryDir raiz;
    // The destination folder; init deletes and recreates it before every test, so each test starts
    // with no archives in it.
    QTemporaryDir copias;
    // The installation's data folder, read once after instalarConsola and refilled by Llenar_Datos
    // before every test.
    QString datos;

    // The archive a make-backup dialog writes into copias on the current day; several tests build
    // or expect the archive at this path.
    QString archivoDeHoy() const { return QDir(copias.path()).filePath(Nombre_Fichero_Backup(QDate::currentDate())); }

    // An open restore dialog with the archive typed in.
    void abrirRestaurar(TFormRestaurarBackup& d, const QString& ruta)
    {
        // The dialog must be exposed before typing, or the keys would not reach the edit.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The compare confirms the typed path is what the dialog will use.
        escribir(d.edFichBackup, ruta);
        QCOMPARE(d.edFichBackup->text(), ruta);
    }

private slots:
    void initTestCase()
    {
        // The framework is prepared in raiz before the archive hooks and the console installation
        // that the dialogs rely on.
        zeltest::PrepararFramework(raiz);
        InstalarGanchosArchivo();
        zeltest::instalarConsola(raiz.path());
        // Read after instalarConsola, so the path comes from the installed options.
        datos = Carpeta_Datos();
    }

    void init()
    {
        // Restores the same data files before every test, since many tests change, append to or
        // delete them.
        zeltest::Llenar_Datos(datos);
        QDir(copias.path()).removeRecursively();
        QDir().mkpath(copias.path());
        // Resets the options, so a Carpeta_Backup or Fecha_Ultimo_Backup set by one test does not
        // reach the next.
        Opciones_Por_Defecto(true);
    }

    void hacer_backup()
    {
        // Leftovers of the engine and a file that is not the application's.
        for (const char* nombre : {"BdEmpleados.DBK", "bdfamilias.bup", "BdRedUsuarios.IBK", "Other.dat"})
            QVERIFY(zeltest::Escribir(QDir(datos).filePath(QLatin1String(nombre)), "old copy"));
        // The script must exist before the dialog is created so that every notice the dialog shows
        // is recorded.
        zel::ScriptedDialogs guion;
        TFormHacerBackup d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // With fresh options there is no recorded date, the name is today's, and the proposed
        // folder is the application folder with a trailing slash.
        QCOMPARE(d.LblFechaUltBackup->text(), QStringLiteral("No backup available"));
        QCOMPARE(d.LblNombreFich->text(), Nombre_Fichero_Backup(QDate::currentDate()));
        QCOMPARE(d.edDirBackup->text(), Carpeta_Aplicacion() + u'/');
        QVERIFY(d.BtnAceptar->isEnabled());
        // Aceptar is enabled only while the folder text is not empty; clearing and then typing
        // toggles it off and back on.
        escribir(d.edDirBackup, QString());
        QVERIFY(!d.BtnAceptar->isEnabled());
        QTest::keyClicks(d.edDirBackup, copias.path());
        QVERIFY(d.BtnAceptar->isEnabled());

        // The click runs the whole backup before returning, so the dialog is already closed and
        // accepted on the next lines.
        QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
        QCOMPARE(textos(guion), QStringList{kExito});
        QVERIFY(d.Backup_Hecho);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        // The chosen folder is stored with a trailing slash added.
        QCOMPARE(Opciones.Carpeta_Backup.text(), copias.path() + u'/');
        // A full path gives no volume limit; see volumenes for the drive letters that set one.
        QCOMPARE(d.MiBackup->MaxSize(), 0);

        // Leftovers are deleted and not archived; Other.dat stays and is not archived.
        QStringList enDatos = zeltest::Contenido(datos).keys();
        // The expected names are in case-sensitive order, so capitalised names come before
        // bdusuarios.dat. The engine leftovers are gone, and Other.dat is still present.
        QCOMPARE(enDatos, (QStringList{QStringLiteral("BdEmpleados.dat"), QStringLiteral("BdFamilias.DAT"),
                                       QStringLiteral("BdRedUsuarios.dat"), QStringLiteral("Other.dat"),
                                       QStringLiteral("bdusuarios.dat")}));
        // The written archive is read back, and must be sound before its entries are compared.
        const zel::archive::ArchiveReport informe = Revisar_Archivo(archivoDeHoy());
        QVERIFY(informe.sound());
        // Stored names are lower-case, so BdFamilias.DAT is archived as bdfamilias.dat.
        // fileNamePart drops any folder part, and sorting makes the check independent of archive
        // order.
        QStringList archivados;
        for (const auto& e : informe.entries)
            archivados << zel::fileNamePart(QString::fromLatin1(e.name));
        archivados.sort();
        QCOMPARE(archivados, (QStringList{QStringLiteral("bdempleados.dat"), QStringLiteral("bdfamilias.dat"),
                                          QStringLiteral("bdredusuarios.dat"), QStringLiteral("bdusuarios.dat")}));
        // The title deciphers to the archive's own name.
        QCOMPARE(Descifrar_Titulo(informe.title), Nombre_Fichero_Backup(QDate::currentDate()));

        // The next dialog proposes the same folder; the same day asks before overwriting.
        const QByteArray antes = zeltest::Contenido(copias.path()).value(Nombre_Fichero_Backup(QDate::currentDate()));
        // Cleared so that textos below holds only the second dialog's notices.
        guion.clear();
        // A second dialog proposes the folder saved in Opciones.Carpeta_Backup by the first, and
        // gives Aceptar the focus, so Return starts it.
        TFormHacerBackup otro;
        otro.show();
        QVERIFY(QTest::qWaitForWindowExposed(&otro));
        QCOMPARE(otro.edDirBackup->text(), copias.path() + u'/');
        QVERIFY(otro.BtnAceptar->hasFocus());
        // No is answered to the overwrite question, so the existing archive of today must be left
        // untouched.
        guion.answerNext(false);
        QTest::keyClick(&otro, Qt::Key_Return);
        const QString sobrescribir =
            QStringLiteral("The following backup file already exists:\r%1\r\rDo you want to overwrite it?")
                .arg(archivoDeHoy());
        // The overwrite question defaults to its second button, No. After a No the dialog stays
        // open and the archive keeps its earlier bytes.
        QCOMPARE(textos(guion), QStringList{sobrescribir});
        QVERIFY(guion.last().defaultSecond);
        QVERIFY(otro.isVisible());
        QCOMPARE(zeltest::Contenido(copias.path()).value(Nombre_Fichero_Backup(QDate::currentDate())), antes);
        // On the second try Yes is answered, so the texts accumulate as the question twice and
        // then the success notice.
        guion.answerNext(true);
        QTest::mouseClick(otro.BtnAceptar, Qt::LeftButton);
        QCOMPARE(textos(guion), (QStringList{sobrescribir, sobrescribir, kExito}));
        QVERIFY(otro.Backup_Hecho);
    }

    // Neither dialog closes, by Escape or by its window's close, while the archive engine runs.
    void cerrar_ocupado_data()
    {
        // Four rows cover each dialog both idle and busy.
        QTest::addColumn<bool>("restaurar");
        QTest::addColumn<bool>("ocupado");
        QTest::newRow("backup, idle") << false << false;
        QTest::newRow("backup, busy") << false << true;
        QTest::newRow("restore, idle") << true << false;
        QTest::newRow("restore, busy") << true << true;
    }
    void cerrar_ocupado()
    {
        QFETCH(bool, restaurar);
        QFETCH(bool, ocupado);
        // Both dialogs are held through their base class, so the same Ocupado and close steps run
        // on each.
        std::unique_ptr<tFormBackup> d;
        if (restaurar)
            d = std::make_unique<TFormRestaurarBackup>();
        else
            d = std::make_unique<TFormHacerBackup>();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // Ocupado is set by hand, with no engine running, to check how the close paths react to
        // the flag alone.
        d->Ocupado = ocupado;
        // Escape goes to the focused widget if there is one, otherwise to the dialog itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d.get(), Qt::Key_Escape);
        // After Escape the dialog is visible exactly when it is busy; close() must behave the same
        // way.
        QCOMPARE(d->isVisible(), ocupado);
        d->close();
        QCOMPARE(d->isVisible(), ocupado);
        // Clearing the flag lets the last close through, which also ends the busy rows.
        d->Ocupado = false;
        d->close();
        QVERIFY(!d->isVisible());
    }

    void carpeta_destino_data()
    {
        // relativa is a path under copias, crear is the answer to the create question, and creada
        // is whether the folder must exist afterwards.
        QTest::addColumn<QString>("relativa");
        QTest::addColumn<bool>("crear");
        QTest::addColumn<bool>("creada");
        QTest::newRow("missing, not created") << "nueva" << false << false;
        QTest::newRow("missing, created") << "nueva" << true << true;
        // The parent folder is missing too, so creating the folder fails even after Yes.
        QTest::newRow("parent missing") << "no/existe" << true << false;
    }
    void carpeta_destino()
    {
        QFETCH(QString, relativa);
        QFETCH(bool, crear);
        QFETCH(bool, creada);
        const QString carpeta = QDir(copias.path()).filePath(relativa);
        zel::ScriptedDialogs guion;
        // One answer is queued, for the folder-missing question.
        guion.answerNext(crear);
        TFormHacerBackup d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        escribir(d.edDirBackup, carpeta);
        QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
        // The create question always comes first. Then comes the success notice when the folder
        // was made, or the cannot-be-created notice after a Yes that failed. A No adds nothing.
        QStringList esperados{
            QStringLiteral("The following folder does not exist:\r%1\r\rDo you want to create it?").arg(carpeta)};
        if (crear && creada)
            esperados << kExito;
        else if (crear)
            esperados << QStringLiteral("The following folder cannot be created:\r\r%1").arg(carpeta);
        QCOMPARE(textos(guion), esperados);
        // The create question defaults to its second button, No.
        QVERIFY(guion.shown().first().defaultSecond);
        QCOMPARE(QFileInfo(carpeta).isDir(), creada);
        // Unless the folder was made, the dialog stays open with Backup_Hecho false.
        QCOMPARE(d.isVisible(), !creada);
        QCOMPARE(d.Backup_Hecho, creada);
        // Carpeta_Backup keeps the empty value left by init when no backup was made.
        if (!creada)
            QCOMPARE(Opciones.Carpeta_Backup.text(), QString());
    }

    // Only a drive letter of the first two drives cuts the archive into disk-sized volumes.
    void volumenes_data()
    {
        // texto is typed into the folder edit, and maximo is the expected MaxSize. A drive letter
        // a: or B: gives 1440000 even with leading blanks or a folder after it. A name merely
        // starting with b gives 0. The empty row types copias' full path.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("maximo");
        QTest::newRow("first drive") << "a:" << 1440000;
        QTest::newRow("second drive, blanks and a folder") << "  B:/copias" << 1440000;
        QTest::newRow("a folder starting with b") << "backups" << 0;
        QTest::newRow("a full path") << "" << 0;
    }
    void volumenes()
    {
        QFETCH(QString, texto);
        QFETCH(int, maximo);
        const QString actual = QDir::currentPath();
        QDir::setCurrent(copias.path());
        const QString carpeta = texto.isEmpty() ? copias.path() : texto;
        // Trimmed so that "  B:/copias" becomes folder B:/copias, which on this POSIX file system
        // is an ordinary relative path under copias.
        QDir().mkpath(carpeta.trimmed());
        zel::ScriptedDialogs guion;
        {
            TFormHacerBackup d;
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            escribir(d.edDirBackup, carpeta);
            QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
            // The volume limit is read only after the backup has run.
            QCOMPARE(d.MiBackup->MaxSize(), maximo);
            QVERIFY(d.Backup_Hecho);
            // The archive lands inside the typed folder under copias. An absolute path, as in the
            // empty row, is used by filePath as it stands.
            QVERIFY(QFileInfo::exists(QDir(copias.path()).filePath(carpeta.trimmed() + u'/'
                                                                   + Nombre_Fichero_Backup(QDate::currentDate()))));
        }
        QDir::setCurrent(actual);
    }

    // A backup that cannot be completed leaves no archive and keeps the
    // earlier one of the same name whole.
    void backup_fallido_data()
    {
        // Three ways for writing the archive to fail: a size limit, a folder in the archive's
        // place, and a folder without write permission.
        QTest::addColumn<QString>("caso");
        QTest::newRow("disk full") << "lleno";
        QTest::newRow("a folder in the archive's place") << "carpeta";
        QTest::newRow("read-only folder") << "solo lectura";
    }
    void backup_fallido()
    {
        QFETCH(QString, caso);
        // Permission bits do not stop a process with effective uid 0, so that row cannot fail
        // there.
        if (caso == QLatin1String("solo lectura") && geteuid() == 0)
            QSKIP("permissions do not stop the superuser");
        const QString destino = archivoDeHoy();
        QByteArray anterior;
        if (caso == QLatin1String("carpeta")) {
            // A directory is made at the archive's own path, so the engine cannot create the file.
            QVERIFY(QDir().mkpath(destino));
        } else {
            // In the other rows a complete earlier archive exists; its bytes are kept to check
            // that it survives whole.
            QVERIFY(zeltest::Hacer_Archivo(datos, destino));
            anterior = zeltest::Contenido(copias.path()).value(zel::fileNamePart(destino));
            QVERIFY(!anterior.isEmpty());
        }
        if (caso == QLatin1String("solo lectura"))
            QFile::setPermissions(copias.path(), QFile::ReadOwner | QFile::ExeOwner);
        // The data changes, so a new archive could not match the earlier one byte for byte.
        zeltest::Anadir(QDir(datos).filePath(QStringLiteral("BdEmpleados.dat")), "changed since");

        zel::ScriptedDialogs guion;
        // Answers are consumed in order: Yes to overwrite, then No to the retry question.
        guion.answerNext(true);  // overwrite
        guion.answerNext(false); // no retry
        TFormHacerBackup d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        escribir(d.edDirBackup, copias.path());
        {
            // The size limit exists only in the disk-full row, and only across the click; it is
            // destroyed when the block ends, before the checks.
            std::unique_ptr<FileSizeLimit> limite;
            if (caso == QLatin1String("lleno"))
                limite = std::make_unique<FileSizeLimit>(50000);
            QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
        }
        // Write permission comes back before any check, so an early return from a failed check
        // still leaves copias removable.
        QFile::setPermissions(copias.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!d.Backup_Hecho);
        // The retry question comes last, with No as its default.
        QCOMPARE(textos(guion).last(), kReintento);
        QVERIFY(guion.last().defaultSecond);
        // The engine's error names the archive.
        QCOMPARE(erroresSimples(guion), 1);
        bool nombrado = false;
        for (const ShownDialog& s : guion.shown())
            nombrado = nombrado || (s.kind == avError && s.text.contains(destino));
        QVERIFY(nombrado);
        // Nothing but the earlier archive (or the folder) in the destination.
        QCOMPARE(QDir(copias.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{zel::fileNamePart(destino)});
        // Skipped in the folder row, where there was no earlier archive content.
        if (!anterior.isEmpty())
            QCOMPARE(zeltest::Contenido(copias.path()).value(zel::fileNamePart(destino)), anterior);
    }

    void comprobaciones_del_archivo_data()
    {
        // caso holds a tCaso, and respuestas is queued in order. In esperados, %1 stands for the
        // archive's path, and errores is the expected number of plain error boxes.
        QTest::addColumn<int>("caso");
        QTest::addColumn<QList<bool>>("respuestas");
        QTest::addColumn<QStringList>("esperados"); // %1: the archive's path
        QTest::addColumn<int>("errores");
        const QString personal = QStringLiteral("Warning: the selected backup file belongs to the Personal version of "
                                                "this program.\r\rDo you want to restore it in the Multiuser version?");
        const QString pregunta = preguntaUnica(QStringLiteral("%1"));
        QTest::newRow("missing file") << int(cFalta) << QList<bool>{}
                                      << QStringList{QStringLiteral("The backup file does no exist")} << 0;
        // Only the dialog's own warning: no engine error box besides it.
        QTest::newRow("not an archive") << int(cTexto) << QList<bool>{} << QStringList{kNoEsBackup} << 0;
        QTest::newRow("header cut short") << int(cCabeceraCortada) << QList<bool>{} << QStringList{kNoEsBackup} << 0;
        QTest::newRow("sealed with another key") << int(cOtraClave) << QList<bool>{} << QStringList{kNoEsBackup} << 0;
        // After No to the Personal question, the archive is rejected with the not-a-backup notice.
        QTest::newRow("Personal edition, declined")
            << int(cPersonalNo) << QList<bool>{false} << QStringList{personal, kNoEsBackup} << 0;
        // Yes to the Personal question, then No to the restore question, so nothing is restored.
        QTest::newRow("Personal edition, accepted")
            << int(cPersonalSi) << QList<bool>{true, false} << QStringList{personal, pregunta} << 0;
        // The sealed title lacks the date part of an archive name.
        QTest::newRow("title without a whole name")
            << int(cNombreIncompleto) << QList<bool>{}
            << QStringList{QStringLiteral("Access to the selected backup is not granted")} << 0;
        // The header checks pass; the cut data would only be met during the restore, which the
        // queued No avoids.
        QTest::newRow("data cut short, found only by the restore")
            << int(cDatosCortados) << QList<bool>{false} << QStringList{pregunta} << 0;
    }
    void comprobaciones_del_archivo()
    {
        QFETCH(int, caso);
        QFETCH(QList<bool>, respuestas);
        QFETCH(QStringList, esperados);
        QFETCH(int, errores);
        // A name other than today's, so the dialog's own proposal plays no part.
        const QString ruta = QDir(copias.path()).filePath(QStringLiteral("Elegido.bck"));
        switch (caso) {
        case cFalta:
            break;
        case cTexto:
            // Text that is not an archive at all.
            QVERIFY(zeltest::Escribir(ruta, "These are the notes of a meeting, not an archive.\n"));
            break;
        case cCabeceraCortada:
            // A valid archive cut down to its first 10 bytes.
            QVERIFY(zeltest::Hacer_Archivo(datos, ruta));
            QVERIFY(zeltest::Cortar(ruta, 10));
            break;
        case cOtraClave: {
            // The title is enciphered with Encripta under the key written here, rather than sealed
            // with Sellar_Titulo as in the other rows.
            const std::string titulo = Encripta("Backup Admin ZEL Employees 4.10 2016-07-13.bck", "AnotherKey99");
            QVERIFY(zeltest::Hacer_Archivo(datos, ruta, QByteArray::fromStdString(titulo)));
            break;
        }
        case cPersonalNo:
        case cPersonalSi:
            // A name without "Admin"; the row names treat it as a Personal edition archive.
            QVERIFY(zeltest::Hacer_Archivo(datos, ruta, Sellar_Titulo(QStringLiteral("Backup ZEL Employees 4.10 2016-07-13.bck"))));
            break;
        case cNombreIncompleto:
            QVERIFY(zeltest::Hacer_Archivo(datos, ruta, Sellar_Titulo(QStringLiteral("Backup Admin ZEL Employees 4.10"))));
            break;
        case cDatosCortados:
            // A title sealed with today's proper name, and the archive then cut to half its size.
            QVERIFY(zeltest::Hacer_Archivo(datos, ruta, Sellar_Titulo(Nombre_Fichero_Backup(QDate::currentDate()))));
            QVERIFY(zeltest::Cortar(ruta, QFileInfo(ruta).size() / 2));
            break;
        }
        // Every row must leave the data folder exactly as it was.
        const auto antes = zeltest::Contenido(datos);
        zel::ScriptedDialogs guion;
        for (bool r : respuestas)
            guion.answerNext(r);
        TFormRestaurarBackup d;
        abrirRestaurar(d, ruta);
        QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
        // Only texts containing %1 are filled, so the others are compared unchanged.
        QStringList conRuta;
        for (const QString& e : esperados)
            conRuta << (e.contains(QLatin1String("%1")) ? e.arg(ruta) : e);
        QCOMPARE(textos(guion), conRuta);
        QCOMPARE(erroresSimples(guion), errores);
        // Whatever the check found, the dialog stays open.
        QVERIFY(d.isVisible());
        QCOMPARE(zeltest::Contenido(datos), antes);
    }

    void preguntas_de_fecha_data()
    {
        // The last recorded backup's day relative to the archive's day: -1 records none, 0 is the
        // same day, and 3 is three days later. Only the later date brings a second question.
        QTest::addColumn<int>("diasDespues"); // last backup, days after the archive's day; -1: none recorded
        QTest::addColumn<int>("preguntas");
        QTest::newRow("no backup recorded") << -1 << 1;
        QTest::newRow("the latest archive") << 0 << 1;
        QTest::newRow("an earlier archive") << 3 << 2;
    }
    void preguntas_de_fecha()
    {
        QFETCH(int, diasDespues);
        QFETCH(int, preguntas);
        // A fixed day, unrelated to today, on which the archive is named and stamped.
        const QDate dia(2026, 3, 2);
        const QString ruta = QDir(copias.path()).filePath(Nombre_Fichero_Backup(dia));
        QVERIFY(zeltest::Hacer_Archivo(datos, ruta));
        QFile archivo(ruta);
        QVERIFY(archivo.open(QIODevice::ReadWrite));
        // The archive's modification time is set to that day in the evening.
        QVERIFY(archivo.setFileTime(QDateTime(dia, QTime(18, 30)), QFileDevice::FileModificationTime));
        archivo.close();
        // max with 0 keeps the time valid for the -1 row, where it is built but never stored. For
        // diasDespues 3 the recorded backup is three days after the archive, in the morning.
        const QDateTime ultimo(dia.addDays(std::max(diasDespues, 0)), QTime(9, 15));
        if (diasDespues >= 0)
            Opciones.Fecha_Ultimo_Backup = zel::toSerialDateTime(ultimo);

        const auto antes = zeltest::Contenido(datos);
        zel::ScriptedDialogs guion;
        // Yes to every question but the last, then No, so the restore never starts. With one
        // question there is only the No.
        for (int i = 1; i < preguntas; ++i)
            guion.answerNext(true);
        guion.answerNext(false);
        TFormRestaurarBackup d;
        abrirRestaurar(d, ruta);
        QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
        QCOMPARE(guion.count(), preguntas);
        if (preguntas == 1) {
            QCOMPARE(guion.last().text, preguntaUnica(ruta));
            QCOMPARE(guion.last().kind, avConfirmacion);
        } else {
            // The recorded day is formatted as the program shows dates; both question texts embed
            // it.
            const QString ultimoTexto = zel::dateToText(ultimo.date());
            QCOMPARE(guion.shown()[0].text, QStringLiteral("This backup is going to be restored\r%1\r\rThe last backup "
                                                           "was done on %2, do you still want to start restoring now?")
                                                .arg(ruta, ultimoTexto));
            QCOMPARE(guion.shown()[0].kind, avConfirmacion);
            QCOMPARE(guion.shown()[1].text, QStringLiteral("Do you still want to restore the backup dated %1 although "
                                                           "the last backup was done on %2?")
                                                .arg(zel::dateToText(dia), ultimoTexto));
            // The second question is a warning rather than a confirmation.
            QCOMPARE(guion.shown()[1].kind, avAdvertencia);
        }
        // Every question defaults to its second button.
        for (const ShownDialog& s : guion.shown())
            QVERIFY(s.defaultSecond);
        QVERIFY(d.isVisible());
        QCOMPARE(zeltest::Contenido(datos), antes);
    }

    // The archive of the last backup is proposed, and a restore brings the
    // archived files back byte for byte, leaving other files alone.
    void restauracion_completa()
    {
        // An archive of the current data, and options that record a backup made now in copias, so
        // the dialog proposes that archive.
        const QString ruta = archivoDeHoy();
        QVERIFY(zeltest::Hacer_Archivo(datos, ruta));
        const auto archivados = zeltest::Contenido(datos);
        Opciones.Fecha_Ultimo_Backup = zel::toSerialDateTime(QDateTime::currentDateTime());
        Opciones.Carpeta_Backup.setText(copias.path() + u'/');

        // Every archived file is changed after the backup, so the restore must rewrite each one.
        for (auto it = archivados.begin(); it != archivados.end(); ++it)
            QVERIFY(zeltest::Anadir(QDir(datos).filePath(it.key()), "changed after the backup"));
        // One archived file deleted, and two files written that are not in the archive or must
        // stay as they now are.
        QVERIFY(QFile::remove(QDir(datos).filePath(QStringLiteral("BdFamilias.DAT"))));
        QVERIFY(zeltest::Escribir(QDir(datos).filePath(QStringLiteral("BdNueva.dat")), "new table"));
        QVERIFY(zeltest::Escribir(QDir(datos).filePath(QStringLiteral("Other.dat")), "other"));

        zel::ScriptedDialogs guion;
        // One Yes, for the single restore question.
        guion.answerNext(true);
        TFormRestaurarBackup d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.edFichBackup->text(), ruta);
        QVERIFY(d.BtnAceptar->isEnabled());
        // The recorded date is now, so the label ends with the today mark.
        QVERIFY(d.LblFechaUltBackup->text().endsWith(QLatin1String("  (today)")));
        QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
        QCOMPARE(textos(guion),
                 (QStringList{preguntaUnica(ruta), QStringLiteral("The restore operation has finished successfully")}));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The progress bar ends at 100.
        QCOMPARE(d.ProgressBar->value(), 100);

        // The archived bytes, plus the files the restore must leave alone.
        auto esperado = archivados;
        esperado.insert(QStringLiteral("BdNueva.dat"), "new table");
        esperado.insert(QStringLiteral("Other.dat"), "other");
        // A file missing from the folder comes back under its stored, lower-case name.
        QCOMPARE(zeltest::SinMayusculas(zeltest::Contenido(datos)), zeltest::SinMayusculas(esperado));
        // The deleted BdFamilias.DAT came back as bdfamilias.dat.
        QVERIFY(zeltest::Contenido(datos).contains(QStringLiteral("bdfamilias.dat")));
        // The temporary Restore folder must be gone after the restore.
        QVERIFY(!QFileInfo::exists(QDir(Carpeta_Temporal()).filePath(QStringLiteral("Restore"))));
    }

    // Moved away, the archive of the last backup is not proposed.
    void archivo_movido()
    {
        // A backup is recorded in copias, but init has emptied that folder, so no archive is found
        // there.
        Opciones.Fecha_Ultimo_Backup = zel::toSerialDateTime(QDateTime::currentDateTime());
        Opciones.Carpeta_Backup.setText(copias.path() + u'/');
        TFormRestaurarBackup d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // With nothing proposed, Aceptar and BtnContenido start disabled.
        QCOMPARE(d.edFichBackup->text(), QString());
        QVERIFY(!d.BtnAceptar->isEnabled());
        QVERIFY(!d.BtnContenido->isEnabled());
        // Any text at all enables Aceptar.
        QTest::keyClicks(d.edFichBackup, QStringLiteral("x"));
        QVERIFY(d.BtnAceptar->isEnabled());
    }

    // A restore that stops part-way puts every file back as it was.
    void restauracion_interrumpida_data()
    {
        // Three ways for a restore to stop part-way: a cut archive, a missing last volume, and a
        // size limit.
        QTest::addColumn<QString>("caso");
        QTest::newRow("archive cut inside its data") << "cortado";
        QTest::newRow("a later volume missing") << "volumen";
        QTest::newRow("disk full") << "lleno";
    }
    void restauracion_interrumpida()
    {
        QFETCH(QString, caso);
        const QString ruta = archivoDeHoy();
        // A volume size of 40000 splits the archive into numbered volumes; 0 writes a single file.
        QVERIFY(zeltest::Hacer_Archivo(datos, ruta, caso == QLatin1String("volumen") ? 40000 : 0));
        if (caso == QLatin1String("cortado"))
            QVERIFY(zeltest::Cortar(ruta, QFileInfo(ruta).size() * 9 / 10));
        // Volumes are counted by probing .002, .003 and so on. With .002 and .003 present,
        // volumenes ends at 3.
        int volumenes = 1;
        while (QFileInfo::exists(zel::replaceExtension(ruta, QStringLiteral(".%1").arg(volumenes + 1, 3, 10, QLatin1Char('0')))))
            ++volumenes;
        if (caso == QLatin1String("volumen")) {
            // The last volume is gone: everything before it has been restored by then.
            QVERIFY(volumenes >= 3);
            // The highest-numbered volume is removed.
            QVERIFY(QFile::remove(zel::replaceExtension(ruta, QStringLiteral(".%1").arg(volumenes, 3, 10, QLatin1Char('0')))));
        }

        // After these changes, a missing bdusuarios.dat and a new file included, the snapshot is
        // the state the failed restore must put back.
        const QStringList nombres = zeltest::Contenido(datos).keys();
        for (const QString& nombre : nombres)
            QVERIFY(zeltest::Anadir(QDir(datos).filePath(nombre), "changed after the backup"));
        QVERIFY(QFile::remove(QDir(datos).filePath(QStringLiteral("bdusuarios.dat"))));
        QVERIFY(zeltest::Escribir(QDir(datos).filePath(QStringLiteral("BdNueva.dat")), "new table"));
        const auto antes = zeltest::Contenido(datos);

        zel::ScriptedDialogs guion;
        // One Yes to start, then Yes for each later volume present, then No for the missing one.
        // With 4 volumes the answers are Yes, Yes, Yes, No.
        guion.answerNext(true); // start restoring
        if (caso == QLatin1String("volumen")) {
            for (int v = 2; v < volumenes; ++v)
                guion.answerNext(true); // the disks that are there
            guion.answerNext(false);    // the last one is not
        }
        TFormRestaurarBackup d;
        abrirRestaurar(d, ruta);
        {
            std::unique_ptr<FileSizeLimit> limite;
            if (caso == QLatin1String("lleno"))
                limite = std::make_unique<FileSizeLimit>(60000);
            QTest::mouseClick(d.BtnAceptar, Qt::LeftButton);
        }
        // Even a stopped restore ends with a warning and an accepted dialog.
        QCOMPARE(textos(guion).last(), kIgual);
        QCOMPARE(guion.last().kind, avAdvertencia);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(zeltest::Contenido(datos), antes);
        // The temporary Restore folder is removed on this path too.
        QVERIFY(!QFileInfo::exists(QDir(Carpeta_Temporal()).filePath(QStringLiteral("Restore"))));
    }

    void contenido()
    {
        const QString ruta = archivoDeHoy();
        // The archive is split into volumes of 40000, so the window reads across several files.
        QVERIFY(zeltest::Hacer_Archivo(datos, ruta, 40000));
        const auto ficheros = zeltest::Contenido(datos);
        zel::ScriptedDialogs guion;
        TFormRestaurarBackup d;
        abrirRestaurar(d, ruta);
        QMap<QString, QString> filas;
        QString resumen;
        // The window reads the archive once shown, processing events as it goes:
        // its rows are taken once it has finished.
        zeltest::alAbrirse<TFormContenidoBackup>([&](TFormContenidoBackup* c) {
            // Polls every 10 ms from inside the contents window, which reads while processing
            // events.
            auto* espera = new QTimer(c);
            espera->setInterval(10);
            connect(espera, &QTimer::timeout, c, [&, c, espera] {
                // Nothing is taken until the window reports it has read the archive.
                if (!c->Leido())
                    return;
                // The timer stops first, so the rows are taken only once.
                espera->stop();
                for (int i = 0; i < c->ListaFicheros->topLevelItemCount(); ++i) {
                    const QTreeWidgetItem* fila = c->ListaFicheros->topLevelItem(i);
                    // Rows are keyed by bare file name, with the size column's text as the value.
                    filas.insert(zel::fileNamePart(fila->text(TFormContenidoBackup::colNombre)),
                                 fila->text(TFormContenidoBackup::colTamano));
                    QVERIFY(!fila->text(TFormContenidoBackup::colFecha).isEmpty());
                }
                resumen = c->LblResumen->text();
                QTest::mouseClick(c->BtnCerrar, Qt::LeftButton);
            });
            espera->start();
        });
        // The click opens the contents window; the alAbrirse hook above drives it and then closes
        // it.
        QTest::mouseClick(d.BtnContenido, Qt::LeftButton);
        QCOMPARE(filas.size(), ficheros.size());
        qint64 total = 0;
        for (auto it = ficheros.begin(); it != ficheros.end(); ++it) {
            // Keys are lower-cased because the window lists stored names; each size must match
            // Texto_Tamano of the file's byte count.
            QCOMPARE(filas.value(it.key().toLower()), Texto_Tamano(it.value().size()));
            total += it.value().size();
        }
        // Four files, matching the data folder's contents here, and the summed size.
        QVERIFY2(resumen.startsWith(QStringLiteral("4 files, %1 bytes in ").arg(Texto_Tamano(total))), qPrintable(resumen));
        // Reading the contents shows no notice at all.
        QCOMPARE(guion.count(), 0);
        QVERIFY(d.isVisible());
    }

    void verificacion_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("sano");
        QTest::newRow("one file") << "uno" << true;
        QTest::newRow("several volumes") << "volumenes" << true;
        QTest::newRow("cut short") << "cortado" << false;
        QTest::newRow("a volume missing") << "falta" << false;
    }
    void verificacion()
    {
        QFETCH(QString, caso);
        QFETCH(bool, sano);
        const QString ruta = archivoDeHoy();
        // Both the several-volumes row and the missing-volume row use volumes of 40000.
        const bool volumenes = caso == QLatin1String("volumenes") || caso == QLatin1String("falta");
        QVERIFY(zeltest::Hacer_Archivo(datos, ruta, volumenes ? 40000 : 0));
        if (caso == QLatin1String("cortado"))
            QVERIFY(zeltest::Cortar(ruta, QFileInfo(ruta).size() - 100));
        if (caso == QLatin1String("falta"))
            QVERIFY(QFile::remove(zel::replaceExtension(ruta, QStringLiteral(".003"))));
        const auto antes = zeltest::Contenido(datos);
        zel::ScriptedDialogs guion;
        TFormRestaurarBackup d;
        abrirRestaurar(d, ruta);
        // Verification reads the archive without restoring anything.
        QTest::mouseClick(d.BtnVerificar, Qt::LeftButton);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().kind, sano ? avInformacion : avAdvertencia);
        if (sano) {
            QCOMPARE(guion.last().text,
                     QStringLiteral("The backup file has been read from end to end: no defect was found."));
        } else {
            // A defect report names a volume and an offset.
            QVERIFY(guion.last().text.startsWith(QLatin1String("The backup file has defects:\r\rVolume ")));
            QVERIFY(guion.last().text.contains(QLatin1String(", offset ")));
        }
        if (caso == QLatin1String("falta"))
            QVERIFY(guion.last().text.contains(QLatin1String("Volume 3")));
        QVERIFY(d.isVisible());
        // After verification the dialog is idle and Aceptar is still enabled.
        QVERIFY(d.BtnAceptar->isEnabled());
        QVERIFY(!d.Ocupado);
        QCOMPARE(zeltest::Contenido(datos), antes);
    }

    // The dialogs cannot be closed while they work.
    void ocupado_no_cierra()
    {
        TFormRestaurarBackup d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // While busy, neither Escape nor close() hides the dialog, and close() returns false.
        d.Ocupado = true;
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.close());
        QVERIFY(d.isVisible());
        // Once idle, Escape closes the dialog as rejected.
        d.Ocupado = false;
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TstDialogosBackup)
#include "tst_dialogos_backup.moc"
