// The language database read through the database engine.
#include "framework/Idioma.h"

#include <QFileInfo>
#include <stdexcept>

void AbrirIdioma(bool soloLectura)
{
    (void)soloLectura;
    const QString fichero = FicheroIdioma();
    if (!QFileInfo::exists(fichero))
        throw std::runtime_error(QStringLiteral("The file %1 does not exist.").arg(fichero).toStdString());
    throw std::runtime_error("The database engine is not part of this build.");
}
