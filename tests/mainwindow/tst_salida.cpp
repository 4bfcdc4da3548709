// The console can always be left: with its server killed during a status
// refresh, a configuration save, a login or a disconnection, or replaced by
// another server on the same port, Disconnect, Exit and the close box end
// disconnected or closed, each failure reported at most once.
#include "app/Principal.h"
#include "engine/remote/RemoteSession.h"
#include "framework/Aplicacion.h"
#include "framework/FormAvisos.h"
#include "framework/Idioma.h"
#include "framework/Monitores.h"
#include "framework/ScriptedDialogs.h"
#include "server/ConexionServidor.h"
#include "server/PaginaConfig.h"
#include "settings/Comun.h"
#include "tests/mainwindow/Consola.h"
#include "tests/pages/Escenario.h"
#include "tests/server/ServerProcess.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <csignal>

using namespace Qt::StringLiterals;

using zeltest::Consola;
using zeltest::activar;
using zeltest::clicPestana;
using zeltest::pulsar;

namespace {

const QString kDesconectado = u"Administrator of ZEL Employees 4.10 (disconnected)"_s;

// Logs in through the dialog with the first-connection credentials it
// offers; a dialog still open after Connect (a refused login) is cancelled.
void entrar(TFormPrincipal& v)
{
    zeltest::alAbrirse<TFormConexionServidor>([](TFormConexionServidor* d) {
        QTest::mouseClick(d->BtnAceptar, Qt::LeftButton);
        if (d->isVisible())
            QTest::mouseClick(d->BtnCancelar, Qt::LeftButton);
    });
    pulsar(v, v.AccConectar);
}

// Another server in the place of this one: killed, its state, keys and log
// removed, and a new server started on the same ports.
void sustituir(zeltest::ServerProcess& servidor)
{
    servidor.kill();
    QDir carpeta(servidor.serverFolder());
    const QString programa = u"Dbsrvr_ZELEmployeesMU_Eng"_s;
    for (const QString& fichero : carpeta.entryList(QDir::Files))
        if (fichero != programa && fichero != programa + u".ini"_s)
            carpeta.remove(fichero);
    if (!servidor.start())
        qWarning("the new server did not start");
}

enum tMomento {
    mRefresco,        // a status refresh
    mGuardado,        // a save of the configuration page
    mDialogoEntrada,  // the login dialog, as Connect is clicked
    mLecturaEntrada,  // the login, while it reads the server's configuration
    mSecuenciaEntrada, // the login's after-connection sequence
    mDesconexion,     // the disconnection itself
    mSustitucion,     // replaced by another server on the same port
    mSustitucionRefresco, // replaced, then a status refresh
    mPaginaUsuarios,  // the users page entered after the server died
    mSuspendido       // stopped: it keeps the connection but answers nothing
};
enum tAccion { aDesconectar, aSalir, aCierre };

// The errors reported since the script started, by text.
QStringList errores(const zel::ScriptedDialogs& guion)
{
    QStringList textos;
    for (const zel::ShownDialog& d : guion.shown())
        if (d.kind == avError)
            textos.append(d.text);
    return textos;
}

} // namespace

Q_DECLARE_METATYPE(tMomento)
Q_DECLARE_METATYPE(tAccion)

