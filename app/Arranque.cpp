#include "app/Arranque.h"

#include "app/Comun.h"
#include "app/ConstantesAdmin.h"
#include "app/SingleInstanceLock.h"
#include "framework/core/FormatosPrograma.h"
#include "framework/core/Rutas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zel {

void initialiseModules(int argc, char* argv[])
{
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos.append(QFile::decodeName(argv[i]));
    Inicializar_Comun(argumentos);
    NormalizarFormatos();
}

bool takeInstanceLock()
{
    // Held until the process ends; never released explicitly.
    static const SingleInstanceLock lock(Titulo_Corto());
    return lock.isHeld();
}

void enterProgramFolder()
{
    QDir::setCurrent(Carpeta_Aplicacion());
}

namespace {

int senalTuberia[2] = {-1, -1};

void alRecibirSenal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t escrito = ::write(senalTuberia[0], &byte, 1);
}

} // namespace

void quitOnTerminationSignals()
{
    // The handler only writes a byte; the event loop reads it and quits.
    if (senalTuberia[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, senalTuberia) != 0)
        return;
    auto* notificador = new QSocketNotifier(senalTuberia[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notificador, &QSocketNotifier::activated, notificador, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t leido = ::read(senalTuberia[1], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction accion {};
    accion.sa_handler = alRecibirSenal;
    sigemptyset(&accion.sa_mask);
    accion.sa_flags = SA_RESTART;
    for (int senal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(senal, &accion, nullptr);
}

} // namespace zel
