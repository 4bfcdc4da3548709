// The help pages against the windows they describe: every window with a help
// context has its page, and every label a page names in <b>...</b> is a text
// that window shows, in the shipped language. The users page and editor are
// drawn connected to a demo server on loopback.
#include "app/Principal.h"
#include "backup/ContenidoBackup.h"
#include "backup/HacerBackup.h"
#include "backup/RestaurarBackup.h"
#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Aplicacion.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"
#include "framework/VerLog.h"
#include "help/About.h"
#include "help/Ayuda.h"
#include "server/ConexionServidor.h"
#include "server/ConfigServidor.h"
#include "server/LogAuditoria.h"
#include "structure/FormEstructura.h"
#include "tests/mainwindow/Consola.h"
#include "tests/server/ServerProcess.h"
#include "users/EditarUsuario.h"
#include "users/PaginaUsuarios.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <set>

using namespace Qt::StringLiterals;

namespace {

// A text as the user reads it: no mnemonic '&', no trailing colon or dots, single spaces.
QString comoSeLee(QString texto)
{
    // Rich text is turned into its visible plain text first, so labels written in HTML compare as
    // the user sees them.
    if (Qt::mightBeRichText(texto))
        texto = QTextDocumentFragment::fromHtml(texto).toPlainText();
    // A doubled ampersand is a literal '&'. It is parked as QChar(1) while the single mnemonic
    // ampersands are removed, then restored: "Save && &Exit" becomes "Save & Exit".
    texto.replace(u"&&"_s, QString(QChar(1)));
    texto.remove(u'&');
    texto.replace(QChar(1), u'&');
    texto = texto.simplified();
    for (const QString& final : {u":"_s, u"..."_s, u"\u2026"_s})
        if (texto.endsWith(final))
            texto = texto.chopped(final.size()).trimmed();
    return texto;
}

// Every text a window shows: its title, buttons, labels, group titles, tabs,
// menus and placed actions, column headers and the hints inside empty fields.
std::set<QString> textosDe(const QWidget* ventana)
{
    QStringList textos{ventana->windowTitle()};
    for (const auto* boton : ventana->findChildren<QAbstractButton*>())
        textos << boton->text();
    for (const auto* etiqueta : ventana->findChildren<QLabel*>())
        textos << etiqueta->text();
    for (const auto* grupo : ventana->findChildren<QGroupBox*>())
        textos << grupo->title();
    for (const auto* pestanas : ventana->findChildren<QTabBar*>())
        for (int i = 0; i < pestanas->count(); ++i)
            textos << pestanas->tabText(i);
    for (const auto* menu : ventana->findChildren<QMenu*>())
        textos << menu->title();
    // An action shows only where it was placed: a menu, a tool bar, a widget.
    for (const auto* accion : ventana->findChildren<QAction*>())
        if (!accion->associatedObjects().isEmpty())
            textos << accion->text();
    for (const auto* edicion : ventana->findChildren<QLineEdit*>())
        textos << edicion->placeholderText();
    // Only the horizontal header of each column is read, through the view's model.
    for (const auto* vista : ventana->findChildren<QAbstractItemView*>())
        if (const QAbstractItemModel* modelo = vista->model())
            for (int c = 0; c < modelo->columnCount(); ++c)
                textos << modelo->headerData(c, Qt::Horizontal).toString();
    // The set drops duplicates, and comoSeLee results that are empty are never added, so an empty
    // placeholder contributes nothing.
    std::set<QString> resultado;
    for (const QString& texto : std::as_const(textos))
        if (const QString leido = comoSeLee(texto); !leido.isEmpty())
            resultado.insert(leido);
    return resultado;
}

// The labels a help page names: what it writes in <b>...</b>.
QStringList etiquetasDe(const QString& pagina)
{
    QFile fichero(pagina);
    // An unreadable page gives no labels. Whether the page exists is checked separately by
    // etiquetas.
    if (!fichero.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(fichero.readAll());
    // The match is non-greedy, so two bold runs on one line stay separate. DotMatchesEverything
    // lets one bold run span line breaks.
    static const QRegularExpression negrita(u"<b>(.*?)</b>"_s, QRegularExpression::DotMatchesEverythingOption);
    QStringList etiquetas;
    for (auto it = negrita.globalMatch(html); it.hasNext();)
        etiquetas << QTextDocumentFragment::fromHtml(it.next().captured(1)).toPlainText().simplified();
    return etiquetas;
}

// The help contexts the windows have; each one is a page of the help folder.
const QList<int> kContextos = {10, 210, 410, 510, 530, 540, 550, 560, 570, 4100, 4200, 4300, 4310};

} // namespace

class TstAyudaEtiquetas : public QObject {
    Q_OBJECT

