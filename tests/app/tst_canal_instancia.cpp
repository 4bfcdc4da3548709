// The running console's side of a second start: a real local-socket client
// asks it to come to the front, on the offscreen platform.
#include "app/InstanceChannel.h"
#include "framework/Monitores.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <future>

class TstCanalInstancia : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;

    QString ruta() const { return zel::instanceSocketPath(carpeta.filePath(QStringLiteral("Admin_ZEL_Employees.lock"))); }

    // Sends texto as a client and returns what the channel answered before it hung up.
    static QByteArray pedir(const QString& ruta, const QByteArray& texto)
    {
        QLocalSocket cliente;
        cliente.connectToServer(ruta);
        if (!cliente.waitForConnected(5000))
            return "no connection";
        cliente.write(texto);
        QByteArray respuesta;
        QObject::connect(&cliente, &QLocalSocket::readyRead, &cliente, [&] { respuesta += cliente.readAll(); });
        if (cliente.state() == QLocalSocket::ConnectedState &&
            !QTest::qWaitFor([&] { return cliente.state() == QLocalSocket::UnconnectedState; }, 10000))
            return "no hang-up";
        respuesta += cliente.readAll();
        return respuesta;
    }

private slots:
    void rutaJuntoAlBloqueo()
    {
        QCOMPARE(zel::instanceSocketPath(QStringLiteral("/run/user/7/Admin_ZEL_Employees.lock")),
                 QStringLiteral("/run/user/7/Admin_ZEL_Employees.socket"));
    }

    // A minimised main window comes back, raised and active; a modal dialog
    // open over it comes up above it and takes the activation.
    void traerAlFrente_data()
    {
        QTest::addColumn<bool>("conModal");
        QTest::newRow("main window") << false;
        QTest::newRow("modal dialog over it") << true;
    }
    void traerAlFrente()
    {
        QFETCH(bool, conModal);
        // A socket left behind by a console that crashed.
        {
            QFile resto(ruta());
            QVERIFY(resto.open(QIODevice::WriteOnly));
        }
        zel::InstanceChannel canal(ruta());
        QVERIFY2(canal.isListening(), qPrintable(canal.errorString()));
        QObject::connect(&canal, &zel::InstanceChannel::raiseRequested, &canal, &TraerAlFrente);

        QWidget principal;
        principal.setWindowTitle(QStringLiteral("main"));
        principal.resize(300, 200);
        PonerVentanaPrincipal(&principal);
        principal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&principal));
        QDialog modal(&principal);
        modal.setWindowTitle(QStringLiteral("modal"));
        if (conModal) {
            modal.setModal(true);
            modal.show();
            QVERIFY(QTest::qWaitForWindowExposed(&modal));
        }
        principal.showMinimized();
        QWidget otra;
        otra.setWindowTitle(QStringLiteral("another program"));
        otra.show();
        otra.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&otra));

        QCOMPARE(pedir(ruta(), "raise\n"), QByteArray("raised\n"));
        QVERIFY(!principal.isMinimized());
        QWidget* esperada = conModal ? static_cast<QWidget*>(&modal) : &principal;
        QTRY_COMPARE(QApplication::activeWindow(), esperada);
        PonerVentanaPrincipal(nullptr);
    }

    // Anything but the one request is dropped without an answer or a raise.
    void peticionesAjenas_data()
    {
        QTest::addColumn<QByteArray>("texto");
        QTest::newRow("another word") << QByteArray("quit\n");
        QTest::newRow("no line end, too long") << QByteArray(64, 'r');
        QTest::newRow("request with more after it") << QByteArray("raise now\n");
    }
    void peticionesAjenas()
    {
        QFETCH(QByteArray, texto);
        zel::InstanceChannel canal(ruta());
        QVERIFY(canal.isListening());
        QSignalSpy pedidos(&canal, &zel::InstanceChannel::raiseRequested);
        QCOMPARE(pedir(ruta(), texto), QByteArray());
        QCOMPARE(pedidos.count(), 0);
        // The channel still serves a proper request afterwards.
        QCOMPARE(pedir(ruta(), "raise\n"), QByteArray("raised\n"));
        QCOMPARE(pedidos.count(), 1);
    }

    // The second copy's side, from another thread while this one serves.
    void segundaCopia()
    {
        {
            zel::InstanceChannel canal(ruta());
            QSignalSpy pedidos(&canal, &zel::InstanceChannel::raiseRequested);
            auto respuesta = std::async(std::launch::async, [r = ruta()] { return zel::askRunningInstanceToRaise(r, 10000); });
            QTRY_VERIFY(respuesta.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
            QVERIFY(respuesta.get());
            QCOMPARE(pedidos.count(), 1);
        }
        // Nobody listening: no answer.
        QVERIFY(!zel::askRunningInstanceToRaise(ruta(), 2000));
    }
};

QTEST_MAIN(TstCanalInstancia)
#include "tst_canal_instancia.moc"
