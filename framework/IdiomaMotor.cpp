// The language database read through the database engine.
#include "framework/Idioma.h"

#include "engine/LocalTable.h"

#include <QFileInfo>

namespace {

class tTablaIdiomaMotor : public tTablaIdioma {
public:
    tTablaIdiomaMotor(const QString& fichero, bool soloLectura)
    {
        const QFileInfo info(fichero);
        // The file's directory serves as the database name and its bare file name as the table
        // name.
        tabla_.setDatabaseName(info.absolutePath());
        tabla_.setTableName(info.fileName());
        tabla_.setReadOnly(soloLectura);
    }

    bool Activa() const override { return tabla_.isActive(); }
    void Abrir() override { tabla_.open(); }
    void Cerrar() override { tabla_.close(); }

    QList<tFilaIdioma> Filtrar(const QString& clase) override
    {
        // The filter is set and then switched on before the walk, so only rows of that class are
        // read.
        tabla_.setFilter(ExpresionFiltroIdioma(clase));
        tabla_.setFiltered(true);
        QList<tFilaIdioma> filas;
        for (tabla_.first(); !tabla_.eof(); tabla_.next()) {
            // A null translation becomes an empty optional, kept distinct from a translation that
            // is an empty string.
            const QVariant traduccion = tabla_.fieldByName(QStringLiteral("sTraduccion"));
            filas.append({tabla_.fieldByName(QStringLiteral("sForm")).toString(),
                          tabla_.fieldByName(QStringLiteral("sControl")).toString(),
                          tabla_.fieldByName(QStringLiteral("sCampo")).toString(),
                          traduccion.isNull() ? std::nullopt : std::optional<QString>(traduccion.toString())});
        }
        return filas;
    }

private:
    zel::LocalTable tabla_;
};

} // namespace

void AbrirIdioma(bool soloLectura)
{
    auto tabla = std::make_unique<tTablaIdiomaMotor>(FicheroIdioma(), soloLectura);
    // The previous table returned by PonerTablaIdioma is dropped here; the new one is installed
    // before Abrir, so if opening throws, TablaIdioma() still returns it, unopened.
    PonerTablaIdioma(std::move(tabla));
    TablaIdioma()->Abrir();
}
