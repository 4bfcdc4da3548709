// The backup dialogs and the contents of an archive, as the renderer draws them.
#include "archive/FileTime.h"
#include "backup/ContenidoBackup.h"
#include "backup/HacerBackup.h"
#include "backup/RestaurarBackup.h"
#include "core/Fechas.h"
#include "core/Programa.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"
#include "tests/render/Render.h"

#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// An installation whose last backup was made three days ago.
void instalacionBackup()
{
    // Static, so the temporary folder survives the return and every render in the process reuses
    // the same installation path; mkpath leaves an existing DbServer folder as it is.
    static QTemporaryDir carpeta;
    QDir(carpeta.path()).mkpath(QStringLiteral("DbServer"));
    zel::setExecutablePath(carpeta.filePath(QStringLiteral("AdminEmpleadosZel")));
    // Runs after the executable path points into the temporary folder. The options below are set
    // after it, so they are the values in place when a dialog is built.
    Inicializar_Comun({});
    // Set from the current clock minus three days, so the date shown moves with the day the render
    // runs.
    Opciones.Fecha_Ultimo_Backup = zel::toSerialDateTime(QDateTime::currentDateTime().addDays(-3));
    // The folder is given with a trailing slash.
    Opciones.Carpeta_Backup.setText(carpeta.path() + u'/');
}

// The dialogs as they look while the archive engine works.
class tHacerBackupOcupado : public TFormHacerBackup {
protected:
    // The base FormShow runs first, so the disabled buttons and the partly filled bar are applied
    // over whatever it sets up.
    void FormShow() override
    {
        TFormHacerBackup::FormShow();
        BtnAceptar->setEnabled(false);
        BtnCancelar->setEnabled(false);
        // With QProgressBar's default range of 0 to 100, this draws the bar at 42 percent.
        ProgressBar->setValue(42);
    }
};

class tRestaurarBackupOcupado : public TFormRestaurarBackup {
protected:
    void FormShow() override
    {
        TFormRestaurarBackup::FormShow();
        // Set after the base FormShow, so this file name replaces whatever that call put in the
        // field.
        edFichBackup->setText(QStringLiteral("/srv/copias/Backup Admin ZEL Employees 4.10 2026-12-09.bck"));
        // Every button is disabled, the backup-folder button included.
        for (QWidget* boton : std::initializer_list<QWidget*>{BtnContenido, BtnVerificar, BtnAceptar, BtnCancelar,
                                                              BtnDirBackup})
            boton->setEnabled(false);
        ProgressBar->setValue(67);
    }
};

// Builds a report of one volume with its end mark set and six entries, each with a name, a size
// and the same packed time.
zel::archive::ArchiveReport informeEjemplo()
{
    zel::archive::ArchiveReport informe;
    informe.volumes = 1;
    informe.endMark = true;
    const QDateTime hora(QDate(2026, 12, 9), QTime(18, 42, 10));
    const struct {
        const char* nombre;
        qint64 tamano;
    } ficheros[] = {{"/srv/empleados/datos/bdempleados.dat", 84213760}, {"/srv/empleados/datos/bdfamilias.dat", 3145728},
                    {"/srv/empleados/datos/bdredusuarios.dat", 65536}, {"/srv/empleados/datos/bdredprivilegios.dat", 32768},
                    {"/srv/empleados/datos/bdredconfig.dat", 16384}, {"/srv/empleados/datos/bdcontratos.dat", 12582912}};
    for (const auto& f : ficheros) {
        zel::archive::ArchiveEntry e;
        e.name = f.nombre;
        e.size = f.tamano;
        // Every entry packs the same fixed time, so all rows show one date and hour.
        e.fileTime = zel::archive::packFileTime(hora);
        informe.entries.push_back(e);
    }
    return informe;
}

} // namespace

ZEL_RENDER(FormHacerBackup, [] {
    // Each backup render installs first, so the dialog's constructor runs with the folder and
    // options already set.
    instalacionBackup();
    return std::make_unique<TFormHacerBackup>();
});
ZEL_RENDER(FormHacerBackup_ocupado, [] {
    instalacionBackup();
    return std::make_unique<tHacerBackupOcupado>();
});
ZEL_RENDER(FormRestaurarBackup, [] {
    instalacionBackup();
    return std::make_unique<TFormRestaurarBackup>();
});
ZEL_RENDER(FormRestaurarBackup_ocupado, [] {
    instalacionBackup();
    return std::make_unique<tRestaurarBackupOcupado>();
});
ZEL_RENDER(FormContenidoBackup, [] {
    // This window gets no installation; it is given only the archive path and the fixed report.
    auto ventana = std::make_unique<TFormContenidoBackup>(
        QStringLiteral("/srv/copias/Backup Admin ZEL Employees 4.10 2026-12-09.bck"));
    ventana->Mostrar_Contenido(informeEjemplo());
    return ventana;
});
