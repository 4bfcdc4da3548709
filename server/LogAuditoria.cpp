/*
 * Shows the audit trail in a resizable window. Actualizar calls the caller's reader, reverses the
 * entries and passes them to mostrar, which stores them in entradas_, rebuilds the administrator
 * filter from the names found and fills the tree with one row per entry. Filtrar and Visibles rely
 * on row i of the tree matching entradas_[i], which holds because mostrar adds the rows in that
 * same order. A chosen filter survives a new reading because llenarFiltro restores it by its text.
 */
#include "server/LogAuditoria.h"

#include "core/FormatosPrograma.h"
#include "framework/Componentes.h"
#include "framework/Excepcion.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using zel::protocol::RemoteAuditEntry;

namespace {

// The first item of a filter: no filter.
const QString kCualquiera = QStringLiteral("(all)");

// Address and port as they appear in the address column, and as the text filter searches them.
QString direccionDe(const RemoteAuditEntry& entrada)
{
    return entrada.address + u':' + QString::number(entrada.port);
}

} // namespace

bool EntradaAuditoriaVisible(const RemoteAuditEntry& entrada, const QString& administrador, const QString& tipo,
                             const QString& texto)
{
    // The administrator is compared without regard to case, matching the case-folded deduplication
    // in mostrar; the kind must match exactly.
    if (!administrador.isEmpty() && entrada.administrator.compare(administrador, Qt::CaseInsensitive) != 0)
        return false;
    if (!tipo.isEmpty() && entrada.kind != tipo)
        return false;
    if (texto.isEmpty())
        return true;
    // The text filter also searches the date, formatted as shown in local time, so typing part of
    // a displayed date finds its entries.
    for (const QString& campo : {entrada.administrator, direccionDe(entrada), entrada.kind, entrada.text,
                                 zel::dateTimeToText(entrada.time.toLocalTime())})
        if (campo.contains(texto, Qt::CaseInsensitive))
            return true;
    return false;
}

