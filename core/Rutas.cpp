/*
 * Builds and checks path strings that use "/" as separator. It has small string helpers, a lexical
 * resolver for "." and "..", and the functions that join a folder and a name, test existence and
 * pick a folder. Combinar_Ruta chains them: join, trim, collapse inner doubled separators, make
 * absolute against the current folder, then resolve dots.
 */
#include "core/Rutas.h"

#include "core/Programa.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace zel {

QString withTrailingSeparator(const QString& path)
{
    // An empty path is returned as is rather than turned into "/".
    if (path.isEmpty() || path.endsWith(kSeparator))
        return path;
    return path + QChar(kSeparator);
}

QString fileNamePart(const QString& path)
{
    // With no separator lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(kSeparator) + 1);
}

QString replaceExtension(const QString& path, const QString& extension)
{
    const qsizetype slash = path.lastIndexOf(kSeparator);
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot counts only when it lies after the last separator: "/a.b/c" with ".x" gives
    // "/a.b/c.x", and "x.txt" with ".dat" gives "x.dat".
    const qsizetype end = dot > slash ? dot : path.size();
    return path.left(end) + extension;
}

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit from 0 up to and including the space counts as blank.
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

namespace {

// Resolves "." and ".." of an absolute path without touching the disk; keeps a
// trailing separator.
QString resolveDots(const QString& absolute)
{
    const bool trailing = absolute.endsWith(kSeparator);
    QStringList kept;
    for (const QString& part : absolute.split(kSeparator, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." at the root has nothing to drop and is ignored, so "/.." resolves to "/".
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    QString result = QChar(kSeparator) + kept.join(kSeparator);
    // The root alone gives "/" with no second separator; "/a/./b/../" gives "/a/".
    if (trailing && !kept.isEmpty())
        result += QChar(kSeparator);
    return result;
}

} // namespace

} // namespace zel

QString Carpeta_Aplicacion()
{
    const QString ruta = zel::executablePath();
    const qsizetype barra = ruta.lastIndexOf(zel::kSeparator);
    // "/usr/bin/zel" gives "/usr/bin", a separator only at position 0 gives "/", and no separator
    // gives an empty string.
    return barra > 0 ? ruta.left(barra) : (barra == 0 ? QStringLiteral("/") : QString());
}

QString Combinar_Ruta(const QString& carpeta, const QString& nombre)
{
    const QString doble = QStringLiteral("//");
    QString texto = carpeta.isEmpty() ? nombre : zel::withTrailingSeparator(carpeta) + nombre;
    texto = zel::trimBlanks(texto);
    // A text that starts with a doubled separator (a network path) keeps every one.
    if (texto.startsWith(doble))
        return texto;
    // Each pass drops one character of the first doubled pair, so "/a///b" shrinks to "/a/b"; pos
    // is never 0 here because a leading pair returned above.
    for (qsizetype pos = texto.indexOf(doble); pos > 0; pos = texto.indexOf(doble))
        texto.remove(pos, 1);
    if (texto.isEmpty())
        return texto;
    if (!texto.startsWith(zel::kSeparator))
        texto = zel::withTrailingSeparator(QDir::currentPath()) + texto;
    return zel::resolveDots(texto);
}

bool Existe_Fichero(const QString& ruta)
{
    if (zel::trimBlanks(ruta).isEmpty())
        return false;
    const QFileInfo info(ruta);
    // exists() is false for a symbolic link whose target is missing; isSymLink() makes such a link
    // count too.
    return info.exists() || info.isSymLink();
}

QString Elegir_Carpeta(const QString& primera, const QString& segunda)
{
    const auto valida = [](const QString& candidata) {
        const QString recortada = zel::trimBlanks(candidata);
        return !recortada.isEmpty() && QFileInfo(recortada).isDir();
    };
    QString elegida;
    if (valida(primera))
        elegida = zel::trimBlanks(primera);
    else if (valida(segunda))
        elegida = zel::trimBlanks(segunda);
    else
        elegida = Carpeta_Aplicacion();
    return zel::withTrailingSeparator(elegida);
}
