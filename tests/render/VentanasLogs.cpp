// The error log and server log windows, on fixture logs.
#include "framework/VerLog.h"
#include "server/LogAuditoria.h"
#include "tests/render/Render.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString logDeErrores()
{
    // Static, so the file still exists after the return; each call truncates it and writes the
    // same four entries again.
    static QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("Adminempleadoszel_errores.txt"));
    QFile f(ruta);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Each entry is a header line with a date, machine and user, then its text, with CRLF line
    // ends, written as raw bytes.
    const auto entrada = [&](const char* fecha, const char* usuario, const char* texto) {
        f.write(QByteArray("***** ") + fecha + "   Pc: OFICINA-02, Usuario: " + usuario + "\r\n" + texto + "\r\n");
    };
    // The string literal is split after the hex escape so the escape does not also take the hex
    // digit that follows it; the byte is written unchanged, not as UTF-8.
    entrada("18/03/2024 08:14", "mlopez", "Cannot connect to the server\r\nC\xF3" "digo de Error: 11280");
    // The text holds two bare carriage returns before the message, written exactly as given.
    entrada("18/03/2024 09:02", "mlopez", "Mensaje de usuario: Backup\r\rThe disk is full\r\nC\xF3" "digo de Error: 28");
    entrada("19/03/2024 11:47", "jgarcia", "The user PSANCHEZ already exists\r\nC\xF3" "digo de Error: 11289");
    entrada("20/03/2024 16:30", "admin", "Connection to the server lost\r\nC\xF3" "digo de Error: 11276");
    return ruta;
}

// Only entradas is filled, by parsing six server log lines; the other fields of tLecturaLog keep
// their defaults.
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

QList<zel::protocol::RemoteAuditEntry> trailDeAuditoria()
{
    // Each entry's time is minutos after 08:00 of one fixed day; for example, 35 gives 08:35.
    const auto entrada = [](int minutos, const char* tipo, const char* quien, const char* direccion, int puerto,
                            const char* texto) {
        zel::protocol::RemoteAuditEntry e;
        e.time = QDateTime(QDate(2024, 3, 18), QTime(8, 0)).addSecs(minutos * 60);
        e.kind = QString::fromLatin1(tipo);
        e.administrator = QString::fromLatin1(quien);
        e.address = QString::fromLatin1(direccion);
        // The port is narrowed to uint16_t; every port used here fits.
        e.port = uint16_t(puerto);
        // Only the text is read as UTF-8; kind, administrator and address are read as Latin-1.
        e.text = QString::fromUtf8(texto);
        return e;
    };
    // Two entries share minute 35; the list keeps them in the order written, so the server entries
    // come before the backup end.
    return {entrada(0, "login-accepted", "Admin", "192.168.1.2", 50412, "session 3"),
            entrada(2, "login-refused", "pgomez", "192.168.1.44", 51877, "Bad user name or password (11287)"),
            entrada(5, "config-saved", "Admin", "192.168.1.2", 50412,
                    "sessionTimeout: 300 -> 600; blocked: [] -> [192.168.1.99]"),
            entrada(9, "account-created", "Admin", "192.168.1.2", 50412,
                    "account PSANCHEZ created: administrator no; max connections 100; password set"),
            entrada(10, "account-changed", "Admin", "192.168.1.2", 50412,
                    "account PSANCHEZ rights on EmpleadosZELMU: none -> 15"),
            entrada(31, "backup", "Admin", "192.168.1.2", 50412, "started"),
            entrada(33, "server-deactivated", "Admin", "192.168.1.2", 50412, "server deactivated"),
            entrada(35, "server-activated", "Admin", "192.168.1.2", 50412, "server activated"),
            entrada(35, "backup", "Admin", "192.168.1.2", 50412, "ended: succeeded: EmpleadosZEL_4.10_18-03-2024.bck"),
            entrada(52, "session-removed", "Admin", "192.168.1.2", 50412, "session 9 of MLOPEZ from 192.168.1.31 removed")};
}

} // namespace

// The error log window gets a file path. The server and audit windows get a function that they
// call for their entries, so the data is built when the window asks for it.
ZEL_RENDER(FormLogErrores, [] { return std::make_unique<TFormLogErrores>(logDeErrores()); });
ZEL_RENDER(FormLogServidor, [] { return std::make_unique<TFormLogServidor>([] { return logDelServidor(); }); });
ZEL_RENDER(FormLogAuditoria, [] { return std::make_unique<TFormLogAuditoria>([] { return trailDeAuditoria(); }); });
