// The structure check as the console runs it, against the real server on
// loopback: the new-version warning with a backup first, the check with its
// progress windows and both stamps, a second client connected, a server that
// will not stop; and the progress windows themselves.
#include "app/Principal.h"
#include "backup/HacerBackup.h"
#include "core/ErrorReporter.h"
#include "engine/LegacyFormat.h"
#include "engine/LocalTable.h"
#include "engine/TablesPassword.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Componentes.h"
#include "framework/Excepcion.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"
#include "server/ConexionServidor.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"
#include "structure/FormEstructura.h"
#include "structure/VersionDatos.h"
#include "structure/core/EstructuraBdRed.h"
#include "tests/mainwindow/Consola.h"
#include "tests/server/ServerProcess.h"
#include "tests/structure/CarpetaDatos.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// The first dialog of nuevaVersionConCopiaPreviaYComprobacion is compared against this text in
// full, including the "\r\r" breaks, so any change to the console's wording fails that test.
const QString kAviso =
    u"Warning: you are running a new version of the Administration program, what means that the data structure may "
    u"have changed.\r\rDo you want to make a backup of your data before continuing? (RECOMMENDED)"_s;
// This is the only notice servidorQueNoSeDetiene expects when stopping the server throws. Its kind
// must be avAdvertencia, not avError.
const QString kNoComprobada = u"The data structure has not been checked, probably because the server is active."_s;

// A demo installation with its server, in one folder shared with the console.
struct tInstalacion {
    // preparar passes its root folder and both ports to zeltool. This way the demo installation,
    // the options file and the started server all use the same folder and ports.
    zeltest::ServerProcess servidor;

    // Lays out the installation; antes runs on its files before the server starts.
    bool preparar(const QStringList& opciones, const QString& versionDatos, const std::function<void()>& antes = {})
    {
        QString error;
        // The demo command comes first, then the root, ports and --force. The caller's options are
        // appended last, so for example {"--users-v1"} ends the argument list.
        const QStringList args = QStringList{u"demo"_s, servidor.root(), u"--port"_s,
                                             QString::number(servidor.mainPort()), u"--admin-port"_s,
                                             QString::number(servidor.adminPort()), u"--force"_s} +
                                 opciones;
        // A non-zero exit code counts as failure. zeltool's error text goes to qWarning and
        // preparar returns false, so the caller's QVERIFY fails with that message in the log.
        if (zeltest::runZeltool(args, nullptr, &error, 120000) != 0) {
            qWarning("zeltool demo: %s", qPrintable(error));
            return false;
        }
        // The options file of an earlier version of the console.
        tOpciones opciones_;
        // The options file records a login name and the data version stamp that
        // Comprobar_Nueva_Version compares with the running version. An empty versionDatos gives a
        // file with no stamp.
        opciones_.Usuario.setText(u"Admin"_s);
        opciones_.Version_Datos.setText(versionDatos);
        QFile fichero(QDir(servidor.root()).filePath(u"Adminempleadoszel.opc"_s));
        // The file is valid only if aBytes() writes exactly tOpciones::Tamano bytes. A short write
        // or a failed open makes preparar return false before the console or server is touched.
        if (!fichero.open(QIODevice::WriteOnly) || fichero.write(opciones_.aBytes()) != tOpciones::Tamano)
            return false;
        fichero.close();
        // antes runs after the demo files, options file and console are in place but before
        // start(). Its LocalTable edits are therefore on disk when the server first opens the data
        // folder.
        zeltest::instalarConsola(servidor.root());
        if (antes)
            antes();
        return servidor.start();
    }

    // This resets the console's shared state and clears the executable path so the next test
    // starts without them. The body runs before the servidor member is destroyed.
    ~tInstalacion()
    {
        Finalizar_Comun();
        zel::setExecutablePath(QString());
    }

    QString datos() const { return servidor.dataFolder(); }

