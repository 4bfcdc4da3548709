/*
 * Hands documents and addresses to the desktop, or starts them as processes when they are
 * executable files. Processes are kept in two lists: one by window class, for programs that must
 * run only once, and one of every process started, for TerminarProgramas. While ScriptedDialogs is
 * active nothing is opened and the target is only recorded. Processes delete themselves when they
 * finish or fail to start, and the lists hold QPointer so those entries turn null.
 */
#include "framework/Shell.h"

#include "framework/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QUrl>

namespace {

QHash<QString, QPointer<QProcess>>& programas()
{
    static QHash<QString, QPointer<QProcess>> lista;
    return lista;
}

bool empiezaPor(const QString& texto, const char* prefijo)
{
    return texto.startsWith(QLatin1String(prefijo), Qt::CaseInsensitive);
}

bool esPrograma(const QString& destino)
{
    const QFileInfo info(destino);
    return info.isFile() && info.isExecutable();
}

// Every program started here, for TerminarProgramas.
QList<QPointer<QProcess>>& arrancados()
{
    static QList<QPointer<QProcess>> lista;
    return lista;
}

QProcess* arrancar(const QString& destino, const QString& parametros, const QString& carpeta)
{
    // Parented to the application object, so a process still running is owned and destroyed with
    // it.
    auto* proceso = new QProcess(QCoreApplication::instance());
    arrancados().append(proceso);
    proceso->setProgram(destino);
    // Parameters are split by shell-like quoting, so a "b c" in quotes gives the two arguments a
    // and b c.
    proceso->setArguments(QProcess::splitCommand(parametros));
    if (!carpeta.isEmpty())
        proceso->setWorkingDirectory(carpeta);
    QObject::connect(proceso, &QProcess::finished, proceso, &QObject::deleteLater);
    // QProcess emits no finished signal when the program fails to start, so that case needs its
    // own deleteLater.
    QObject::connect(proceso, &QProcess::errorOccurred, proceso, [proceso](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            proceso->deleteLater();
    });
    proceso->start();
    return proceso;
}

} // namespace

QString PrepararDestino(const QString& destino)
{
    QString d = destino.left(255);
    if (d.contains(QLatin1Char('@')) && !empiezaPor(d, "http://") && !empiezaPor(d, "https://") &&
        !empiezaPor(d, "ftp://") && !empiezaPor(d, "mailto:"))
        d.prepend(QLatin1String("mailto:"));
    return d;
}

void AbrirDocumento(const QString& destino, const QString& parametros, const QString& carpeta, int modo)
{
    if (destino.isEmpty())
        return;
    const QString d = PrepararDestino(destino);
    // Under test the target is recorded as an OpenedDocument and nothing is started or opened.
    if (auto* guion = zel::ScriptedDialogs::active()) {
        zel::ShownDialog abierto;
        abierto.window = zel::ShownDialog::OpenedDocument;
        abierto.text = d;
        guion->take(abierto, true);
        return;
    }
    (void)modo;
    if (esPrograma(d)) {
        arrancar(d, parametros.left(255), carpeta.left(255));
        return;
    }
    // "www.example.com" is a web address too.
    const QUrl url =
        QFileInfo::exists(d) ? QUrl::fromLocalFile(QFileInfo(d).absoluteFilePath()) : QUrl::fromUserInput(d);
    // An existing path opens as a file URL built from its absolute path; anything else goes
    // through QUrl::fromUserInput.
    QDesktopServices::openUrl(url);
}

void AbrirPrograma(const QString& destino, const QString& parametros, const QString& carpeta, bool soloUnaVez,
                   const QString& claseVentana, int modo)
{
    if (!soloUnaVez || claseVentana.isEmpty() || !esPrograma(destino)) {
        AbrirDocumento(destino, parametros, carpeta, modo);
        return;
    }
    // operator[] adds an empty entry for a new class, and the reference lets the assignment below
    // store the new process under it.
    QPointer<QProcess>& proceso = programas()[claseVentana];
    if (proceso && proceso->state() != QProcess::NotRunning) {
        if (modo != 0)
            return; // it runs already; its window stays where the user left it
        CerrarVentana(claseVentana);
        // Waits in 100 ms steps until the old process has ended, so the new one does not start
        // beside it.
        while (proceso && proceso->state() != QProcess::NotRunning)
            proceso->waitForFinished(100);
    }
    proceso = arrancar(destino, parametros.left(255), carpeta.left(255));
}

void CerrarVentana(const QString& claseVentana, const QString&)
{
    const QPointer<QProcess> proceso = programas().value(claseVentana);
    if (proceso && proceso->state() != QProcess::NotRunning)
        proceso->terminate();
}

void TerminarProgramas(int esperaMs)
{
    QList<QPointer<QProcess>> vivos;
    // Every process is asked to end before any is waited for, so the waits overlap instead of
    // adding up.
    for (const QPointer<QProcess>& proceso : std::as_const(arrancados()))
        if (proceso && proceso->state() != QProcess::NotRunning) {
            proceso->terminate();
            vivos.append(proceso);
        }
    for (const QPointer<QProcess>& proceso : std::as_const(vivos))
        if (proceso && !proceso->waitForFinished(esperaMs)) {
            // A process still running after esperaMs is killed and given up to two more seconds to
            // end.
            proceso->kill();
            proceso->waitForFinished(2000);
        }
    arrancados().clear();
}
