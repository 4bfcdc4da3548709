#pragma once
// Components the windows use that Qt has no direct counterpart for: a table
// field with its display label, a group of radio buttons fed by an item list,
// and a record navigator.

#include <QGroupBox>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QTreeWidget;
class QToolButton;

// A field of a dataset as a named component: grids take their column
// titles from it, translation sets its display label.
class tCampo : public QObject {
    Q_OBJECT
public:
    tCampo(const QString& nombreCampo, const QString& etiqueta, QObject* parent);

    QString nombreCampo() const { return nombreCampo_; }
    QString displayLabel() const { return etiqueta_; }
    void setDisplayLabel(const QString& etiqueta);

signals:
    void displayLabelChanged(const QString& etiqueta);

private:
    QString nombreCampo_;
    QString etiqueta_;
};

// A read-only list of log entries: flat rows of one height, several may be
// selected, alternate rows shaded. Owned by parent.
QTreeWidget* CrearListaRegistro(QWidget* parent, int columnas);

// Titles the list's columns with the fields' display labels, in order, and
// keeps each title in step when translation changes its field's label.
void TitularColumnas(QTreeWidget* lista, const QList<tCampo*>& campos);

// A captioned group of exclusive radio buttons built from an item list.
class tGrupoRadio : public QGroupBox {
    Q_OBJECT
public:
    explicit tGrupoRadio(QWidget* parent = nullptr);

    QStringList items() const { return items_; }
    // Replaces the buttons; the selected index is kept while it still exists.
    void setItems(const QStringList& items);
    int itemIndex() const;
    void setItemIndex(int indice);

signals:
    void itemIndexChanged(int indice);

private:
    QStringList items_;
    QButtonGroup* grupo_;
};

// First / previous / next / last record buttons.
class tNavegadorDatos : public QWidget {
    Q_OBJECT
public:
    enum Boton { Primero, Anterior, Siguiente, Ultimo };
    explicit tNavegadorDatos(QWidget* parent = nullptr);

    // Hints for the buttons in order; missing ones are left as they are.
    void setHints(const QStringList& hints);
    QToolButton* boton(Boton b) const { return botones_[b]; }

signals:
    void pulsado(tNavegadorDatos::Boton boton);

private:
    QToolButton* botones_[4];
};
