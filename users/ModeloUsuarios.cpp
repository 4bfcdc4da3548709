/*
 * Keeps an in-memory copy of the users table's records as a read-only Qt table model. Leer walks
 * the dataset from first to eof inside one model reset, copying five fields per record into
 * filas_, and then goes back to the record that was current. Views read four display columns
 * through data, and the column titles through headerData from the fields given to the constructor.
 * filaDeRegistro maps a record identity back to its row, so a caller can make the grid follow the
 * table.
 */
#include "users/ModeloUsuarios.h"

#include "engine/Dataset.h"
#include "framework/Colores.h"
#include "framework/Componentes.h"

#include <QFont>
#include <QScopeGuard>

tModeloUsuarios::tModeloUsuarios(QList<tCampo*> campos, QObject* parent)
    : QAbstractTableModel(parent), campos_(std::move(campos))
{
    // Each field's label change repaints only its own header section, and the captured i is the
    // section number, so field i must be column i.
    for (int i = 0; i < campos_.size(); ++i)
        connect(campos_[i], &tCampo::displayLabelChanged, this,
                [this, i] { emit headerDataChanged(Qt::Horizontal, i, i); });
}

void tModeloUsuarios::Leer(zel::Dataset& tabla)
{
    beginResetModel();
    filas_.clear();
    // The views learn of the reading however it ends; a failed one leaves no rows.
    const auto fin = qScopeGuard([this] { endResetModel(); });
    // Declared after fin, so on an exception it runs first and the views are reset onto an empty
    // list; it is dismissed only when the whole walk succeeds.
    auto vaciar = qScopeGuard([this] { filas_.clear(); });
    if (tabla.isActive()) {
        const qint64 actual = tabla.recordId();
        for (tabla.first(); !tabla.eof(); tabla.next()) {
            tFila fila;
            fila.registro = tabla.recordId();
            fila.id = tabla.fieldByName(QStringLiteral("IdRegistro")).toInt();
            fila.usuario = tabla.fieldByName(QStringLiteral("sUsuario")).toString();
            fila.nombreCompleto = tabla.fieldByName(QStringLiteral("sNombreCompleto")).toString();
            fila.privilegios = tabla.fieldByName(QStringLiteral("sPrivilegios")).toString();
            fila.derechos = tabla.fieldByName(QStringLiteral("sDerechos")).toString();
            filas_.append(fila);
        }
        // A record id of 0 counts as no current record, so there is nothing to return to;
        // otherwise the walk would leave the table at eof.
        if (actual != 0)
            tabla.gotoRecordId(actual);
    }
    vaciar.dismiss();
}

void tModeloUsuarios::Vaciar()
{
    if (filas_.isEmpty())
        return;
    beginResetModel();
    filas_.clear();
    endResetModel();
}

int tModeloUsuarios::filaDeRegistro(qint64 registro) const
{
    // Linear search in which the first matching row wins, so a duplicate identity always maps to
    // its earliest row.
    for (int i = 0; i < filas_.size(); ++i)
        if (filas_[i].registro == registro)
            return i;
    return -1;
}

int tModeloUsuarios::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(filas_.size());
}

int tModeloUsuarios::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : numColumnas;
}

QVariant tModeloUsuarios::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= filas_.size())
        return {};
    // The user name stands out.
    if (index.column() == colUsuario && role == Qt::FontRole) {
        QFont negrita;
        negrita.setBold(true);
        return negrita;
    }
    if (index.column() == colUsuario && role == Qt::ForegroundRole)
        return ColorDiseno(ColorResaltado);
    // Any other role, such as edit or tooltip, gives an empty value in every column.
    if (role != Qt::DisplayRole)
        return {};
    const tFila& fila = filas_[index.row()];
    switch (index.column()) {
    case colUsuario:
        return fila.usuario;
    case colNombreCompleto:
        return fila.nombreCompleto;
    case colPrivilegios:
        return fila.privilegios;
    case colDerechos:
        return fila.derechos;
    default:
        return {};
    }
}

QVariant tModeloUsuarios::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and sections outside campos_ fall back to the base class
    // default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= campos_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return campos_[section]->displayLabel();
}
