#include "backup/core/RespaldoRestauracion.h"

#include "framework/core/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Makes path's file appear at copia as it is now: a hard link when the two
// folders share a file system, else a full copy. Returns the errno of the
// failure, 0 when done.
int Conservar(const QString& path, const QString& copia)
{
    const QByteArray origen = QFile::encodeName(path);
    const QByteArray destino = QFile::encodeName(copia);
    if (::link(origen.constData(), destino.constData()) == 0)
        return 0;
    QFile fuente(path);
    if (!fuente.copy(copia)) {
        const int codigo = errno;
        QFile::remove(copia);
        return codigo != 0 ? codigo : EIO;
    }
    return 0;
}

// Puts copia in destino's place in one step. A copy kept on another file
// system is first copied beside destino.
bool Reponer(const QString& copia, const QString& destino)
{
    const QByteArray nombre = QFile::encodeName(destino);
    if (::rename(QFile::encodeName(copia).constData(), nombre.constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    const QString junto = destino + QStringLiteral(".restoring");
    QFile::remove(junto);
    if (!QFile::copy(copia, junto))
        return false;
    if (::rename(QFile::encodeName(junto).constData(), nombre.constData()) != 0) {
        QFile::remove(junto);
        return false;
    }
    QFile::remove(copia);
    return true;
}

} // namespace

tRespaldoRestauracion::tRespaldoRestauracion(const QString& carpeta) : carpeta_(carpeta)
{
    QDir dir(carpeta_);
    if (dir.exists() && !dir.removeRecursively())
        throw zel::FileError(QStringLiteral("The folder \"%1\" cannot be emptied").arg(carpeta_), carpeta_, errno);
    if (!QDir().mkpath(carpeta_))
        throw zel::FileError(QStringLiteral("The folder \"%1\" cannot be created").arg(carpeta_), carpeta_, errno);
}

tRespaldoRestauracion::~tRespaldoRestauracion()
{
    QDir(carpeta_).removeRecursively();
}

void tRespaldoRestauracion::Guardar(const QString& destino)
{
    for (const tAnotado& a : anotados_) {
        if (a.destino == destino)
            return;
    }
    tAnotado anotado{destino, QString()};
    const QFileInfo info(destino);
    if (info.exists() || info.isSymLink()) {
        anotado.copia = QDir(carpeta_).filePath(QString::number(anotados_.size()) + QLatin1Char('_') + info.fileName());
        if (const int codigo = Conservar(destino, anotado.copia))
            throw zel::FileError(QStringLiteral("The file \"%1\" cannot be kept before it is replaced: %2")
                                     .arg(destino, QString::fromLocal8Bit(std::strerror(codigo))),
                                 destino, codigo);
    }
    anotados_.push_back(anotado);
}

QStringList tRespaldoRestauracion::Deshacer()
{
    QStringList fallidos;
    for (auto it = anotados_.rbegin(); it != anotados_.rend(); ++it) {
        const QByteArray destino = QFile::encodeName(it->destino);
        if (it->copia.isEmpty()) {
            if (::unlink(destino.constData()) != 0 && errno != ENOENT)
                fallidos << it->destino;
            continue;
        }
        if (!Reponer(it->copia, it->destino))
            fallidos << it->destino;
    }
    anotados_.clear();
    return fallidos;
}
