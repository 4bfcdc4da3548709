/*
 * Checks the connection profile, an ini file named after the program in the given folder. The
 * tests cover defaults when the file is missing, how the file name is built, saving into the admin
 * info section while other keys and sections stay, how out-of-range values are read, and the
 * server keys stored by address and port. Each test gets a fresh installation folder from
 * Instalacion and passes that folder to the profile functions.
 */
#include "Instalacion.h"

#include "core/FileError.h"
#include "settings/PerfilConexion.h"

namespace {

using PerfilConexion = Instalacion;

TEST_F(PerfilConexion, SinFicheroValoresPorDefecto)
{
    tPerfilConexion perfil;
    // Fields set before the read show that a missing file resets the whole profile to its defaults
    // instead of leaving old values, and that the read creates no file.
    perfil.RemotePort = 1;
    perfil.RemoteHost = QStringLiteral("left over");
    Leer_Perfil_Conexion(carpeta_, QStringLiteral("AdminEmpleadosZel"), perfil);
    EXPECT_EQ(perfil, tPerfilConexion());
    EXPECT_EQ(perfil.RemoteAddress, QLatin1String("127.0.0.1"));
    EXPECT_EQ(perfil.RemotePort, 12006);
    EXPECT_EQ(perfil.RemotePingInterval, 60);
    EXPECT_EQ(perfil.RemoteTimeout, 300);
    EXPECT_FALSE(QFile::exists(ruta(QStringLiteral("AdminEmpleadosZel.ini"))));
}

TEST_F(PerfilConexion, NombreDelFichero)
{
    // Spaces around the folder and program name are trimmed, and a trailing slash on the folder is
    // not doubled.
    EXPECT_EQ(Fichero_Perfil_Conexion(QStringLiteral(" /inst "), QStringLiteral(" AdminEmpleadosZel ")),
              QLatin1String("/inst/AdminEmpleadosZel.ini"));
    EXPECT_EQ(Fichero_Perfil_Conexion(QStringLiteral("/inst/"), QStringLiteral("Prog")), QLatin1String("/inst/Prog.ini"));
}

TEST_F(PerfilConexion, GuardarYLeerConservandoLoDemas)
{
    const QString fichero = ruta(QStringLiteral("AdminEmpleadosZel.ini"));
    // The existing section matches in any case. The save updates Remote Host in place, keeps
    // Custom and the Window section, and appends the other keys in this order, with CRLF line ends
    // and booleans written as 1.
    escribir(fichero, "[Window]\r\nLeft=10\r\n[admin info]\r\nRemote Host=old\r\nCustom=kept\r\n");
    tPerfilConexion perfil;
    perfil.RemoteHost = QStringLiteral("server.example");
    perfil.RemoteAddress = QStringLiteral("10.0.0.5");
    perfil.RemotePort = 12010;
    perfil.RemoteService = QStringLiteral("zel");
    perfil.RemoteCompression = 6;
    perfil.RemoteTrace = true;
    perfil.RemotePing = true;
    perfil.RemotePingInterval = 30;
    perfil.RemoteTimeout = 120;
    Guardar_Perfil_Conexion(carpeta_ + u'/', QStringLiteral("AdminEmpleadosZel"), perfil);

    EXPECT_EQ(leer(fichero), QByteArray("[Window]\r\nLeft=10\r\n[admin info]\r\n"
                                        "Remote Host=server.example\r\n"
                                        "Custom=kept\r\n"
                                        "Remote Address=10.0.0.5\r\n"
                                        "Remote Port=12010\r\n"
                                        "Remote Service=zel\r\n"
                                        "Remote Compression=6\r\n"
                                        "Remote Tracing=1\r\n"
                                        "Remote Pinging=1\r\n"
                                        "Remote Ping Interval=30\r\n"
                                        "Remote Timeout=120\r\n"));
    tPerfilConexion leido;
    Leer_Perfil_Conexion(carpeta_, QStringLiteral("AdminEmpleadosZel"), leido);
    // Reading back gives every field as saved, so the key names written and read agree.
    EXPECT_EQ(leido, perfil);
}

TEST_F(PerfilConexion, ValoresFueraDeMedida)
{
    escribir(ruta(QStringLiteral("P.ini")),
             "[Admin Info]\n"
             "Remote Host=" + QByteArray(300, 'h') + "\n"
             "Remote Port=70000\n"
             "Remote Compression=300\n"
             "Remote Tracing=5\n"
             "Remote Pinging=abc\n"
             "Remote Ping Interval=-1\n"
             "Remote Timeout=x\n");
    tPerfilConexion perfil;
    // Worked values: port 70000 keeps its low 16 bits, giving 4464, and compression 300 its low 8
    // bits, giving 44. Tracing 5 counts as true and pinging abc as false. Interval -1 wraps to
    // 65535, and the timeout x falls back to 300.
    Leer_Perfil_Conexion(carpeta_, QStringLiteral("P"), perfil);
    EXPECT_EQ(perfil.RemoteHost, QString(255, u'h'));
    // Numbers are cut to the width of their field.
    EXPECT_EQ(perfil.RemotePort, 70000 & 0xFFFF);
    EXPECT_EQ(perfil.RemoteCompression, 300 & 0xFF);
    EXPECT_TRUE(perfil.RemoteTrace);
    EXPECT_FALSE(perfil.RemotePing);
    EXPECT_EQ(perfil.RemotePingInterval, 65535);
    EXPECT_EQ(perfil.RemoteTimeout, 300);
}

TEST_F(PerfilConexion, FicheroQueNoSePuedeEscribir)
{
    tPerfilConexion perfil;
    // The folder does not exist, so the file cannot be written there and the save throws instead
    // of creating the folder.
    EXPECT_THROW(Guardar_Perfil_Conexion(ruta(QStringLiteral("missing")), QStringLiteral("P"), perfil), zel::FileError);
}

TEST_F(PerfilConexion, ClavesDeLosServidoresPorDireccionYPuerto)
{
    const QByteArray primera(32, 'a');
    const QByteArray otra(32, 'b');
    const QString servidor = QStringLiteral("127.0.0.1:12006");
    // La primera vez se guarda la clave encontrada; después manda la guardada.
    EXPECT_EQ(Clave_Servidor_Esperada(carpeta_, QStringLiteral("P"), servidor, primera), primera);
    EXPECT_EQ(Clave_Servidor_Esperada(carpeta_, QStringLiteral("P"), servidor, otra), primera);
    // Otro puerto es otro servidor.
    EXPECT_EQ(Clave_Servidor_Esperada(carpeta_, QStringLiteral("P"), QStringLiteral("127.0.0.1:12005"), otra), otra);
    // Guardar el perfil no borra las claves.
    Guardar_Perfil_Conexion(carpeta_, QStringLiteral("P"), tPerfilConexion());
    EXPECT_EQ(Leer_Clave_Servidor(carpeta_, QStringLiteral("P"), servidor), primera);
    // Borrar la línea del servidor acepta la clave nueva en la siguiente conexión.
    escribir(ruta(QStringLiteral("P.ini")), "[Server Keys]\n127.0.0.1:12005=" + otra.toBase64() + "\n");
    EXPECT_EQ(Clave_Servidor_Esperada(carpeta_, QStringLiteral("P"), servidor, otra), otra);
    // The rewritten file holds only the other port's line, which still reads back unchanged.
    EXPECT_EQ(Leer_Clave_Servidor(carpeta_, QStringLiteral("P"), QStringLiteral("127.0.0.1:12005")), otra);
}

} // namespace
