#include "framework/Imagenes.h"

#include "framework/dibujos/ImagenesPrevias.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>

namespace {

// An image of a base list in an icon mode, taken from the table once.
QPixmap imagenEnModo(tListaImagenes lista, int indice, QIcon::Mode modo)
{
    static QHash<quint32, QPixmap> cache;
    const quint32 clave = quint32(lista) << 24 | quint32(modo) << 16 | quint32(indice);
    if (const auto hallada = cache.constFind(clave); hallada != cache.constEnd())
        return *hallada;
    const QImage previa = ImagenPrevia(ArchivoImagen(lista, indice), TamanoImagenes(lista));
    const QPixmap pixmap = QPixmap::fromImage(Variante(previa, modo));
    cache.insert(clave, pixmap);
    return pixmap;
}

} // namespace

QPixmap Imagen(tListaImagenes lista, int indice)
{
    if (indice < 0 || indice >= NumeroImagenes(lista))
        return QPixmap();
    return imagenEnModo(ListaBase(lista), indice, ModoLista(lista));
}

namespace {

// An icon whose pictures are taken from the table when first asked for, so
// that start-up converts only what it shows.
class MotorIcono : public QIconEngine {
public:
    MotorIcono(tListaImagenes lista, int indice) : lista_(lista), indice_(indice) {}

    void paint(QPainter* lienzo, const QRect& rect, QIcon::Mode modo, QIcon::State estado) override
    {
        lienzo->drawPixmap(rect, pixmap(rect.size(), modo, estado));
    }

    QPixmap pixmap(const QSize& tamano, QIcon::Mode modo, QIcon::State) override
    {
        // Selected shows the hot look, as the mouse over it does.
        QPixmap imagen = imagenEnModo(lista_, indice_, modo == QIcon::Selected ? QIcon::Active : modo);
        if (!imagen.isNull() && imagen.size() != tamano && tamano.isValid())
            imagen = imagen.scaled(tamano, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return imagen;
    }

    QSize actualSize(const QSize& tamano, QIcon::Mode, QIcon::State) override
    {
        const int lado = TamanoImagenes(lista_);
        return QSize(lado, lado).boundedTo(tamano);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        const int lado = TamanoImagenes(lista_);
        return {QSize(lado, lado)};
    }

    QIconEngine* clone() const override { return new MotorIcono(*this); }

private:
    tListaImagenes lista_;
    int indice_;
};

// An icon holding a picture at every side the table has it; Qt scales the
// nearest for any other.
QIcon iconoEscalable(tDibujoSuelto dibujo)
{
    QIcon icono;
    for (const int lado : LadosDibujo(dibujo))
        icono.addPixmap(QPixmap::fromImage(ImagenPrevia(ArchivoDibujo(dibujo), lado)));
    return icono;
}

} // namespace

QIcon IconoMenu(int indice)
{
    return QIcon(new MotorIcono(tListaImagenes::Menu, indice));
}

QIcon IconoAcciones(int indice)
{
    return QIcon(new MotorIcono(tListaImagenes::Acciones, indice));
}

QPixmap ImagenConexion()
{
    static const QPixmap imagen = QPixmap::fromImage(ImagenPrevia(ArchivoDibujo(tDibujoSuelto::Conexion), 32));
    return imagen;
}

QIcon IconoAplicacion()
{
    return iconoEscalable(tDibujoSuelto::Aplicacion);
}

QIcon IconoExtension(Qt::Orientation orientacion)
{
    return iconoEscalable(orientacion == Qt::Horizontal ? tDibujoSuelto::ExtensionHorizontal
                                                        : tDibujoSuelto::ExtensionVertical);
}

QPixmap FondoBarra()
{
    static const QPixmap fondo = [] {
        QImage imagen(32, 32, QImage::Format_RGB32);
        imagen.fill(QColor(214, 228, 246));
        QPainter p(&imagen);
        p.setPen(QColor(200, 216, 238));
        for (int i = -32; i < 32; i += 6)
            p.drawLine(i, 32, i + 32, 0);
        return QPixmap::fromImage(imagen);
    }();
    return fondo;
}