    QString bin;
    // The built help, not the installation's: the console's start points the help elsewhere.
    QString carpetaAyuda;
    // These members live for the whole run. sesionLogin only serves to build the connection
    // window, and conectada is filled by ventanaConectada.
    zel::ScriptedDialogs guion;
    QTemporaryDir instalacion;
    zeltest::ServerProcess servidor;
    zel::RemoteSession sesionLogin;
    std::unique_ptr<TFormPrincipal> conectada;

    // The main window logged in to the demo server, made on first use.
    TFormPrincipal* ventanaConectada()
    {
        // The connected window is built once and shared by contexts 4100 to 4310. After a failure
        // conectada stays empty, so a later context tries again.
        if (conectada)
            return conectada.get();
        if (!servidor.layOutDemo() || !servidor.start())
            return nullptr;
        // The common settings are restarted with the executable placed in the demo server's root.
        // This replaces the installation set up in initTestCase.
        Finalizar_Comun();
        zel::setExecutablePath(QDir(servidor.root()).filePath(u"AdminEmpleadosZel"_s));
        Inicializar_Comun({});
        conectada = std::make_unique<TFormPrincipal>();
        // The admin session gets loopback, the server's admin port, the first-connection
        // credentials and encryption before Open().
        zel::RemoteSession& admin = conectada->SesionAdmin();
        admin.RemoteAddress = u"127.0.0.1"_s;
        admin.RemotePort = servidor.adminPort();
        admin.RemoteUser = QString::fromLatin1(zel::kFirstConnectionUser);
        admin.RemotePassword = QString::fromLatin1(zel::kFirstConnectionPassword);
        admin.RemoteEncryption = true;
        admin.Open();
        // These calls bring the window to its connected state by hand, in this order, and the help
        // context is updated last.
        conectada->Datos_Conexion.Nombre_Usuario = admin.RemoteUser;
        conectada->MainPageControl->show();
        conectada->Actualizar_Titulo();
        conectada->Despues_Conectar();
        conectada->Actualizar_Contexto_Ayuda();
        conectada->show();
        if (!QTest::qWaitForWindowExposed(conectada.get()))
            return nullptr;
        return conectada.get();
    }

    // The windows whose help context is contexto, built and translated; the
    // ones made here are kept in propias.
    QList<QWidget*> ventanasDe(int contexto, std::vector<std::unique_ptr<QWidget>>& propias)
    {
        // Each window built here is moved into propias, which the caller holds, so it is destroyed
        // when that test row ends. The raw pointer is what the row checks.
        auto propia = [&propias](std::unique_ptr<QWidget> ventana) {
            propias.push_back(std::move(ventana));
            return propias.back().get();
        };
        switch (contexto) {
        case 10:
            // The general page names the main window's Help menu.
            return {propia(std::make_unique<TAboutBox>()), propia(std::make_unique<TFormPrincipal>())};
        case 210:
            return {propia(std::make_unique<TFormPrincipal>())};
        case 410:
            return {propia(std::make_unique<TFormConexionServidor>(sesionLogin, false, tDatosConexion()))};
        case 510:
            return {propia(std::make_unique<TFormConfigServidor>(tDireccionesServidor()))};
        case 530:
            return {propia(std::make_unique<TFormHacerBackup>())};
        case 540:
            return {propia(std::make_unique<TFormRestaurarBackup>()),
                    propia(std::make_unique<TFormContenidoBackup>(instalacion.filePath(u"copia.bck"_s)))};
        case 550: {
            // An empty log file is created in the installation folder so the error-log window has
            // a file to open.
            QFile log(instalacion.filePath(u"errores.txt"_s));
            log.open(QIODevice::WriteOnly);
            log.close();
            return {propia(std::make_unique<TFormLogErrores>(log.fileName()))};
        }
        case 560:
            // The readers return nothing, so only the windows' fixed texts are collected.
            return {propia(std::make_unique<TFormLogServidor>([] { return tLecturaLog(); })),
                    propia(std::make_unique<TFormLogAuditoria>([] { return QList<zel::protocol::RemoteAuditEntry>(); }))};
        case 570: {
            auto red = std::make_unique<TFormEstructuraBdRed>();
            red->Poner_Textos(tpFormato);
            auto empleados = std::make_unique<TFormEstructuraBd>();
            empleados->Poner_Textos(tpEstructura);
            return {propia(std::move(red)), propia(std::move(empleados))};
        }
        case 4100:
        case 4200:
        case 4300: {
            TFormPrincipal* v = ventanaConectada();
            if (!v)
                return {};
            // 4100 selects the status tab, 4200 the server tab and 4300 the users tab. The tab is
            // clicked as a user would click it.
            zeltest::clicPestana(*v, contexto == 4100 ? v->tsStatus : contexto == 4200 ? v->tsServer : v->tsUsuarios);
            return {v};
        }
        case 4310: {
            TFormPrincipal* v = ventanaConectada();
            if (!v)
                return {};
            zeltest::clicPestana(*v, v->tsUsuarios);
            // The editor is built only after the user "maria" is located in the users table.
            // Otherwise the row fails with an empty list.
            if (!v->TblUsuarios().locate(u"sUsuario"_s, {u"maria"_s}))
                return {};
            // From here on, contexto names the editor's context and hides the int parameter.
            tContextoEditor contexto;
            contexto.SesionAdmin = &v->SesionAdmin();
            contexto.TblUsuarios = &v->TblUsuarios();
            contexto.TblPrivilegios = &v->TblPrivilegios();
            TPaginaUsuarios* pagina = v->PaginaUsuarios;
            // Label lookups go to the users page through a raw pointer. The page belongs to the
            // connected window, which lives until cleanupTestCase.
            contexto.Etiqueta = [pagina](const QString& campo) { return pagina->Etiqueta(campo); };
            return {propia(std::make_unique<TFormEditarUsuario>(meEditar, contexto))};
        }
        default:
            return {};
        }
    }

private slots:
    void initTestCase()
    {
        bin = qEnvironmentVariable("ZEL_BIN");
        QVERIFY2(!bin.isEmpty(), "ZEL_BIN names the folder of the built programs");
        zel::setExecutablePath(QDir(bin).filePath(u"AdminEmpleadosZel"_s));
        // Unlike tst_ayuda, the path is left pointing at ZEL_BIN, and instalarConsola then
        // restarts the common settings from the temporary installation.
        AbrirIdioma(true);
        InstalarFormAvisos();
        carpetaAyuda = QDir(bin).filePath(u"AdminEmpleadosZel.help"_s);
        zeltest::instalarConsola(instalacion.path());
    }

