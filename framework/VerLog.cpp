/*
 * Shows a log as a filtered list whose rows are rebuilt from the entries a caller-supplied reader
 * returns. Actualizar calls the reader, and mostrar copies the entries into entradas_ and builds
 * one top-level row per entry in the same order. Filtrar hides rows by matching the filter text
 * against the stored entries, and Visibles, TextoCopia and the count all rely on row i belonging
 * to entradas_[i]. The two subclasses differ only in the reader, title, help context and the
 * columns shown, and each builds the form and reads once in its constructor.
 */
#include "framework/VerLog.h"

#include "framework/Componentes.h"
#include "framework/Excepcion.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Columna { ColFecha, ColUsuario, ColEquipo, ColMensaje, NumColumnas };

QString primeraLinea(const QString& texto)
{
    const qsizetype fin = texto.indexOf(u'\n');
    // A message of several lines shows only its first line followed by " …"; the whole message
    // goes to the tool tip.
    return fin < 0 ? texto : texto.left(fin) + QStringLiteral(" \u2026");
}

// A tool tip that looks like markup would be drawn as markup: it shows the text as it is.
QString textoPista(const QString& texto)
{
    // Plain text is turned into escaped HTML with its spaces and line breaks kept.
    return Qt::mightBeRichText(texto) ? Qt::convertFromPlainText(texto, Qt::WhiteSpacePre) : texto;
}

