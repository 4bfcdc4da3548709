// The history charts of the status page: the chart's axis and its reduction
// of a day of samples, the range chooser driven with keys, the page against
// the real server (one request more per refresh, only the new samples), and
// the page's layout at the main window's size.
#include "engine/EngineError.h"
#include "engine/ErrorCodes.h"
#include "server/GraficoHistoria.h"
#include "server/PaginaEstado.h"
#include "server/PanelHistoria.h"
#include "tests/pages/Escenario.h"
#include "tests/server/ServerProcess.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSignalSpy>

using zel::protocol::RemoteHistory;
using zel::protocol::RemoteHistorySample;
using zeltest::ServerProcess;

namespace {

// A history of `cuantas` samples `paso` seconds apart, ending at `fin`.
RemoteHistory historia(const QDateTime& fin, int cuantas, int paso)
{
    RemoteHistory h;
    h.intervalMs = paso * 1000;
    h.startedAt = fin.addDays(-2);
    h.now = fin;
    for (int i = cuantas - 1; i >= 0; --i) {
        RemoteHistorySample m;
        m.time = fin.addSecs(-qint64(i) * paso);
        m.gauges.normalSessions = i;
        m.gauges.memoryMegabytes = 10;
        m.counts.loginsAccepted = 1;
        h.samples.append(m);
    }
    return h;
}

} // namespace

class TstHistoriaEstado : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    std::unique_ptr<ServerProcess> servidor;

