// The error log and server log windows, on fixture logs.
#include "framework/VerLog.h"
#include "tests/render/Render.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString logDeErrores()
{
    static QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("Adminempleadoszel_errores.txt"));
    QFile f(ruta);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const auto entrada = [&](const char* fecha, const char* usuario, const char* texto) {
        f.write(QByteArray("***** ") + fecha + "   Pc: OFICINA-02, Usuario: " + usuario + "\r\n" + texto + "\r\n");
    };
    entrada("18/03/2024 08:14", "mlopez", "Cannot connect to the server\r\nC\xF3" "digo de Error: 11280");
    entrada("18/03/2024 09:02", "mlopez", "Mensaje de usuario: Backup\r\rThe disk is full\r\nC\xF3" "digo de Error: 28");
    entrada("19/03/2024 11:47", "jgarcia", "The user PSANCHEZ already exists\r\nC\xF3" "digo de Error: 11289");
    entrada("20/03/2024 16:30", "admin", "Connection to the server lost\r\nC\xF3" "digo de Error: 11276");
    return ruta;
}

tLecturaLog logDelServidor()
{
    tLecturaLog lectura;
    lectura.entradas = AnalizarLogServidor(
        {QStringLiteral("2024-03-18T08:00:01.204 Server key fingerprint: 4F:1A:9C:22:E0:57:3B:D8"),
         QStringLiteral("2024-03-18T08:00:01.209 Listening on 0.0.0.0:12005 and 127.0.0.1:12006"),
         QStringLiteral("2024-03-18T08:15:40.611 Login refused for pgomez from 192.168.1.44: wrong password"),
         QStringLiteral("2024-03-18T09:02:12.033 Server deactivated by Admin"),
         QStringLiteral("2024-03-18T09:04:55.870 Server activated by Admin"),
         QStringLiteral("2024-03-18T10:41:03.517 Admin from 192.168.1.2 added the user PSANCHEZ (administrator: no; password set)")});
    return lectura;
}

} // namespace

ZEL_RENDER(FormLogErrores, [] { return std::make_unique<TFormLogErrores>(logDeErrores()); });
ZEL_RENDER(FormLogServidor, [] { return std::make_unique<TFormLogServidor>([] { return logDelServidor(); }); });
