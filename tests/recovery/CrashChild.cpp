// The operation a crash-point test ends half-way (ZEL_CRASH_AT=k), run alone:
//   zel_crash_child restore ARCHIVE DATA TEMP
//   zel_crash_child check DATA TEMP [--failing-step]
// It prints how the operation ended and exits 0 when it ran to its end.
#include "archive/BackupFile.h"
#include "backup/core/ProcedimientoBackup.h"
#include "engine/FieldDef.h"
#include "structure/core/ComprobacionEstructura.h"
#include "structure/core/EstructuraBd.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.size() == 4 && args[0] == QLatin1String("restore")) {
        TBackupFile motor;
        Preparar_Motor_Backup(motor);
        const tResultadoRestauracion r =
            Restaurar_Datos(motor, args[1], args[2], QDir(args[3]).filePath(QStringLiteral("Restore")));
        out << (r.restaurado ? "restored" : "not restored") << Qt::endl;
        return 0;
    }
    if (args.size() >= 3 && args[0] == QLatin1String("check")) {
        tCatalogo catalogo = Catalogo_Bd();
        // A change step that cannot be made: the check repairs the table and puts the folder back.
        if (args.contains(QStringLiteral("--failing-step")))
            catalogo.pasos.last().campos.append({zel::FieldDef(QStringLiteral("sRoto"), zel::FieldType::String, 0), 99});
        tEntornoEstructura entorno;
        entorno.carpetaTemporal = args[2];
        entorno.idiomaPorDefecto = 1033;
        const tResultadoEstructura r = Comprobar_Estructura(catalogo, args[1], false, entorno);
        out << (r.correcto() ? "checked" : "not checked") << (r.restaurada ? ", put back" : "") << Qt::endl;
        return 0;
    }
    QTextStream(stderr) << "usage: zel_crash_child restore ARCHIVE DATA TEMP | check DATA TEMP [--failing-step]\n";
    return 2;
}
