#pragma once
// Folder selection dialogs.

#include <QString>

class QWidget;

// "Select the directory": true and the chosen folder, or false and the folder unchanged.
bool SeleccionarDirectorio(QString& carpeta);

// "Folder selection" with a label, starting at `inicial`; the chosen folder
// goes into the edit control, which gets the focus afterwards in every case.
void Buscar_Carpeta(const QString& etiqueta, const QString& inicial, QWidget* edicion);
