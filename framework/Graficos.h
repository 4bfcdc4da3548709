#pragma once
// Colour arithmetic and gradient painting.

#include <QColor>
#include <QRect>

class QPainter;

// Each channel times (100 - p) / 100, rounded; p = 0 means 20; p is kept within 1..99.
QColor OscurecerColor(const QColor& color, int porcentaje);

// Fills rect with `pasos` bands from `desde` to `hasta`; across = bands along the width.
void RellenarDegradado(QPainter& lienzo, const QColor& desde, const QColor& hasta, bool aTraves,
                       const QRect& rect, int pasos);

// Round half to even, as the designs' arithmetic rounds.
int Redondear(double valor);
