// zeltool check INSTALLDIR [--locale ID]: the structure check of a stopped
// installation's data folder, without windows: both table sets, with the same
// safety copy (INSTALLDIR/Temp) and the same results as the console's check.
// First puts right what an interrupted restore or check left (printing
// "nothing to recover" or what it recovered). Prints the progress and the
// failures; exit status 1 when anything failed, could not be recovered, or the
// data folder was put back from the safety copy.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include "core/Avisos.h"
#include "core/ErrorReporter.h"
#include "core/IniFile.h"
#include "core/RecoveryJournal.h"
#include "engine/remote/Channel.h"
#include "structure/core/ComprobacionEstructura.h"
#include "structure/core/EstructuraBd.h"
#include "structure/core/EstructuraBdRed.h"
#include "structure/core/UtilTablas.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextStream>

namespace {

// Prints a progress line per step for one table set, each as "set, title: position/maximum", on
// the stream it is given.
class ProgresoTexto : public tProgresoEstructura {
public:
    ProgresoTexto(QTextStream& out, const QString& conjunto) : out_(out), conjunto_(conjunto) {}
    void Mostrar_Progreso(tTituloProgreso titulo, int maximo) override
    {
        // Each new progress sets the title and maximum and prints the starting 0/maximum line.
        titulo_ = titulo == tpFormato ? QStringLiteral("upgrading data version")
                                      : QStringLiteral("upgrading data structure");
        maximo_ = maximo;
        out_ << conjunto_ << ", " << titulo_ << ": 0/" << maximo_ << Qt::endl;
    }
    void Avanzar() override
    {
        ++posicion_;
        out_ << conjunto_ << ", " << titulo_ << ": " << posicion_ << '/' << maximo_ << Qt::endl;
    }
    void Completar() override
    {
        // Prints the last line only when steps were skipped: with a maximum of 10, after 7
        // advances it prints 10/10, and after 10 advances it prints nothing more.
        if (posicion_ < maximo_) {
            posicion_ = maximo_;
            out_ << conjunto_ << ", " << titulo_ << ": " << posicion_ << '/' << maximo_ << Qt::endl;
        }
    }

private:
    QTextStream& out_;
    QString conjunto_;
    QString titulo_;
    int maximo_ = 0;
    int posicion_ = 0;
};

QString plano(QString texto)
{
    // Carriage returns become line feeds, so a message such as "a\rb" prints as two lines.
    return texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The server of the installation when it answers on its administration port.
QString servidorEnMarcha(const QString& instalacion)
{
    // Looks in the DbServer folder at two settings files in turn, skipping a missing file, an
    // empty address or a port outside 1 to 65535; the port is 12006 when the key is absent. The
    // first address that accepts a connection within one second is returned as address:port, and
    // an empty text when none does.
    const QDir servidor(QDir(instalacion).filePath(QStringLiteral("DbServer")));
    for (const char* nombre : {"Dbsrvr_ZELEmployeesMU_Eng.ini", "Dbsrvr.ini"}) {
        const zel::IniFile ini(servidor.filePath(QLatin1String(nombre)));
        if (!ini.existed())
            continue;
        const QString seccion = QStringLiteral("Server Parameters");
        const QString direccion = ini.readString(seccion, QStringLiteral("Administration Address"), QString()).trimmed();
        const int puerto = ini.readInteger(seccion, QStringLiteral("Administration Port"), 12006);
        if (direccion.isEmpty() || puerto <= 0 || puerto > 65535)
            continue;
        try {
            zel::Socket::connectTo(direccion, uint16_t(puerto), std::chrono::milliseconds(1000));
            return QStringLiteral("%1:%2").arg(direccion).arg(puerto);
        } catch (const std::exception&) {
            // Nothing answers there: this server is not running.
        }
    }
    return QString();
}

int check(const QString& carpeta, int idioma)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString instalacion = QDir(carpeta).absolutePath();
    const QString datos = QDir(instalacion).filePath(QStringLiteral("Datos"));
    tEntornoEstructura entorno;
    entorno.idiomaPorDefecto = idioma;
    // Both the data folder and a running server are checked before anything is changed.
    if (!QFileInfo(datos).isDir())
        throw zeltool::CommandError(zeltool::kFailure,
                                    QStringLiteral("there is no data folder ") + QDir::toNativeSeparators(datos));
    const QString enMarcha = servidorEnMarcha(instalacion);
    if (!enMarcha.isEmpty())
        throw zeltool::CommandError(zeltool::kFailure,
                                    QStringLiteral("the server of this installation is running (it answers at %1); "
                                                   "stop it first. Nothing has been changed.")
                                        .arg(enMarcha));

    // An operation that stopped half-way is put right first; the check waits while it cannot be.
    entorno.carpetaTemporal = QDir(instalacion).filePath(QStringLiteral("Temp"));
    // recoverInterrupted works from the Temp folder, the same safety-copy folder the check uses.
    // Only recovered items are printed here; the unresolved and busy ones become the failure.
    const zel::RecoveryReport recuperado = zel::recoverInterrupted(entorno.carpetaTemporal);
    if (recuperado.empty())
        out << "nothing to recover\n";
    for (const QString& texto : recuperado.recovered)
        out << "recovered: " << plano(texto) << '\n';
    out << Qt::flush;
    if (!recuperado.clean()) {
        QStringList fallos;
        // Unresolved and busy items are both reported, followed by the line saying the check did
        // not run.
        for (const QString& texto : recuperado.unresolved + recuperado.busy)
            fallos.append(plano(texto));
        fallos.append(QStringLiteral("the structure has not been checked"));
        throw zeltool::CommandError(zeltool::kFailure, fallos);
    }

    // Failures shown by the check go to the error stream, like its notices.
    const zel::ErrorReporter anterior = zel::installErrorReporter([&err](const std::exception& e, const QString& m) {
        err << plano(m.isEmpty() ? QString() : m + QLatin1String(": ")) << plano(QString::fromUtf8(e.what())) << '\n';
    });
    const auto restaurar = qScopeGuard([&anterior] { zel::installErrorReporter(anterior); });
    // A logged error prints its own message when given one, else the exception's text.
    entorno.grabarLog = [&err](const std::exception& e, const QString& m) {
        err << "logged: " << plano(m.isEmpty() ? QString::fromUtf8(e.what()) : m) << '\n';
    };
    entorno.mostrarErrores = [&err](const QString& texto) { err << plano(texto) << '\n'; };

    bool correcto = true;
    // The shared tables are checked first; the loop goes on to the employee tables even when the
    // first set fails.
    const std::pair<const char*, const tCatalogo*> conjuntos[] = {{"shared tables", &Catalogo_BdRed()},
                                                                  {"employee tables", &Catalogo_Bd()}};
    for (const auto& [nombre, catalogo] : conjuntos) {
        const QString conjunto = QLatin1String(nombre);
        // Each set gets a factory that captures its own label, so progress lines name the set
        // being checked.
        entorno.crearProgreso = [&out, conjunto] { return std::make_unique<ProgresoTexto>(out, conjunto); };
        // Comprobar_Estructura runs on the data folder with the environment set above: safety copy
        // in Temp, default locale and the three output hooks.
        const tResultadoEstructura resultado = Comprobar_Estructura(*catalogo, datos, true, entorno);
        out << conjunto << ": " << resultado.pendientes << " behind their structure version"
            << (resultado.formatoActualizado ? ", older format upgraded" : "") << '\n';
        if (resultado.restaurada)
            out << conjunto << ": the data folder was put back as it was before the structure changes\n";
        for (const QString& fallo : resultado.fallos)
            err << conjunto << ": " << plano(fallo) << '\n';
        // A data folder put back from the safety copy counts as a failure even when the check
        // reports itself correct.
        if (!resultado.correcto() || resultado.restaurada)
            correcto = false;
    }
    // Both streams are flushed before the final throw or message, so all progress and failures
    // appear first.
    out.flush();
    err.flush();
    if (!correcto)
        throw zeltool::CommandError(zeltool::kFailure, QStringLiteral("Check finished with errors"));
    out << "Check finished without errors\n";
    return zeltool::kSuccess;
}

} // namespace

namespace zeltool {

Command checkCommand()
{
    const QCommandLineOption locale(QStringLiteral("locale"),
                                    QStringLiteral("locale id the tables must have (the computer's by default)"),
                                    QStringLiteral("ID"));
    return {QStringLiteral("check"),
            QStringLiteral("check INSTALLDIR [--locale ID]"),
            QStringLiteral("Puts right what an interrupted restore or check left, then brings the tables of a "
                           "stopped installation up to this version, as the console does when it connects."),
            {locale},
            1,
            1,
            QStringLiteral("an installation folder is needed"),
            [=](const CommandLine& line) {
                // The locale id must lie from 1 to 0xFFFF; without --locale, Idioma_Por_Defecto()
                // is used.
                return check(line.arguments().constFirst(), int(line.number(locale, 1, 0xFFFF, Idioma_Por_Defecto())));
            }};
}

} // namespace zeltool
