#include "app/Arranque.h"

#include "app/Comun.h"
#include "app/ConstantesAdmin.h"
#include "app/SingleInstanceLock.h"
#include "framework/core/FormatosPrograma.h"
#include "framework/core/Rutas.h"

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
