#pragma once
// The rows of the users grid: a copy of the users table's records as the
// grid shows them (name, full name, profile, rights summary), read again
// whenever the table opens, posts or deletes. The grid's current row follows
// the table's current record, not the other way round.

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <functional>

namespace zel {
class Dataset;
} // namespace zel

class tCampo;

class tModeloUsuarios : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Columna { colUsuario, colNombreCompleto, colPrivilegios, colDerechos, numColumnas };

    struct tFila {
        qint64 registro = 0; // the table's record identity
        int id = -1;         // IdRegistro
        QString usuario;
        QString nombreCompleto;
        QString privilegios;
        QString derechos;
    };

    // The column titles follow the display labels of the fields.
    explicit tModeloUsuarios(QList<tCampo*> campos, QObject* parent = nullptr);

    // Reads every record of the table, walking it and coming back to the
    // current record; a closed table gives no rows. Errors propagate, leaving
    // the rows empty.
    void Leer(zel::Dataset& tabla);
    void Vaciar();

    const QList<tFila>& filas() const { return filas_; }
    // The row of a record identity, -1 when none.
    int filaDeRegistro(qint64 registro) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<tCampo*> campos_;
    QList<tFila> filas_;
};
