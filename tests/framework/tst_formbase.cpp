// The base form: translation rules, monitor fitting, house style, grid guards.
#include "framework/Acciones.h"
#include "framework/Colores.h"
#include "framework/Componentes.h"
#include "framework/FormBase.h"
#include "framework/Idioma.h"
#include "framework/Rejillas.h"
#include "framework/ScriptedDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// A window with one component of every kind translation knows.
class TFormPrueba : public tFormBase {
    Q_OBJECT
public:
    // Builds every component before translation runs, because translation rows address components
    // by the object names set here. Passing false skips Construir, so a test can first set
    // fIgnorarIdioma, a help context or a size and then call Construir itself.
    explicit TFormPrueba(bool construir = true)
    {
        // The error message for a closed language table uses this object name ("Error
        // FormPrueba.Leer_Idioma…"). Translation rows are instead filtered by the class name,
        // "TFormPrueba".
        setObjectName(QStringLiteral("FormPrueba"));
        setWindowTitle(QStringLiteral("Prueba"));
        auto* disposicion = new QVBoxLayout(this);
        boton = new QPushButton(QStringLiteral("&Aceptar"), this);
        boton->setObjectName(QStringLiteral("BtnAceptar"));
        etiqueta = new QLabel(QStringLiteral("Nombre"), this);
        etiqueta->setObjectName(QStringLiteral("LblNombre"));
        edicion = new QLineEdit(this);
        edicion->setObjectName(QStringLiteral("edNombre"));
        combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("cbTipo"));
        combo->addItems({QStringLiteral("Uno"), QStringLiteral("Dos")});
        grupo = new tGrupoRadio(this);
        grupo->setObjectName(QStringLiteral("rgModo"));
        grupo->setTitle(QStringLiteral("Modo"));
        grupo->setItems({QStringLiteral("Local"), QStringLiteral("Red")});
        // The bar splits the hint into a short part and a long part, the same way translated Hint
        // rows are split.
        accion = CrearAccion(this, QStringLiteral("AccConectar"), QStringLiteral("Conectar"),
                             QStringLiteral("Conectar|Conecta con el servidor"));
        menu = new QMenu(QStringLiteral("Archivo"), this);
        menu->setObjectName(QStringLiteral("MnuArchivo"));
        // Rows reach the field through the object name "TblUsuariossNombre". Only its DisplayLabel
        // property is translated, so "Nombre" stays when a Caption row names it.
        campo = new tCampo(QStringLiteral("sNombre"), QStringLiteral("Nombre"), this);
        campo->setObjectName(QStringLiteral("TblUsuariossNombre"));
        pestanas = new QTabWidget(this);
        // The page is created without a parent; addTab gives it to the tab widget. Its object name
        // "TabGeneral" is what a Caption row must name to change the tab text.
        auto* pagina = new QWidget;
        pagina->setObjectName(QStringLiteral("TabGeneral"));
        pestanas->addTab(pagina, QStringLiteral("General"));
        // Three columns give the header three sections, which the column tests move between
        // positions 0 and 2.
        modelo = new QStandardItemModel(2, 3, this);
        rejilla = new QTableView(this);
        rejilla->setObjectName(QStringLiteral("Rejilla"));
        rejilla->setModel(modelo);
        navegador = new tNavegadorDatos(this);
        navegador->setObjectName(QStringLiteral("Navegador"));
        for (QWidget* w : std::initializer_list<QWidget*>{boton, etiqueta, edicion, combo, grupo, pestanas, rejilla,
                                                          navegador})
            disposicion->addWidget(w);
        // Translation, monitor fitting, grid guards and style all happen inside Construir, so
        // every component must already exist at this point.
        if (construir)
            Construir();
    }

    QPushButton* boton;
    QLabel* etiqueta;
    QLineEdit* edicion;
    QComboBox* combo;
    tGrupoRadio* grupo;
    QAction* accion;
    QMenu* menu;
    tCampo* campo;
    QTabWidget* pestanas;
    QStandardItemModel* modelo;
    QTableView* rejilla;
    tNavegadorDatos* navegador;
    // Counts FormShow calls. The estilo test expects 1 after the first show and 2 after hide and
    // show again, so the hook runs on every show.
    int mostrado = 0;
    // Set by FormShow to record whether the house font was already in place when the show hook
    // ran.
    bool estiloAntesDeMostrar = false;

