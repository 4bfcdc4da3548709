// The check of a table set on data folders built for each case: formats,
// locales, versions, change steps, failures and the safety copy.
#include "tests/structure/CarpetaDatos.h"

#include "core/ErrorReporter.h"
#include "engine/EngineError.h"
#include "structure/core/ComprobacionEstructura.h"
#include "structure/core/CopiaSeguridad.h"
#include "structure/core/EstructuraBd.h"
#include "structure/core/EstructuraBdRed.h"
#include "structure/core/UtilTablas.h"

#include <gtest/gtest.h>

using namespace zeltest;
using zel::FieldDef;
using zel::FieldType;

namespace {

// What the check showed and logged, and its progress windows.
struct tRegistro {
    // One entry per Mostrar_Progreso call, holding the window's title, its maximum, how many times
    // Avanzar was called and whether Completar was reached.
    struct tVentana {
        tTituloProgreso titulo = tpFormato;
        int maximo = 0;
        int posicion = 0;
        bool completa = false;
    };
    // Windows stay in the order they were opened.
    std::vector<tVentana> ventanas;
    QStringList informados;   // shown and logged
    QStringList logs;         // logged only
    QStringList listas;       // error lists shown
    int pausas = 0;
    // Optional hook called after each Avanzar with the new position. Tests use it to act in the
    // middle of a run.
    std::function<void(int posicion)> alAvanzar;
};

// Records progress in a tRegistro instead of showing it. Avanzar and Completar always act on the
// window opened last.
class tProgresoPrueba : public tProgresoEstructura {
public:
    explicit tProgresoPrueba(tRegistro& r) : r_(r) {}
    void Mostrar_Progreso(tTituloProgreso titulo, int maximo) override
    {
        r_.ventanas.push_back({titulo, maximo, 0, false});
        // The index is remembered so later calls update this window even if the vector grows.
        indice_ = r_.ventanas.size() - 1;
    }
    void Avanzar() override
    {
        const int posicion = ++r_.ventanas[indice_].posicion;
        if (r_.alAvanzar)
            r_.alAvanzar(posicion);
    }
    void Completar() override { r_.ventanas[indice_].completa = true; }

private:
    tRegistro& r_;
    size_t indice_ = 0;
};

class Comprobacion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous reporter is kept and restored in TearDown, so reports from one test never
        // reach another. Each report is stored as message and exception text joined by " | ".
        anterior_ = zel::installErrorReporter([this](const std::exception& e, const QString& m) {
            registro.informados << m + QStringLiteral(" | ") + QString::fromUtf8(e.what());
        });
        // Defaults for every test: the temporary folder inside this test's folder, locale 1033 as
        // the computer's language, and hooks that write into registro instead of showing windows
        // or pausing.
        entorno.carpetaTemporal = carpeta.temporal();
        entorno.idiomaPorDefecto = 1033;
        entorno.crearProgreso = [this] { return std::make_unique<tProgresoPrueba>(registro); };
        entorno.grabarLog = [this](const std::exception&, const QString& m) { registro.logs << m; };
        entorno.mostrarErrores = [this](const QString& texto) { registro.listas << texto; };
        entorno.pausaFinal = [this] { ++registro.pausas; };
    }
    void TearDown() override { zel::installErrorReporter(anterior_); }

    // Runs the real check on this test's data folder with the given catalogue and the test
    // environment.
    tResultadoEstructura comprobar(const tCatalogo& catalogo) { return Comprobar_Estructura(catalogo, carpeta.datos(), true, entorno); }

    // Creates the three shared tables, with users at the given version and the others at 1. The
    // default of 2 matches Version_Tabla_Red(0), so with no argument the set is already up to
    // date.
    void crearRed(int versionUsuarios = 2)
    {
        carpeta.crear(tablaAplicacion(QStringLiteral("BdRedUsuarios"), versionUsuarios));
        carpeta.crear(tablaAplicacion(QStringLiteral("BdRedConfig"), 1));
        carpeta.crear(tablaAplicacion(QStringLiteral("BdRedPrivilegios"), 1));
    }

    tCarpetaDatos carpeta;
    tEntornoEstructura entorno;
    tRegistro registro;
    zel::ErrorReporter anterior_;
};

