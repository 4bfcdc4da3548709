// The table rasterised at build time holds every picture as its SVG file
// draws it now, and the icons give each mode its own look.
#include "framework/Imagenes.h"
#include "framework/dibujos/DibujosSvg.h"
#include "framework/dibujos/ImagenesPrevias.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns true when every pixel that is not fully transparent has equal red, green and blue.
// Transparent pixels are ignored whatever their colour, so a blank image also counts as grey; that
// is why the tests pair it with algoPintado.
bool todoGris(const QImage& imagen)
{
    // Converting to ARGB32 lets pixel() report alpha for images taken from pixmaps of any format.
    const QImage argb = imagen.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = argb.pixel(x, y);
            if (qAlpha(c) > 0 && (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)))
                return false;
        }
    return true;
}

// Returns true as soon as one pixel has nonzero alpha. A fully transparent or zero-sized image
// gives false.
bool algoPintado(const QImage& imagen)
{
    const QImage argb = imagen.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

class TstImagenes : public QObject {
    Q_OBJECT

private slots:
    // A table left behind by an SVG file that changed, or a file that no longer draws, shows here.
    void tablaComoLosArchivos()
    {
        // ZEL_ICONOS_DIR is a string macro naming the folder the SVG files are read from.
        const QDir carpeta(QStringLiteral(ZEL_ICONOS_DIR));
        for (const tDibujo& dibujo : Dibujos()) {
            // Label for failure messages, such as "name.svg@32", so a failing entry identifies
            // both its file and its side.
            const QString cual = dibujo.archivo + QLatin1Char('@') + QString::number(dibujo.lado);
            const QImage rasterizada = RasterizarSvg(carpeta.filePath(dibujo.archivo), dibujo.lado);
            QVERIFY2(!rasterizada.isNull(), qPrintable(cual));
            QVERIFY2(algoPintado(rasterizada), qPrintable(cual));
            // The stored image must equal the fresh rasterisation exactly. Any change to an SVG
            // that is not carried into the table fails here.
            QVERIFY2(ImagenPrevia(dibujo.archivo, dibujo.lado) == rasterizada, qPrintable(cual));
        }
        // A side or a name not held in the table gives a null image rather than being rasterised
        // on demand.
        QVERIFY(ImagenPrevia(QStringLiteral("document.svg"), 17).isNull());
        QVERIFY(ImagenPrevia(QStringLiteral("missing.svg"), 32).isNull());
    }

    void rasterizarRechazaLoQueNoEsSvg()
    {
        QTemporaryDir carpeta;
        const QString roto = carpeta.filePath(QStringLiteral("roto.svg"));
        QFile archivo(roto);
        QVERIFY(archivo.open(QIODevice::WriteOnly));
        // The SVG is cut off inside a rect element, so parsing fails and RasterizarSvg returns a
        // null image. A file that does not exist gives null as well.
        archivo.write("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
        archivo.close();
        QVERIFY(RasterizarSvg(roto, 32).isNull());
        QVERIFY(RasterizarSvg(carpeta.filePath(QStringLiteral("falta.svg")), 32).isNull());
    }

    void listas_data()
    {
        QTest::addColumn<tListaImagenes>("lista");
        QTest::addColumn<int>("numero");
        QTest::addColumn<int>("lado");
        // Each row gives a list, its number of pictures and its square side. The hot and disabled
        // variants share the count and side of their base list.
        QTest::newRow("menu") << tListaImagenes::Menu << 11 << 32;
        QTest::newRow("menu hot") << tListaImagenes::MenuHot << 11 << 32;
        QTest::newRow("menu disabled") << tListaImagenes::MenuDis << 11 << 32;
        QTest::newRow("actions") << tListaImagenes::Acciones << 14 << 24;
        QTest::newRow("actions hot") << tListaImagenes::AccionesHot << 14 << 24;
        QTest::newRow("lamps") << tListaImagenes::Leds << 3 << 16;
        QTest::newRow("users") << tListaImagenes::Usuarios << 3 << 16;
    }
    void listas()
    {
        QFETCH(tListaImagenes, lista);
        QFETCH(int, numero);
        QFETCH(int, lado);
        QCOMPARE(NumeroImagenes(lista), numero);
        QCOMPARE(TamanoImagenes(lista), lado);
        // ListaBase maps a variant such as MenuHot to its base list. A base list maps to itself,
        // which skips the difference check below.
        const tListaImagenes base = ListaBase(lista);
        for (int indice = 0; indice < numero; ++indice) {
            const QImage imagen = Imagen(lista, indice).toImage();
            QCOMPARE(imagen.size(), QSize(lado, lado));
            QVERIFY(algoPintado(imagen));
            // Only the disabled look and the grey lamp have no colour.
            const bool gris = ModoLista(lista) == QIcon::Disabled || (base == tListaImagenes::Leds && indice == 0);
            QCOMPARE(todoGris(imagen), gris);
            // Each picture of a variant must differ from the same index in its base list.
            if (lista != base)
                QVERIFY(imagen != Imagen(base, indice).toImage());
        }
        // -1 and numero are the indices just outside 0..numero-1. Both must give an empty file
        // name and a null image.
        for (const int fuera : {-1, numero}) {
            QVERIFY(ArchivoImagen(lista, fuera).isEmpty());
            QVERIFY(Imagen(lista, fuera).isNull());
        }
    }

    // The tool bars show the hot and disabled looks through the icon's modes.
    void iconosPorModo_data()
    {
        QTest::addColumn<QIcon>("icono");
        QTest::addColumn<tListaImagenes>("lista");
        QTest::addColumn<tListaImagenes>("hot");
        QTest::addColumn<int>("indice");
        // The icon from IconoMenu(4) is checked against entry 4 of both Menu and MenuHot. The
        // index column must match the number passed to the icon function.
        QTest::newRow("menu connect") << IconoMenu(4) << tListaImagenes::Menu << tListaImagenes::MenuHot << 4;
        QTest::newRow("menu about") << IconoMenu(10) << tListaImagenes::Menu << tListaImagenes::MenuHot << 10;
        QTest::newRow("actions save") << IconoAcciones(13) << tListaImagenes::Acciones << tListaImagenes::AccionesHot
                                      << 13;
    }
    void iconosPorModo()
    {
        QFETCH(QIcon, icono);
        QFETCH(tListaImagenes, lista);
        QFETCH(tListaImagenes, hot);
        QFETCH(int, indice);
        const int lado = TamanoImagenes(lista);
        // Renders the icon at the list's own side in the given mode.
        const auto enModo = [&](QIcon::Mode modo) { return icono.pixmap(QSize(lado, lado), modo).toImage(); };
        QCOMPARE(enModo(QIcon::Normal), Imagen(lista, indice).toImage());
        // Active and Selected both draw the hot picture, which is how the tool bars show hover.
        QCOMPARE(enModo(QIcon::Active), Imagen(hot, indice).toImage());
        QCOMPARE(enModo(QIcon::Selected), Imagen(hot, indice).toImage());
        // The disabled look must be grey yet not blank. For menu icons it is exactly the MenuDis
        // entry; other lists are checked only for greyness and content.
        QVERIFY(todoGris(enModo(QIcon::Disabled)));
        QVERIFY(algoPintado(enModo(QIcon::Disabled)));
        if (lista == tListaImagenes::Menu)
            QCOMPARE(enModo(QIcon::Disabled), Imagen(tListaImagenes::MenuDis, indice).toImage());
        // Asked for 64x64, the icon reports its list's side, so it never enlarges. Asked for 16x16
        // it delivers 16x16, so it scales down.
        QCOMPARE(icono.actualSize(QSize(64, 64)), QSize(lado, lado));
        QCOMPARE(icono.pixmap(QSize(16, 16)).size(), QSize(16, 16));
    }

    // The program's icon and the extension arrows come at any side asked for.
    void iconosEscalables_data()
    {
        QTest::addColumn<QIcon>("icono");
        QTest::addColumn<QSize>("pedido");
        QTest::addColumn<QSize>("dado");
        // The columns are the size asked for and the size delivered. 40x38 gives 38x38, a square
        // fitted to the smaller side. 128x128 gives 64x64, the largest the program's icon holds.
        QTest::newRow("program, title bar") << IconoAplicacion() << QSize(16, 16) << QSize(16, 16);
        QTest::newRow("program, About box") << IconoAplicacion() << QSize(40, 38) << QSize(38, 38);
        QTest::newRow("program, larger than the table") << IconoAplicacion() << QSize(128, 128) << QSize(64, 64);
        QTest::newRow("horizontal arrows") << IconoExtension(Qt::Horizontal) << QSize(16, 16) << QSize(16, 16);
        QTest::newRow("vertical arrows, small") << IconoExtension(Qt::Vertical) << QSize(12, 12) << QSize(12, 12);
    }
    void iconosEscalables()
    {
        QFETCH(QIcon, icono);
        QFETCH(QSize, pedido);
        QFETCH(QSize, dado);
        const QPixmap pixmap = icono.pixmap(pedido);
        QCOMPARE(pixmap.size(), dado);
        QVERIFY(algoPintado(pixmap.toImage()));
    }

    void imagenConexion()
    {
        // The connection picture is a fixed 32x32 and must not be blank.
        QCOMPARE(ImagenConexion().size(), QSize(32, 32));
        QVERIFY(algoPintado(ImagenConexion().toImage()));
    }
};

QTEST_MAIN(TstImagenes)
#include "tst_imagenes.moc"