class TstSalida : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PonerTablaIdioma(std::make_unique<tTablaIdiomaMemoria>());
        InstalarFormAvisos();
    }

    void siempreSeSale_data()
    {
        QTest::addColumn<tMomento>("momento");
        QTest::addColumn<tAccion>("accion");
        // Errors reported, in all, from the server's end to the end of the action.
        QTest::addColumn<int>("maxErrores");
        const struct {
            const char* nombre;
            tMomento momento;
            int maxErrores;
        } momentos[] = {
            {"refresh", mRefresco, 1},
            {"save", mGuardado, 1},
            {"login dialog", mDialogoEntrada, 1},
            {"login reading", mLecturaEntrada, 1},
            {"login sequence", mSecuenciaEntrada, 0},
            {"disconnection", mDesconexion, 0},
            {"replaced", mSustitucion, 0},
            {"replaced, refresh", mSustitucionRefresco, 1},
            // The page-change refresh and the users tables each fail once.
            {"users page", mPaginaUsuarios, 2},
            {"stopped", mSuspendido, 0},
        };
        const struct {
            const char* nombre;
            tAccion accion;
        } acciones[] = {{"Disconnect", aDesconectar}, {"Exit", aSalir}, {"close box", aCierre}};
        for (const auto& m : momentos)
            for (const auto& a : acciones)
                QTest::addRow("%s / %s", m.nombre, a.nombre) << m.momento << a.accion << m.maxErrores;
    }

    void siempreSeSale()
    {
        QFETCH(tMomento, momento);
        QFETCH(tAccion, accion);
        QFETCH(int, maxErrores);

        zeltest::ServerProcess servidor;
        QVERIFY(servidor.start());
        Consola c(servidor.mainPort(), servidor.adminPort());
        TFormPrincipal& v = c.abrir();
        zel::ScriptedDialogs guion;

        // The hooks that bring the server down in the middle of their work:
        // the one named in matarEn, once.
        enum tGancho { gNinguno, gEntrar, gLeerConfig, gComprobarVersion, gRefrescar, gConfirmarFinEdicion };
        tGancho matarEn = gNinguno;
        auto matando = [&](tGancho gancho, std::function<void()> siguiente) {
            return [&matarEn, &servidor, gancho, siguiente] {
                if (matarEn == gancho) {
                    matarEn = gNinguno;
                    servidor.kill();
                }
                if (siguiente)
                    siguiente();
            };
        };
        v.Enganches.Leer_Config_Servidor = matando(gLeerConfig, v.Enganches.Leer_Config_Servidor);
        v.Enganches.Comprobar_Version_Datos = matando(gComprobarVersion, v.Enganches.Comprobar_Version_Datos);
        v.Enganches.Refrescar_Estado = matando(gRefrescar, v.Enganches.Refrescar_Estado);
        const auto confirmar = v.Enganches.Confirmar_Fin_Edicion_Config;
        v.Enganches.Confirmar_Fin_Edicion_Config = [&, confirmar] {
            matando(gConfirmarFinEdicion, {})();
            return confirmar();
        };

        if (momento == mDialogoEntrada)
            v.SesionAdmin().OnRemoteLogin = [&](zel::RemoteSession&, QString&, QString&, bool&) {
                matando(gEntrar, {})();
            };

        matarEn = momento == mDialogoEntrada    ? gEntrar
                  : momento == mLecturaEntrada   ? gLeerConfig
                  : momento == mSecuenciaEntrada ? gComprobarVersion
                                                 : gNinguno;
        entrar(v);
        QCOMPARE(matarEn, gNinguno);
        const bool conectado = momento != mLecturaEntrada && momento != mDialogoEntrada;
        QCOMPARE(v.AccDesconectar->isEnabled(), conectado);
        QVERIFY(activar(v));

        switch (momento) {
        case mRefresco:
            matarEn = gRefrescar;
            v.TimerEstadoTimer();
            break;
        case mGuardado: {
            clicPestana(v, v.tsServer);
            QCOMPARE(v.Pagina_Activa(), v.tsServer);
            TPaginaConfig& config = *v.PaginaConfig;
            QVERIFY(zeltest::PulsarBoton(config.ToolBar3, v.AccEditarConfig));
            config.TimeoutEdit->selectAll();
            QTest::keyClicks(config.TimeoutEdit, u"1200"_s);
            servidor.kill();
            QVERIFY(zeltest::PulsarBoton(config.ToolBar3, v.AccSalvarConfig));
            QCOMPARE(v.Estado_Config, ecEditando);
            // Leaving the edit is asked; the answer is Yes.
            guion.answerNext(true);
            break;
        }
        case mDesconexion:
            matarEn = gConfirmarFinEdicion;
            break;
        case mPaginaUsuarios:
            QVERIFY(v.Pestana_Visible(v.tsUsuarios));
            servidor.kill();
            clicPestana(v, v.tsUsuarios);
            break;
        case mSustitucion:
            sustituir(servidor);
            break;
        case mSuspendido:
            ::kill(pid_t(servidor.pid()), SIGSTOP);
            break;
        case mSustitucionRefresco:
            sustituir(servidor);
            v.TimerEstadoTimer();
            break;
        case mDialogoEntrada:
        case mLecturaEntrada:
        case mSecuenciaEntrada:
            break;
        }
        QVERIFY(activar(v));

        switch (accion) {
        case aDesconectar:
            if (conectado)
                pulsar(v, v.AccDesconectar);
            break;
        case aSalir:
            pulsar(v, v.AccCerrar);
            break;
        case aCierre: {
            // What the window system sends when the close box is clicked.
            QCloseEvent cierre;
            QCoreApplication::sendEvent(v.windowHandle(), &cierre);
            break;
        }
        }
        QCOMPARE(matarEn, gNinguno);
        if (momento == mSuspendido)
            ::kill(pid_t(servidor.pid()), SIGCONT);

        if (accion == aDesconectar) {
            QCOMPARE(v.windowTitle(), kDesconectado);
            QVERIFY(v.AccConectar->isEnabled());
            QVERIFY(!v.AccDesconectar->isEnabled());
            QVERIFY(v.MainPageControl->isHidden());
        } else {
            QVERIFY(!v.isVisible());
            QVERIFY(v.Cerrando);
        }
        QVERIFY(!v.SesionAdmin().Active());
        QVERIFY(!v.SesionBd().Active());
        QVERIFY(!v.TimerEstado->isActive());

        // Nothing more comes, however long the console is left alone.
        const QStringList informados = errores(guion);
        v.TimerEstado->setInterval(5);
        QTest::qWait(100);
        QCOMPARE(errores(guion), informados);
        QVERIFY2(informados.size() <= maxErrores, qPrintable(informados.join(u"\n---\n"_s)));
        QCOMPARE(QSet<QString>(informados.begin(), informados.end()).size(), informados.size());
    }
};

int main(int argc, char** argv)
{
    zel::Aplicacion app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TstSalida prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_salida.moc"