// A file system whose copies fail from the n-th on (a full disk), or only the
// copies back into the data folder, or that cannot write the data folder.
class tFicherosFallidos : public tFicherosCopia {
public:
    int fallarDesde = -1;            // copy number (1-based) from which copies fail
    QString fallarHaciaCarpeta;      // copies into this folder fail
    bool soloLectura = false;
    int copias = 0;

    // copias counts every call, failed ones included. With fallarDesde = 2, the first copy
    // succeeds and the second and every later one fail.
    bool Copiar(const QString& origen, const QString& destino) override
    {
        ++copias;
        if (fallarDesde > 0 && copias >= fallarDesde)
            return false;
        // Compared against the destination's absolute directory, so fallarHaciaCarpeta must be set
        // to an absolute path.
        if (!fallarHaciaCarpeta.isEmpty() && QFileInfo(destino).absolutePath() == fallarHaciaCarpeta)
            return false;
        return tFicherosCopia::Copiar(origen, destino);
    }
    // soloLectura makes every folder look unwritable; otherwise the real answer is returned.
    bool SePuedeEscribir(const QString& c) override { return !soloLectura && tFicherosCopia::SePuedeEscribir(c); }
};

// The shared catalogue with a change step that cannot be made (a text field without size).
tCatalogo catalogoConPasoFallido(const tCatalogo& base, const QList<int>& indices)
{
    // Works on a copy, so the catalogue passed in is not changed. Every step whose indice is
    // listed gains a String field of size 0.
    tCatalogo c = base;
    for (tPasoCambio& paso : c.pasos)
        if (indices.contains(paso.indice))
            paso.campos.append({FieldDef(QStringLiteral("sRoto"), FieldType::String, 0), 99});
    return c;
}

} // namespace

TEST(Catalogos, NombresYVersiones)
{
    // Each case pairs a catalogue index with its expected table name and target version.
    struct Caso {
        int indice;
        const char* tabla;
        int objetivo;
    };
    // Indices 64 and 65 have no name but still a target of 1, while 66 and -1 lie outside the
    // catalogue and give an empty name and 0.
    const Caso casos[] = {
        {0, "BdEmpleados", 1},  {1, "BdPaises", 1},       {2, "BdGrupos", 1},        {20, "BdGrupos", 1},
        {21, "BdTiposFichero", 1}, {36, "BdEmpleados", 1}, {43, "BdContratos", 2},   {48, "BdAusencias", 2},
        {50, "\"\\memory\\BdEstadisticas\"", 1}, {62, "BdGrupos", 1}, {63, "BdSalud", 1}, {64, "", 1}, {65, "", 1},
        {66, "", 0},            {-1, "", 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.indice);
        EXPECT_EQ(Nombre_Tabla_Bd(caso.indice), QString::fromUtf8(caso.tabla));
        EXPECT_EQ(Version_Tabla_Bd(caso.indice), caso.objetivo);
    }
    // A table can appear under many catalogue indices; BdGrupos is listed 27 times.
    EXPECT_EQ(Catalogo_Bd().tablas.count(QStringLiteral("BdGrupos")), 27);
    EXPECT_EQ(Catalogo_Bd().tablas.count(QStringLiteral("BdAgenda")), 5);
    EXPECT_EQ(Nombre_Tipo_Fichero(1), QStringLiteral("BdEmpleados"));
    EXPECT_TRUE(Nombre_Tipo_Fichero(0).isEmpty());
    EXPECT_TRUE(Nombre_Tipo_Fichero(65).isEmpty());
    EXPECT_EQ(Nombre_Tabla_Red(0), QStringLiteral("BdRedUsuarios"));
    EXPECT_EQ(Nombre_Tabla_Red(2), QStringLiteral("BdRedPrivilegios"));
    EXPECT_TRUE(Nombre_Tabla_Red(3).isEmpty());
    EXPECT_EQ(Version_Tabla_Red(0), 2);
    // Steps are run in the catalogue's pasos order, which is not index order: 48 comes before 43.
    QList<int> orden;
    for (const tPasoCambio& paso : Catalogo_Bd().pasos)
        orden << paso.indice;
    EXPECT_EQ(orden, (QList<int>{0, 48, 43}));
}

