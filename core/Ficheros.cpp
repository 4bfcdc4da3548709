/*
 * Matches file names against Windows-style masks and uses them to list, delete and copy the files
 * of a folder. ListarFicheros splits a pattern into an absolute folder and a mask, lists the
 * folder through QDir and keeps the entries that matchesMask accepts. Deleting and copying get
 * full paths of the matching files, with folders excluded, through matchingFiles. Deleting runs
 * inside a BusyScope, which calls the hooks installed by setBusyIndicator; copying writes each
 * file through AtomicFile, onto an existing name that differs only in ASCII case when there is
 * one.
 */
#include "core/Ficheros.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/Rutas.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <utility>

namespace zel {

namespace {

struct BusyIndicator {
    std::function<void()> show;
    std::function<void()> hide;
};

BusyIndicator& busyIndicator()
{
    static BusyIndicator indicator;
    return indicator;
}

// Shows the indicator for its lifetime; the destructor hides it even when the scope is left by an
// exception, and copying is deleted so hide runs once for each show.
class BusyScope {
public:
    BusyScope()
    {
        if (busyIndicator().show)
            busyIndicator().show();
    }
    ~BusyScope()
    {
        if (busyIndicator().hide)
            busyIndicator().hide();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Only A to Z are folded; other letters compare as they are, so "É" and "é" differ.
char16_t foldAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? char16_t(u - u'A' + u'a') : u;
}

bool wildcardMatch(QStringView name, QStringView mask)
{
    // Greedy matching with one backtracking point for the last "*".
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == u'?' || foldAscii(mask[m]) == foldAscii(name[n]))) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            // Backtracking lets the last star absorb one more name character: for "ab.txt" and
            // "*.txt" the "." fails on "a" and "b" and matches on the third try.
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so "abc" matches "abc*".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

// Splits a pattern into its folder (absolute) and its mask.
std::pair<QString, QString> splitPattern(const QString& pattern)
{
    const qsizetype slash = pattern.lastIndexOf(kSeparator);
    // No separator means the current folder and a separator at index 0 means the root; with slash
    // at -1, mid(0) makes the whole pattern the mask.
    const QString folder = slash < 0 ? QDir::currentPath() : (slash == 0 ? QStringLiteral("/") : pattern.left(slash));
    return {QDir(folder).absolutePath(), pattern.mid(slash + 1)};
}

QStringList matchingFiles(const QString& folder, const QString& mask)
{
    QStringList files;
    ListarFicheros(Combinar_Ruta(folder, mask), files, true, true, false);
    return files;
}

} // namespace

bool sameNameIgnoringCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

bool matchesMask(const QString& name, const QString& mask)
{
    if (mask.isEmpty())
        return false;
    // With the ".*" removed, the remaining mask must match the whole name: "data.*" accepts "data"
    // here and "data.csv" through the full mask at the end.
    if (mask.endsWith(QLatin1String(".*"))
        && wildcardMatch(name, QStringView(mask).left(mask.size() - 2)))
        return true;
    if (mask.endsWith(u'.') && !mask.endsWith(QLatin1String(".."))) {
        // A mask ending in a single dot accepts only names without a dot: "*." accepts "readme"
        // but not "a.txt".
        return !name.contains(u'.') && wildcardMatch(name, QStringView(mask).left(mask.size() - 1));
    }
    return wildcardMatch(name, mask);
}

QString findIgnoringCase(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // exists() follows links, so a broken link is found through isSymLink and returned as given.
    if (info.exists() || info.isSymLink())
        return path;
    const QString name = fileNamePart(path);
    const QDir folder = info.absoluteDir();
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (sameNameIgnoringCase(entry, name))
            return folder.filePath(entry);
    }
    return QString();
}

void setBusyIndicator(std::function<void()> show, std::function<void()> hide)
{
    busyIndicator() = {std::move(show), std::move(hide)};
}

} // namespace zel

void ListarFicheros(const QString& patron, QStringList& lista, bool rutasCompletas, bool conExtension,
                    bool incluirCarpetas)
{
    const auto [carpeta, mascara] = zel::splitPattern(patron);
    const QDir dir(carpeta);
    QDir::Filters filtros = QDir::Files | QDir::Hidden | QDir::System;
    if (incluirCarpetas)
        filtros |= QDir::Dirs;
    const QStringList entradas = dir.entryList(filtros, QDir::Name | QDir::IgnoreCase);
    for (const QString& entrada : entradas) {
        if (!zel::matchesMask(entrada, mascara))
            continue;
        const QString nombre = conExtension ? entrada : zel::replaceExtension(entrada, QString());
        lista.append(rutasCompletas ? zel::withTrailingSeparator(carpeta) + nombre : nombre);
    }
}

bool BorrarFicheros(const QString& carpeta, const QString& mascara)
{
    const QStringList ficheros = zel::matchingFiles(carpeta, mascara);
    if (ficheros.isEmpty())
        return true;
    zel::BusyScope ocupado;
    bool todos = true;
    for (const QString& fichero : ficheros)
        todos = QFile::remove(fichero) && todos;
    return todos;
}

namespace {

// Copies one file over target through a temporary file in target's folder, so
// that target is either the old file or the complete copy.
bool copiarCompleto(const QString& origen, const QString& destino)
{
    QFile entrada(origen);
    if (!entrada.open(QIODevice::ReadOnly))
        return false;
    try {
        zel::AtomicFile salida(destino);
        char bloque[64 * 1024];
        for (;;) {
            const qint64 leidos = entrada.read(bloque, sizeof bloque);
            // A read failure here, or a FileError caught below, leaves before commit and reports
            // false.
            if (leidos < 0)
                return false;
            if (leidos == 0)
                break;
            salida.write(bloque, leidos);
        }
        // Keep the original's modification time, as a copy by the shell does.
        salida.setModificationTime(QFileInfo(origen).lastModified());
        salida.commit();
    } catch (const zel::FileError&) {
        return false;
    }
    return true;
}

} // namespace

bool CopiarFicheros(const QString& carpeta, const QString& mascara, const QString& destino)
{
    const QStringList ficheros = zel::matchingFiles(carpeta, mascara);
    if (ficheros.isEmpty())
        return true;
    if (!QDir().mkpath(destino))
        return false;
    bool todos = true;
    for (const QString& fichero : ficheros) {
        const QString nombre = zel::fileNamePart(fichero);
        // Reusing a name that differs only in case keeps a second file from appearing beside, say,
        // "README.TXT" when copying "readme.txt".
        QString objetivo = zel::findIgnoringCase(Combinar_Ruta(destino, nombre));
        if (objetivo.isEmpty())
            objetivo = Combinar_Ruta(destino, nombre);
        todos = copiarCompleto(fichero, objetivo) && todos;
    }
    return todos;
}
