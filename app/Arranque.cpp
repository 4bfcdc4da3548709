#include "app/Arranque.h"

#include "app/SingleInstanceLock.h"
#include "core/FormatosPrograma.h"
#include "core/Rutas.h"
#include "settings/Comun.h"
#include "settings/ConstantesAdmin.h"

#include <QDir>
#include <QFile>
#include <QStringList>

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

} // namespace zel