    // Every table in the older file format.
    void formatoAntiguo()
    {
        // Each LocalTable access opens its own Session, and the tables password is added before
        // any table is used. Every *.dat file in the data folder is converted in turn.
        zel::Session sesion;
        sesion.addPassword(zel::tablesPassword());
        for (const QString& fichero : QDir(datos()).entryList({u"*.dat"_s}, QDir::Files))
            zel::convertToLegacyFormat(sesion, QDir(datos()).filePath(fichero));
    }

    // Reads the stored properties without opening the table. The tests use this to check
    // formatVersion, localeId and userMajorVersion after the check has run.
    zel::TableProperties propiedades(const QString& tabla)
    {
        zel::Session sesion;
        sesion.addPassword(zel::tablesPassword());
        zel::LocalTable t(sesion);
        t.setDatabaseName(datos());
        t.setTableName(tabla);
        return t.properties();
    }

    // Opens the table read-only and returns the field of whatever record is current after open().
    // For single-record tables like BdRedConfig, that is the only record.
    QVariant valor(const QString& tabla, const QString& campo)
    {
        zel::Session sesion;
        sesion.addPassword(zel::tablesPassword());
        zel::LocalTable t(sesion);
        t.setDatabaseName(datos());
        t.setTableName(tabla);
        t.setReadOnly(true);
        t.open();
        return t.fieldByName(campo);
    }

    // Edits and posts the record that is current after open(). Tests use it on BdRedConfig to set
    // sVersionAdmin before the server starts.
    void poner(const QString& tabla, const QString& campo, const QVariant& valor)
    {
        zel::Session sesion;
        sesion.addPassword(zel::tablesPassword());
        zel::LocalTable t(sesion);
        t.setDatabaseName(datos());
        t.setTableName(tabla);
        t.open();
        t.edit();
        t.setFieldValue(campo, valor);
        t.post();
    }

    // Each call returns a fresh administration session that the caller owns and must keep alive
    // while it uses it.
    std::unique_ptr<zel::RemoteSession> admin() { return servidor.admin(); }
};

// Logs in with the dialog the connect action opens, typing the password.
void entrarAlAbrirse()
{
    // Registers a handler for the next connection dialog, so it must be called before the action
    // that opens it. The field is cleared first so that only the typed password is submitted.
    zeltest::alAbrirse<TFormConexionServidor>([](TFormConexionServidor* d) {
        d->edPassword->clear();
        QTest::keyClicks(d->edPassword, QString::fromLatin1(zel::kFirstConnectionPassword));
        QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
    });
}

// What the progress windows looked like while the check ran.
struct tVistaProgreso {
    // Holds the distinct titles seen while busy. siempreEncima starts true and is ANDed on each
    // sighting, cerroOcupada is ORed, and maximoEstructuraRed stays -1 until the network structure
    // window is seen.
    QStringList titulos;
    bool siempreEncima = true;
    bool cerroOcupada = false;
    int maximoEstructuraRed = -1;
};

// Watches the progress windows, and tries to close them with Escape and close().
QTimer* vigilarProgreso(tVistaProgreso& vista)
{
    // The timer is parented to qApp and ticks every millisecond. Its lambda captures vista by
    // reference, so the caller must stop or delete the timer before vista goes out of scope.
    auto* reloj = new QTimer(qApp);
    reloj->setInterval(1);
    QObject::connect(reloj, &QTimer::timeout, reloj, [&vista] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* f = qobject_cast<tFormEstructura*>(w);
            // Only windows that are visible and busy are recorded or attacked. Idle or hidden ones
            // are skipped.
            if (!f || !f->isVisible() || !f->Ocupado)
                continue;
            if (!vista.titulos.contains(f->windowTitle()))
                vista.titulos << f->windowTitle();
            vista.siempreEncima &= bool(f->windowFlags() & Qt::WindowStaysOnTopHint);
            // Only the network structure pass's window, with a title ending "data structure",
            // records its progress maximum. The full check expects 1 there.
            if (qobject_cast<TFormEstructuraBdRed*>(f) && f->windowTitle().endsWith(u"data structure"_s))
                vista.maximoEstructuraRed = f->BarraProgreso->maximum();
            // Escape and close() are tried on every tick. If either ever hides a busy window,
            // cerroOcupada becomes true and the test fails.
            QTest::keyClick(f, Qt::Key_Escape);
            f->close();
            vista.cerroOcupada |= !f->isVisible();
        }
    });
    reloj->start();
    return reloj;
}

