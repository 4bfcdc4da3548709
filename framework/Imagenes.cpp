#include "framework/Imagenes.h"

#include "framework/dibujos/ImagenesPrevias.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>

#include <algorithm>

QPixmap Imagen(tListaImagenes lista, int indice)
{
    if (indice < 0 || indice >= NumeroImagenes(lista))
        return QPixmap();
    static QHash<quint32, QPixmap> cache;
    const quint32 clave = quint32(lista) << 16 | quint32(indice);
    if (const auto hallada = cache.constFind(clave); hallada != cache.constEnd())
        return *hallada;
    // Drawn at build time, unless it needs the system's fonts.
    QImage imagen = ImagenPrevia(lista, indice);
    if (imagen.isNull())
        imagen = DibujarImagen(lista, indice);
    const QPixmap pixmap = QPixmap::fromImage(imagen);
    cache.insert(clave, pixmap);
    return pixmap;
}

namespace {

// An icon whose pictures are drawn when first asked for, so that start-up
// draws only what it shows.
class MotorIcono : public QIconEngine {
public:
    MotorIcono(tListaImagenes normal, tListaImagenes hot, tListaImagenes inactiva, int indice)
        : normal_(normal), hot_(hot), inactiva_(inactiva), indice_(indice)
    {
    }

    void paint(QPainter* lienzo, const QRect& rect, QIcon::Mode modo, QIcon::State estado) override
    {
        lienzo->drawPixmap(rect, pixmap(rect.size(), modo, estado));
    }

    QPixmap pixmap(const QSize& tamano, QIcon::Mode modo, QIcon::State) override
    {
        QPixmap imagen;
        if (modo == QIcon::Active || modo == QIcon::Selected)
            imagen = Imagen(hot_, indice_);
        else if (modo == QIcon::Disabled && inactiva_ != normal_)
            imagen = Imagen(inactiva_, indice_);
        else if (modo == QIcon::Disabled)
            imagen = QPixmap::fromImage(Variante(Imagen(normal_, indice_).toImage(), tListaImagenes::MenuDis));
        else
            imagen = Imagen(normal_, indice_);
        if (!imagen.isNull() && imagen.size() != tamano && tamano.isValid())
            imagen = imagen.scaled(tamano, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return imagen;
    }

    QSize actualSize(const QSize& tamano, QIcon::Mode, QIcon::State) override
    {
        const int lado = TamanoImagenes(normal_);
        return QSize(lado, lado).boundedTo(tamano);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        const int lado = TamanoImagenes(normal_);
        return {QSize(lado, lado)};
    }

    QIconEngine* clone() const override { return new MotorIcono(*this); }

private:
    tListaImagenes normal_, hot_, inactiva_;
    int indice_;
};

} // namespace

QIcon IconoMenu(int indice)
{
    return QIcon(new MotorIcono(tListaImagenes::Menu, tListaImagenes::MenuHot, tListaImagenes::MenuDis, indice));
}

QIcon IconoAcciones(int indice)
{
    return QIcon(
        new MotorIcono(tListaImagenes::Acciones, tListaImagenes::AccionesHot, tListaImagenes::Acciones, indice));
}

QPixmap ImagenConexion()
{
    static const QPixmap imagen = QPixmap::fromImage(DibujarConexion());
    return imagen;
}

namespace {

// An icon drawn at the size it is asked for, when it is asked for.
class MotorIconoDibujado : public QIconEngine {
public:
    explicit MotorIconoDibujado(Dibujo dibujo) : dibujo_(std::move(dibujo)) {}

    void paint(QPainter* lienzo, const QRect& rect, QIcon::Mode modo, QIcon::State estado) override
    {
        lienzo->drawPixmap(rect, pixmap(rect.size(), modo, estado));
    }

    QPixmap pixmap(const QSize& tamano, QIcon::Mode, QIcon::State) override
    {
        const int lado = std::max(1, std::min(tamano.width(), tamano.height()));
        if (const auto hallado = dibujados_.constFind(lado); hallado != dibujados_.constEnd())
            return *hallado;
        const QPixmap imagen = QPixmap::fromImage(Dibujar(lado, dibujo_));
        dibujados_.insert(lado, imagen);
        return imagen;
    }

    QSize actualSize(const QSize& tamano, QIcon::Mode, QIcon::State) override { return tamano; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QIconEngine* clone() const override { return new MotorIconoDibujado(*this); }

private:
    Dibujo dibujo_;
    QHash<int, QPixmap> dibujados_;
};

} // namespace

QIcon IconoAplicacion()
{
    return QIcon(new MotorIconoDibujado(DibujarAplicacion));
}

QIcon IconoExtension(Qt::Orientation orientacion)
{
    return QIcon(new MotorIconoDibujado([orientacion](QPainter& p) { DibujarExtension(p, orientacion); }));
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
