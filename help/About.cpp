#include "help/About.h"

#include "core/CryptoTwofish.h"
#include "core/Fechas.h"
#include "framework/Colores.h"
#include "framework/Fuentes.h"
#include "framework/Hints.h"
#include "framework/Imagenes.h"
#include "framework/Shell.h"
#include "settings/ConstantesAdmin.h"

#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>

namespace {

// A click hands the label's own text to AbrirDocumento, so the text shown is what gets opened.
class Enlace : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mouseReleaseEvent(QMouseEvent* evento) override
    {
        // Opens only when the left button is released inside the label, so pressing and then
        // dragging off the label opens nothing.
        if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint()))
            AbrirDocumento(text(), QString(), QString(), 1);
        QLabel::mouseReleaseEvent(evento);
    }
    void mouseDoubleClickEvent(QMouseEvent* evento) override
    {
        AbrirDocumento(text(), QString(), QString(), 1);
        QLabel::mouseDoubleClickEvent(evento);
    }
};

// No size or position is set here; callers move the label and FormShow sizes it to its text.
QLabel* crearEnlace(const QString& nombre, const QString& hint, QWidget* padre)
{
    auto* enlace = new Enlace(padre);
    enlace->setObjectName(nombre);
    enlace->setCursor(Qt::PointingHandCursor);
    QFont fuente(QStringLiteral("Arial"));
    fuente.setBold(true);
    fuente.setUnderline(true);
    enlace->setFont(fuente);
    QPalette paleta = enlace->palette();
    paleta.setColor(QPalette::WindowText, Qt::blue);
    enlace->setPalette(paleta);
    PonerHint(enlace, hint);
    return enlace;
}

// Spans the same 328-pixel column starting at x 22 that the product label and the text block use.
QFrame* linea(const QString& nombre, QWidget* padre, int y)
{
    auto* bevel = new QFrame(padre);
    bevel->setObjectName(nombre);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(22, y, 328, 2);
    return bevel;
}

// Each byte becomes one character (Latin-1), so multi-byte encodings are not decoded.
QString textoDe(const std::string& bytes)
{
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QStringList LineasAcercaDe(int anoActual)
{
    const QString autor = textoDe(TextoAutor());
    return {QString(),
            QStringLiteral("Version ") + Version_Programa(),
            FechaTexto(Fecha_Version()),
            QString(),
            QStringLiteral("Copyright \u00a9 2001-%1 %2").arg(anoActual).arg(autor),
            QString(),
            autor,
            QString(),
            QStringLiteral("All rights reserved.")};
}

// With kAncho and kAlto both 373, the icon sits at x (373-40)/2 = 166, the button at x 136 and y
// 331, and the data panel leaves the bottom 50 pixels to the button. The link labels start at x 0
// and are recentred in FormShow.
TAboutBox::TAboutBox(QWidget* parent) : tFormBase(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kAncho, kAlto);

    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    PanelDatos->setGeometry(0, 0, kAncho, kAlto - 50);
    ProgramIcon = new QLabel(PanelDatos);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry((kAncho - 40) / 2, 12, 40, 38);
    ProgramIcon->setScaledContents(true);
    ProductLabel = new QLabel(PanelDatos);
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    ProductLabel->setAlignment(Qt::AlignCenter);
    ProductLabel->setGeometry(22, 56, 328, 24);
    Bevel1 = linea(QStringLiteral("Bevel1"), PanelDatos, 86);
    VersionMemo = new QTextEdit(PanelDatos);
    VersionMemo->setObjectName(QStringLiteral("VersionMemo"));
    VersionMemo->setReadOnly(true);
    VersionMemo->setFocusPolicy(Qt::NoFocus);
    VersionMemo->setFrameShape(QFrame::NoFrame);
    VersionMemo->setGeometry(22, 92, 328, 156);
    VersionMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Bevel2 = linea(QStringLiteral("Bevel2"), PanelDatos, 254);
    Lblweb = crearEnlace(QStringLiteral("Lblweb"), QStringLiteral("Ir a la p\u00e1gina web del programa"), PanelDatos);
    Lblweb->move(0, 264);
    LblEmail = crearEnlace(QStringLiteral("LblEmail"), QStringLiteral("Enviar un correo electr\u00f3nico al autor"),
                           PanelDatos);
    LblEmail->move(0, 290);
    BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    BtnAceptar->setGeometry((kAncho - 100) / 2, kAlto - 42, 100, 30);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
    Construir();
}

void TAboutBox::FormCreate()
{
    setWindowTitle(QStringLiteral("About %1").arg(Titulo_Corto()));
    PonerEstiloFuente(ProductLabel, true, ColorDiseno(ColorResaltado));
    ProductLabel->setText(Titulo_Programa());
    // Falls back to IconoAplicacion when the application has no window icon set.
    const QIcon icono = QApplication::windowIcon().isNull() ? IconoAplicacion() : QApplication::windowIcon();
    ProgramIcon->setPixmap(icono.pixmap(40, 38));
    VersionMemo->clear();
    for (const QString& linea : LineasAcercaDe(QDate::currentDate().year())) {
        VersionMemo->append(linea);
        VersionMemo->setAlignment(Qt::AlignCenter);
    }
    Lblweb->setText(textoDe(DireccionWeb()));
    LblEmail->setText(textoDe(DireccionSoporte()));
}

void TAboutBox::FormShow()
{
    // The links are centred in the data panel.
    for (QLabel* enlace : {Lblweb, LblEmail}) {
        // The width comes from the text FormCreate set, so this must run after it; for example, a
        // 173-pixel label in the 373-pixel panel lands at x (373-173)/2 = 100, keeping its y.
        enlace->adjustSize();
        enlace->move((PanelDatos->width() - enlace->width()) / 2, enlace->y());
    }
}

// Stack-allocated, so the dialog is destroyed as soon as exec returns.
void MostrarAcercaDe()
{
    TAboutBox caja;
    caja.exec();
}