TFormLogAuditoria::TFormLogAuditoria(tLector leer, QWidget* parent) : tFormBase(parent), leer_(std::move(leer))
{
    setObjectName(QStringLiteral("FormLogAuditoria"));
    setWindowTitle(QStringLiteral("Registro de auditoría"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    resize(860, 460);

    auto* filtros = new QHBoxLayout;
    auto etiqueta = [this](const char* nombre, const QString& texto, QWidget* control) {
        auto* rotulo = new QLabel(texto, this);
        rotulo->setObjectName(QLatin1String(nombre));
        rotulo->setBuddy(control);
        return rotulo;
    };
    CmbAdministrador = new QComboBox(this);
    CmbAdministrador->setObjectName(QStringLiteral("CmbAdministrador"));
    CmbAdministrador->setMinimumContentsLength(12);
    CmbTipo = new QComboBox(this);
    CmbTipo->setObjectName(QStringLiteral("CmbTipo"));
    CmbTipo->setMinimumContentsLength(16);
    EdtFiltro = new QLineEdit(this);
    EdtFiltro->setObjectName(QStringLiteral("EdtFiltro"));
    EdtFiltro->setClearButtonEnabled(true);
    LblAdministrador = etiqueta("LblAdministrador", QStringLiteral("A&dministrador"), CmbAdministrador);
    LblTipo = etiqueta("LblTipo", QStringLiteral("&Tipo"), CmbTipo);
    LblFiltro = etiqueta("LblFiltro", QStringLiteral("&Filtro"), EdtFiltro);
    filtros->addWidget(LblAdministrador);
    filtros->addWidget(CmbAdministrador);
    filtros->addWidget(LblTipo);
    filtros->addWidget(CmbTipo);
    filtros->addWidget(LblFiltro);
    filtros->addWidget(EdtFiltro, 1);
    // The administrator list starts with "(all)" alone, and mostrar fills it once entries are
    // read; the kinds come from zel::protocol::audit::kinds().
    llenarFiltro(CmbAdministrador, {});
    llenarFiltro(CmbTipo, zel::protocol::audit::kinds());

    Lista = CrearListaRegistro(this, NumColumnas);
    CampoFecha = new tCampo(QStringLiteral("Fecha"), QStringLiteral("Fecha"), this);
    CampoAdministrador = new tCampo(QStringLiteral("Administrador"), QStringLiteral("Administrador"), this);
    CampoDireccion = new tCampo(QStringLiteral("Direccion"), QStringLiteral("Dirección"), this);
    CampoTipo = new tCampo(QStringLiteral("Tipo"), QStringLiteral("Tipo"), this);
    CampoDetalle = new tCampo(QStringLiteral("Detalle"), QStringLiteral("Detalle"), this);
    const QList<tCampo*> campos{CampoFecha, CampoAdministrador, CampoDireccion, CampoTipo, CampoDetalle};
    TitularColumnas(Lista, campos);
    Lista->header()->resizeSection(ColFecha, 140);
    Lista->header()->resizeSection(ColAdministrador, 100);
    Lista->header()->resizeSection(ColDireccion, 130);
    Lista->header()->resizeSection(ColTipo, 120);
    Lista->header()->setStretchLastSection(true);

    auto* pie = new QHBoxLayout;
    LblCuenta = new QLabel(this);
    LblCuenta->setObjectName(QStringLiteral("LblCuenta"));
    BtnActualizar = new QPushButton(QStringLiteral("&Actualizar"), this);
    BtnActualizar->setObjectName(QStringLiteral("BtnActualizar"));
    BtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
    // Neither button is auto-default, so Enter typed in the filter field presses neither of them.
    for (QPushButton* b : {BtnActualizar, BtnCerrar})
        b->setAutoDefault(false);
    pie->addWidget(LblCuenta);
    pie->addStretch(1);
    pie->addWidget(BtnActualizar);
    pie->addWidget(BtnCerrar);

    auto* columna = new QVBoxLayout(this);
    columna->addLayout(filtros);
    columna->addWidget(Lista, 1);
    columna->addLayout(pie);

    connect(EdtFiltro, &QLineEdit::textChanged, this, &TFormLogAuditoria::Filtrar);
    connect(CmbAdministrador, &QComboBox::currentIndexChanged, this, &TFormLogAuditoria::Filtrar);
    connect(CmbTipo, &QComboBox::currentIndexChanged, this, &TFormLogAuditoria::Filtrar);
    connect(BtnActualizar, &QPushButton::clicked, this, &TFormLogAuditoria::Actualizar);
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);

    ponerContextoAyuda(560);
    Construir();
    // The first reading happens here, so the window opens filled; a failing reader is reported and
    // leaves the list empty.
    Actualizar();
}

void TFormLogAuditoria::FormShow()
{
    EdtFiltro->setFocus();
}

void TFormLogAuditoria::keyPressEvent(QKeyEvent* evento)
{
    // F5 without modifiers reads again, like the refresh button; every other key goes to the base
    // form.
    if (evento->key() == Qt::Key_F5 && evento->modifiers() == Qt::NoModifier) {
        Actualizar();
        return;
    }
    tFormBase::keyPressEvent(evento);
}

void TFormLogAuditoria::llenarFiltro(QComboBox* combo, const QStringList& valores)
{
    // Index 0 is "(all)", so only a real choice is remembered, by its text.
    const QString elegido = combo->currentIndex() > 0 ? combo->currentText() : QString();
    // Without blocking, clearing and refilling would fire currentIndexChanged, and Filtrar would
    // pair the new entradas_ with the old rows.
    const QSignalBlocker sinAvisos(combo);
    combo->clear();
    combo->addItem(kCualquiera);
    combo->addItems(valores);
    const int indice = elegido.isEmpty() ? 0 : combo->findText(elegido);
    if (indice < 0) {
        // Kept even when the new reading has no entry of it.
        combo->addItem(elegido);
        combo->setCurrentIndex(combo->count() - 1);
    } else {
        combo->setCurrentIndex(indice);
    }
}

void TFormLogAuditoria::Actualizar()
{
    try {
        QList<RemoteAuditEntry> entradas = leer_();
        // The list comes out newest first only if the reader returns the entries oldest first.
        std::reverse(entradas.begin(), entradas.end());
        mostrar(entradas);
    } catch (const std::exception& error) {
        Informar(error, windowTitle());
    }
}

void TFormLogAuditoria::mostrar(const QList<RemoteAuditEntry>& entradas)
{
    entradas_ = entradas;
    QStringList administradores;
    QSet<QString> vistos;
    for (const RemoteAuditEntry& entrada : entradas_)
        if (!entrada.administrator.isEmpty() && !vistos.contains(entrada.administrator.toLower())) {
            vistos.insert(entrada.administrator.toLower());
            administradores.append(entrada.administrator);
        }
    administradores.sort(Qt::CaseInsensitive);
    llenarFiltro(CmbAdministrador, administradores);

    // Repaints are paused while the tree is cleared and refilled, and all rows are added in a
    // single call.
    Lista->setUpdatesEnabled(false);
    Lista->clear();
    QList<QTreeWidgetItem*> filas;
    filas.reserve(entradas_.size());
    for (const RemoteAuditEntry& entrada : std::as_const(entradas_)) {
        auto* fila = new QTreeWidgetItem(QStringList{zel::dateTimeToText(entrada.time.toLocalTime()),
                                                     entrada.administrator, direccionDe(entrada), entrada.kind,
                                                     entrada.text});
        // A tip that looks like markup would be drawn as markup: it shows the text as it is.
        fila->setToolTip(ColDetalle, Qt::mightBeRichText(entrada.text)
                                         ? Qt::convertFromPlainText(entrada.text, Qt::WhiteSpacePre)
                                         : entrada.text);
        filas.append(fila);
    }
    Lista->addTopLevelItems(filas);
    Lista->setUpdatesEnabled(true);
    // Reapplies the kept filters to the rows just built.
    Filtrar();
}

void TFormLogAuditoria::Filtrar()
{
    const QString administrador = CmbAdministrador->currentIndex() > 0 ? CmbAdministrador->currentText() : QString();
    const QString tipo = CmbTipo->currentIndex() > 0 ? CmbTipo->currentText() : QString();
    const QString texto = EdtFiltro->text().trimmed();
    qsizetype visibles = 0;
    // The loop stops at whichever is shorter, the rows or the entries, so neither list is read
    // past its end.
    for (int i = 0; i < Lista->topLevelItemCount() && i < entradas_.size(); ++i) {
        const bool visible = EntradaAuditoriaVisible(entradas_[i], administrador, tipo, texto);
        Lista->topLevelItem(i)->setHidden(!visible);
        visibles += visible;
    }
    // Example: 12 of 40 entries shown reads "12 / 40"; with nothing hidden it reads "40".
    LblCuenta->setText(visibles == entradas_.size() ? QString::number(visibles)
                                                   : QStringLiteral("%1 / %2").arg(visibles).arg(entradas_.size()));
}

QList<RemoteAuditEntry> TFormLogAuditoria::Visibles() const
{
    QList<RemoteAuditEntry> visibles;
    // Uses the same row-to-entry pairing as Filtrar, so the result keeps the newest-first order.
    for (int i = 0; i < Lista->topLevelItemCount() && i < entradas_.size(); ++i)
        if (!Lista->topLevelItem(i)->isHidden())
            visibles.append(entradas_[i]);
    return visibles;
}
