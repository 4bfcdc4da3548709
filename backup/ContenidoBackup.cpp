/*
 * Shows a backup's contents in a fixed-size dialog. On show, it schedules Leer_Contenido, which
 * runs Revisar_Archivo with a callback that moves the progress bar and processes events.
 * Mostrar_Contenido then fills the tree with name, size and date for every entry except the
 * file-ID list, and writes a summary. While reading, the close button is disabled and closeEvent
 * and reject refuse to close. This matters because events processed in the callback still reach
 * the dialog. leido_ and leyendo_ keep the archive from being read twice or re-entered.
 */
#include "backup/ContenidoBackup.h"

#include "archive/ArchiveFormat.h"
#include "archive/FileTime.h"
#include "backup/RevisionBackup.h"
#include "core/Cp1252.h"
#include "core/FormatosPrograma.h"
#include "framework/Cursor.h"
#include "framework/Imagenes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kAncho = 600;
constexpr int kAlto = 420;

// Rows ordered by the number they show, not by its text.
class tFilaContenido : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& otra) const override
    {
        // Columns other than the name sort by their UserRole value, as integers. Sizes are
        // compared as numbers, so 9 comes before 10 and unknown sizes (negative) come first. Dates
        // are compared as their packed values.
        const int columna = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (columna == TFormContenidoBackup::colNombre)
            return QTreeWidgetItem::operator<(otra);
        return data(columna, Qt::UserRole).toLongLong() < otra.data(columna, Qt::UserRole).toLongLong();
    }
};

} // namespace

QString Texto_Tamano(qint64 bytes)
{
    QString cifras = QString::number(bytes);
    // Commas go in every three digits from the right. The loop stops before the first digit, one
    // place later for a minus sign, so 1234567 becomes 1,234,567 and -123456 becomes -123,456.
    for (qsizetype i = cifras.size() - 3; i > (bytes < 0 ? 1 : 0); i -= 3)
        cifras.insert(i, u',');
    return cifras;
}

TFormContenidoBackup::TFormContenidoBackup(const QString& fichero, QWidget* parent)
    : tFormBase(parent), fichero_(fichero)
{
    setObjectName(QStringLiteral("FormContenidoBackup"));
    setWindowTitle(QStringLiteral("Contenido de la copia de seguridad"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kAncho, kAlto);

    LblFichero = new QLabel(fichero_, this);
    LblFichero->setObjectName(QStringLiteral("LblFichero"));
    LblFichero->setGeometry(10, 8, kAncho - 20, 20);
    LblFichero->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ListaFicheros = new QTreeWidget(this);
    ListaFicheros->setObjectName(QStringLiteral("ListaFicheros"));
    ListaFicheros->setGeometry(10, 32, kAncho - 20, kAlto - 130);
    ListaFicheros->setRootIsDecorated(false);
    ListaFicheros->setUniformRowHeights(true);
    ListaFicheros->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Size"), QStringLiteral("Date")});
    ListaFicheros->headerItem()->setTextAlignment(colTamano, Qt::AlignRight | Qt::AlignVCenter);
    ListaFicheros->setColumnWidth(colNombre, 330);
    ListaFicheros->setColumnWidth(colTamano, 110);
    ListaFicheros->setSortingEnabled(true);
    ListaFicheros->sortByColumn(colNombre, Qt::AscendingOrder);

    LblResumen = new QLabel(this);
    LblResumen->setObjectName(QStringLiteral("LblResumen"));
    LblResumen->setGeometry(10, kAlto - 92, kAncho - 20, 20);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setGeometry(10, kAlto - 68, kAncho - 20, 18);

    BtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
    BtnCerrar->setDefault(true);
    BtnCerrar->setGeometry(kAncho - 120, kAlto - 42, 110, 30);
    connect(BtnCerrar, &QPushButton::clicked, this, &TFormContenidoBackup::reject);

    ponerContextoAyuda(540);
    Construir();
}

void TFormContenidoBackup::FormShow()
{
    setWindowIcon(IconoMenu(8));
    // The window is painted before the archive is read.
    if (!leido_)
        QTimer::singleShot(0, this, [this] { Leer_Contenido(); });
}

void TFormContenidoBackup::Leer_Contenido()
{
    // Guards against a second read from another show or from events processed inside the callback.
    if (leido_ || leyendo_)
        return;
    leyendo_ = true;
    BtnCerrar->setEnabled(false);
    LblResumen->setText(QStringLiteral("Reading the backup file..."));
    PonerCursor(Qt::WaitCursor);
    // ultimo holds the last percentage, so the bar is set only when it changes, while events are
    // processed on every call.
    int ultimo = -1;
    const zel::archive::ArchiveReport informe = Revisar_Archivo(fichero_, [this, &ultimo](int porcentaje) {
        if (porcentaje != ultimo) {
            ultimo = porcentaje;
            ProgressBar->setValue(porcentaje);
        }
        QCoreApplication::processEvents();
    });
    QuitarCursor();
    leyendo_ = false;
    BtnCerrar->setEnabled(true);
    Mostrar_Contenido(informe);
}

void TFormContenidoBackup::Mostrar_Contenido(const zel::archive::ArchiveReport& informe)
{
    leido_ = true;
    // Sorting is turned off while rows are added and turned on again, so the rows are sorted once.
    ListaFicheros->setSortingEnabled(false);
    ListaFicheros->clear();
    qint64 total = 0;
    int ficheros = 0;
    for (const zel::archive::ArchiveEntry& e : informe.entries) {
        if (e.name == zel::archive::FileListName)
            continue;
        auto* fila = new tFilaContenido;
        fila->setText(colNombre, zel::fromCp1252(e.name));
        fila->setText(colTamano, e.size >= 0 ? Texto_Tamano(e.size) : QStringLiteral("?"));
        fila->setData(colTamano, Qt::UserRole, e.size);
        fila->setTextAlignment(colTamano, Qt::AlignRight | Qt::AlignVCenter);
        const QDateTime fecha = zel::archive::unpackFileTime(e.fileTime);
        fila->setText(colFecha, fecha.isValid() ? zel::dateTimeToText(fecha) : QString());
        // The packed time is stored as unsigned, so its sort key is never negative.
        fila->setData(colFecha, Qt::UserRole, qint64(quint32(e.fileTime)));
        ListaFicheros->addTopLevelItem(fila);
        // Entries of unknown size count as files but add nothing to the byte total.
        total += std::max<qint64>(e.size, 0);
        ++ficheros;
    }
    ListaFicheros->setSortingEnabled(true);
    QString resumen = QStringLiteral("%1 files, %2 bytes").arg(ficheros).arg(Texto_Tamano(total));
    if (informe.volumes > 1)
        resumen += QStringLiteral(" in %1 volumes").arg(informe.volumes);
    if (!informe.sound())
        resumen += QStringLiteral(" (the file is damaged: use Verify)");
    LblResumen->setText(resumen);
    ProgressBar->setValue(100);
}

void TFormContenidoBackup::closeEvent(QCloseEvent* evento)
{
    // Closing is refused while the archive is being read.
    if (leyendo_)
        evento->ignore();
    else
        tFormBase::closeEvent(evento);
}

void TFormContenidoBackup::reject()
{
    // The close button ends here, so, like closeEvent, it does nothing while reading.
    if (!leyendo_)
        tFormBase::reject();
}
