/*
 * Runs "zeltool user" as a child process against the test server's main port on 127.0.0.1. A test
 * can then wait for its login, end it, or read its errors. The constructor starts the process at
 * once. abierta() gathers standard output into salida_, and errores() gathers standard error into
 * errores_; both keep what earlier calls read.
 */
#include "tests/pages/UsuarioGuion.h"

#include "tests/server/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>

#include <csignal>

namespace zeltest {

UsuarioGuion::UsuarioGuion(const ServerProcess& servidor, const Opciones& opciones)
    : proceso_(std::make_unique<QProcess>())
{
    QStringList argumentos{QStringLiteral("user"),     QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("--port"),   QString::number(servidor.mainPort()),
                           QStringLiteral("--user"),   opciones.usuario,
                           QStringLiteral("--password"), opciones.clave,
                           QStringLiteral("--timeout"), QStringLiteral("10"),
                           QStringLiteral("--hold"),   QStringLiteral("forever"),
                           // The keys it meets stay with this server's installation.
                           QStringLiteral("--known-servers"), QDir(servidor.root()).filePath(QStringLiteral("known_servers"))};
    argumentos << (opciones.cifrado ? QStringLiteral("--encrypt") : QStringLiteral("--plain"));
    if (opciones.ping)
        argumentos << QStringLiteral("--ping") << QStringLiteral("1");
    proceso_->start(QDir(binFolder()).filePath(QStringLiteral("zeltool")), argumentos);
}

UsuarioGuion::~UsuarioGuion()
{
    // Asks the process to end and gives it five seconds, then forces it and waits up to two more,
    // so no user process outlives the test.
    if (proceso_->state() != QProcess::NotRunning) {
        proceso_->terminate();
        if (!proceso_->waitForFinished(5000)) {
            proceso_->kill();
            proceso_->waitForFinished(2000);
        }
    }
}

bool UsuarioGuion::abierta()
{
    QDeadlineTimer limite(15000);
    // The text is checked before each read, so output gathered by an earlier call counts; reads
    // come in steps of at most 200 ms.
    while (!salida_.contains(QLatin1String(" open"))) {
        if (limite.hasExpired())
            return false;
        proceso_->waitForReadyRead(200);
        salida_ += QString::fromUtf8(proceso_->readAllStandardOutput());
        if (proceso_->state() == QProcess::NotRunning && !salida_.contains(QLatin1String(" open")))
            return false;
    }
    return true;
}

void UsuarioGuion::matar()
{
    proceso_->kill();
    proceso_->waitForFinished(5000);
}

bool UsuarioGuion::terminado(int esperaMs)
{
    return proceso_->state() == QProcess::NotRunning || proceso_->waitForFinished(esperaMs);
}

QString UsuarioGuion::errores()
{
    // readAllStandardError() empties Qt's buffer, so appending keeps the text earlier calls read.
    errores_ += QString::fromUtf8(proceso_->readAllStandardError());
    return errores_;
}

} // namespace zeltest
