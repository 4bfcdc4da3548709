// Draws every listed window to PNG.
#include "core/Programa.h"
#include "framework/FormAvisos.h"
#include "framework/FormBase.h"
#include "framework/Idioma.h"
#include "framework/ScriptedDialogs.h"
#include "tests/render/Render.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace zel::render {

// A function-local static is built on first use, so the static Registrar objects in other files
// can add to it during static initialisation whatever the order of those files.
std::vector<Entry>& entries()
{
    static std::vector<Entry> lista;
    return lista;
}

} // namespace zel::render

class RenderWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PonerEstiloActivo(true);
        InstalarFormAvisos();
        // The shipped language database when the build has one, else the design texts.
        const QString bin = qEnvironmentVariable("ZEL_BIN");
        const QString programa = QDir(bin).filePath(QStringLiteral("AdminEmpleadosZel"));
        bool abierta = false;
        // The language database is opened only when ZEL_BIN is set and the _eng.dat file is beside
        // the program; any exception from AbrirIdioma leaves abierta false.
        if (!bin.isEmpty() && QFileInfo::exists(programa + QLatin1String("_eng.dat"))) {
            zel::setExecutablePath(programa);
            try {
                AbrirIdioma(true);
                abierta = true;
            } catch (...) {
            }
            // The executable path is cleared again once the language database has been opened or
            // has failed.
            zel::setExecutablePath(QString());
        }
        // Without a database, an in-memory table supplies the texts.
        if (!abierta)
            PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        QVERIFY(QDir().mkpath(QStringLiteral(ZEL_RENDER_DIR)));
    }

    // Each registered window becomes one data row, named after its entry and carrying its index
    // into the list.
    void render_data()
    {
        QTest::addColumn<int>("indice");
        const auto& lista = zel::render::entries();
        for (int i = 0; i < int(lista.size()); ++i)
            QTest::newRow(lista[i].name) << i;
    }
    void render()
    {
        QFETCH(int, indice);
        const zel::render::Entry& entrada = zel::render::entries()[indice];
        // The window is held by a unique_ptr and is destroyed when this test function returns.
        std::unique_ptr<QWidget> ventana = entrada.make();
        QVERIFY(ventana);
        ventana->show();
        // Waiting for the window to be exposed before grabbing keeps the image from being taken
        // before it is drawn.
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get()));
        const QImage imagen = ventana->grab().toImage();
        QVERIFY(!imagen.isNull());
        const QString fichero = QDir(QStringLiteral(ZEL_RENDER_DIR)).filePath(QLatin1String(entrada.name) + QLatin1String(".png"));
        QVERIFY(imagen.save(fichero));
        // Windows that ask before closing get their default answers.
        zel::ScriptedDialogs respuestas;
        ventana->close();
    }
};

// QTEST_MAIN supplies main, which runs render once for each row that render_data adds.
QTEST_MAIN(RenderWindows)
#include "RenderWindows.moc"