protected:
    void FormShow() override
    {
        ++mostrado;
        // Both the resolved family and the literal name are compared, so the check holds whether
        // the platform reports the requested name or the font actually matched.
        estiloAntesDeMostrar = font().family() == QFontInfo(QFont(QStringLiteral("Arial"))).family() ||
                               font().family() == QLatin1String("Arial");
    }
};

namespace {

// The form name defaults to this window's class name, so rows match unless a test names another
// form. A nullopt text stands for a row whose translation is null.
tFilaIdioma fila(const QString& control, const QString& campo, std::optional<QString> texto,
                 const QString& form = QStringLiteral("TFormPrueba"))
{
    return tFilaIdioma{form, control, campo, std::move(texto)};
}

// Installs a fresh in-memory table as the active language table. The unique pointer is moved into
// PonerTablaIdioma, and the test keeps only a plain pointer to inspect the table (its last filter)
// or to close it.
tTablaIdiomaMemoria* usarFilas(QList<tFilaIdioma> filas)
{
    auto tabla = std::make_unique<tTablaIdiomaMemoria>(std::move(filas));
    auto* puntero = tabla.get();
    PonerTablaIdioma(std::move(tabla));
    return puntero;
}

// Reads one property of a component of the window as text.
QString leer(TFormPrueba& f, const QString& que)
{
    if (que == QLatin1String("boton.text"))
        return f.boton->text();
    if (que == QLatin1String("boton.toolTip"))
        return f.boton->toolTip();
    if (que == QLatin1String("boton.statusTip"))
        return f.boton->statusTip();
    // Items are joined with commas so a whole list compares as one string, e.g. "One,Two,Three".
    if (que == QLatin1String("combo.items")) {
        QStringList items;
        for (int i = 0; i < f.combo->count(); ++i)
            items << f.combo->itemText(i);
        return items.join(QLatin1Char(','));
    }
    if (que == QLatin1String("combo.toolTip"))
        return f.combo->toolTip();
    if (que == QLatin1String("grupo.title"))
        return f.grupo->title();
    if (que == QLatin1String("grupo.items"))
        return f.grupo->items().join(QLatin1Char(','));
    if (que == QLatin1String("accion.text"))
        return f.accion->text();
    // Short and long hint are joined with '/', so one data row checks both halves of an action's
    // hint.
    if (que == QLatin1String("accion.toolTip"))
        return f.accion->toolTip() + QLatin1Char('/') + f.accion->statusTip();
    if (que == QLatin1String("menu.title"))
        return f.menu->title();
    if (que == QLatin1String("campo.label"))
        return f.campo->displayLabel();
    if (que == QLatin1String("pestana.text"))
        return f.pestanas->tabText(0);
    if (que == QLatin1String("etiqueta.text"))
        return f.etiqueta->text();
    if (que == QLatin1String("caption"))
        return f.windowTitle();
    // An unknown key returns "?", so a mistyped key in the data never equals an expected text.
    return QStringLiteral("?");
}

} // namespace

