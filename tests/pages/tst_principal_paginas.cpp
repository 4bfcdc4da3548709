// The status and configuration pages inside the main window, against the real
// server: translated texts, the lamps after activation, the periodic refresh,
// and an unfinished configuration edit met by a page change, a logout and
// closing the window.
#include "app/Principal.h"
#include "server/ConexionServidor.h"
#include "server/PaginaConfig.h"
#include "server/PaginaEstado.h"
#include "settings/Comun.h"
#include "tests/mainwindow/Consola.h"
#include "tests/pages/Escenario.h"
#include "tests/pages/UsuarioGuion.h"
#include "tests/server/ServerProcess.h"

#include "core/Programa.h"
#include "engine/remote/FirstConnection.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using zeltest::ServerProcess;
using zeltest::UsuarioGuion;
using zeltest::clicPestana;

namespace {

// Logs in through the login dialog as the first administrator.
void conectar(TFormPrincipal& ventana)
{
    auto rellenar = std::make_shared<std::function<void(int)>>();
    *rellenar = [rellenar](int intentos) {
        auto* dialogo = qobject_cast<TFormConexionServidor*>(QApplication::activeModalWidget());
        if (!dialogo) {
            if (intentos > 0)
                QTimer::singleShot(20, [rellenar, intentos] { (*rellenar)(intentos - 1); });
            return;
        }
        dialogo->edUsuario->setText(QString::fromLatin1(zel::kFirstConnectionUser));
        dialogo->edPassword->setText(QString::fromLatin1(zel::kFirstConnectionPassword));
        QTest::mouseClick(dialogo->BtnAceptar, Qt::LeftButton);
    };
    QTimer::singleShot(0, [rellenar] { (*rellenar)(250); });
    ventana.AccConectar->trigger();
}

} // namespace

class TstPrincipalPaginas : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    std::unique_ptr<ServerProcess> servidor;

