// Where the console writes: beside itself in a portable installation, in the
// user's XDG folders when the package manager installed it under /usr.
#include "Instalacion.h"

#include "settings/Opciones.h"
#include "settings/Ubicaciones.h"

#include <QFileInfo>

namespace {

// Sets an environment variable for one test and puts the old value back.
class Variable {
public:
    Variable(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)),
                                                          old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~Variable() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

using Ubicaciones = Instalacion;

TEST_F(Ubicaciones, PortableKeepsEverythingBesideTheConsole)
{
    EXPECT_FALSE(Consola_Del_Sistema());
    EXPECT_EQ(Carpeta_Configuracion(), carpeta_);
    EXPECT_EQ(Carpeta_Registro(), carpeta_);
    EXPECT_EQ(Carpeta_Instalacion(), carpeta_);
    EXPECT_EQ(Fichero_Opciones, ruta(QStringLiteral("Adminempleadoszel.opc")));
    EXPECT_EQ(Carpeta_Datos(), ruta(QStringLiteral("Datos")));
    EXPECT_EQ(Carpeta_Temporal(), ruta(QStringLiteral("Temp")));
    Leer_Opciones();
    EXPECT_TRUE(QFile::exists(ruta(QStringLiteral("Adminempleadoszel.opc"))));
}

// A value starting with "~" is given as it stands after the "~" (empty or
// relative); any other lies below the test's folder.
struct CasoXdg {
    const char* nombre;
    const char* config;
    const char* state;
    const char* data;
    const char* configEsperada;  // below the test's folder
    const char* registroEsperado;
    const char* instalacionEsperada;
};

class UbicacionesDelSistema : public Instalacion, public ::testing::WithParamInterface<CasoXdg> {};

TEST_P(UbicacionesDelSistema, PerUserFilesInTheXdgFolders)
{
    if (QFileInfo::exists(QLatin1String(kInstalacionServidorSistema)))
        GTEST_SKIP() << "this machine has a packaged server installation";
    const CasoXdg& caso = GetParam();
    const auto bajo = [this](const char* relativa) {
        return QDir::isAbsolutePath(QLatin1String(relativa)) ? QByteArray(relativa) : ruta(QLatin1String(relativa)).toLocal8Bit();
    };
    const Variable home("HOME", carpeta_.toLocal8Bit());
    const Variable config("XDG_CONFIG_HOME", caso.config[0] == '~' ? QByteArray(caso.config + 1) : bajo(caso.config));
    const Variable state("XDG_STATE_HOME", caso.state[0] == '~' ? QByteArray(caso.state + 1) : bajo(caso.state));
    const Variable data("XDG_DATA_HOME", caso.data[0] == '~' ? QByteArray(caso.data + 1) : bajo(caso.data));
    zel::setExecutablePath(QStringLiteral("/usr/lib/adminempleadoszel/AdminEmpleadosZel"));
    Inicializar_Comun({});

    EXPECT_TRUE(Consola_Del_Sistema());
    EXPECT_EQ(Carpeta_Configuracion(), ruta(QLatin1String(caso.configEsperada)));
    EXPECT_EQ(Carpeta_Registro(), ruta(QLatin1String(caso.registroEsperado)));
    EXPECT_EQ(Carpeta_Instalacion(), ruta(QLatin1String(caso.instalacionEsperada)));
    EXPECT_EQ(Fichero_Opciones, ruta(QLatin1String(caso.configEsperada) + QStringLiteral("/Adminempleadoszel.opc")));
    EXPECT_EQ(Carpeta_Servidor(), ruta(QLatin1String(caso.instalacionEsperada) + QStringLiteral("/DbServer")));
    EXPECT_EQ(Carpeta_Temporal(), ruta(QLatin1String(caso.instalacionEsperada) + QStringLiteral("/Temp")));
    // The folders exist, the user's own alone, and the options file can be written there.
    EXPECT_EQ(QFileInfo(Carpeta_Configuracion()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(QFileInfo(Carpeta_Registro()).isDir());
    EXPECT_TRUE(QFileInfo(Carpeta_Servidor()).isDir());
    Leer_Opciones();
    EXPECT_TRUE(QFile::exists(Fichero_Opciones));
}

INSTANTIATE_TEST_SUITE_P(
    Xdg, UbicacionesDelSistema,
    ::testing::Values(CasoXdg{"Variables", "cfg", "st", "dat", "cfg/AdminEmpleadosZel", "st/AdminEmpleadosZel",
                              "dat/AdminEmpleadosZel"},
                      // Empty or relative values count as unset.
                      CasoXdg{"Defaults", "~", "~", "~", ".config/AdminEmpleadosZel", ".local/state/AdminEmpleadosZel",
                              ".local/share/AdminEmpleadosZel"},
                      CasoXdg{"Relative", "~rel/cfg", "~rel/st", "~rel/dat", ".config/AdminEmpleadosZel",
                              ".local/state/AdminEmpleadosZel", ".local/share/AdminEmpleadosZel"}),
    [](const auto& info) { return std::string(info.param.nombre); });

} // namespace