TEST_F(Comprobacion, CarpetaSinTablasSoloBorraCopiasDelMotor)
{
    // With no tables in the folder, only leftover engine copies are removed and no progress window
    // is opened.
    carpeta.escribir(QStringLiteral("BdEmpleados.DBK"), "old");
    carpeta.escribir(QStringLiteral("Other.DBK"), "keep");
    const tResultadoEstructura r = comprobar(Catalogo_Bd());
    EXPECT_TRUE(r.correcto());
    EXPECT_EQ(r.pendientes, 0);
    EXPECT_TRUE(registro.ventanas.empty());
    EXPECT_FALSE(QFile::exists(carpeta.fichero(QStringLiteral("BdEmpleados.DBK"))));
    EXPECT_TRUE(QFile::exists(carpeta.fichero(QStringLiteral("Other.DBK"))));
}

TEST_F(Comprobacion, TodoAlDiaNoMuestraNadaNiCambiaNada)
{
    crearRed();
    // ficheros() maps each file name to the SHA-256 of its bytes, so this equality means nothing
    // was rewritten.
    const auto antes = carpeta.ficheros();
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_TRUE(r.correcto());
    EXPECT_EQ(r.pendientes, 0);
    EXPECT_TRUE(registro.ventanas.empty());
    EXPECT_EQ(carpeta.ficheros(), antes);
    EXPECT_FALSE(QFileInfo::exists(carpeta.temporal()));
}

TEST_F(Comprobacion, FormatoAntiguoSeActualizaAntesDeLaVentanaYCuentaEnElMaximo)
{
    for (const char* nombre : {"BdRedConfig", "BdRedPrivilegios", "BdRedUsuarios"})
        carpeta.crear(tablaAplicacion(QLatin1String(nombre), QLatin1String(nombre) == QLatin1String("BdRedUsuarios") ? 2 : 1));
    // The digest is taken before the legacy conversion, because records cannot be read in the
    // older format.
    const auto antes = carpeta.huella(QStringLiteral("BdRedConfig"), nombresCampos(tablaAplicacion(QStringLiteral("BdRedConfig"), 1).campos));
    for (const char* nombre : {"BdRedConfig", "BdRedPrivilegios", "BdRedUsuarios"})
        zel::convertToLegacyFormat(carpeta.sesion, carpeta.fichero(QLatin1String(nombre) + QStringLiteral(".dat")));
    QString formatoPrimeraAlAbrirVentana;
    // Replaces the default factory to record BdRedConfig's format at the moment the window is
    // created. The assertion below therefore requires BdRedConfig to be already converted by then.
    entorno.crearProgreso = [this, &formatoPrimeraAlAbrirVentana] {
        formatoPrimeraAlAbrirVentana = carpeta.abrir(QStringLiteral("BdRedConfig"))->formatVersion();
        return std::make_unique<tProgresoPrueba>(registro);
    };
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_TRUE(r.correcto()) << r.fallos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.formatoActualizado);
    EXPECT_EQ(formatoPrimeraAlAbrirVentana, zel::CurrentFormatVersion);
    // A single format window whose maximum (3) counts the three converted tables, and which is
    // advanced once for each of them.
    ASSERT_EQ(registro.ventanas.size(), 1u);
    EXPECT_EQ(registro.ventanas[0].titulo, tpFormato);
    EXPECT_EQ(registro.ventanas[0].maximo, 3);
    EXPECT_EQ(registro.ventanas[0].posicion, 3);
    for (const char* nombre : {"BdRedConfig", "BdRedPrivilegios", "BdRedUsuarios"})
        EXPECT_EQ(carpeta.abrir(QLatin1String(nombre))->formatVersion(), zel::CurrentFormatVersion) << nombre;
    EXPECT_EQ(carpeta.huella(QStringLiteral("BdRedConfig"), nombresCampos(tablaAplicacion(QStringLiteral("BdRedConfig"), 1).campos)), antes);
    // The upgrade's own copies are gone.
    EXPECT_TRUE(QDir(carpeta.datos()).entryList({QStringLiteral("*.DUP"), QStringLiteral("*.BUP"), QStringLiteral("*.IUP")}).isEmpty());
}