    void cleanupTestCase()
    {
        // The connected window is destroyed before Finalizar_Comun tears down the common settings.
        conectada.reset();
        Finalizar_Comun();
        zel::setExecutablePath(QString());
    }

    // The help folder has a page for each context and no topic page without a window.
    void unaPaginaPorContexto()
    {
        std::set<int> paginas;
        // Only all-digit names such as 4100.html count, so contents.html is ignored. Comparing
        // whole sets catches both missing pages and extra pages.
        const QRegularExpression tema(u"^(\\d+)\\.html$"_s);
        for (const QString& nombre : QDir(carpetaAyuda).entryList({u"*.html"_s}, QDir::Files))
            if (const auto encontrado = tema.match(nombre); encontrado.hasMatch())
                paginas.insert(encontrado.captured(1).toInt());
        QCOMPARE(paginas, std::set<int>(kContextos.cbegin(), kContextos.cend()));
    }

    void etiquetas_data()
    {
        QTest::addColumn<int>("contexto");
        for (int contexto : kContextos)
            QTest::newRow(qPrintable(QString::number(contexto))) << contexto;
    }
    void etiquetas()
    {
        QFETCH(int, contexto);
        std::vector<std::unique_ptr<QWidget>> propias;
        const QList<QWidget*> ventanas = ventanasDe(contexto, propias);
        QVERIFY2(!ventanas.isEmpty(), "the windows of this context could not be built");
        std::set<QString> textos;
        for (const QWidget* ventana : ventanas) {
            // For context 10 only the About box's help context is compared. The main window adds
            // its texts only.
            if (contexto != 10 || dynamic_cast<const TAboutBox*>(ventana))
                QCOMPARE(ContextoAyudaDe(ventana), contexto);
            // merge pools the texts of all windows of the context, so a label may be found in any
            // of them.
            textos.merge(textosDe(ventana));
        }
        const QString pagina = QDir(carpetaAyuda).filePath(u"%1.html"_s.arg(contexto));
        QVERIFY2(QFile::exists(pagina), qPrintable(pagina));
        QStringList ausentes;
        // Page labels are only simplified, not passed through comoSeLee. A bold "Port" therefore
        // matches a window label "Port:", but a bold "Port:" does not.
        for (const QString& etiqueta : etiquetasDe(pagina))
            if (!textos.count(etiqueta))
                ausentes << etiqueta;
        // The failure lists every missing label, followed by all texts the windows show, joined
        // with " | ".
        QVERIFY2(ausentes.isEmpty(), qPrintable(u"%1.html names what its window does not show: \"%2\"\nThe window shows: %3"_s
                                                    .arg(contexto)
                                                    .arg(ausentes.join(u"\", \""_s))
                                                    .arg(QStringList(textos.cbegin(), textos.cend()).join(u" | "_s))));
    }
};

int main(int argc, char** argv)
{
    zel::Aplicacion app(argc, argv);
    // Closing a window built by a test row must not quit the application before the remaining rows
    // run.
    QApplication::setQuitOnLastWindowClosed(false);
    TstAyudaEtiquetas prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_ayuda_etiquetas.moc"
