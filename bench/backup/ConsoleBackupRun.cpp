// console_backup_run INSTALLATION ARCHIVE_FOLDER
//
// Runs the console's make-backup dialog on the installation's data folder,
// writing into ARCHIVE_FOLDER, then its restore dialog on that archive, on
// the offscreen platform with the questions answered Yes. Prints the seconds
// from the click on OK to the success message of each: "backup restore".
// Exits with 1 when either did not succeed.

#include "app/GanchosArchivo.h"
#include "backup/HacerBackup.h"
#include "backup/RestaurarBackup.h"
#include "backup/core/NombreBackup.h"
#include "core/Programa.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"
#include "settings/Comun.h"
#include "settings/Opciones.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

namespace {

// Seconds from the click to the end of its handler (the success message is its
// last step; questions are answered at once), or -1 when it did not succeed.
double medir(QPushButton* boton, zel::ScriptedDialogs& guion, const QString& exito)
{
    guion.clear();
    for (int i = 0; i < 4; ++i)
        guion.answerNext(true);
    QElapsedTimer reloj;
    reloj.start();
    boton->click();
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    for (const zel::ShownDialog& d : guion.shown())
        if (d.text == exito)
            return segundos;
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        out << "usage: console_backup_run INSTALLATION ARCHIVE_FOLDER\n";
        return 2;
    }
    PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
    InstalarFormAvisos();
    InstalarGanchosArchivo();
    zel::setExecutablePath(QDir(args[0]).filePath(QStringLiteral("AdminEmpleadosZel")));
    Inicializar_Comun({});
    Opciones_Por_Defecto(true);
    QDir().mkpath(args[1]);

    zel::ScriptedDialogs guion;
    double backup = -1, restore = -1;
    {
        TFormHacerBackup d;
        d.show();
        d.edDirBackup->setText(args[1]);
        backup = medir(d.BtnAceptar, guion, QStringLiteral("The backup operation has finished successfully"));
    }
    {
        TFormRestaurarBackup d;
        d.show();
        d.edFichBackup->setText(QDir(args[1]).filePath(Nombre_Fichero_Backup(QDate::currentDate())));
        restore = medir(d.BtnAceptar, guion, QStringLiteral("The restore operation has finished successfully"));
    }
    out << backup << ' ' << restore << '\n';
    return backup >= 0 && restore >= 0 ? 0 : 1;
}