class TstFormBase : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test. Each test starts with an empty language table and the house style
    // switched on, whatever the previous test changed.
    void init() { usarFilas({}); PonerEstiloActivo(true); }

    // Each row feeds one translation row to a new window. Where the row must not apply (Items on a
    // button, Caption on a combo or field, an unknown kind "Color", a name with no component), the
    // expected value is the untranslated text.
    void propiedades_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("que");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("button caption") << "BtnAceptar" << "Caption" << "&Accept" << "boton.text" << "&Accept";
        // "btnaceptar" still reaches BtnAceptar: control names are matched without regard to case.
        QTest::newRow("name ignores case") << "btnaceptar" << "Caption" << "&OK" << "boton.text" << "&OK";
        // A Hint is split at the bar: "Accept" becomes the tooltip and "Stores the changes" the
        // status tip. Without a bar the whole text is used for the status tip too.
        QTest::newRow("short hint") << "BtnAceptar" << "Hint" << "Accept|Stores the changes" << "boton.toolTip"
                                    << "Accept";
        QTest::newRow("long hint") << "BtnAceptar" << "Hint" << "Accept|Stores the changes" << "boton.statusTip"
                                   << "Stores the changes";
        QTest::newRow("hint without bar") << "BtnAceptar" << "Hint" << "Accept" << "boton.statusTip" << "Accept";
        QTest::newRow("button has no items") << "BtnAceptar" << "Items" << "A\nB" << "boton.text" << "&Aceptar";
        QTest::newRow("combo items") << "cbTipo" << "Items" << "One\nTwo\nThree" << "combo.items" << "One,Two,Three";
        // CR LF line ends split items just like LF, giving two items and not one item with a
        // trailing CR.
        QTest::newRow("combo items, CR LF") << "cbTipo" << "Items" << "One\r\nTwo" << "combo.items" << "One,Two";
        QTest::newRow("combo hint") << "cbTipo" << "Hint" << "Kind" << "combo.toolTip" << "Kind";
        QTest::newRow("combo has no caption") << "cbTipo" << "Caption" << "X" << "combo.items" << "Uno,Dos";
        QTest::newRow("radio group caption") << "rgModo" << "Caption" << "Mode" << "grupo.title" << "Mode";
        QTest::newRow("radio group items") << "rgModo" << "Items" << "Local\nNetwork" << "grupo.items"
                                           << "Local,Network";
        QTest::newRow("action caption") << "AccConectar" << "Caption" << "&Connect" << "accion.text" << "&Connect";
        QTest::newRow("action hint") << "AccConectar" << "Hint" << "Connect|Connects to the server"
                                     << "accion.toolTip" << "Connect/Connects to the server";
        QTest::newRow("menu caption") << "MnuArchivo" << "Caption" << "&File" << "menu.title" << "&File";
        QTest::newRow("field display label") << "TblUsuariossNombre" << "DisplayLabel" << "Name" << "campo.label"
                                             << "Name";
        QTest::newRow("field has no caption") << "TblUsuariossNombre" << "Caption" << "Name" << "campo.label"
                                              << "Nombre";
        QTest::newRow("tab page caption") << "TabGeneral" << "Caption" << "General data" << "pestana.text"
                                          << "General data";
        QTest::newRow("label caption") << "LblNombre" << "Caption" << "Name" << "etiqueta.text" << "Name";
        QTest::newRow("unknown property kind") << "LblNombre" << "Color" << "Red" << "etiqueta.text" << "Nombre";
        QTest::newRow("row for no component") << "LblNada" << "Caption" << "Name" << "etiqueta.text" << "Nombre";
    }
    // Besides the property value, every row must show no dialog and leave the window marked as
    // translated, even when the row changed nothing.
    void propiedades()
    {
        QFETCH(QString, control);
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QString, que);
        QFETCH(QString, esperado);
        usarFilas({fila(control, campo, texto)});
        zel::ScriptedDialogs guion;
        TFormPrueba f;
        QCOMPARE(leer(f, que), esperado);
        QCOMPARE(guion.count(), 0);
        QVERIFY(f.traducido());
    }

    // The only row belongs to form TFormOtra, so the window keeps its own texts and no message
    // appears.
    void sinFilas()
    {
        usarFilas({fila(QStringLiteral("BtnAceptar"), QStringLiteral("Caption"), QStringLiteral("&OK"),
                        QStringLiteral("TFormOtra"))});
        zel::ScriptedDialogs guion;
        TFormPrueba f;
        QCOMPARE(f.boton->text(), QStringLiteral("&Aceptar"));
        QCOMPARE(f.windowTitle(), QStringLiteral("Prueba"));
        QCOMPARE(guion.count(), 0);
    }

    // Two rows for the same control and property: the later one ("&Second") wins. The unrelated
    // middle row still applies.
    void ultimaFilaGana()
    {
        usarFilas({fila(QStringLiteral("BtnAceptar"), QStringLiteral("Caption"), QStringLiteral("&First")),
                   fila(QStringLiteral("LblNombre"), QStringLiteral("Caption"), QStringLiteral("Name")),
                   fila(QStringLiteral("BtnAceptar"), QStringLiteral("Caption"), QStringLiteral("&Second"))});
        TFormPrueba f;
        QCOMPARE(f.boton->text(), QStringLiteral("&Second"));
        QCOMPARE(f.etiqueta->text(), QStringLiteral("Name"));
    }

    // A null translation shows one plain message naming control.property and leaves that text
    // untranslated. Other rows still apply, and the window can still be shown.
    void traduccionNula()
    {
        usarFilas({fila(QStringLiteral("BtnAceptar"), QStringLiteral("Caption"), std::nullopt),
                   fila(QStringLiteral("LblNombre"), QStringLiteral("Caption"), QStringLiteral("Name"))});
        zel::ScriptedDialogs guion;
        TFormPrueba f;
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().window, zel::ShownDialog::PlainMessage);
        QCOMPARE(guion.last().text, QStringLiteral("Campo BtnAceptar.Caption no traducido"));
        QCOMPARE(f.boton->text(), QStringLiteral("&Aceptar"));
        QCOMPARE(f.etiqueta->text(), QStringLiteral("Name"));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
    }

    // A FormCaption row sets the window title when its control is empty or unknown
    // ("FormPrueba2"); a null text gives an empty title. When it names a component, neither the
    // title nor that component changes.
    void formCaption_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("nulo");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no component") << QString() << false << "Test window";
        QTest::newRow("unknown name") << "FormPrueba2" << false << "Test window";
        QTest::newRow("null text gives empty caption") << QString() << true << QString();
        QTest::newRow("names a component: nothing") << "BtnAceptar" << false << "Prueba";
    }
    void formCaption()
    {
        QFETCH(QString, control);
        QFETCH(bool, nulo);
        QFETCH(QString, caption);
        usarFilas({fila(control, QStringLiteral("FormCaption"),
                        nulo ? std::nullopt : std::optional<QString>(QStringLiteral("Test window")))});
        zel::ScriptedDialogs guion;
        TFormPrueba f;
        QCOMPARE(f.windowTitle(), caption);
        QCOMPARE(f.boton->text(), QStringLiteral("&Aceptar"));
    }

    // The table is asked only for this form's rows. Quotes in the class name are doubled, so
    // TForm'X gives 'TForm''X'.
    void filtro()
    {
        tTablaIdiomaMemoria* tabla = usarFilas({});
        TFormPrueba f;
        QCOMPARE(tabla->ultimoFiltro(), QStringLiteral("sForm = 'TFormPrueba'"));
        QCOMPARE(ExpresionFiltroIdioma(QStringLiteral("TForm'X")), QStringLiteral("sForm = 'TForm''X'"));
    }

    // Translation is done once per window. A second Leer_Idioma after the text changed leaves
    // "Changed" in place.
    void unaSolaVez()
    {
        usarFilas({fila(QStringLiteral("BtnAceptar"), QStringLiteral("Caption"), QStringLiteral("&OK"))});
        TFormPrueba f;
        f.boton->setText(QStringLiteral("Changed"));
        f.Leer_Idioma();
        QCOMPARE(f.boton->text(), QStringLiteral("Changed"));
    }

    // fIgnorarIdioma must be set before Construir. The row is then skipped and traducido reports
    // false.
    void ignorarIdioma()
    {
        usarFilas({fila(QStringLiteral("BtnAceptar"), QStringLiteral("Caption"), QStringLiteral("&OK"))});
        TFormPrueba f(false);
        f.fIgnorarIdioma = true;
        f.Construir();
        QCOMPARE(f.boton->text(), QStringLiteral("&Aceptar"));
        QVERIFY(!f.traducido());
    }

    // The first window finds the closed table reopened and gets "&OK". With no table at all, the
    // second window keeps "&Aceptar" and exactly one error message appears.
    void tablaCerrada()
    {
        // A closed table is opened again; a missing one is reported and the window stays untranslated.
        tTablaIdiomaMemoria* tabla =
            usarFilas({fila(QStringLiteral("BtnAceptar"), QStringLiteral("Caption"), QStringLiteral("&OK"))});
        tabla->Cerrar();
        {
            TFormPrueba f;
            QCOMPARE(f.boton->text(), QStringLiteral("&OK"));
        }
        PonerTablaIdioma(nullptr);
        zel::ScriptedDialogs guion;
        TFormPrueba f;
        QCOMPARE(f.boton->text(), QStringLiteral("&Aceptar"));
        QCOMPARE(guion.count(), 1);
        QCOMPARE(guion.last().text, QStringLiteral("Error FormPrueba.Leer_Idioma: base de datos de idioma cerrada"));
    }

    // A window's help context defaults to 10. A value set before Construir (210) survives
    // construction.
    void contextoAyuda()
    {
        TFormPrueba f;
        QCOMPARE(f.contextoAyuda(), 10);
        TFormPrueba g(false);
        g.ponerContextoAyuda(210);
        g.Construir();
        QCOMPARE(g.contextoAyuda(), 210);
    }

    // On the 1024x768 rows each side that is too large becomes 90% of the monitor, rounded, and
    // the percentage stays 100. For example 1200x900 gives 921.6 → 922 and 691.2 → 691, while a
    // side that fits is kept.
    void ajusteMonitor_data()
    {
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<QSize>("monitor");
        QTest::addColumn<bool>("principal");
        QTest::addColumn<QSize>("esperado");
        QTest::addColumn<int>("porcentaje");
        QTest::newRow("fits") << QSize(1000, 700) << QSize(1024, 768) << false << QSize(1000, 700) << 100;
        QTest::newRow("too large") << QSize(1200, 900) << QSize(1024, 768) << false << QSize(922, 691) << 100;
        QTest::newRow("too wide only") << QSize(1200, 500) << QSize(1024, 768) << false << QSize(922, 500) << 100;
        // 725 × 0.9 = 652.5, which rounds to the even 652; 600 × 0.9 = 540.
        QTest::newRow("tie rounds to even") << QSize(1000, 800) << QSize(725, 600) << false << QSize(652, 540)
                                            << 100;
        // On the 640x480 rows the window shrinks by its largest overflow. The width is 360 over
        // 640, i.e. 56.25%, so 100 − 56.25 rounds to 44%, and 1000x700 × 0.44 gives 440x308. The
        // height overflow of 45.8% is smaller and ignored.
        QTest::newRow("small monitor") << QSize(1000, 700) << QSize(640, 480) << false << QSize(440, 308) << 44;
        // A main window is never shrunk, even on the small monitor.
        QTest::newRow("small monitor, main window") << QSize(1000, 700) << QSize(640, 480) << true
                                                    << QSize(1000, 700) << 100;
        // Only the height overflows: 600 − 480 = 120, 25% of 480, so 75% scales both sides to
        // 450x450.
        QTest::newRow("small monitor, taller only") << QSize(600, 600) << QSize(640, 480) << false
                                                    << QSize(450, 450) << 75;
        QTest::newRow("small monitor, fits") << QSize(600, 400) << QSize(640, 480) << false << QSize(600, 400)
                                             << 100;
        // Twice the monitor or more: the share that fits instead of no size at all.
        QTest::newRow("small monitor, far too wide") << QSize(1300, 400) << QSize(640, 480) << false
                                                     << QSize(637, 196) << 49;
    }
    // For the last row, 1300 is 660 over 640, more than the whole monitor, so 100 − overflow would
    // be negative. The share that fits, 640/1300 ≈ 49%, is used instead, giving 637x196.
    void ajusteMonitor()
    {
        QFETCH(QSize, ventana);
        QFETCH(QSize, monitor);
        QFETCH(bool, principal);
        QFETCH(QSize, esperado);
        QFETCH(int, porcentaje);
        const tAjusteMonitor a = CalcularAjusteMonitor(ventana, monitor, principal);
        QCOMPARE(a.tamano, esperado);
        QCOMPARE(a.porcentaje, porcentaje);
    }

    // A window sized 400x300 beyond the primary monitor is fitted during Construir with the same
    // calculation as a non-main window, and ends up narrower than the monitor.
    void ajusteAlConstruir()
    {
        const QSize monitor = MonitorPrincipal()->geometry().size();
        TFormPrueba f(false);
        f.resize(monitor.width() + 400, monitor.height() + 300);
        f.Construir();
        QCOMPARE(f.size(), CalcularAjusteMonitor(QSize(monitor.width() + 400, monitor.height() + 300), monitor,
                                                 false)
                               .tamano);
        QVERIFY(f.width() < monitor.width());
    }

    // The house font must already be set when FormShow runs. Edits and combos are bold, labels and
    // grids are not. Grids get the grid colour and the cell-drawing delegate, and the navigator
    // buttons get English tooltips.
    void estilo()
    {
        TFormPrueba f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.mostrado, 1);
        QVERIFY(f.estiloAntesDeMostrar);
        // The house font is set by pixel size, 11, and not by point size.
        QCOMPARE(f.font().pixelSize(), 11);
        QVERIFY(!f.font().bold());
        QVERIFY(f.edicion->font().bold());
        QVERIFY(f.combo->font().bold());
        QVERIFY(!f.etiqueta->font().bold());
        QVERIFY(!f.rejilla->font().bold());
        QCOMPARE(f.rejilla->palette().color(QPalette::Base), ColorDiseno(ColorRejilla));
        QVERIFY(qobject_cast<DibujarCelda*>(f.rejilla->itemDelegate()));
        QCOMPARE(f.navegador->boton(tNavegadorDatos::Primero)->toolTip(), QStringLiteral("First record"));
        QCOMPARE(f.navegador->boton(tNavegadorDatos::Ultimo)->toolTip(), QStringLiteral("Last record"));
        f.hide();
        f.show();
        QCOMPARE(f.mostrado, 2);
    }

    // A part built into the window later (a page shown for the first time)
    // goes through the same steps: translation of its controls only, grid
    // guard, and the house style when the window is already showing.
    void parteConstruidaDespues()
    {
        // Rows for BtnAceptar and the form caption are included so the test can prove that
        // building a part does not reapply them.
        usarFilas({fila(QStringLiteral("BtnAceptar"), QStringLiteral("Caption"), QStringLiteral("&OK")),
                   fila(QStringLiteral("LblParte"), QStringLiteral("Caption"), QStringLiteral("Part")),
                   fila(QStringLiteral("edParte"), QStringLiteral("Hint"), QStringLiteral("Short|Long")),
                   fila(QString(), QStringLiteral("FormCaption"), QStringLiteral("Test"))});
        TFormPrueba f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Changed after construction, so any reapplied translation would show up as "&OK" or
        // "Test".
        f.boton->setText(QStringLiteral("Changed"));
        f.setWindowTitle(QStringLiteral("Changed"));

        auto* parte = new QWidget;
        auto* etiqueta = new QLabel(QStringLiteral("Parte"), parte);
        etiqueta->setObjectName(QStringLiteral("LblParte"));
        auto* edicion = new QLineEdit(parte);
        edicion->setObjectName(QStringLiteral("edParte"));
        auto* rejilla = new QTableView(parte);
        // The part's grid shares the window's model, so it has three columns to guard.
        rejilla->setModel(f.modelo);
        auto* disposicion = new QVBoxLayout(parte);
        for (QWidget* w : std::initializer_list<QWidget*>{etiqueta, edicion, rejilla})
            disposicion->addWidget(w);
        f.layout()->addWidget(parte);
        // The part is already in the layout and the window is showing, so this call must apply the
        // house style as well as translation and the grid guard.
        f.Construir_Parte(parte);

        QCOMPARE(etiqueta->text(), QStringLiteral("Part"));
        QCOMPARE(edicion->toolTip(), QStringLiteral("Short"));
        // What was outside the part is left as it is.
        QCOMPARE(f.boton->text(), QStringLiteral("Changed"));
        QCOMPARE(f.windowTitle(), QStringLiteral("Changed"));
        QVERIFY(TieneRestaurarColumna(rejilla));
        QVERIFY(edicion->font().bold());
        // The part's edit must get the same font family as the window's own edit.
        QCOMPARE(edicion->font().family(), f.edicion->font().family());
        QCOMPARE(rejilla->palette().color(QPalette::Base), ColorDiseno(ColorRejilla));
        QVERIFY(qobject_cast<DibujarCelda*>(rejilla->itemDelegate()));
    }

    // The house colours stay on enabled controls; a disabled button, label or
    // field draws its text greyed, so a disabled OK never looks ready for use.
    void deshabilitadoSeVeDeshabilitado()
    {
        TFormPrueba f;
        f.edicion->setText(QStringLiteral("Texto"));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The darkest pixel of a control drawn enabled and drawn disabled: its text.
        const auto tinta = [](QWidget* w, bool habilitado) {
            w->setEnabled(habilitado);
            const QImage imagen = w->grab().toImage();
            // Starts from white (255), so the result is the darkest grey level found in the grab.
            int minimo = 255;
            for (int y = 0; y < imagen.height(); ++y)
                for (int x = 0; x < imagen.width(); ++x)
                    minimo = std::min(minimo, qGray(imagen.pixel(x, y)));
            return minimo;
        };
        for (QWidget* w : std::initializer_list<QWidget*>{f.boton, f.etiqueta, f.edicion}) {
            // Enabled text stays black, while the disabled role uses the design's disabled-text
            // colour.
            QCOMPARE(w->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
            QCOMPARE(w->palette().color(QPalette::Disabled, QPalette::ButtonText), ColorDiseno(ColorTextoDeshabilitado));
            // Drawn disabled, the darkest pixel must be more than 60 grey levels lighter than when
            // drawn enabled.
            QVERIFY2(tinta(w, false) > tinta(w, true) + 60, qPrintable(w->objectName()));
            // Re-enables the control so that later grabs start from its normal state.
            w->setEnabled(true);
        }
    }

    // With the style off, AplicarEstilo leaves a control's own font alone. Navigator tooltips are
    // still set, so they do not depend on the style.
    void estiloInactivo()
    {
        PonerEstiloActivo(false);
        TFormPrueba f;
        f.edicion->setFont(QFont(QStringLiteral("Liberation Serif"), 14));
        f.AplicarEstilo();
        QCOMPARE(f.edicion->font().family(), QStringLiteral("Liberation Serif"));
        QCOMPARE(f.navegador->boton(tNavegadorDatos::Anterior)->toolTip(), QStringLiteral("Previous record"));
    }

    void columnaVuelveASuSitio()
    {
        TFormPrueba f;
        QHeaderView* cabecera = f.rejilla->horizontalHeader();
        QVERIFY(TieneRestaurarColumna(f.rejilla));
        // A programmatic move is undone at once: every section is back at its own visual index.
        cabecera->moveSection(0, 2);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cabecera->visualIndex(i), i);
        // Dragged with the mouse, too.
        cabecera->setSectionsMovable(true);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The drag runs from 5 px inside the first section to 3 px before the end of the third, so
        // a drop would land past the last column.
        const QPoint desde(cabecera->sectionViewportPosition(0) + 5, cabecera->height() / 2);
        const QPoint hasta(cabecera->sectionViewportPosition(2) + cabecera->sectionSize(2) - 3,
                           cabecera->height() / 2);
        QTest::mousePress(cabecera->viewport(), Qt::LeftButton, {}, desde);
        QTest::mouseMove(cabecera->viewport(), hasta);
        QTest::mouseRelease(cabecera->viewport(), Qt::LeftButton, {}, hasta);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cabecera->visualIndex(i), i);
    }

    // Row 0 is selected while the edit holds focus, so the grid is drawn as an unfocused view.
    void seleccionSinFoco()
    {
        TFormPrueba f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.rejilla->selectRow(0);
        f.edicion->setFocus();
        QStyleOptionViewItem opcion;
        opcion.initFrom(f.rejilla);
        opcion.widget = f.rejilla;
        opcion.state |= QStyle::State_Selected;
        // The subclass only opens the protected initStyleOption, so the test can read the
        // background the delegate picks.
        struct Abierto : DibujarCelda {
            using DibujarCelda::DibujarCelda;
            using DibujarCelda::initStyleOption;
        } delegado;
        delegado.initStyleOption(&opcion, f.modelo->index(0, 0));
        // A selected cell in a grid without focus gets the inactive-selection design colour as its
        // background.
        QCOMPARE(opcion.backgroundBrush.color(), ColorDiseno(ColorSeleccionInactiva));
    }
};

// QTEST_MAIN creates the application and runs every private slot. Because Q_OBJECT classes live in
// this .cpp, the generated moc file must be included.
QTEST_MAIN(TstFormBase)
#include "tst_formbase.moc"
