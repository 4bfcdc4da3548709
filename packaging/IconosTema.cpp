// Rasterises the program's own picture into the icon theme's sizes, for the
// desktop menu of the packaged console.
//   zel_iconos_tema SVG OUTPUT-FOLDER NAME SIZE...
// writes OUTPUT-FOLDER/SIZExSIZE/apps/NAME.png for each size.
#include "framework/dibujos/DibujosSvg.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 5) {
        std::fputs("usage: zel_iconos_tema SVG OUTPUT-FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication aplicacion(argc, argv);
    const QString svg = QFile::decodeName(argv[1]);
    const QDir salida(QFile::decodeName(argv[2]));
    const QString nombre = QFile::decodeName(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool valido = false;
        const int lado = QByteArray(argv[i]).toInt(&valido);
        if (!valido || lado < 8 || lado > 1024) {
            std::fprintf(stderr, "zel_iconos_tema: bad size %s\n", argv[i]);
            return 2;
        }
        const QImage imagen = RasterizarSvg(svg, lado);
        const QString carpeta = QStringLiteral("%1x%1/apps").arg(lado);
        const QString fichero = salida.filePath(carpeta + u'/' + nombre + QStringLiteral(".png"));
        if (imagen.isNull() || !salida.mkpath(carpeta) || !imagen.save(fichero, "PNG")) {
            std::fprintf(stderr, "zel_iconos_tema: cannot draw %s at %d pixels into %s\n", argv[1], lado,
                         qPrintable(fichero));
            return 1;
        }
    }
    return 0;
}