// The lambdas capture admin by reference, so the returned link must not outlive the session.
// Opening and closing the data session are no-ops because these tests have none.
tEnlaceEstructura enlaceDe(zel::RemoteSession& admin)
{
    tEnlaceEstructura e;
    e.Sesion_Activa = [&admin] { return admin.Active(); };
    e.Sesiones_Conectadas = [&admin] { return int(admin.GetRemoteConnectedSessionCount()); };
    e.Detener_Servidor = [&admin] { admin.StopRemoteServer(); };
    e.Arrancar_Servidor = [&admin] { admin.StartRemoteServer(); };
    e.Abrir_Sesion_Datos = [] {};
    e.Cerrar_Sesion_Datos = [] {};
    return e;
}

} // namespace

class TstVersionDatos : public QObject {
    Q_OBJECT

    QTemporaryDir carpetaLog;
    // Holds the error reporter replaced in initTestCase so cleanupTestCase can put it back.
    zel::ErrorReporter anterior;

private slots:
    void initTestCase()
    {
        // The C locale and an in-memory language table make the captions and notices come out as
        // the fixed texts the tests compare against.
        QLocale::setDefault(QLocale::c());
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarFormAvisos();
        // The log goes to a temporary folder. pasoFallidoSeAvisaYSeRegistra removes it and then
        // reads it back.
        ExcepcionGlobal()->PonerFicheroLog(carpetaLog.filePath(u"Prueba_errores.txt"_s));
        anterior = zel::installErrorReporter([](const std::exception& e, const QString& m) { Informar(e, m); });
        Poner_Pausa_Final(20);
    }
    void cleanupTestCase() { zel::installErrorReporter(anterior); }