TEST_F(Comprobacion, IdiomaAjenoSeReconstruyeConRegistrosEIndices)
{
    for (const char* nombre : {"BdRedConfig", "BdRedPrivilegios", "BdRedUsuarios"}) {
        // All three tables are created in locale 1036 with 12 records each, so the rebuild has
        // records and indices to carry over.
        tTablaPrueba t = tablaAplicacion(QLatin1String(nombre), QLatin1String(nombre) == QLatin1String("BdRedUsuarios") ? 2 : 1);
        t.idioma = 1036;
        t.registros = 12;
        carpeta.crear(t);
    }
    const QStringList campos = nombresCampos(camposUsuarios(true));
    const auto antes = carpeta.huella(QStringLiteral("BdRedUsuarios"), campos);
    auto tabla = carpeta.abrir(QStringLiteral("BdRedUsuarios"));
    tabla->loadDefinitions();
    const QList<zel::IndexDef> indices = tabla->indexDefinitions();
    // Definitions and properties from before the check, to compare with the rebuilt table.
    const zel::TableProperties propiedades = tabla->properties();

    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_TRUE(r.correcto());
    ASSERT_EQ(registro.ventanas.size(), 1u);
    EXPECT_EQ(registro.ventanas[0].maximo, 3);
    zel::TableProperties despues = carpeta.propiedades(QStringLiteral("BdRedUsuarios"));
    EXPECT_EQ(despues.localeId, 1033);
    // Only the locale may differ; after copying the old locale back in, every other property must
    // be equal.
    despues.localeId = propiedades.localeId;
    EXPECT_EQ(despues, propiedades);
    EXPECT_EQ(carpeta.huella(QStringLiteral("BdRedUsuarios"), campos), antes);
    tabla = carpeta.abrir(QStringLiteral("BdRedUsuarios"));
    tabla->loadDefinitions();
    EXPECT_EQ(tabla->indexDefinitions(), indices);
    // A lookup on IxUsuario for the value of record 7 proves the rebuilt index works, not just
    // that its definition matches.
    tabla->setIndexName(QStringLiteral("IxUsuario"));
    tabla->open();
    EXPECT_TRUE(tabla->locate(QStringLiteral("sUsuario"), {valorMuestra(camposUsuarios(false)[1], 7)}));
}

TEST_F(Comprobacion, UsuariosVersion1GananLosVeinteAccesosVerdaderos)
{
    // BdRedUsuarios at version 1 is the only table behind, hence one pending table and one
    // structure window.
    crearRed(1);
    const QStringList previos = nombresCampos(camposUsuarios(false));
    const auto antes = carpeta.huella(QStringLiteral("BdRedUsuarios"), previos);
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_TRUE(r.correcto()) << r.fallos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.pendientes, 1);
    ASSERT_EQ(registro.ventanas.size(), 1u);
    EXPECT_EQ(registro.ventanas[0].titulo, tpEstructura);
    EXPECT_TRUE(registro.ventanas[0].completa);
    // After a successful change the final pause is requested once.
    EXPECT_EQ(registro.pausas, 1);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdRedUsuarios")).userMajorVersion, 2);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdRedUsuarios")).blobBlockSize, 256);
    EXPECT_EQ(carpeta.huella(QStringLiteral("BdRedUsuarios"), previos), antes);
    auto tabla = carpeta.abrir(QStringLiteral("BdRedUsuarios"));
    tabla->open();
    EXPECT_EQ(nombresCampos(tabla->fields()), nombresCampos(camposUsuarios(true)));
    // Every existing record must read true in each access field the step added.
    for (tabla->first(); !tabla->eof(); tabla->next())
        for (const QString& acceso : Campos_Acceso_Usuario())
            EXPECT_EQ(tabla->fieldByName(acceso), QVariant(true)) << acceso.toStdString();
    EXPECT_FALSE(QFileInfo::exists(carpeta.temporal()));
}