private slots:
    void initTestCase()
    {
        zeltest::PrepararFramework(carpeta);
        servidor = std::make_unique<ServerProcess>();
        QVERIFY(servidor->start());
        // The shipped language database, then the console installed beside the server.
        zel::setExecutablePath(QDir(zeltest::binFolder()).filePath(QStringLiteral("AdminEmpleadosZel")));
        AbrirIdioma(true);
        zel::setExecutablePath(QDir(servidor->root()).filePath(QStringLiteral("AdminEmpleadosZel")));
        Inicializar_Comun({});
    }

    void cleanupTestCase()
    {
        CerrarIdioma();
        zel::setExecutablePath(QString());
    }

    void paginas_en_la_ventana()
    {
        zel::ScriptedDialogs guion;
        TFormPrincipal ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // The disconnected window shows no page: they are built at the first connection.
        QVERIFY(!ventana.PaginaEstado && !ventana.PaginaConfig && !ventana.PaginaUsuarios);
        QVERIFY(!ventana.findChild<QLabel*>(QStringLiteral("LblUpTimeEdit")));
        conectar(ventana);
        QVERIFY(ventana.SesionAdmin().Active());
        QCOMPARE(ventana.Pagina_Activa(), ventana.tsStatus);
        TPaginaEstado& estado = *ventana.PaginaEstado;
        TPaginaConfig& config = *ventana.PaginaConfig;
        QVERIFY(estado.PanelNumConexiones->font().bold());
        QCOMPARE(estado.PanelNumConexiones->text(), QStringLiteral("0 / 0"));
        QVERIFY(estado.UpTimeEdit->text().endsWith(QLatin1String(" seconds")));
        QCOMPARE(config.TimeoutEdit->text(), QStringLiteral("3600"));
        QVERIFY(config.TimeoutEdit->isReadOnly());

        // Translated with the window.
        QCOMPARE(ventana.findChild<QLabel*>(QStringLiteral("LblUpTimeEdit"))->text(), QStringLiteral("Up time"));
        QCOMPARE(ventana.AccDesactivar->text(), QStringLiteral("D&eactivate the server"));
        QCOMPARE(ventana.findChild<QLabel*>(QStringLiteral("LblSegundos1"))->text(), QStringLiteral("seconds"));

        // Deactivating from the page changes the lamps and the users tab.
        QVERIFY(zeltest::PulsarBoton(estado.ToolBar2, ventana.AccDesactivar));
        QCOMPARE(estado.UpTimeEdit->text(), QStringLiteral("Inactive"));
        QCOMPARE(ventana.ImgLedEstadoServidor->toolTip(), QStringLiteral("The server is inactive"));
        QVERIFY(!ventana.Pestana_Visible(ventana.tsUsuarios));
        QVERIFY(zeltest::PulsarBoton(estado.ToolBar2, ventana.AccActivar));
        QCOMPARE(ventana.ImgLedEstadoServidor->toolTip(), QStringLiteral("The server is active"));
        QVERIFY(ventana.Pestana_Visible(ventana.tsUsuarios));
        QCOMPARE(guion.count(), 0);

        // Leaving the page with an edit open asks; No stays.
        clicPestana(ventana, ventana.tsServer);
        QCOMPARE(ventana.Pagina_Activa(), ventana.tsServer);
        QVERIFY(zeltest::PulsarBoton(config.ToolBar3, ventana.AccEditarConfig));
        QTest::keyClick(config.TimeoutEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(config.TimeoutEdit, QStringLiteral("42"));
        const QString pregunta = QStringLiteral("The edition of the server configuration has not been completed.\r\r"
                                                "Do you want to cancel the modifications made to the server?");
        guion.answerNext(false);
        clicPestana(ventana, ventana.tsStatus);
        QCOMPARE(guion.last().text, pregunta);
        QCOMPARE(ventana.Pagina_Activa(), ventana.tsServer);
        QCOMPARE(ventana.Estado_Config, ecEditando);
        QCOMPARE(config.TimeoutEdit->text(), QStringLiteral("42"));
        // Yes gives the edit up and changes the page.
        guion.answerNext(true);
        clicPestana(ventana, ventana.tsStatus);
        QCOMPARE(ventana.Pagina_Activa(), ventana.tsStatus);
        QCOMPARE(ventana.Estado_Config, ecNoEditando);
        QCOMPARE(config.TimeoutEdit->text(), QStringLiteral("3600"));

        // Logout with an edit open: No keeps the connection.
        clicPestana(ventana, ventana.tsServer);
        QVERIFY(zeltest::PulsarBoton(config.ToolBar3, ventana.AccEditarConfig));
        guion.answerNext(false);
        ventana.AccDesconectar->trigger();
        QCOMPARE(guion.last().text, pregunta);
        QVERIFY(ventana.SesionAdmin().Active());
        QCOMPARE(ventana.Estado_Config, ecEditando);

        // Closing with an edit open: No keeps the window; Yes goes on to the closing question.
        guion.answerNext(false);
        QVERIFY(!ventana.close());
        QCOMPARE(guion.last().text, pregunta);
        QVERIFY(ventana.isVisible());
        guion.answerNext(true);
        guion.answerNext(false);
        QVERIFY(!ventana.close());
        QCOMPARE(guion.last().text, QStringLiteral("Do you want to exit the program?"));
        QCOMPARE(ventana.Estado_Config, ecNoEditando);
        QVERIFY(ventana.SesionAdmin().Active());

        // Without an edit the logout asks nothing of the page.
        const int preguntas = guion.count();
        ventana.AccDesconectar->trigger();
        QVERIFY(!ventana.SesionAdmin().Active());
        QCOMPARE(guion.count(), preguntas);
        QCOMPARE(zeltest::Errores(guion), 0);
    }

    // Ticks refresh only while the window is the active one; a server that
    // dies is reported on every tick, and the page keeps what it showed.
    void refresco_periodico()
    {
        zel::ScriptedDialogs guion;
        ServerProcess propio;
        QVERIFY(propio.start());
        zel::setExecutablePath(QDir(propio.root()).filePath(QStringLiteral("AdminEmpleadosZel")));
        {
            TFormPrincipal ventana;
            ventana.show();
            conectar(ventana);
            QVERIFY(ventana.TimerEstado->isActive());
            QCOMPARE(ventana.TimerEstado->interval(), 10000);
            ventana.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&ventana));
            QLabel* contador = ventana.PaginaEstado->PanelNumConexiones;
            QCOMPARE(contador->text(), QStringLiteral("0 / 0"));
            UsuarioGuion usuario(propio, {QString::fromLatin1(zel::kFirstConnectionUser),
                                          QString::fromLatin1(zel::kFirstConnectionPassword)});
            QVERIFY(usuario.abierta());
            {
                QDialog dialogo(&ventana);
                dialogo.setModal(true);
                dialogo.show();
                QVERIFY(QTest::qWaitForWindowActive(&dialogo));
                ventana.TimerEstadoTimer();
                QCOMPARE(contador->text(), QStringLiteral("0 / 0"));
            }
            ventana.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&ventana));
            ventana.TimerEstado->setInterval(20);
            QTRY_COMPARE(contador->text(), QStringLiteral("1 / 1"));
            ventana.TimerEstado->stop();

            propio.kill();
            const QString memoria = ventana.PaginaEstado->ServerMemoryEdit->text();
            for (int tick = 1; tick <= 3; ++tick) {
                ventana.TimerEstadoTimer();
                QCOMPARE(zeltest::Errores(guion), tick);
                QVERIFY2(guion.last().text.contains(QLatin1String("The connection to the database server has been lost.")),
                         qPrintable(guion.last().text));
            }
            QCOMPARE(contador->text(), QStringLiteral("1 / 1"));
            QCOMPARE(ventana.PaginaEstado->ServerMemoryEdit->text(), memoria);
            QCOMPARE(ventana.PaginaEstado->SessionsListView->topLevelItemCount(), 1);
            QCOMPARE(ventana.Conexiones_Activas, 1);
            // While a message is up the ticks wait for it.
            QDialog dialogo(&ventana);
            dialogo.setModal(true);
            dialogo.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialogo));
            ventana.TimerEstadoTimer();
            QCOMPARE(zeltest::Errores(guion), 3);
        }
        zel::setExecutablePath(QDir(servidor->root()).filePath(QStringLiteral("AdminEmpleadosZel")));
    }
};

QTEST_MAIN(TstPrincipalPaginas)
#include "tst_principal_paginas.moc"
