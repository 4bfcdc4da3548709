/*
 * Implements small components the windows build on: fields whose display labels feed list headers,
 * a radio group rebuilt from a string list, and a four-button record navigator. Label changes
 * travel from tCampo through its signal to the header of the list that TitularColumnas connected
 * it to.
 */
#include "framework/Componentes.h"

#include "framework/Hints.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

tCampo::tCampo(const QString& nombreCampo, const QString& etiqueta, QObject* parent)
    : QObject(parent), nombreCampo_(nombreCampo), etiqueta_(etiqueta)
{
}

void tCampo::setDisplayLabel(const QString& etiqueta)
{
    // Setting the same label again emits nothing, so headers are not rewritten without need.
    if (etiqueta == etiqueta_)
        return;
    etiqueta_ = etiqueta;
    emit displayLabelChanged(etiqueta_);
}

QTreeWidget* CrearListaRegistro(QWidget* parent, int columnas)
{
    auto* lista = new QTreeWidget(parent);
    lista->setObjectName(QStringLiteral("Lista"));
    lista->setRootIsDecorated(false);
    lista->setUniformRowHeights(true);
    lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lista->setAlternatingRowColors(true);
    lista->setColumnCount(columnas);
    return lista;
}

void TitularColumnas(QTreeWidget* lista, const QList<tCampo*>& campos)
{
    QStringList cabeceras;
    for (int c = 0; c < campos.size(); ++c) {
        tCampo* campo = campos[c];
        // Each field's object name becomes "Campo" followed by its field name, for example
        // "CampoFecha" for a field named Fecha.
        campo->setObjectName(QStringLiteral("Campo") + campo->nombreCampo());
        cabeceras.append(campo->displayLabel());
        // The lambda captures the column index c, so later label changes update column c for as
        // long as the list lives. The fields' order must therefore match the column order.
        QObject::connect(campo, &tCampo::displayLabelChanged, lista,
                         [lista, c](const QString& etiqueta) { lista->headerItem()->setText(c, etiqueta); });
    }
    lista->setHeaderLabels(cabeceras);
}

tGrupoRadio::tGrupoRadio(QWidget* parent) : QGroupBox(parent), grupo_(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    // idClicked fires only on clicks, so setItemIndex and setItems never emit itemIndexChanged.
    connect(grupo_, &QButtonGroup::idClicked, this, &tGrupoRadio::itemIndexChanged);
}

void tGrupoRadio::setItems(const QStringList& items)
{
    // checkedId is -1 when nothing is checked. Restoring -1, or an index the new list no longer
    // has, finds no button and leaves none checked.
    const int anterior = itemIndex();
    for (QAbstractButton* b : grupo_->buttons()) {
        grupo_->removeButton(b);
        delete b;
    }
    items_ = items;
    for (int i = 0; i < items_.size(); ++i) {
        auto* b = new QRadioButton(items_[i], this);
        // Button ids equal item positions, so itemIndex is the index of the item.
        grupo_->addButton(b, i);
        layout()->addWidget(b);
    }
    setItemIndex(anterior);
}

int tGrupoRadio::itemIndex() const
{
    return grupo_->checkedId();
}

void tGrupoRadio::setItemIndex(int indice)
{
    if (QAbstractButton* b = grupo_->button(indice))
        b->setChecked(true);
}

tNavegadorDatos::tNavegadorDatos(QWidget* parent) : QWidget(parent)
{
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    const QStyle::StandardPixmap iconos[4] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                              QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    for (int i = 0; i < 4; ++i) {
        botones_[i] = new QToolButton(this);
        botones_[i]->setIcon(style()->standardIcon(iconos[i]));
        botones_[i]->setAutoRaise(true);
        fila->addWidget(botones_[i]);
        // The button's position, 0 to 3, is emitted as the matching Boton value.
        connect(botones_[i], &QToolButton::clicked, this, [this, i] { emit pulsado(Boton(i)); });
    }
}

void tNavegadorDatos::setHints(const QStringList& hints)
{
    for (int i = 0; i < 4 && i < hints.size(); ++i)
        PonerHint(botones_[i], hints[i]);
}
