// zeltour DEMO OUTDIR: the console of a demo installation, shown to a
// newcomer on a machine without a display (make run under Xvfb). It starts as
// the console does with "local" (which starts the demo server), logs in with
// the first-connection credentials the login dialog offers, connects a
// scripted application user, and saves pictures of the status, configuration
// and users pages in OUTDIR, printing their paths. Then it ends, and the
// server with it.
#include "app/EjecutarConsola.h"
#include "app/Principal.h"
#include "core/Programa.h"
#include "framework/FormAvisos.h"
#include "server/ConexionServidor.h"
#include "server/PaginaEstado.h"
#include "users/PaginaUsuarios.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

namespace {

QString carpetaSalida;
QString carpetaProgramas;
QTextStream salida(stdout);
QTextStream errores(stderr);

void esperar(int ms)
{
    const QDeadlineTimer limite(ms);
    while (!limite.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool puertoAbierto(int puerto, int esperaMs)
{
    const QDeadlineTimer limite(esperaMs);
    while (!limite.hasExpired()) {
        QTcpSocket prueba;
        prueba.connectToHost(QStringLiteral("127.0.0.1"), quint16(puerto));
        if (prueba.waitForConnected(200))
            return true;
        esperar(200);
    }
    return false;
}

// Answers what the login shows: the first-connection notice is read and
// closed, the login dialog is accepted with what it offers. After the first
// connection it offers no password: the demo administrator's is given then.
void responderDialogos()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* aviso = qobject_cast<TFormAvisos*>(modal)) {
        aviso->accept();
    } else if (auto* login = qobject_cast<TFormConexionServidor*>(modal)) {
        if (login->edPassword->text().isEmpty()) {
            login->edUsuario->setText(QStringLiteral("admin"));
            login->edPassword->setText(QStringLiteral("admin"));
        }
        if (login->BtnAceptar->isEnabled())
            login->BtnAceptar->click();
    }
}

bool guardar(TFormPrincipal& ventana, QWidget* pagina, const QString& nombre)
{
    if (pagina)
        ventana.MainPageControl->setCurrentWidget(pagina);
    esperar(700);
    const QString fichero = QDir(carpetaSalida).filePath(nombre);
    if (!ventana.grab().save(fichero)) {
        errores << "zeltour: cannot save " << fichero << Qt::endl;
        return false;
    }
    salida << fichero << Qt::endl;
    return true;
}

void recorrido()
{
    TFormPrincipal& ventana = *FormPrincipal;
    int resultado = 1;
    QProcess usuario;
    auto* contestador = new QTimer(&ventana);
    QObject::connect(contestador, &QTimer::timeout, &ventana, responderDialogos);
    contestador->start(300);
    if (!puertoAbierto(ventana.Direcciones.Puerto_Admin, 30000)) {
        errores << "zeltour: the demo server did not start" << Qt::endl;
    } else {
        ventana.AccConectar->trigger();
        if (!ventana.SesionAdmin().Active()) {
            errores << "zeltour: the login failed" << Qt::endl;
        } else {
            // An application user of the demo data, logged in on the normal port.
            usuario.start(QDir(carpetaProgramas).filePath(QStringLiteral("zeltool")),
                          {QStringLiteral("user"), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("--port"), QString::number(ventana.Direcciones.Puerto_Normal),
                           QStringLiteral("--user"), QStringLiteral("maria"), QStringLiteral("--password"),
                           QStringLiteral("maria123"), QStringLiteral("--hold"), QStringLiteral("120")});
            usuario.waitForReadyRead(10000);
            ventana.AccRefrescarEstado->trigger();
            bool bien = guardar(ventana, nullptr, QStringLiteral("console-status.png"));
            bien = guardar(ventana, ventana.tsServer, QStringLiteral("console-configuration.png")) && bien;
            bien = guardar(ventana, ventana.tsUsuarios, QStringLiteral("console-users.png")) && bien;
            resultado = bien ? 0 : 1;
        }
    }
    contestador->stop();
    if (usuario.state() != QProcess::NotRunning) {
        usuario.terminate();
        usuario.waitForFinished(5000);
    }
    ventana.Cerrando = true;
    QApplication::exit(resultado);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        QTextStream(stderr) << "usage: zeltour DEMO OUTDIR\n";
        return 2;
    }
    const QString demo = QDir(QFile::decodeName(argv[1])).absolutePath();
    carpetaSalida = QDir(QFile::decodeName(argv[2])).absolutePath();
    carpetaProgramas = QFileInfo(QFile::decodeName(argv[0])).absolutePath();
    QDir().mkpath(carpetaSalida);
    // The console of the installation, started as with "local".
    zel::setExecutablePath(QDir(demo).filePath(QStringLiteral("AdminEmpleadosZel")));
    char nombre[] = "AdminEmpleadosZel";
    char local[] = "local";
    char* argumentos[] = {nombre, local, nullptr};
    return EjecutarConsola(2, argumentos, [] { QTimer::singleShot(0, recorrido); });
}