TEST_F(Comprobacion, PasosDeLasTablasDeEmpleadosSegunSuVersion)
{
    struct Caso {
        const char* tabla;
        int version;
        QStringList nuevos;   // fields the check must add
        int versionFinal;
    };
    // Each case builds its own folder with a single table at the given version and records the
    // fields the check must add and the version it must reach.
    const Caso casos[] = {
        {"BdAusencias", 0, {QStringLiteral("HoraIni"), QStringLiteral("HoraFin")}, 2},
        {"BdAusencias", 1, {QStringLiteral("HoraIni"), QStringLiteral("HoraFin")}, 2},
        {"BdAusencias", 2, {}, 2},
        {"BdContratos", 1, {QStringLiteral("pGrupoCotizacion")}, 2},
        {"BdEmpleados", 0, {}, 1},
        {"BdPaises", 0, {}, 0},   // behind, but no step: counted and left alone
        {"BdSalud", 3, {}, 3},    // above its target: counted and left alone
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.tabla) + " at " + std::to_string(caso.version));
        tCarpetaDatos c;
        const tTablaPrueba t = tablaAplicacion(QLatin1String(caso.tabla), caso.version);
        c.crear(t);
        const QString fichero = c.fichero(t.nombre + QStringLiteral(".dat"));
        const auto bytesAntes = c.ficheros();
        const auto antes = c.huella(t.nombre, nombresCampos(t.campos));
        // Fresh log and temporary folder for each case, so windows and copies from one case do not
        // count in the next.
        registro = {};
        entorno.carpetaTemporal = c.temporal();
        // With default settings it never fails a copy; it only counts copies, which tells whether
        // a safety copy was made.
        tFicherosFallidos ficheros;   // counts the copies, fails none
        entorno.ficheros = &ficheros;
        const tResultadoEstructura r = Comprobar_Estructura(Catalogo_Bd(), c.datos(), true, entorno);
        EXPECT_TRUE(r.correcto()) << r.fallos.join(QLatin1Char('\n')).toStdString();
        // Every index of the table counts, BdEmpleados has two.
        int pendientes = 0;
        for (int i = 0; i < kNumTablasBd; ++i)
            pendientes += Nombre_Tabla_Bd(i) == t.nombre && Version_Tabla_Bd(i) != caso.version;
        EXPECT_EQ(r.pendientes, pendientes);
        EXPECT_EQ(c.propiedades(t.nombre).userMajorVersion, caso.versionFinal);
        EXPECT_EQ(c.huella(t.nombre, nombresCampos(t.campos)), antes);
        auto tabla = c.abrir(t.nombre);
        tabla->open();
        // Added fields come after the existing ones, in the order listed in the case.
        EXPECT_EQ(nombresCampos(tabla->fields()), nombresCampos(t.campos) + caso.nuevos);
        for (const QString& nuevo : caso.nuevos)
            EXPECT_FALSE(tabla->fieldByName(nuevo).isValid()) << nuevo.toStdString();
        // The table is released before its files are compared byte for byte.
        tabla.reset();
        // Without a step to run, the folder is not copied.
        EXPECT_EQ(ficheros.copias > 0, caso.versionFinal != caso.version);
        if (caso.versionFinal == caso.version) {
            EXPECT_EQ(c.ficheros(), bytesAntes) << "a table without change must keep its bytes";
        }
        // ficheros is local to this iteration; the environment must not keep its address past the
        // loop body.
        entorno.ficheros = nullptr;
        (void)fichero;
    }
}

