// The images drawn at build time are the images the drawings give now; those
// drawn with a letter are drawn when first shown.
#include "framework/Imagenes.h"
#include "framework/dibujos/ImagenesPrevias.h"

#include <QTest>

class TstImagenes : public QObject {
    Q_OBJECT

private slots:
    void previasComoLosDibujos_data()
    {
        QTest::addColumn<tListaImagenes>("lista");
        QTest::newRow("menu") << tListaImagenes::Menu;
        QTest::newRow("menu hot") << tListaImagenes::MenuHot;
        QTest::newRow("menu disabled") << tListaImagenes::MenuDis;
        QTest::newRow("actions") << tListaImagenes::Acciones;
        QTest::newRow("actions hot") << tListaImagenes::AccionesHot;
        QTest::newRow("lamps") << tListaImagenes::Leds;
        QTest::newRow("users") << tListaImagenes::Usuarios;
    }
    void previasComoLosDibujos()
    {
        QFETCH(tListaImagenes, lista);
        const int lado = TamanoImagenes(lista);
        int conTexto = 0;
        for (int indice = 0; indice < NumeroImagenes(lista); ++indice) {
            const QImage dibujada = DibujarImagen(lista, indice);
            QCOMPARE(dibujada.size(), QSize(lado, lado));
            // A pixmap holds premultiplied pixels.
            constexpr auto premultiplicada = QImage::Format_ARGB32_Premultiplied;
            QCOMPARE(Imagen(lista, indice).toImage().convertToFormat(premultiplicada),
                     dibujada.convertToFormat(premultiplicada));
            if (ImagenConTexto(lista, indice)) {
                ++conTexto;
                QVERIFY(ImagenPrevia(lista, indice).isNull());
            } else {
                QCOMPARE(ImagenPrevia(lista, indice), dibujada);
            }
        }
        // The help and about pictures of the main menu.
        QCOMPARE(conTexto, lista == tListaImagenes::Menu || lista == tListaImagenes::MenuHot ||
                                   lista == tListaImagenes::MenuDis
                               ? 2
                               : 0);
        for (const int fuera : {-1, NumeroImagenes(lista)}) {
            QVERIFY(ImagenPrevia(lista, fuera).isNull());
            QVERIFY(DibujarImagen(lista, fuera).isNull());
            QVERIFY(Imagen(lista, fuera).isNull());
        }
    }
};

QTEST_MAIN(TstImagenes)
#include "tst_imagenes.moc"
