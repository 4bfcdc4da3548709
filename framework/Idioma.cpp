/*
 * Keeps the run's one language table in a function-local owner, builds its filter text and file
 * name, and provides an in-memory table that filters by exact class name.
 */
#include "framework/Idioma.h"

#include "core/Programa.h"

#include <QFileInfo>
#include <stdexcept>

namespace {

std::unique_ptr<tTablaIdioma>& tablaIdioma()
{
    static std::unique_ptr<tTablaIdioma> tabla;
    return tabla;
}

} // namespace

QString ExpresionFiltroIdioma(const QString& clase)
{
    QString entrecomillado = clase;
    // Quotes are doubled: O'Neil gives sForm = 'O''Neil'.
    entrecomillado.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1String("sForm = '") + entrecomillado + QLatin1Char('\'');
}

QString FicheroIdioma()
{
    const QFileInfo programa(zel::executablePath());
    QString base = programa.filePath();
    // suffix() is the text after the last dot, so /opt/app/consola.bin gives
    // /opt/app/consola_eng.dat, and a path with no dot just gets _eng.dat appended.
    if (!programa.suffix().isEmpty())
        base.chop(programa.suffix().size() + 1);
    return base + QLatin1String("_eng.dat");
}

tTablaIdioma* TablaIdioma()
{
    return tablaIdioma().get();
}

std::unique_ptr<tTablaIdioma> PonerTablaIdioma(std::unique_ptr<tTablaIdioma> tabla)
{
    std::swap(tablaIdioma(), tabla);
    return tabla;
}

void CerrarIdioma()
{
    try {
        if (tablaIdioma() && tablaIdioma()->Activa())
            tablaIdioma()->Cerrar();
    } catch (...) {
        // At close-down there is nobody left to tell; the read-only table loses nothing.
    }
}

QList<tFilaIdioma> tTablaIdiomaMemoria::Filtrar(const QString& clase)
{
    ultimoFiltro_ = ExpresionFiltroIdioma(clase);
    QList<tFilaIdioma> filas;
    for (const tFilaIdioma& f : filas_)
        if (f.sForm == clase)
            filas.append(f);
    return filas;
}