TEST_F(Comprobacion, PasoFallidoReparaDevuelveLaCarpetaYNombraLaTabla)
{
    // Other.DBK is included so the snapshot proves that restoring the folder also keeps files that
    // are not tables.
    crearRed(1);
    carpeta.escribir(QStringLiteral("Other.DBK"), "keep");
    const auto antes = carpeta.ficheros();
    // Something a step left behind before the failure must go too.
    registro.alAvanzar = [this](int) { carpeta.escribir(QStringLiteral("BdNueva.dat"), "new"); };
    const tCatalogo catalogo = catalogoConPasoFallido(Catalogo_BdRed(), {0});
    const tResultadoEstructura r = comprobar(catalogo);
    EXPECT_EQ(r.tablasConError, QStringList{QStringLiteral("BdRedUsuarios")});
    EXPECT_TRUE(r.restaurada);
    EXPECT_FALSE(r.correcto());
    EXPECT_EQ(carpeta.ficheros(), antes);
    ASSERT_EQ(registro.listas.size(), 1);
    // In the list shown by the check itself, the lines are separated by '\r'.
    EXPECT_TRUE(registro.listas[0].startsWith(QStringLiteral(
        "Errors have been found while upgrading the following databases:\r\rBdRedUsuarios\r\r")));
    EXPECT_EQ(registro.logs.size(), 1);
    // After a failure the final pause is not requested, and the temporary folder is removed.
    EXPECT_EQ(registro.pausas, 0);
    EXPECT_FALSE(QFileInfo::exists(carpeta.temporal()));
}

TEST_F(Comprobacion, DosFallosSeListanEnOrdenDeCatalogo)
{
    // BdEmpleados at 0 has a working step (index 0); the other two get broken steps.
    carpeta.crear(tablaAplicacion(QStringLiteral("BdEmpleados"), 0));
    carpeta.crear(tablaAplicacion(QStringLiteral("BdAusencias"), 1));
    carpeta.crear(tablaAplicacion(QStringLiteral("BdContratos"), 1));
    const auto antes = carpeta.ficheros();
    // BdAusencias (48) runs before BdContratos (43); the list follows the catalogue.
    const tResultadoEstructura r = comprobar(catalogoConPasoFallido(Catalogo_Bd(), {43, 48}));
    // Listed by catalogue index, 43 before 48, joined by ", ", even though 48's step runs first.
    EXPECT_EQ(r.tablasConError, (QStringList{QStringLiteral("BdContratos"), QStringLiteral("BdAusencias")}));
    ASSERT_EQ(registro.listas.size(), 1);
    EXPECT_TRUE(registro.listas[0].contains(QStringLiteral("\r\rBdContratos, BdAusencias\r\r")));
    // BdEmpleados had been restructured successfully; it is put back as well.
    EXPECT_EQ(carpeta.ficheros(), antes);
    // Restoring is done for the whole folder, not per table, so BdEmpleados's successful step is
    // undone too.
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdEmpleados")).userMajorVersion, 0);
}

TEST_F(Comprobacion, CopiasDelMotorSeBorranMenosLasAjenas)
{
    crearRed();
    // Engine copies with each of the six extensions, one of them in lower case, are removed
    // whichever table their name refers to; Other.DBK stays.
    for (const char* nombre : {"BdEmpleados.DBK", "BdRedUsuarios.BUP", "BdSalud.IBK", "BdPaises.DUP", "bdcursos.bbk",
                               "BdRedConfig.IUP", "Other.DBK"})
        carpeta.escribir(QLatin1String(nombre), "x");
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_TRUE(r.correcto());
    QStringList quedan = QDir(carpeta.datos()).entryList(QDir::Files);
    EXPECT_EQ(quedan, (QStringList{QStringLiteral("BdRedConfig.dat"), QStringLiteral("BdRedPrivilegios.dat"),
                                   QStringLiteral("BdRedUsuarios.dat"), QStringLiteral("Other.DBK")}));
}

TEST_F(Comprobacion, CopiaDeSeguridadIncompletaNoCambiaNada)
{
    crearRed(1);
    const auto antes = carpeta.ficheros();
    tFicherosFallidos ficheros;
    // The first copy succeeds, so a partial safety copy exists. It must be discarded, the
    // temporary folder removed and nothing in the data folder touched.
    ficheros.fallarDesde = 2;   // the disk fills up at the second file
    entorno.ficheros = &ficheros;
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_FALSE(r.correcto());
    EXPECT_EQ(carpeta.ficheros(), antes);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdRedUsuarios")).userMajorVersion, 1);
    EXPECT_FALSE(QFileInfo::exists(carpeta.temporal()));
    // Exactly one report through the error reporter, and no error list or pause, because no table
    // was changed.
    ASSERT_EQ(registro.informados.size(), 1);
    EXPECT_TRUE(registro.informados[0].contains(QStringLiteral("could not be made"))) << registro.informados[0].toStdString();
    EXPECT_TRUE(registro.informados[0].contains(QStringLiteral("Nothing has been changed")));
    EXPECT_TRUE(registro.listas.isEmpty());
    EXPECT_EQ(registro.pausas, 0);
}

