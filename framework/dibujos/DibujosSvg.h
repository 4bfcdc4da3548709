#pragma once
// Rasterising the pictures' SVG files: done at build time, and by the test
// that checks the table against the files.

#include <QImage>
#include <QString>

// The SVG file drawn on a transparent square of the given side, anti-aliased;
// a null image when the file cannot be read or is not valid SVG.
QImage RasterizarSvg(const QString& ruta, int lado);
