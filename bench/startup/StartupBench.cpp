// Start-up time of the console: from process start until its main window has
// been painted (disconnected), against a minimal Qt Widgets program showing
// one window, measured alternately in the same run on the offscreen platform.
// Goal: at most 1.5 times the minimal program. A second peer, the minimal
// window with a menu bar and a line of text, shows what words on a window
// cost by themselves (the system's font configuration, read before the
// first paint), which the plain minimal window never pays.
//
// The console runs from a fresh installation folder (its language database
// and DbServer folder), with a runtime folder of its own for its lock.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Milliseconds until the program prints "shown"; -1 when it does not.
double timeToShown(const QString& program, const QString& folder, const QProcessEnvironment& environment,
                   const QStringList& arguments = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    double shown = -1;
    while (process.waitForReadyRead(20000)) {
        if (process.readAll().contains("shown")) {
            shown = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(20000))
        process.kill();
    return shown;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    QTextStream out(stdout);
    QTemporaryDir installation;
    QTemporaryDir runtime;
    const QString programs = QStringLiteral(ZEL_STARTUP_PROGRAMS);
    const QString console = installation.filePath(QStringLiteral("AdminEmpleadosZel"));
    QDir(installation.path()).mkpath(QStringLiteral("DbServer"));
    if (!QFile::copy(QDir(programs).filePath(QStringLiteral("startup_console")), console) ||
        !QFile::copy(QStringLiteral(ZEL_BIN_DIR "/AdminEmpleadosZel_eng.dat"),
                     installation.filePath(QStringLiteral("AdminEmpleadosZel_eng.dat")))) {
        out << "cannot lay out the installation\n";
        return 1;
    }
    QFile::setPermissions(console, QFile::permissions(console) | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    constexpr int runs = 15;
    const QString minimal = QDir(programs).filePath(QStringLiteral("startup_minimal"));
    const QStringList withText = {QStringLiteral("--text")};
    std::vector<double> consoleTimes, minimalTimes, textTimes;
    // One warm-up of each, so all start from a warm file cache.
    timeToShown(console, installation.path(), environment);
    timeToShown(minimal, installation.path(), environment);
    timeToShown(minimal, installation.path(), environment, withText);
    for (int i = 0; i < runs; ++i) {
        const double c = timeToShown(console, installation.path(), environment);
        const double m = timeToShown(minimal, installation.path(), environment);
        const double t = timeToShown(minimal, installation.path(), environment, withText);
        if (c < 0 || m < 0 || t < 0) {
            out << "a program did not show its window\n";
            return 1;
        }
        consoleTimes.push_back(c);
        minimalTimes.push_back(m);
        textTimes.push_back(t);
    }
    const double c = median(consoleTimes), m = median(minimalTimes), t = median(textTimes);
    out << "start-up to the main window painted, offscreen, median of " << runs << " runs\n";
    out << "  console (disconnected):             " << QString::number(c, 'f', 1) << " ms\n";
    out << "  minimal Qt Widgets program:         " << QString::number(m, 'f', 1) << " ms\n";
    out << "  minimal window with menus and text: " << QString::number(t, 'f', 1) << " ms\n";
    out << "  ratio: " << QString::number(c / m, 'f', 2) << " (goal: at most 1.50)\n";
    out << "  ratio to the window with text: " << QString::number(c / t, 'f', 2) << '\n';
    return 0;
}