TEST_F(Comprobacion, CopiaDeVueltaFallidaConservaLaCopiaYDiceDonde)
{
    crearRed(1);
    const auto antes = carpeta.ficheros();
    tFicherosFallidos ficheros;
    // Copies out to the safety folder work, but every copy back into the data folder fails, so
    // after the broken step the folder cannot be put back.
    ficheros.fallarHaciaCarpeta = QFileInfo(carpeta.datos()).absoluteFilePath();
    entorno.ficheros = &ficheros;
    const tResultadoEstructura r = comprobar(catalogoConPasoFallido(Catalogo_BdRed(), {0}));
    EXPECT_FALSE(r.restaurada);
    ASSERT_FALSE(r.copiaConservada.isEmpty());
    // The kept copy is somewhere other than the temporary folder, so later runs do not reuse it.
    EXPECT_NE(r.copiaConservada, carpeta.temporal());
    // The kept copy holds the folder as it was.
    QStringList enCopia = QDir(r.copiaConservada).entryList(QDir::Files);
    QStringList originales;
    for (const auto& [nombre, huella] : antes)
        originales << nombre;
    // antes is a std::map, so its keys are in name order, which is compared with the kept copy's
    // sorted listing.
    EXPECT_EQ(enCopia, originales);
    bool nombrada = false;
    for (const QString& texto : registro.informados)
        nombrada |= texto.contains(QDir::toNativeSeparators(r.copiaConservada));
    EXPECT_TRUE(nombrada) << registro.informados.join(QLatin1Char('\n')).toStdString();
    // A later check does not empty it.
    ficheros.fallarHaciaCarpeta.clear();
    // A second check with working copies must leave the kept copy's files in place.
    comprobar(Catalogo_BdRed());
    EXPECT_EQ(QDir(r.copiaConservada).entryList(QDir::Files), originales);
}

TEST_F(Comprobacion, CarpetaDeSoloLecturaNoSeToca)
{
    crearRed(1);
    const auto antes = carpeta.ficheros();
    tFicherosFallidos ficheros;
    ficheros.soloLectura = true;
    entorno.ficheros = &ficheros;
    // When the data folder cannot be written, the check stops before opening any window and
    // reports it once, with the folder unchanged.
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_FALSE(r.correcto());
    EXPECT_EQ(carpeta.ficheros(), antes);
    EXPECT_EQ(registro.informados.size(), 1);
    EXPECT_TRUE(registro.ventanas.empty());
}

TEST_F(Comprobacion, FicheroDanadoSeDejaYElRestoSeComprueba)
{
    for (const char* nombre : {"BdRedConfig", "BdRedPrivilegios"}) {
        tTablaPrueba t = tablaAplicacion(QLatin1String(nombre), 1);
        t.formatoAntiguo = true;
        carpeta.crear(t);
    }
    tTablaPrueba usuarios = tablaAplicacion(QStringLiteral("BdRedUsuarios"), 1);
    usuarios.formatoAntiguo = true;
    carpeta.crear(usuarios);
    // The first file in name order is damaged.
    QByteArray basura(8192, '\x5a');
    // The name sorts before every real table, so the unreadable file is met first and must not
    // stop the rest.
    carpeta.escribir(QStringLiteral("BdAaaDanada.dat"), basura);
    // And a table of the catalogue as well.
    carpeta.escribir(QStringLiteral("BdRedPrivilegios.dat"), basura);
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_TRUE(r.formatoActualizado);
    EXPECT_EQ(carpeta.abrir(QStringLiteral("BdRedConfig"))->formatVersion(), zel::CurrentFormatVersion);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdRedUsuarios")).userMajorVersion, 2);
    // The damaged file's bytes are left exactly as written.
    EXPECT_EQ(carpeta.ficheros()[QStringLiteral("BdAaaDanada.dat")],
              QCryptographicHash::hash(basura, QCryptographicHash::Sha256));
    // One failure for each unreadable file, while BdRedConfig is still converted and BdRedUsuarios
    // still reaches version 2.
    EXPECT_EQ(r.fallos.size(), 2) << r.fallos.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Comprobacion, LaCarpetaTemporalSeCompruebaSinCopia)
{
    // With the temporary folder equal to the data folder, no safety copy is made. fallarDesde = 1
    // would fail any copy, so copias staying 0 proves none was attempted.
    entorno.carpetaTemporal = carpeta.datos();
    crearRed(1);
    tFicherosFallidos ficheros;
    ficheros.fallarDesde = 1;
    entorno.ficheros = &ficheros;
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    EXPECT_TRUE(r.correcto());
    EXPECT_EQ(ficheros.copias, 0);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdRedUsuarios")).userMajorVersion, 2);
}