    void ventanaDeProgreso_data()
    {
        QTest::addColumn<bool>("red");
        QTest::addColumn<int>("titulo");
        QTest::addColumn<QString>("caption");
        // The title is carried as an int and cast back to tTituloProgreso when shown.
        QTest::newRow("shared, format") << true << int(tpFormato) << u"Admin ZEL Employees, upgrading data version"_s;
        QTest::newRow("employee, structure") << false << int(tpEstructura)
                                             << u"Admin ZEL Employees, upgrading data structure"_s;
    }
    void ventanaDeProgreso()
    {
        QFETCH(bool, red);
        QFETCH(int, titulo);
        QFETCH(QString, caption);
        // Both window types are driven through the tFormEstructura base that tProgresoVentana
        // takes.
        tFormEstructura* ventana = red ? static_cast<tFormEstructura*>(new TFormEstructuraBdRed)
                                       : static_cast<tFormEstructura*>(new TFormEstructuraBd);
        // The progress object owns the window: resetting it at the end must leave the QPointer
        // null.
        auto progreso = std::make_unique<tProgresoVentana>(ventana);
        QPointer<tFormEstructura> viva = ventana;
        // The maximum is 4. Two Avanzar calls give 2, and Completar jumps straight to 4.
        progreso->Mostrar_Progreso(tTituloProgreso(titulo), 4);
        QVERIFY(ventana->isVisible());
        QVERIFY(!ventana->isModal());
        QCOMPARE(ventana->windowTitle(), caption);
        QCOMPARE(ventana->size(), QSize(547, 166));
        QVERIFY(ventana->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(ventana->LblInfo->text().startsWith(u"This process is upgrading the structure of your databases"_s));
        QVERIFY(ventana->LblInfo->text().endsWith(u"Please, wait a moment..."_s));
        // Busy: neither Escape nor closing takes it away.
        QTest::keyClick(ventana, Qt::Key_Escape);
        ventana->close();
        QVERIFY(ventana->isVisible());
        progreso->Avanzar();
        progreso->Avanzar();
        QCOMPARE(ventana->BarraProgreso->value(), 2);
        // A notice shown meanwhile is not hidden behind it.
        bool encimaDuranteAviso = true;
        // The handler reads the flag while the notice is open. The window drops stay-on-top for
        // the notice and regains it afterwards, as the checks below show.
        zeltest::alAbrirse<TFormAvisos>([&](TFormAvisos* aviso) {
            encimaDuranteAviso = ventana->windowFlags() & Qt::WindowStaysOnTopHint;
            QTest::mouseClick(aviso->BtnAceptar, Qt::LeftButton);
        });
        MostrarAviso(QString(), u"Error changing language of file \"BdPaises\""_s, avError);
        QVERIFY(!encimaDuranteAviso);
        QVERIFY(ventana->isVisible());
        QVERIFY(ventana->windowFlags() & Qt::WindowStaysOnTopHint);
        progreso->Completar();
        QCOMPARE(ventana->BarraProgreso->value(), 4);
        progreso.reset();
        QVERIFY(viva.isNull());
    }

    // A change step that fails: the notice lists the table, the log has the engine's message.
    void pasoFallidoSeAvisaYSeRegistra()
    {
        zeltest::tCarpetaDatos carpeta;
        zeltest::instalarConsola(carpeta.raiz.path());
        // BdAusencias is made at version 1 but already holds HoraIni. The upgrade step that adds
        // HoraIni therefore fails, and the engine's message naming the field reaches the log.
        zeltest::tTablaPrueba ausencias = zeltest::tablaAplicacion(u"BdAusencias"_s, 1);
        ausencias.campos << zel::FieldDef(u"HoraIni"_s, zel::FieldType::Time);   // already there
        carpeta.crear(ausencias);
        carpeta.crear(zeltest::tablaAplicacion(u"BdEmpleados"_s, 0));
        // A file snapshot is taken before the check. Comparing it afterwards shows that the failed
        // check restored the folder exactly, matching r.restaurada.
        const auto antes = carpeta.ficheros();
        // The old log is removed so the HoraIni search only sees what this run wrote.
        QFile::remove(ExcepcionGlobal()->FicheroLog());
        // Notices are recorded instead of shown. Exactly one, the error listing BdAusencias, is
        // expected.
        zel::ScriptedDialogs guion;
        const tResultadoEstructura r = Comprobar_Estructura_Bd(Carpeta_Datos(), true);
        // This cleanup runs before any QVERIFY. A failed verify returns early and would otherwise
        // leave the console state behind for later tests.
        Finalizar_Comun();
        zel::setExecutablePath(QString());
        QVERIFY(r.restaurada);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().kind, avError);
        QVERIFY(guion.last().text.startsWith(
            u"Errors have been found while upgrading the following databases:\r\rBdAusencias\r\r"
            u"Please, to fix this problem contact the author at:\r"_s));
        QVERIFY(carpeta.ficheros() == antes);
        QFile log(ExcepcionGlobal()->FicheroLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("HoraIni"));
    }

    void sinAvisoConVersionIgualOVacia_data()
    {
        QTest::addColumn<QString>("version");
        // "4.10" is the stamp the console writes elsewhere in these tests. Neither the same stamp
        // nor a missing one may raise the new-version warning or trigger the connect action.
        QTest::newRow("same") << u"4.10"_s;
        QTest::newRow("empty") << QString();
    }
    void sinAvisoConVersionIgualOVacia()
    {
        QFETCH(QString, version);
        QTemporaryDir carpeta;
        tOpciones o;
        o.Version_Datos.setText(version);
        // Comprobar_Nueva_Version reads the global Opciones, so the row's stamp is installed
        // there.
        Opciones = o;
        zel::ScriptedDialogs guion;
        bool backup = true;
        QAction conectar;
        int conexiones = 0;
        connect(&conectar, &QAction::triggered, this, [&] { ++conexiones; });
        // The connect action's trigger count must stay 0 along with the dialog count.
        Comprobar_Nueva_Version(backup, &conectar);
        QCOMPARE(guion.count(), 0);
        QCOMPARE(conexiones, 0);
    }

