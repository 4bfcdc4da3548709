// Archive engine against gzip, pigz and the in-memory floor of its design.
//
//   archive_bench [DATA_FOLDER] [--runs N]
//
// Without a folder, lays out the demo installation with `zeltool demo --size
// 200` (about 230 MB: table files and incompressible document blobs) in a
// temporary folder. Every program runs as a child process, so its wall time
// and peak memory (maximum resident set, which for a child also counts the
// few MB of this program's image before the child's exec) are its own; each
// figure is the best of N rounds (default 1; a round runs everything once,
// each program after a sync), all in the same run of this benchmark:
//
//   backup : zeltool backup at clMax      vs  gzip -9, pigz -9 -p 2
//   restore: zeltool restore              vs  gunzip, pigz -d
//   floor  : deflate (level 9) and inflate of the same 16384-byte pieces in
//            memory on two threads, with nothing else around them; the
//            backup's floor is both (the engine inflates every chunk it
//            deflated before writing it), the restore's the inflate.
//
//   console: the console's make-backup and restore dialogs (offscreen, run by
//            console_backup_run) from the click on OK to the success message,
//            on the installation's data folder, against zeltool backup above,
//            zeltool restore over the same data folder (both replace its
//            files) and tar | pigz -9 -p 2 and its reverse.
//
// Goals: backup <= 0.6 x pigz -9 -p 2 and <= 1.2 x its floor;
// restore <= 0.45 x gunzip; peak memory under 64 MB whatever the data size;
// the console's dialogs add less than 10 % to zeltool's backup and restore.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <zlib.h>

#include <atomic>
#include <functional>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Piece = 16384;

struct Measure {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program with stdout to outPath (or /dev/null), measuring it alone.
Measure run(const QStringList& command, const QString& outPath = QString())
{
    std::vector<QByteArray> args;
    for (const QString& a : command)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = outPath.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outPath);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Measure m;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return m;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = double(timer.nsecsElapsed()) / 1e9;
    m.peakKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return m;
}

// The floor: the same pieces deflated, then inflated, in memory on two threads.
struct Floor {
    double deflateSeconds = 0;
    double inflateSeconds = 0;
};