TEST(Idiomas, NombresDeLocale)
{
    // Encoding suffixes such as ".UTF-8" are ignored, a '-' separator is accepted like '_', and
    // "C" maps to 1033.
    EXPECT_EQ(Idioma_De_Locale(QStringLiteral("en_US")), 1033);
    EXPECT_EQ(Idioma_De_Locale(QStringLiteral("fr_FR.UTF-8")), 1036);
    EXPECT_EQ(Idioma_De_Locale(QStringLiteral("es-ES")), 3082);
    EXPECT_EQ(Idioma_De_Locale(QStringLiteral("C")), 1033);
}

// Known names give their id; a name outside the list is told apart from
// English, though Idioma_De_Locale still maps it to 1033.
TEST(Idiomas, NombresDesconocidos)
{
    // A modifier such as "@euro" is accepted, while a bare language ("es") or an unlisted country
    // ("en_ZZ") is not found.
    const std::pair<const char*, std::optional<int>> casos[] = {
        {"C.UTF-8", 1033}, {"POSIX", 1033},        {"de_AT@euro", 3079}, {"ja_JP.UTF-8", std::nullopt},
        {"es", std::nullopt}, {"", std::nullopt}, {"en_ZZ", std::nullopt},
    };
    for (const auto& [nombre, id] : casos) {
        EXPECT_EQ(Buscar_Idioma_Locale(QLatin1String(nombre)), id) << nombre;
        EXPECT_EQ(Idioma_De_Locale(QLatin1String(nombre)), id.value_or(1033)) << nombre;
    }
}

// On a computer whose locale is not known, tables in any locale keep it and
// the error list says why; the format pass still runs.
TEST_F(Comprobacion, IdiomaDesconocidoNoCambiaLasTablasYSeInforma)
{
    for (const char* nombre : {"BdRedConfig", "BdRedPrivilegios", "BdRedUsuarios"}) {
        tTablaPrueba t = tablaAplicacion(QLatin1String(nombre), QLatin1String(nombre) == QLatin1String("BdRedUsuarios") ? 2 : 1);
        t.idioma = 1036;
        t.registros = 3;
        carpeta.crear(t);
    }
    const auto antes = carpeta.ficheros();
    // The computer's locale is set to the unknown value, so no table can be rebuilt into it.
    entorno.idiomaPorDefecto = kIdiomaDesconocido;
    const tResultadoEstructura r = comprobar(Catalogo_BdRed());
    // The only failure is the unknown-locale text, which is also logged. No window opens and every
    // file keeps its bytes and its locale 1036.
    EXPECT_EQ(r.fallos, QStringList{Texto_Idioma_Desconocido()});
    EXPECT_TRUE(registro.logs.contains(Texto_Idioma_Desconocido()));
    EXPECT_TRUE(registro.ventanas.empty());
    EXPECT_EQ(carpeta.ficheros(), antes);
    EXPECT_EQ(carpeta.propiedades(QStringLiteral("BdRedUsuarios")).localeId, 1036);
}
