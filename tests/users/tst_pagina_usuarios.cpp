// The users page inside the main window against the real server with a fresh
// demo installation: the first connection's rebuild of the accounts, the
// page's shortcuts, the search box, the splitter, an empty table and a data
// session lost under the page.
#include "app/Comun.h"
#include "app/Principal.h"
#include "server/ConexionServidor.h"
#include "server/PaginaEstado.h"
#include "tests/mainwindow/Consola.h"
#include "tests/pages/Escenario.h"
#include "tests/server/ServerProcess.h"
#include "users/EditarUsuario.h"
#include "users/PaginaUsuarios.h"

#include "engine/remote/FirstConnection.h"
#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/core/Programa.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;
using zeltest::ServerProcess;

namespace {

void conectar(TFormPrincipal& ventana)
{
    zeltest::alAbrirse<TFormConexionServidor>([](TFormConexionServidor* d) {
        d->edUsuario->setText(QString::fromLatin1(zel::kFirstConnectionUser));
        d->edPassword->setText(QString::fromLatin1(zel::kFirstConnectionPassword));
        QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
    });
    ventana.AccConectar->trigger();
}

void pulsarPestana(TFormPrincipal& ventana, QWidget* pagina)
{
    QTabBar* pestanas = ventana.MainPageControl->tabBar();
    QTest::mouseClick(pestanas, Qt::LeftButton, {}, pestanas->tabRect(ventana.MainPageControl->indexOf(pagina)).center());
}

// The offscreen platform gives the activation back to no window when a dialog closes.
void activar(QWidget* w)
{
    if (w->window()->windowType() == Qt::Popup)
        return;
    w->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
}

// Presses a key and tells whether it opened the user editor (which is then closed).
bool abreEditor(QWidget* destino, Qt::Key tecla)
{
    activar(destino);
    bool abierto = false;
    QTimer::singleShot(50, qApp, [&abierto] {
        if (auto* d = qobject_cast<TFormEditarUsuario*>(QApplication::activeModalWidget())) {
            abierto = true;
            d->done(QDialog::Rejected);
        }
    });
    QTest::keyClick(destino, tecla);
    QTest::qWait(100);
    return abierto;
}

QString entrar(const ServerProcess& servidor, const QString& usuario, const QString& clave)
{
    QString err;
    const int codigo = zeltest::runZeltool({u"user"_s, u"--address"_s, u"127.0.0.1"_s, u"--port"_s,
                                            QString::number(servidor.mainPort()), u"--user"_s, usuario,
                                            u"--password"_s, clave, u"--hold"_s, u"0"_s},
                                           nullptr, &err);
    return codigo == 0 ? QString() : err.trimmed();
}

} // namespace

class TstPaginaUsuarios : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    std::unique_ptr<ServerProcess> servidor;
    std::unique_ptr<TFormPrincipal> ventana;

    TPaginaUsuarios& pagina() const { return *ventana->PaginaUsuarios; }

