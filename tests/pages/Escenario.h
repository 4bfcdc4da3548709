#pragma once
// What the page tests share: the framework as the console sets it up (message
// dialog, error reporter with its log in a temporary folder, no language
// database), and clicks on tool-bar buttons and list rows.

#include "framework/Excepcion.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"

#include <QAction>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

namespace zeltest {

inline void PrepararFramework(const QTemporaryDir& carpeta)
{
    QLocale::setDefault(QLocale::c());
    PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
    InstalarFormAvisos();
    ExcepcionGlobal()->PonerFicheroLog(carpeta.filePath(QStringLiteral("Prueba_errores.txt")));
}

// Clicks the tool-bar button of an action; false when it has none or it is disabled.
inline bool PulsarBoton(QToolBar* barra, QAction* accion)
{
    QWidget* boton = barra->widgetForAction(accion);
    if (!boton || !boton->isEnabled() || !boton->isVisible())
        return false;
    QTest::mouseClick(boton, Qt::LeftButton);
    return true;
}

inline void PulsarFila(QTreeWidget* lista, QTreeWidgetItem* fila)
{
    lista->scrollToItem(fila);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(fila).center());
}

inline QStringList Columna(const QTreeWidget* lista, int columna)
{
    QStringList textos;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        textos.append(lista->topLevelItem(i)->text(columna));
    return textos;
}

// Error notices shown since the script started.
inline int Errores(const zel::ScriptedDialogs& guion)
{
    int n = 0;
    for (const zel::ShownDialog& d : guion.shown())
        n += d.kind == avError;
    return n;
}

} // namespace zeltest
