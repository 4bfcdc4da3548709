#pragma once
// The images of the lists as drawn when the program was built, so that a
// window shows its pictures without drawing them. Written by
// zel_imagenes_previas from the drawings of Dibujos.h.

#include "framework/dibujos/Dibujos.h"

// The image drawn at build time; a null image for one drawn with a letter
// (see ImagenConTexto) or an index outside the list.
QImage ImagenPrevia(tListaImagenes lista, int indice);