    // A console of this version meets an installation of the previous one.
    void nuevaVersionConCopiaPreviaYComprobacion()
    {
        tInstalacion inst;
        // The flags go to zeltool demo. The stamp 4.00 is older than 4.10, so the console treats
        // the installation as coming from an earlier version.
        QVERIFY(inst.preparar({u"--users-v1"_s, u"--below-targets"_s, u"--leftovers"_s, u"--foreign-locale"_s},
                              u"4.00"_s, [&inst] {
                                  // BdRedConfig's stamp is set back and every table is converted
                                  // to the older format before the server starts. This gives the
                                  // check both a version pass and a structure pass to run.
                                  inst.poner(u"BdRedConfig"_s, u"sVersionAdmin"_s, u"4.00"_s);
                                  inst.formatoAntiguo();
                              }));
        zel::ScriptedDialogs guion;
        // Answers the first confirmation, kAviso, with yes. That is what starts the backup.
        guion.answerNext(true);   // a backup first
        tVistaProgreso vista;
        // The unique_ptr is declared after vista, so the timer is deleted before vista. It is also
        // stopped explicitly once the console has finished.
        std::unique_ptr<QTimer> reloj(vigilarProgreso(vista));

        auto ventana = std::make_unique<TFormPrincipal>();
        TFormPrincipal& v = *ventana;
        // The window is registered as main for the run and unregistered before the checks, while
        // it still exists.
        PonerVentanaPrincipal(&v);
        int backups = 0;
        int versionAlHacerBackup = -1;
        bool backupPrevioDurante = false;
        // Records, at the moment the backup action fires, the Backup_Previo flag and
        // BdRedUsuarios' version. Version 1 proves the backup ran before any table was upgraded.
        connect(v.AccBackup, &QAction::triggered, this, [&] {
            ++backups;
            backupPrevioDurante = v.Backup_Previo;
            versionAlHacerBackup = inst.propiedades(u"BdRedUsuarios"_s).userMajorVersion;
        });
        bool terminado = false;
        // The console triggers connect only after the whole warning, backup and check sequence.
        // The test waits on this, polling the event loop for up to 60000 ms.
        connect(v.AccConectar, &QAction::triggered, this, [&] { terminado = true; });
        entrarAlAbrirse();
        // The backup dialog itself is tested with the backups; here it is left.
        zeltest::alAbrirse<TFormHacerBackup>(
            [](TFormHacerBackup* d) { QTest::mouseClick(d->BtnCancelar, Qt::LeftButton); });
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(terminado, 60000);
        reloj->stop();
        PonerVentanaPrincipal(nullptr);

        QVERIFY(v.SesionAdmin().Active());
        QCOMPARE(guion.shown().first().text, kAviso);
        QCOMPARE(guion.shown().first().kind, avConfirmacion);
        // defaultSecond: the second button is the default one in the warning.
        QVERIFY(guion.shown().first().defaultSecond);
        // The backup came first, before anything changed.
        QCOMPARE(backups, 1);
        QVERIFY(backupPrevioDurante);
        QCOMPARE(versionAlHacerBackup, 1);
        // Backup_Previo is true only during the backup and is cleared afterwards.
        QVERIFY(!v.Backup_Previo);
        // No error was shown.
        for (const zel::ShownDialog& d : guion.shown())
            QVERIFY2(d.kind != avError, qPrintable(d.text));

        // Both sets were brought up to date.
        const zel::TableProperties usuarios = inst.propiedades(u"BdRedUsuarios"_s);
        QCOMPARE(usuarios.formatVersion, zel::CurrentFormatVersion);
        // --foreign-locale gave the table another locale, and the upgrade set it to 1033.
        QCOMPARE(usuarios.localeId, 1033);
        QCOMPARE(usuarios.userMajorVersion, 2);
        // The last access field, added by the users upgrade, is filled with true for the existing
        // user.
        QCOMPARE(inst.valor(u"BdRedUsuarios"_s, Campos_Acceso_Usuario().last()), QVariant(true));
        QCOMPARE(inst.propiedades(u"BdAusencias"_s).userMajorVersion, 2);
        QCOMPARE(inst.propiedades(u"BdContratos"_s).userMajorVersion, 2);
        // Each table is compared with its exact version, so a step applied to the wrong table
        // shows up here.
        QCOMPARE(inst.propiedades(u"BdEmpleados"_s).userMajorVersion, 1);
        QCOMPARE(inst.propiedades(u"BdPaises"_s).userMajorVersion, 0);
        // The leftover backup of BdEmpleados is removed, while Other.DBK is left alone. The
        // temporary folder is also gone.
        QVERIFY(!QFile::exists(QDir(inst.datos()).filePath(u"BdEmpleados.DBK"_s)));
        QVERIFY(QFile::exists(QDir(inst.datos()).filePath(u"Other.DBK"_s)));
        QVERIFY(!QFileInfo::exists(Carpeta_Temporal()));
        // Its windows: both passes, always on top, never closed while busy.
        QVERIFY2(vista.titulos.contains(u"Admin ZEL Employees, upgrading data structure"_s),
                 qPrintable(vista.titulos.join(u'|')));
        QVERIFY(vista.siempreEncima);
        QVERIFY(!vista.cerroOcupada);
        // The network structure window ran with a maximum of 1.
        QCOMPARE(vista.maximoEstructuraRed, 1);
        // The server is back and both stamps are written.
        auto admin = inst.admin();
        QVERIFY(admin->GetRemoteUpTime() != -1);
        // The stamp is checked in the in-memory options, in the options file on disk and, after
        // the window is destroyed, in BdRedConfig.
        QCOMPARE(Opciones.Version_Datos.text(), u"4.10"_s);
        QFile opciones(Fichero_Opciones);
        QVERIFY(opciones.open(QIODevice::ReadOnly));
        // desdeBytes takes the default tOpciones as its fallback value.
        QCOMPARE(tOpciones::desdeBytes(opciones.readAll(), tOpciones()).Version_Datos.text(), u"4.10"_s);
        ventana.reset();
        QCOMPARE(inst.valor(u"BdRedConfig"_s, u"sVersionAdmin"_s).toString(), u"4.10"_s);
    }

