#pragma once
// Stands in for the main window until it exists.

#include <QWidget>
#include <memory>

std::unique_ptr<QWidget> Crear_Ventana_Principal();