private slots:
    void initTestCase()
    {
        zeltest::PrepararFramework(carpeta);
        servidor = std::make_unique<ServerProcess>();
        QVERIFY(servidor->layOutDemo());
        QVERIFY(servidor->start());
        zel::setExecutablePath(QDir(servidor->root()).filePath(u"AdminEmpleadosZel"_s));
        Inicializar_Comun({});
    }

    void cleanupTestCase()
    {
        if (ventana)
            ventana->Cerrando = true;
        ventana.reset();
        zel::setExecutablePath(QString());
    }

    // The first connection rebuilds the accounts: the demo users log in with
    // their rights, and the users page opens with the rebuilt login.
    void primera_conexion()
    {
        zel::ScriptedDialogs guion;
        QVERIFY(!entrar(*servidor, u"maria"_s, u"maria123"_s).isEmpty());
        ventana = std::make_unique<TFormPrincipal>();
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get()));
        conectar(*ventana);
        QVERIFY(ventana->SesionAdmin().Active());
        QCOMPARE(zeltest::Errores(guion), 0);
        auto admin = servidor->session(true, u"admin"_s, u"admin"_s);
        admin->Open();
        const QList<std::pair<QString, int>> derechos = {{u"admin"_s, 127}, {u"maria"_s, 7}, {u"jorge"_s, 1}, {u"lucia"_s, 15}};
        for (const auto& [usuario, conjunto] : derechos)
            QCOMPARE(admin->GetRemoteDatabaseUser(u"EmpleadosZELMU"_s, usuario), uint16_t(conjunto));
        QCOMPARE(admin->GetRemoteUserNames().size(), 4);
        QCOMPARE(entrar(*servidor, u"maria"_s, u"maria123"_s), QString());
        QCOMPARE(entrar(*servidor, u"lucia"_s, u"lucia123"_s), QString());

        pulsarPestana(*ventana, ventana->tsUsuarios);
        QCOMPARE(ventana->Pagina_Activa(), ventana->tsUsuarios);
        QCOMPARE(zeltest::Errores(guion), 0);
        QVERIFY(ventana->SesionBd().Active());
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"4"_s);
        QCOMPARE(pagina().DBGrid->model()->rowCount(), 4);
        QCOMPARE(pagina().DBGrid->model()->index(0, 0).data().toString(), u"admin"_s);
        QCOMPARE(pagina().DBGrid->model()->index(0, 3).data().toString(), u"Administrator (all rights granted)"_s);
        QCOMPARE(pagina().DBGrid->model()->index(2, 2).data().toString(), QString()); // lucia: no profile
        QCOMPARE(pagina().mNotas->toPlainText(), ventana->TblUsuarios().fieldByName(u"mNotas"_s).toString());
    }

    // Insert, Enter and Delete act on the users page only.
    void atajos()
    {
        zel::ScriptedDialogs guion;
        pulsarPestana(*ventana, ventana->tsStatus);
        QCOMPARE(ventana->Pagina_Activa(), ventana->tsStatus);
        for (Qt::Key tecla : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Return})
            QVERIFY(!abreEditor(ventana->PaginaEstado->SessionsListView, tecla));
        pulsarPestana(*ventana, ventana->tsUsuarios);
        pagina().DBGrid->setFocus();
        for (Qt::Key tecla : {Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Return})
            QVERIFY2(abreEditor(pagina().DBGrid, tecla), qPrintable(QKeySequence(tecla).toString()));
        QCOMPARE(ventana->TblUsuarios().recordCount(), 4);
    }

    // Enter in the open search list picks the user; a second Enter edits it.
    // Moving in the grid empties the search box.
    void busqueda()
    {
        zel::ScriptedDialogs guion;
        QComboBox* buscar = pagina().luUsuario;
        QVERIFY(!ventana->AccLimpiarUsr->isEnabled());
        buscar->setFocus();
        QTest::keyClick(buscar, Qt::Key_F4);
        QVERIFY(buscar->view()->isVisible());
        while (buscar->view()->currentIndex().row() != buscar->findText(u"lucia"_s))
            QTest::keyClick(buscar->view(), Qt::Key_Down);
        QVERIFY(!abreEditor(buscar->view(), Qt::Key_Return));
        QCOMPARE(ventana->TblUsuarios().fieldByName(u"sUsuario"_s).toString(), u"lucia"_s);
        QCOMPARE(buscar->currentText(), u"lucia"_s);
        QVERIFY(ventana->AccLimpiarUsr->isEnabled());
        QCOMPARE(pagina().DBGrid->currentIndex().row(), 2);

        QString editado;
        zeltest::alAbrirse<TFormEditarUsuario>([&editado](TFormEditarUsuario* d) {
            editado = d->edUsuario->text();
            QTest::mouseClick(d->BtnCancelar, Qt::LeftButton);
        });
        activar(buscar);
        QTest::keyClick(buscar, Qt::Key_Return);
        QCOMPARE(editado, u"lucia"_s);

        const QRect fila = pagina().DBGrid->visualRect(pagina().DBGrid->model()->index(1, 0));
        QTest::mouseClick(pagina().DBGrid->viewport(), Qt::LeftButton, {}, fila.center());
        QCOMPARE(ventana->TblUsuarios().fieldByName(u"sUsuario"_s).toString(), u"jorge"_s);
        QCOMPARE(buscar->currentIndex(), -1);
        QVERIFY(!ventana->AccLimpiarUsr->isEnabled());
        QCOMPARE(guion.count(), 0);
    }

    // The grid keeps 100 pixels, the notes 50.
    void divisor()
    {
        QSplitter* divisor = pagina().Splitter;
        auto arrastrar = [divisor](int hastaY) {
            QWidget* asa = divisor->handle(1);
            const QPoint centro = asa->rect().center();
            QTest::mousePress(asa, Qt::LeftButton, {}, centro);
            QTest::mouseMove(asa, asa->mapFromGlobal(divisor->mapToGlobal(QPoint(centro.x(), hastaY))));
            QTest::mouseRelease(asa, Qt::LeftButton, {}, asa->mapFromGlobal(divisor->mapToGlobal(QPoint(centro.x(), hastaY))));
        };
        arrastrar(30);
        QCOMPARE(pagina().DBGrid->height(), 2 * TPaginaUsuarios::kMinimoSplitter);
        arrastrar(divisor->height() - 10);
        QCOMPARE(pagina().mNotas->height(), TPaginaUsuarios::kMinimoSplitter);
    }

    // A new password for the logged-in user: the page's next data session logs in with it.
    void password_propia()
    {
        zel::ScriptedDialogs guion;
        QVERIFY(ventana->TblUsuarios().locate(u"sUsuario"_s, {u"admin"_s}));
        zeltest::alAbrirse<TFormEditarUsuario>([](TFormEditarUsuario* d) {
            d->edPassword->selectAll();
            QTest::keyClicks(d->edPassword, u"nueva-clave"_s);
            QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        });
        pagina().DBGrid->setFocus();
        activar(pagina().DBGrid);
        QTest::keyClick(pagina().DBGrid, Qt::Key_Return);
        QCOMPARE(zeltest::Errores(guion), 0);
        QCOMPARE(entrar(*servidor, u"admin"_s, u"nueva-clave"_s), QString());
        pulsarPestana(*ventana, ventana->tsStatus);
        pulsarPestana(*ventana, ventana->tsUsuarios);
        QVERIFY(ventana->SesionBd().Active());
        QCOMPARE(zeltest::Errores(guion), 0);
    }

    // The data session removed on the server under the page: a clear error, no editor.
    void sesion_perdida()
    {
        zel::ScriptedDialogs guion;
        auto admin = servidor->session(true, u"admin"_s, u"nueva-clave"_s);
        admin->Open();
        const int32_t propia = ventana->SesionBd().SessionId();
        QVERIFY(admin->RemoveRemoteSession(propia));
        pagina().DBGrid->setFocus();
        QVERIFY(!abreEditor(pagina().DBGrid, Qt::Key_Insert));
        QCOMPARE(zeltest::Errores(guion), 1);
        // Leaving and entering the page again opens a new data session.
        pulsarPestana(*ventana, ventana->tsStatus);
        pulsarPestana(*ventana, ventana->tsUsuarios);
        QVERIFY(ventana->SesionBd().Active());
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"4"_s);
    }

    // An empty users table: "0", and nothing to edit or delete.
    void tabla_vacia()
    {
        zel::ScriptedDialogs guion;
        zel::RemoteTable& tabla = ventana->TblUsuarios();
        while (tabla.recordCount() > 0) {
            tabla.first();
            tabla.deleteRecord();
        }
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"0"_s);
        QCOMPARE(pagina().DBGrid->model()->rowCount(), 0);
        QCOMPARE(pagina().luUsuario->count(), 0);
        pagina().DBGrid->setFocus();
        QVERIFY(!abreEditor(pagina().DBGrid, Qt::Key_Return));
        QVERIFY(!abreEditor(pagina().DBGrid, Qt::Key_Delete));
        QCOMPARE(guion.count(), 0);
        pulsarPestana(*ventana, ventana->tsStatus);
        QCOMPARE(pagina().PanelNumUsuarios->text(), u"0"_s);
    }
};

QTEST_MAIN(TstPaginaUsuarios)
#include "tst_pagina_usuarios.moc"
