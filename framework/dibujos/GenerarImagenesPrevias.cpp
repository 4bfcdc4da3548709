// Draws every image of the lists that needs no font and writes them, pixel
// for pixel, as the C++ source of ImagenPrevia().
//   zel_imagenes_previas OUTPUT.cpp
#include "framework/dibujos/Dibujos.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

constexpr tListaImagenes kListas[] = {tListaImagenes::Menu,        tListaImagenes::MenuHot,  tListaImagenes::MenuDis,
                                      tListaImagenes::Acciones,    tListaImagenes::AccionesHot,
                                      tListaImagenes::Leds,        tListaImagenes::Usuarios};

// The pixels as a string literal of hexadecimal escapes, 32 bytes a line.
QByteArray literal(const QImage& imagen)
{
    QByteArray texto;
    const auto* bytes = imagen.constBits();
    const qsizetype total = imagen.sizeInBytes();
    for (qsizetype i = 0; i < total; ++i) {
        if (i % 32 == 0)
            texto += i == 0 ? "\n    \"" : "\"\n    \"";
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", bytes[i]);
        texto += escape;
    }
    return texto + '"';
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: zel_imagenes_previas OUTPUT.cpp\n", stderr);
        return 2;
    }
    QByteArray datos, tabla;
    int numero = 0;
    for (const tListaImagenes lista : kListas) {
        for (int indice = 0; indice < NumeroImagenes(lista); ++indice) {
            if (ImagenConTexto(lista, indice))
                continue;
            const QImage imagen = DibujarImagen(lista, indice);
            const QByteArray nombre = "imagen" + QByteArray::number(numero++);
            datos += "alignas(4) const char " + nombre + "[] =" + literal(imagen) + ";\n";
            tabla += "    {" + QByteArray::number(int(lista)) + ", " + QByteArray::number(indice) + ", " +
                     QByteArray::number(imagen.width()) + ", " + QByteArray::number(int(imagen.format())) + ", " +
                     nombre + "},\n";
        }
    }
    QSaveFile salida(QFile::decodeName(argv[1]));
    if (!salida.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "zel_imagenes_previas: cannot write %s\n", argv[1]);
        return 1;
    }
    salida.write("// Written by zel_imagenes_previas at build time.\n"
                 "#include \"framework/dibujos/ImagenesPrevias.h\"\n\n"
                 "namespace {\n\n" +
                 datos +
                 "\nstruct tPrevia {\n"
                 "    int lista, indice, lado, formato;\n"
                 "    const char* pixeles;\n"
                 "};\n\n"
                 "const tPrevia kPrevias[] = {\n" +
                 tabla +
                 "};\n\n"
                 "} // namespace\n\n"
                 "QImage ImagenPrevia(tListaImagenes lista, int indice)\n"
                 "{\n"
                 "    for (const tPrevia& previa : kPrevias)\n"
                 "        if (previa.lista == int(lista) && previa.indice == indice)\n"
                 "            return QImage(reinterpret_cast<const uchar*>(previa.pixeles), previa.lado, previa.lado,\n"
                 "                          QImage::Format(previa.formato));\n"
                 "    return QImage();\n"
                 "}\n");
    return salida.commit() ? 0 : 1;
}