private slots:
    void initTestCase()
    {
        zeltest::PrepararFramework(carpeta);
        servidor = std::make_unique<ServerProcess>();
        servidor->setParameter(QStringLiteral("History Interval"), QStringLiteral("200"));
        QVERIFY(servidor->start());
    }

    void topeEje_data()
    {
        QTest::addColumn<double>("maximo");
        QTest::addColumn<double>("tope");
        QTest::newRow("idle") << 0.0 << 1.0;
        QTest::newRow("one") << 1.0 << 1.0;
        QTest::newRow("just over one") << 1.2 << 2.0;
        QTest::newRow("three") << 3.0 << 5.0;
        QTest::newRow("seven") << 7.0 << 10.0;
        QTest::newRow("a power of ten") << 100.0 << 100.0;
        QTest::newRow("memory") << 38.7 << 50.0;
        QTest::newRow("large") << 120001.0 << 200000.0;
    }
    void topeEje()
    {
        QFETCH(double, maximo);
        QFETCH(double, tope);
        QCOMPARE(TopeEje(maximo), tope);
    }

    // A day of samples on a narrow chart keeps every peak, one value a column.
    void columnasMaximas()
    {
        QList<QPointF> puntos;
        for (int i = 0; i < 8640; ++i)
            puntos.append(QPointF(i * 10000.0, i == 4321 ? 99.0 : 1.0));
        const QList<QPointF> columnas = ColumnasMaximas(puntos, 0, 8640 * 10000, 200);
        QCOMPARE(columnas.size(), 200);
        double mayor = 0;
        for (qsizetype i = 0; i < columnas.size(); ++i) {
            QCOMPARE(columnas[i].x(), double(i));
            mayor = std::max(mayor, columnas[i].y());
        }
        QCOMPARE(mayor, 99.0);
        // Outside the span: left out.
        QVERIFY(ColumnasMaximas(puntos, 10'000'000'000, 20'000'000'000, 100).isEmpty());
    }

    void tramosSinHuecos()
    {
        const QList<QPointF> puntos{{0, 1}, {10, 1}, {20, 1}, {200, 1}, {210, 1}};
        const auto tramos = TramosSinHuecos(puntos, 30);
        QCOMPARE(tramos.size(), 2);
        QCOMPARE(tramos[0].size(), 3);
        QCOMPARE(tramos[1].size(), 2);
    }

    // The range chooser, with the keyboard: more of the held samples come into view.
    void rango()
    {
        tPanelHistoria panel;
        panel.resize(480, 260);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QDateTime fin = QDateTime::currentDateTimeUtc();
        panel.Mostrar(historia(fin, 8640, 10));
        QCOMPARE(panel.Muestras().size(), 8640);
        const auto puntosVistos = [&] { return panel.GraficoSesiones->Series().first().puntos.size(); };
        QCOMPARE(panel.CmbRangoHistoria->currentIndex(), int(tPanelHistoria::rgHora));
        QCOMPARE(puntosVistos(), 361);
        // The newest session count, in the legend.
        QVERIFY(panel.GraficoSesiones->TextoLeyenda().startsWith(QStringLiteral("normal 0")));

        panel.CmbRangoHistoria->setFocus();
        QTest::keyClick(panel.CmbRangoHistoria, Qt::Key_Down);
        QCOMPARE(panel.CmbRangoHistoria->currentIndex(), int(tPanelHistoria::rgSeisHoras));
        QCOMPARE(puntosVistos(), 6 * 360 + 1);
        QTest::keyClick(panel.CmbRangoHistoria, Qt::Key_Down);
        QCOMPARE(panel.CmbRangoHistoria->currentIndex(), int(tPanelHistoria::rgDia));
        QCOMPARE(puntosVistos(), 8640);
        // The largest count of the day sets the axis.
        QCOMPARE(panel.GraficoSesiones->Tope(), 10000.0);

        // A later answer adds only what is newer.
        RemoteHistory siguiente = historia(fin.addSecs(20), 3, 10);
        siguiente.startedAt = fin.addDays(-2);
        panel.Mostrar(siguiente);
        QCOMPARE(panel.Muestras().size(), 8640); // two new, two of the oldest dropped: a day at most
        QCOMPARE(panel.Muestras().last().time, fin.addSecs(20));
    }

    // Against the server: one request more per refresh than the page made
    // before, and only the samples after the last one held.
    void pagina_y_servidor()
    {
        auto sesion = servidor->admin();
        tEnlaceEstado enlace;
        enlace.SesionAdmin = sesion.get();
        int conexiones = 0;
        enlace.Conexiones_Activas = &conexiones;
        TPaginaEstado pagina(std::move(enlace));
        pagina.resize(989, 400);
        pagina.show();

        auto testigo = servidor->admin();
        const auto peticiones = [&] {
            return testigo->GetRemoteHistory(QDateTime::currentDateTimeUtc(), 1).totals.requests;
        };
        QVERIFY(zeltest::waitUntil([&] { return !testigo->GetRemoteHistory({}, 1).samples.isEmpty(); }));
        pagina.Refrescar_Estado();
        QVERIFY(pagina.PanelHistoria->isVisible());
        QVERIFY(!pagina.PanelHistoria->Muestras().isEmpty());

        uint64_t antes = peticiones();
        Leer_Estado_Servidor(*sesion);
        const uint64_t sinHistoria = peticiones() - antes - 1;
        antes = peticiones();
        pagina.Refrescar_Estado();
        const uint64_t conHistoria = peticiones() - antes - 1;
        QCOMPARE(conHistoria, sinHistoria + 1);

        // New samples are added after those held, none twice.
        const QDateTime ultima = pagina.PanelHistoria->Muestras().last().time;
        QVERIFY(zeltest::waitUntil([&] { return !testigo->GetRemoteHistory(ultima, 1).samples.isEmpty(); }));
        pagina.Refrescar_Estado();
        const auto& muestras = pagina.PanelHistoria->Muestras();
        QVERIFY(muestras.last().time > ultima);
        for (qsizetype i = 1; i < muestras.size(); ++i)
            QVERIFY(muestras[i - 1].time < muestras[i].time);
        // The administration session of the page shows in the sessions chart.
        QVERIFY(pagina.PanelHistoria->GraficoSesiones->TextoLeyenda().contains(QStringLiteral("administration")));
    }

    // At the main window's size the charts keep their least size and the
    // session list its columns.
    // A server older than the history request: the panel hides and asks no more on that session.
    void servidorSinHistoria()
    {
        tPanelHistoria panel;
        panel.show();
        zel::RemoteSession sesion;
        QVERIFY(panel.Pedido(sesion).has_value());
        zel::RemoteSession::Answer desconocida;
        desconocida.status = zel::ErrorCode::UnknownRequest;
        QVERIFY(!panel.Recibir(sesion, desconocida).has_value());
        QVERIFY(panel.isHidden());
        QVERIFY(!panel.Pedido(sesion).has_value());

        // Any other refusal is the caller's to report.
        zel::RemoteSession::Answer rechazada;
        rechazada.status = zel::ErrorCode::NotAuthorised;
        rechazada.message = QStringLiteral("refused");
        QVERIFY_THROWS_EXCEPTION(zel::EngineError, panel.Recibir(sesion, rechazada));
    }

    void disposicion()
    {
        tEnlaceEstado enlace;
        int conexiones = 0;
        enlace.Conexiones_Activas = &conexiones;
        TPaginaEstado pagina(std::move(enlace));
        pagina.resize(989, 300);
        pagina.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pagina));
        for (tGraficoHistoria* grafico :
             {pagina.PanelHistoria->GraficoSesiones, pagina.PanelHistoria->GraficoMemoria,
              pagina.PanelHistoria->GraficoInicios}) {
            QVERIFY2(grafico->height() >= grafico->minimumSizeHint().height(), qPrintable(grafico->objectName()));
            QVERIFY(grafico->width() >= grafico->minimumSizeHint().width());
        }
        int columnas = 0;
        for (int c = 0; c < pagina.SessionsListView->columnCount(); ++c)
            columnas += pagina.SessionsListView->columnWidth(c);
        QVERIFY(pagina.SessionsListView->viewport()->width() >= columnas);
        QCOMPARE(pagina.PanelInfoServidor->height(), 100);
    }
};

QTEST_MAIN(TstHistoriaEstado)
#include "tst_historia_estado.moc"