    // Another user works: nothing is checked, but both stamps are written.
    void otroClienteConectado()
    {
        tInstalacion inst;
        QVERIFY(inst.preparar({u"--users-v1"_s}, QString(),
                              [&inst] { inst.poner(u"BdRedConfig"_s, u"sVersionAdmin"_s, u"4.00"_s); }));
        // A second client logs in with the first-connection credentials before the console
        // connects. The connected-session count is then above one, so the console skips the check.
        auto otro = inst.servidor.session(false, QString::fromLatin1(zel::kFirstConnectionUser),
                                          QString::fromLatin1(zel::kFirstConnectionPassword));
        otro->Open();
        QVERIFY(otro->Active());
        zel::ScriptedDialogs guion;

        auto ventana = std::make_unique<TFormPrincipal>();
        TFormPrincipal& v = *ventana;
        PonerVentanaPrincipal(&v);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        entrarAlAbrirse();
        // Connecting here is a click on the toolbar button for AccConectar.
        QTest::mouseClick(v.ToolBar1->widgetForAction(v.AccConectar), Qt::LeftButton);
        PonerVentanaPrincipal(nullptr);
        QVERIFY(v.SesionAdmin().Active());
        QCOMPARE(guion.count(), 0);
        // The table stays at version 1, proving nothing was upgraded. The options stamp is still
        // written although it started empty.
        QCOMPARE(inst.propiedades(u"BdRedUsuarios"_s).userMajorVersion, 1);
        QCOMPARE(Opciones.Version_Datos.text(), u"4.10"_s);
        // The other client is closed before the window is destroyed and sVersionAdmin is read.
        otro.reset();
        ventana.reset();
        QCOMPARE(inst.valor(u"BdRedConfig"_s, u"sVersionAdmin"_s).toString(), u"4.10"_s);
    }

