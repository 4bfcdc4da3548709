#pragma once
// The language database: one read-only table with the columns sForm,
// sControl, sCampo and sTraduccion, open for the whole run.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct tFilaIdioma {
    QString sForm;
    QString sControl;
    QString sCampo;
    std::optional<QString> sTraduccion; // empty optional: not translated (null)
};

class tTablaIdioma {
public:
    virtual ~tTablaIdioma() = default;
    virtual bool Activa() const = 0;
    // Throws when the table cannot be opened.
    virtual void Abrir() = 0;
    virtual void Cerrar() = 0;
    // Sets the filter "sForm = '<clase>'" and returns its rows in stored order.
    virtual QList<tFilaIdioma> Filtrar(const QString& clase) = 0;
};

// The filter expression for one window class (embedded quotes doubled).
QString ExpresionFiltroIdioma(const QString& clase);

// The language database file: program path without extension + "_eng.dat".
QString FicheroIdioma();

// The module's table; null before AbrirIdioma.
tTablaIdioma* TablaIdioma();
// Replaces the table (start-up and tests); returns the previous one.
std::unique_ptr<tTablaIdioma> PonerTablaIdioma(std::unique_ptr<tTablaIdioma> tabla);

// Creates the table on FicheroIdioma() and opens it; throws when it cannot be opened.
void AbrirIdioma(bool soloLectura);
// Closes the table; failures are ignored.
void CerrarIdioma();

// Rows kept in memory, in the order given.
class tTablaIdiomaMemoria : public tTablaIdioma {
public:
    explicit tTablaIdiomaMemoria(QList<tFilaIdioma> filas = {}) : filas_(std::move(filas)) {}
    bool Activa() const override { return activa_; }
    void Abrir() override { activa_ = true; }
    void Cerrar() override { activa_ = false; }
    QList<tFilaIdioma> Filtrar(const QString& clase) override;

    QString ultimoFiltro() const { return ultimoFiltro_; }

private:
    QList<tFilaIdioma> filas_;
    bool activa_ = true;
    QString ultimoFiltro_;
};
