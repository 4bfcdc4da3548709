#pragma once
// The pictures as rasterised when the program was built, so that a window
// shows its pictures without reading or drawing SVG. Written by
// zel_imagenes_previas from the files that Dibujos() lists.

#include "framework/dibujos/Dibujos.h"

// The SVG file rasterised at that side; a null image for a file or side the
// table does not hold.
QImage ImagenPrevia(const QString& archivo, int lado);
