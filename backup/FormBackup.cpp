/*
 * Implements what the backup and restore dialogs share. Closing is refused while Ocupado is set,
 * both by the window's close event and by reject. An event filter turns a double click on the
 * registered path field into the subclass's BtnDirBackupClick. Mostrar_Ultimo_Backup writes the
 * last backup date saved in Opciones into a highlighted label.
 */
#include "backup/FormBackup.h"

#include "core/Fechas.h"
#include "framework/Colores.h"
#include "framework/Fuentes.h"
#include "settings/Opciones.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>

void tFormBackup::Elegir_Con_Doble_Clic(QLineEdit* campo)
{
    // Only the most recently registered field is matched in eventFilter.
    campoRuta_ = campo;
    campo->installEventFilter(this);
}

void tFormBackup::Mostrar_Ultimo_Backup(QLabel* etiqueta)
{
    PonerEstiloFuente(etiqueta, true, ColorDiseno(ColorResaltado));
    // A zero serial date means no backup has ever been recorded.
    if (Opciones.Fecha_Ultimo_Backup == 0) {
        etiqueta->setText(QStringLiteral("No backup available"));
        return;
    }
    const QDateTime ultimo = zel::fromSerialDateTime(Opciones.Fecha_Ultimo_Backup);
    etiqueta->setText(FechaHoraTexto(ultimo)
                      + QStringLiteral("  (%1)").arg(TextoDiasRelativo(false, QDate::currentDate(), ultimo.date())));
}

bool tFormBackup::eventFilter(QObject* objeto, QEvent* evento)
{
    if (campoRuta_ && objeto == campoRuta_ && evento->type() == QEvent::MouseButtonDblClick) {
        BtnDirBackupClick();
        return true;
    }
    return tFormBase::eventFilter(objeto, evento);
}

void tFormBackup::closeEvent(QCloseEvent* evento)
{
    // Ignoring the event keeps the window open while the engine runs; reject below covers Escape
    // and the Cancel button.
    if (Ocupado)
        evento->ignore();
    else
        tFormBase::closeEvent(evento);
}

void tFormBackup::reject()
{
    if (!Ocupado)
        tFormBase::reject();
}

QWidget* tFormBackup::Panel(const QString& nombre, QWidget* padre, const QRect& zona)
{
    auto* p = new QWidget(padre);
    p->setObjectName(nombre);
    p->setGeometry(zona);
    return p;
}