Floor floorOf(const QStringList& files)
{
    std::vector<QByteArray> pieces;
    for (const QString& file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray all = f.readAll();
        for (qsizetype at = 0; at < all.size(); at += Piece)
            pieces.push_back(all.mid(at, Piece));
    }
    std::vector<QByteArray> packed(pieces.size());
    auto parallel = [&](const std::function<void(std::size_t)>& job) {
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t i; (i = next++) < pieces.size();)
                job(i);
        };
        QElapsedTimer timer;
        timer.start();
        std::thread other(worker);
        worker();
        other.join();
        return double(timer.nsecsElapsed()) / 1e9;
    };
    Floor floor;
    floor.deflateSeconds = parallel([&](std::size_t i) {
        thread_local z_stream s{};
        thread_local bool ready = deflateInit2(&s, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        (void)ready;
        deflateReset(&s);
        QByteArray out(Piece, Qt::Uninitialized);
        s.next_in = reinterpret_cast<Bytef*>(pieces[i].data());
        s.avail_in = uInt(pieces[i].size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = Piece;
        if (deflate(&s, Z_FINISH) == Z_STREAM_END)
            packed[i] = out.left(Piece - qsizetype(s.avail_out));
    });
    floor.inflateSeconds = parallel([&](std::size_t i) {
        if (packed[i].isEmpty())
            return;   // stored: nothing to inflate
        thread_local z_stream s{};
        thread_local bool ready = inflateInit(&s) == Z_OK;
        (void)ready;
        inflateReset(&s);
        char out[Piece];
        s.next_in = reinterpret_cast<Bytef*>(packed[i].data());
        s.avail_in = uInt(packed[i].size());
        s.next_out = reinterpret_cast<Bytef*>(out);
        s.avail_out = Piece;
        inflate(&s, Z_FINISH);
    });
    return floor;
}

QStringList filesOf(const QString& folder)
{
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        files << info.absoluteFilePath();
    return files;
}

// The floor holds all the data in memory: it runs in a child of its own, so
// that this process stays small and the peak memory of the programs it starts
// (which counts this process's image before their exec) stays theirs.
Floor floorInChild(const QString& self, const QString& folder)
{
    QProcess child;
    child.start(self, {QStringLiteral("--floor-of"), folder});
    child.waitForFinished(-1);
    const QList<QByteArray> numbers = child.readAllStandardOutput().trimmed().split(' ');
    Floor floor;
    floor.deflateSeconds = numbers.value(0).toDouble();
    floor.inflateSeconds = numbers.value(1).toDouble();
    return floor;
}

qint64 sizeOf(const QStringList& files)
{
    qint64 total = 0;
    for (const QString& f : files)
        total += QFileInfo(f).size();
    return total;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    int runs = 1;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size()) {
        runs = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    if (args.size() == 2 && args[0] == QLatin1String("--floor-of")) {
        const Floor floor = floorOf(filesOf(args[1]));
        out << floor.deflateSeconds << ' ' << floor.inflateSeconds << '\n';
        return 0;
    }
    // zeltool is in the build's bin folder, beside this program's folder.
    QString zeltool = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/zeltool"));
    if (!QFileInfo(zeltool).isExecutable())
        zeltool = QDir(app.applicationDirPath()).filePath(QStringLiteral("zeltool"));
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("zel-archive-bench-XXXXXX")));
    QString data = args.value(0);
    if (data.isEmpty()) {
        out << "Laying out the demo installation (zeltool demo --size 200)...\n";
        out.flush();
        if (!run({zeltool, QStringLiteral("demo"), work.filePath(QStringLiteral("demo")), QStringLiteral("--size"),
                  QStringLiteral("200")})
                 .ok) {
            out << "zeltool demo failed\n";
            return 1;
        }
        data = work.filePath(QStringLiteral("demo/Datos"));
    }
    const QStringList files = filesOf(data);
    const qint64 bytes = sizeOf(files);
    out << "Data: " << files.size() << " files, " << bytes / (1024 * 1024) << " MB in " << data << '\n';
    // Everything starts from the page cache.
    run(QStringList{QStringLiteral("cat")} + files);

    const QString archive = work.filePath(QStringLiteral("engine.bck"));
    const QString gz = work.filePath(QStringLiteral("gzip.gz"));
    const QString pgz = work.filePath(QStringLiteral("pigz.gz"));
    // Rounds: every program once per round, so that all see the same load;
    // each keeps its best round.
    Measure backup, gzip, pigz, restore, gunzip, pigzD, tarPigz, pigzTar, restoreOver;
    Floor floor;
    // The console runs in the installation that holds the data folder.
    const QString installation = QFileInfo(data).absolutePath();
    const QString consoleRun = QDir(app.applicationDirPath()).filePath(QStringLiteral("helpers/console_backup_run"));
    const bool console = QFileInfo(consoleRun).isExecutable();
    double consoleBackup = -1, consoleRestore = -1;
    auto keep = [](Measure& kept, const Measure& m, int round) {
        if (round == 0 || !m.ok || (kept.ok && m.seconds < kept.seconds))
            kept = m;
    };
    auto synced = [](const std::function<Measure()>& once) {
        run({QStringLiteral("sync")});   // the earlier writes are on disk first
        return once();
    };
    for (int round = 0; round < runs; ++round) {
        keep(backup, synced([&] {
                 return run({zeltool, QStringLiteral("backup"), archive, data + QStringLiteral("/*"),
                             QStringLiteral("--level"), QStringLiteral("max")});
             }),
             round);
        keep(gzip, synced([&] {
                 return run(QStringList{QStringLiteral("gzip"), QStringLiteral("-9"), QStringLiteral("-c")} + files, gz);
             }),
             round);
        keep(pigz, synced([&] {
                 return run(QStringList{QStringLiteral("pigz"), QStringLiteral("-9"), QStringLiteral("-p"),
                                        QStringLiteral("2"), QStringLiteral("-c")} + files,
                            pgz);
             }),
             round);
        keep(restore, synced([&] {
                 QDir(work.filePath(QStringLiteral("restored"))).removeRecursively();
                 return run({zeltool, QStringLiteral("restore"), archive, work.filePath(QStringLiteral("restored"))});
             }),
             round);
        keep(gunzip, synced([&] {
                 return run({QStringLiteral("gunzip"), QStringLiteral("-c"), gz}, work.filePath(QStringLiteral("gunzip.out")));
             }),
             round);
        keep(pigzD, synced([&] {
                 return run({QStringLiteral("pigz"), QStringLiteral("-d"), QStringLiteral("-c"), gz},
                            work.filePath(QStringLiteral("pigz.out")));
             }),
             round);
        keep(tarPigz, synced([&] {
                 return run({QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("tar -cf - -C \"$0\" . | pigz -9 -p 2"), data},
                            work.filePath(QStringLiteral("tar.tgz")));
             }),
             round);
        keep(pigzTar, synced([&] {
                 const QString into = work.filePath(QStringLiteral("untar"));
                 QDir(into).removeRecursively();
                 QDir().mkpath(into);
                 return run({QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("pigz -d -c \"$0\" | tar -xf - -C \"$1\""),
                             work.filePath(QStringLiteral("tar.tgz")), into});
             }),
             round);
        // The console restores over the data folder: replacing files (and
        // freeing the old ones) is part of its work, so its peer does the same.
        keep(restoreOver, synced([&] { return run({zeltool, QStringLiteral("restore"), archive, data}); }), round);
        if (console) {
            const QString times = work.filePath(QStringLiteral("console.out"));
            const Measure m = synced([&] {
                return run({consoleRun, installation, work.filePath(QStringLiteral("console"))}, times);
            });
            QFile f(times);
            const QList<QByteArray> numbers =
                f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().split(' ') : QList<QByteArray>{};
            if (m.ok && numbers.size() == 2) {
                const double b = numbers[0].toDouble(), r = numbers[1].toDouble();
                if (consoleBackup < 0 || b < consoleBackup)
                    consoleBackup = b;
                if (consoleRestore < 0 || r < consoleRestore)
                    consoleRestore = r;
            }
        }
        const Floor again = floorInChild(app.applicationFilePath(), data);
        if (round == 0 || again.deflateSeconds < floor.deflateSeconds)
            floor.deflateSeconds = again.deflateSeconds;
        if (round == 0 || again.inflateSeconds < floor.inflateSeconds)
            floor.inflateSeconds = again.inflateSeconds;
    }

    if (!backup.ok || !restore.ok || !gzip.ok || !pigz.ok || !gunzip.ok || !pigzD.ok) {
        out << "A program failed (engine backup " << backup.ok << ", restore " << restore.ok << ", gzip " << gzip.ok
            << ", pigz " << pigz.ok << ", gunzip " << gunzip.ok << ", pigz -d " << pigzD.ok << ")\n";
        return 1;
    }
    auto line = [&](const char* what, const Measure& m) {
        out << QStringLiteral("  %1 %2 s  %3 MB peak\n").arg(QLatin1String(what), -28).arg(m.seconds, 7, 'f', 2).arg(double(m.peakKb) / 1024, 6, 'f', 1);
    };
    out << "Backup (" << QFileInfo(archive).size() / (1024 * 1024) << " MB archive; gzip " << QFileInfo(gz).size() / (1024 * 1024)
        << " MB, pigz " << QFileInfo(pgz).size() / (1024 * 1024) << " MB):\n";
    line("zeltool backup --level max", backup);
    line("gzip -9", gzip);
    line("pigz -9 -p 2", pigz);
    // The engine inflates every chunk it deflated before writing it: its floor
    // deflates and inflates.
    const double backupFloor = floor.deflateSeconds + floor.inflateSeconds;
    out << QStringLiteral("  %1 %2 s\n").arg(QStringLiteral("floor: deflate+inflate"), -28).arg(backupFloor, 7, 'f', 2);
    out << "Restore:\n";
    line("zeltool restore", restore);
    line("gunzip", gunzip);
    line("pigz -d", pigzD);
    out << QStringLiteral("  %1 %2 s\n").arg(QStringLiteral("floor: inflate in memory"), -28).arg(floor.inflateSeconds, 7, 'f', 2);
    auto ratio = [&](const char* what, double a, double b, double goal) {
        out << QStringLiteral("  %1 %2  (goal %3 %4)\n")
                   .arg(QLatin1String(what), -34)
                   .arg(b > 0.005 ? QString::number(a / b, 'f', 2) : QStringLiteral("n/a"), 6)
                   .arg(goal > 0 ? QStringLiteral("<=") : QString())
                   .arg(goal > 0 ? QString::number(goal) : QStringLiteral("none"));
    };
    out << "Ratios (engine time / peer time):\n";
    ratio("backup / pigz -9 -p 2", backup.seconds, pigz.seconds, 0.6);
    ratio("backup / gzip -9", backup.seconds, gzip.seconds, 0);
    ratio("backup / deflate+inflate floor", backup.seconds, backupFloor, 1.2);
    ratio("backup / deflate floor", backup.seconds, floor.deflateSeconds, 0);
    ratio("restore / inflate floor", restore.seconds, floor.inflateSeconds, 0);
    ratio("restore / gunzip", restore.seconds, gunzip.seconds, 0.45);
    ratio("restore / pigz -d", restore.seconds, pigzD.seconds, 0);
    out << "Console (dialogs, from OK to the success message):\n";
    if (consoleBackup < 0 || consoleRestore < 0) {
        out << "  not measured (" << (console ? "console_backup_run failed" : "console_backup_run not built") << ")\n";
    } else {
        out << QStringLiteral("  %1 %2 s\n").arg(QStringLiteral("make-backup dialog"), -28).arg(consoleBackup, 7, 'f', 2);
        out << QStringLiteral("  %1 %2 s\n").arg(QStringLiteral("restore dialog"), -28).arg(consoleRestore, 7, 'f', 2);
        line("zeltool restore over the data", restoreOver);
        line("tar | pigz -9 -p 2", tarPigz);
        line("pigz -d | tar -x", pigzTar);
        ratio("console backup / zeltool backup", consoleBackup, backup.seconds, 1.1);
        ratio("console restore / zeltool restore over", consoleRestore, restoreOver.seconds, 1.1);
        ratio("console backup / tar | pigz -9 -p 2", consoleBackup, tarPigz.seconds, 0);
        ratio("console restore / pigz -d | tar -x", consoleRestore, pigzTar.seconds, 0);
    }
    out << "Peak memory: backup " << backup.peakKb / 1024 << " MB, restore " << restore.peakKb / 1024
        << " MB (goal < 64 MB)\n";
    return 0;
}