    // A server that refuses to stop: a warning, no change, no stamp, the server still serving.
    void servidorQueNoSeDetiene()
    {
        tInstalacion inst;
        QVERIFY(inst.preparar({u"--users-v1"_s}, u"4.00"_s));
        Opciones.Version_Datos.setText(u"4.00"_s);
        auto admin = inst.admin();
        tEnlaceEstructura e = enlaceDe(*admin);
        // Stopping the server throws. Comprobar_Version_Datos must turn this into the
        // kNoComprobada warning rather than let the exception escape.
        e.Detener_Servidor = [] { throw std::runtime_error("the server refuses to stop"); };
        zel::ScriptedDialogs guion;
        Comprobar_Version_Datos(e);
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text, kNoComprobada);
        QCOMPARE(guion.last().kind, avAdvertencia);
        QCOMPARE(inst.propiedades(u"BdRedUsuarios"_s).userMajorVersion, 1);
        // The stamp stays at the 4.00 set just above.
        QCOMPARE(Opciones.Version_Datos.text(), u"4.00"_s);
        // An uptime other than -1 means the server is still serving. servidorInactivoVuelveActivo
        // shows -1 for a stopped server.
        QVERIFY(admin->GetRemoteUpTime() != -1);
    }

    // A server left inactive by its administrator is started again after the check.
    void servidorInactivoVuelveActivo()
    {
        tInstalacion inst;
        QVERIFY(inst.preparar({}, u"4.10"_s));
        auto admin = inst.admin();
        // The server is stopped before the check starts, so the check must start it itself.
        admin->StopRemoteServer();
        QCOMPARE(admin->GetRemoteUpTime(), -1);
        tEnlaceEstructura e = enlaceDe(*admin);
        zel::ScriptedDialogs guion;
        // The check reports success with no notices and leaves the server running.
        QVERIFY(Comprobar_Estructura_Datos(e));
        QCOMPARE(guion.count(), 0);
        QVERIFY(admin->GetRemoteUpTime() != -1);
    }

    // The check is noted in the server's audit trail: started, then how it ended.
    void comprobacionAnotada()
    {
        tInstalacion inst;
        QVERIFY(inst.preparar({}, u"4.10"_s));
        auto admin = inst.admin();
        tEnlaceEstructura e = enlaceDe(*admin);
        // Only with SesionAdmin set does the check have a session to write the audit entries
        // through.
        e.SesionAdmin = admin.get();
        zel::ScriptedDialogs guion;
        // The start time is backdated by a second so entries written right at the start still fall
        // after it.
        const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-1);
        QVERIFY(Comprobar_Estructura_Datos(e));
        QStringList notas;
        for (const auto& entrada : admin->GetRemoteAudit(antes))
            if (entrada.kind == u"structure-check"_s)
                notas.append(entrada.text);
        // Exactly two entries of this kind are expected, in this order.
        QCOMPARE(notas, QStringList({u"started"_s, u"ended: succeeded: tables up to date"_s}));
    }
};

// QTEST_MAIN creates a GUI application, which the windows and dialogs shown here need.
QTEST_MAIN(TstVersionDatos)
#include "tst_version_datos.moc"
