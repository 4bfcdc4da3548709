// Rasterises every picture of Dibujos() from its SVG file and writes them,
// pixel for pixel, as the C++ source of ImagenPrevia().
//   zel_imagenes_previas SVG-FOLDER OUTPUT.cpp
#include "framework/dibujos/Dibujos.h"
#include "framework/dibujos/DibujosSvg.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// The pixels as a string literal of hexadecimal escapes, 32 bytes a line.
QByteArray literal(const QImage& imagen)
{
    // Every byte is written as an escape, so no escape can swallow a following hex digit. A 32 x
    // 32 ARGB32 image of 4096 bytes becomes 128 adjacent literals, which the compiler joins.
    QByteArray texto;
    const auto* bytes = imagen.constBits();
    const qsizetype total = imagen.sizeInBytes();
    for (qsizetype i = 0; i < total; ++i) {
        // Each 32nd byte closes the previous piece and opens a new one; the first only opens.
        if (i % 32 == 0)
            texto += i == 0 ? "\n    \"" : "\"\n    \"";
        char escape[5];
        // Five chars hold the backslash, the x, two hex digits and the terminator.
        std::snprintf(escape, sizeof escape, "\\x%02x", bytes[i]);
        texto += escape;
    }
    return texto + '"';
}

} // namespace

int main(int argc, char* argv[])
{
    // Exit code 2 means wrong usage; 1 means an unreadable SVG or unwritable output.
    if (argc != 3) {
        std::fputs("usage: zel_imagenes_previas SVG-FOLDER OUTPUT.cpp\n", stderr);
        return 2;
    }
    const QDir carpeta(QFile::decodeName(argv[1]));
    QByteArray datos, tabla;
    int numero = 0;
    // Stops at the first picture that fails, before opening the output, so a broken SVG leaves any
    // earlier output untouched.
    for (const tDibujo& dibujo : Dibujos()) {
        const QString ruta = carpeta.filePath(dibujo.archivo);
        const QImage imagen = RasterizarSvg(ruta, dibujo.lado);
        if (imagen.isNull()) {
            std::fprintf(stderr, "zel_imagenes_previas: cannot read %s as SVG\n", qPrintable(ruta));
            return 1;
        }
        // Numbered names keep each array unique even when one file appears at several sides.
        const QByteArray nombre = "imagen" + QByteArray::number(numero++);
        // alignas(4) lets the generated ImagenPrevia() wrap the bytes in place as 32-bit pixels.
        datos += "alignas(4) const char " + nombre + "[] =" + literal(imagen) + ";\n";
        // The format is stored as its enum number, so the rebuilt image keeps RasterizarSvg's
        // premultiplied format.
        tabla += "    {\"" + dibujo.archivo.toLatin1() + "\", " + QByteArray::number(dibujo.lado) + ", " +
                 QByteArray::number(int(imagen.format())) + ", " + nombre + "},\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed run
    // never leaves half a source file.
    QSaveFile salida(QFile::decodeName(argv[2]));
    if (!salida.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "zel_imagenes_previas: cannot write %s\n", argv[2]);
        return 1;
    }
    salida.write("// Written by zel_imagenes_previas at build time.\n"
                 "#include \"framework/dibujos/ImagenesPrevias.h\"\n\n"
                 "namespace {\n\n" +
                 datos +
                 "\nstruct tPrevia {\n"
                 "    const char* archivo;\n"
                 "    int lado, formato;\n"
                 "    const char* pixeles;\n"
                 "};\n\n"
                 "const tPrevia kPrevias[] = {\n" +
                 tabla +
                 "};\n\n"
                 "} // namespace\n\n"
                 "QImage ImagenPrevia(const QString& archivo, int lado)\n"
                 "{\n"
                 "    for (const tPrevia& previa : kPrevias)\n"
                 "        if (previa.lado == lado && archivo == QLatin1String(previa.archivo))\n"
                 "            return QImage(reinterpret_cast<const uchar*>(previa.pixeles), lado, lado,\n"
                 "                          QImage::Format(previa.formato));\n"
                 "    return QImage();\n"
                 "}\n");
    // commit returns false on any earlier write error, which becomes exit code 1.
    return salida.commit() ? 0 : 1;
}