bool contiene(const tEntradaLog& entrada, const QString& filtro)
{
    // Matches case-insensitively anywhere in any of the four fields.
    for (const QString* campo : {&entrada.fecha, &entrada.usuario, &entrada.equipo, &entrada.mensaje})
        if (campo->contains(filtro, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

TFormVerLog::TFormVerLog(tLector leer, QWidget* parent) : tFormBase(parent), leer_(std::move(leer))
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    resize(760, 460);

    auto* filtro = new QHBoxLayout;
    LblFiltro = new QLabel(QStringLiteral("&Filtro"), this);
    LblFiltro->setObjectName(QStringLiteral("LblFiltro"));
    EdtFiltro = new QLineEdit(this);
    EdtFiltro->setObjectName(QStringLiteral("EdtFiltro"));
    EdtFiltro->setClearButtonEnabled(true);
    LblFiltro->setBuddy(EdtFiltro);
    filtro->addWidget(LblFiltro);
    filtro->addWidget(EdtFiltro, 1);

    Lista = CrearListaRegistro(this, NumColumnas);
    CampoFecha = new tCampo(QStringLiteral("Fecha"), QStringLiteral("Fecha"), this);
    CampoUsuario = new tCampo(QStringLiteral("Usuario"), QStringLiteral("Usuario"), this);
    CampoEquipo = new tCampo(QStringLiteral("Equipo"), QStringLiteral("Equipo"), this);
    CampoMensaje = new tCampo(QStringLiteral("Mensaje"), QStringLiteral("Mensaje"), this);
    const QList<tCampo*> campos{CampoFecha, CampoUsuario, CampoEquipo, CampoMensaje};
    TitularColumnas(Lista, campos);
    Lista->header()->resizeSection(ColFecha, 140);
    Lista->header()->resizeSection(ColUsuario, 90);
    Lista->header()->resizeSection(ColEquipo, 100);
    Lista->header()->setStretchLastSection(true);

    auto* pie = new QHBoxLayout;
    LblRecortado = new QLabel(QStringLiteral("S\u00f3lo se muestra el final del fichero."), this);
    LblRecortado->setObjectName(QStringLiteral("LblRecortado"));
    LblRecortado->setVisible(false);
    LblCuenta = new QLabel(this);
    LblCuenta->setObjectName(QStringLiteral("LblCuenta"));
    BtnCopiar = new QPushButton(QStringLiteral("C&opiar"), this);
    BtnCopiar->setObjectName(QStringLiteral("BtnCopiar"));
    BtnActualizar = new QPushButton(QStringLiteral("&Actualizar"), this);
    BtnActualizar->setObjectName(QStringLiteral("BtnActualizar"));
    BtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
    // With autoDefault off, none of the buttons becomes a default button that Enter in the filter
    // would press.
    for (QPushButton* b : {BtnCopiar, BtnActualizar, BtnCerrar})
        b->setAutoDefault(false);
    pie->addWidget(LblCuenta);
    pie->addWidget(LblRecortado);
    pie->addStretch(1);
    pie->addWidget(BtnCopiar);
    pie->addWidget(BtnActualizar);
    pie->addWidget(BtnCerrar);

    auto* columna = new QVBoxLayout(this);
    columna->addLayout(filtro);
    columna->addWidget(Lista, 1);
    columna->addLayout(pie);

    // The list's key presses pass through eventFilter first, so Ctrl+C and F5 reach teclaPropia
    // before the tree handles them.
    Lista->installEventFilter(this);
    connect(EdtFiltro, &QLineEdit::textChanged, this, &TFormVerLog::Filtrar);
    connect(BtnCopiar, &QPushButton::clicked, this, &TFormVerLog::Copiar);
    connect(BtnActualizar, &QPushButton::clicked, this, &TFormVerLog::Actualizar);
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormVerLog::FormShow()
{
    EdtFiltro->setFocus();
}

bool TFormVerLog::teclaPropia(QKeyEvent* evento)
{
    if (evento->matches(QKeySequence::Copy)) {
        Copiar();
        return true;
    }
    // F5 counts only without modifiers, so Ctrl+F5 or Shift+F5 pass on to the normal handling.
    if (evento->key() == Qt::Key_F5 && evento->modifiers() == Qt::NoModifier) {
        Actualizar();
        return true;
    }
    return false;
}

void TFormVerLog::keyPressEvent(QKeyEvent* evento)
{
    if (!teclaPropia(evento))
        tFormBase::keyPressEvent(evento);
}

bool TFormVerLog::eventFilter(QObject* objeto, QEvent* evento)
{
    if (objeto == Lista && evento->type() == QEvent::KeyPress && teclaPropia(static_cast<QKeyEvent*>(evento)))
        return true;
    return tFormBase::eventFilter(objeto, evento);
}

void TFormVerLog::Actualizar()
{
    try {
        const tLecturaLog lectura = leer_();
        // A reader error becomes an exception so it is reported along the same path as any other
        // failure; mostrar is then skipped, which keeps the rows already shown.
        if (!lectura.error.isEmpty())
            throw tErrorEntradaSalida(lectura.error, 0);
        mostrar(lectura);
    } catch (const std::exception& error) {
        Informar(error, windowTitle());
    }
}

void TFormVerLog::mostrar(const tLecturaLog& lectura)
{
    entradas_ = lectura.entradas;
    LblRecortado->setVisible(lectura.recortado);
    // Updates stay off while the rows are replaced, and the rows are added in one batch, so the
    // list repaints once.
    Lista->setUpdatesEnabled(false);
    Lista->clear();
    QList<QTreeWidgetItem*> filas;
    filas.reserve(entradas_.size());
    // Rows follow entradas_ order with no sorting, which keeps the row-to-entry pairing that
    // Filtrar, Visibles and TextoCopia index by.
    for (const tEntradaLog& entrada : std::as_const(entradas_)) {
        auto* fila = new QTreeWidgetItem(
            QStringList{entrada.fecha, entrada.usuario, entrada.equipo, primeraLinea(entrada.mensaje)});
        fila->setToolTip(ColMensaje, textoPista(entrada.mensaje));
        filas.append(fila);
    }
    Lista->addTopLevelItems(filas);
    Lista->setUpdatesEnabled(true);
    // The filter text already typed is applied to the new rows.
    Filtrar();
}

void TFormVerLog::Filtrar()
{
    // Surrounding spaces are ignored, and an empty filter shows every row.
    const QString filtro = EdtFiltro->text().trimmed();
    for (int i = 0; i < Lista->topLevelItemCount(); ++i)
        Lista->topLevelItem(i)->setHidden(!filtro.isEmpty() && !contiene(entradas_[i], filtro));
    ponerCuenta();
}

void TFormVerLog::ponerCuenta()
{
    const qsizetype visibles = Visibles().size();
    // Shows "12" when nothing is hidden, and "5 / 12" when the filter hides seven of twelve.
    LblCuenta->setText(visibles == entradas_.size() ? QString::number(visibles)
                                                   : QStringLiteral("%1 / %2").arg(visibles).arg(entradas_.size()));
}

QList<tEntradaLog> TFormVerLog::Visibles() const
{
    QList<tEntradaLog> visibles;
    // Both counts bound the loop, so the index never passes either the rows or the entries.
    for (int i = 0; i < Lista->topLevelItemCount() && i < entradas_.size(); ++i)
        if (!Lista->topLevelItem(i)->isHidden())
            visibles.append(entradas_[i]);
    return visibles;
}

QString TFormVerLog::TextoCopia() const
{
    QStringList seleccionadas;
    QStringList todas;
    for (int i = 0; i < Lista->topLevelItemCount() && i < entradas_.size(); ++i) {
        const QTreeWidgetItem* fila = Lista->topLevelItem(i);
        if (fila->isHidden())
            continue;
        todas.append(entradas_[i].Texto());
        // A selected row hidden by the filter is not copied, because hidden rows are skipped
        // above.
        if (fila->isSelected())
            seleccionadas.append(entradas_[i].Texto());
    }
    return (seleccionadas.isEmpty() ? todas : seleccionadas).join(u'\n');
}

void TFormVerLog::Copiar()
{
    QApplication::clipboard()->setText(TextoCopia());
}

TFormLogErrores::TFormLogErrores(const QString& fichero, QWidget* parent)
    : TFormVerLog([fichero] { return LeerLogErrores(fichero); }, parent)
{
    // The reader captures the path by value, so each refresh reads the same file again.
    setObjectName(QStringLiteral("FormLogErrores"));
    setWindowTitle(QStringLiteral("Registro de errores"));
    ponerContextoAyuda(550);
    // Construir runs before the first reading, and Actualizar fills the list as soon as the window
    // is made.
    Construir();
    Actualizar();
}

TFormLogServidor::TFormLogServidor(tLector leer, QWidget* parent) : TFormVerLog(std::move(leer), parent)
{
    setObjectName(QStringLiteral("FormLogServidor"));
    setWindowTitle(QStringLiteral("Registro del servidor"));
    // The server's lines name who and from where inside their text.
    Lista->setColumnHidden(ColUsuario, true);
    Lista->setColumnHidden(ColEquipo, true);
    ponerContextoAyuda(560);
    Construir();
    Actualizar();
}
