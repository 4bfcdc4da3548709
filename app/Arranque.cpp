/*
 * Runs the console's start-up steps before the application object exists. The command line,
 * without the program name, goes to Comun, and the program's formats are normalised. The
 * single-instance lock is taken once and kept for the whole process. A start that cannot own the
 * lock either reports the lock's error or asks the copy holding it to come to the front.
 * initialiseModules runs first, and secondStart is only for a state other than Taken.
 */
#include "app/Arranque.h"

#include "app/InstanceChannel.h"
#include "app/SingleInstanceLock.h"
#include "core/FormatosPrograma.h"
#include "core/Rutas.h"
#include "settings/Comun.h"
#include "settings/ConstantesAdmin.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace zel {

namespace {

// The function-local static makes the first call create the lock. Later calls, from
// takeInstanceLock and from secondStart's error text, see the same object and its error string.
const SingleInstanceLock& instanceLock()
{
    // Held until the process ends; never released explicitly.
    static const SingleInstanceLock lock(Titulo_Corto());
    return lock;
}

// How long a second start waits for the running copy's answer.
constexpr int kRaiseAnswerMs = 5000;

void tellOnStderr(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
}

} // namespace

void initialiseModules(int argc, char* argv[])
{
    QStringList argumentos;
    // The loop starts at 1 to skip argv[0], the program's own path. decodeName turns each argument
    // from the local file-name encoding into a QString.
    for (int i = 1; i < argc; ++i)
        argumentos.append(QFile::decodeName(argv[i]));
    Inicializar_Comun(argumentos);
    NormalizarFormatos();
}

InstanceLockState takeInstanceLock()
{
    const SingleInstanceLock& lock = instanceLock();
    if (lock.isHeld())
        return InstanceLockState::Taken;
    // A lock that is not held is told apart by its error string: an empty one means another
    // process holds the lock, and any text means the lock file itself could not be used.
    return lock.errorString().isEmpty() ? InstanceLockState::HeldByAnother : InstanceLockState::Unavailable;
}

QString instanceSocketPath()
{
    // The socket path comes from the lock file's path, so both sit side by side under the same
    // key.
    return zel::instanceSocketPath(SingleInstanceLock::lockFilePath(Titulo_Corto()));
}

int secondStart(InstanceLockState state)
{
    if (state == InstanceLockState::Unavailable) {
        tellOnStderr(QStringLiteral("%1 cannot start: its lock file %2 cannot be used: %3")
                         .arg(Titulo_Corto(), SingleInstanceLock::lockFilePath(Titulo_Corto()),
                              instanceLock().errorString()));
        // Status 1 is only for an unusable lock. A running copy that does not answer still ends
        // this start with 0.
        return 1;
    }
    if (askRunningInstanceToRaise(instanceSocketPath(), kRaiseAnswerMs))
        tellOnStderr(QStringLiteral("%1 is already running; its window has been brought to the front.")
                         .arg(Titulo_Corto()));
    else
        tellOnStderr(QStringLiteral("%1 is already running, but it did not answer: bring its window to the front "
                                    "yourself.")
                         .arg(Titulo_Corto()));
    return 0;
}

void enterProgramFolder()
{
    QDir::setCurrent(Carpeta_Aplicacion());
}

} // namespace zel
