// The safety copy of a restore: files replaced the way a restore replaces
// them (a new file renamed over the old one) and files it creates are all
// undone, whether the kept copies share the data's file system or not.
#include "backup/core/ProcedimientoBackup.h"
#include "backup/core/RespaldoRestauracion.h"

#include "core/FileError.h"
#include "tests/backup/Copias.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Replaces path as the restore does: the whole new file takes its place.
bool Reemplazar(const QString& ruta, const QByteArray& bytes)
{
    const QString temporal = ruta + QStringLiteral(".new");
    return zeltest::Escribir(temporal, bytes)
           && std::rename(QFile::encodeName(temporal).constData(), QFile::encodeName(ruta).constData()) == 0;
}

// Putting back fails for one file (a disk that filled up, a file the system refuses).
class tPonerFallido : public zel::JournalFiles {
public:
    QString nombre;
    bool putBack(const QString& copia, const QString& fichero) override
    {
        return QFileInfo(fichero).fileName() != nombre && zel::JournalFiles::putBack(copia, fichero);
    }
};

dev_t Dispositivo(const QString& ruta)
{
    struct stat s {};
    return ::stat(QFile::encodeName(ruta).constData(), &s) == 0 ? s.st_dev : 0;
}

} // namespace

class TstRespaldoRestauracion : public QObject {
    Q_OBJECT

private slots:
    void deshacer_data()
    {
        QTest::addColumn<QString>("base"); // where the kept copies go; empty: beside the data
        QTest::newRow("same file system") << QString();
        QTest::newRow("another file system") << "/dev/shm";
    }
    void deshacer()
    {
        QFETCH(QString, base);
        QTemporaryDir datos;
        std::unique_ptr<QTemporaryDir> otra;
        if (!base.isEmpty()) {
            if (!QFileInfo(base).isDir() || Dispositivo(base) == Dispositivo(datos.path()))
                QSKIP("no second file system at hand");
            otra = std::make_unique<QTemporaryDir>(base + QStringLiteral("/respaldo-XXXXXX"));
        }
        const QString carpeta = QDir(otra ? otra->path() : datos.path()).filePath(QStringLiteral("Restore"));
        zeltest::Llenar_Datos(datos.path());
        const auto antes = zeltest::Contenido(datos.path());
        const QDir d(datos.path());
        {
            tRespaldoRestauracion respaldo(carpeta, datos.path());
            respaldo.Guardar(d.filePath(QStringLiteral("BdEmpleados.dat")));
            QVERIFY(Reemplazar(d.filePath(QStringLiteral("BdEmpleados.dat")), "restored"));
            respaldo.Guardar(d.filePath(QStringLiteral("bdusuarios.dat")));
            QVERIFY(Reemplazar(d.filePath(QStringLiteral("bdusuarios.dat")), "restored too"));
            // Noted twice, kept once: the first copy is the one that counts.
            respaldo.Guardar(d.filePath(QStringLiteral("bdusuarios.dat")));
            respaldo.Guardar(d.filePath(QStringLiteral("BdNueva.dat")));
            QVERIFY(zeltest::Escribir(d.filePath(QStringLiteral("BdNueva.dat")), "created"));
            QCOMPARE(respaldo.Anotados(), 3);
            QCOMPARE(respaldo.Deshacer(), QStringList());
            QCOMPARE(zeltest::Contenido(datos.path()), antes);
        }
        QVERIFY(!QFileInfo::exists(carpeta));
    }

    // Once the restore completed, the new files stay and the copies go.
    void terminada()
    {
        QTemporaryDir datos;
        zeltest::Llenar_Datos(datos.path());
        const QString carpeta = QDir(datos.path()).filePath(QStringLiteral("Restore"));
        const QString tabla = QDir(datos.path()).filePath(QStringLiteral("BdFamilias.DAT"));
        {
            tRespaldoRestauracion respaldo(carpeta, datos.path());
            respaldo.Guardar(tabla);
            QVERIFY(Reemplazar(tabla, "restored"));
            respaldo.Terminar();
            QVERIFY(!QFileInfo::exists(carpeta));
        }
        QCOMPARE(zeltest::Contenido(datos.path()).value(QStringLiteral("BdFamilias.DAT")), QByteArray("restored"));
        QVERIFY(!QFileInfo::exists(carpeta));
    }

    // A restore that fails, then an undo that cannot put one table back: its
    // original stays, beside the temporary folder, and the text names both.
    void deshacer_fallido()
    {
        QTemporaryDir raiz;
        const QDir r(raiz.path());
        const QString datos = r.filePath(QStringLiteral("Datos"));
        const QString temporal = r.filePath(QStringLiteral("Temp"));
        const QString origen = r.filePath(QStringLiteral("Origen"));
        zeltest::Llenar_Datos(datos);
        zeltest::Llenar_Datos(origen);
        for (const QString& nombre : QDir(origen).entryList(QDir::Files))
            QVERIFY(zeltest::Anadir(QDir(origen).filePath(nombre), "changed since"));
        const QString archivo = r.filePath(QStringLiteral("copia.bck"));
        QVERIFY(zeltest::Hacer_Archivo(origen, archivo));
        QVERIFY(zeltest::Cortar(archivo, QFileInfo(archivo).size() - 100));
        const auto antes = zeltest::Contenido(datos);

        tPonerFallido ficheros;
        ficheros.nombre = QStringLiteral("BdEmpleados.dat");
        TBackupFile motor;
        Preparar_Motor_Backup(motor);
        const tResultadoRestauracion resultado =
            Restaurar_Datos(motor, archivo, datos, QDir(temporal).filePath(QStringLiteral("Restore")), ficheros);
        QVERIFY(!resultado.restaurado);
        const QString tabla = QDir(datos).filePath(QStringLiteral("BdEmpleados.dat"));
        QCOMPARE(resultado.sinDeshacer, QStringList{tabla});
        const QString aparte = resultado.deshecho.keptIn;
        QVERIFY2(aparte.startsWith(temporal + QStringLiteral("_Restore_")), qPrintable(aparte));
        QCOMPARE(resultado.deshecho.notPutBack.size(), 1);
        const QString original = resultado.deshecho.notPutBack[0].original;
        QCOMPARE(QFileInfo(original).absolutePath(), aparte);
        QFile f(original);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), antes.value(QStringLiteral("BdEmpleados.dat")));
        const QString texto = Texto_Sin_Deshacer(resultado);
        QVERIFY2(texto.contains(aparte) && texto.contains(tabla) && texto.contains(original), qPrintable(texto));
        // Every other table is as it was.
        auto ahora = zeltest::Contenido(datos);
        ahora.remove(QStringLiteral("BdEmpleados.dat"));
        auto esperado = antes;
        esperado.remove(QStringLiteral("BdEmpleados.dat"));
        QCOMPARE(ahora, esperado);
    }

    // A folder that cannot be made is told before anything is replaced.
    void carpeta_imposible()
    {
        QTemporaryDir datos;
        const QString fichero = QDir(datos.path()).filePath(QStringLiteral("Temp"));
        QVERIFY(zeltest::Escribir(fichero, "a file where the folder should go"));
        QVERIFY_THROWS_EXCEPTION(zel::FileError, tRespaldoRestauracion(fichero + QStringLiteral("/Restore"), datos.path()));
    }
};

QTEST_GUILESS_MAIN(TstRespaldoRestauracion)
#include "tst_respaldo_restauracion.moc"
