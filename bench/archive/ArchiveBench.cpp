// Archive engine against gzip, pigz and the in-memory floor of its design,
// on two sets of data: the demo's table files (encrypted, so incompressible)
// and plain text and CSV exports of the demo's tables (compressible, where
// the levels really work).
//
//   archive_bench [DATA_FOLDER [TEXT_FOLDER]] [--runs N] [--size MB] [--text-mb MB]
//
// Without a data folder, lays out the demo installation with `zeltool demo
// --size MB` (default 200, about 230 MB: table files and incompressible
// document blobs) in a temporary folder. Without a text folder, exports every
// table of the data folder as CSV and as plain text, over and over until about
// --text-mb megabytes (default: the size); at another size than the default
// the records come from a demo of the default size, so that every size holds
// the same kind of text and the time per GB compares. Every program runs as a
// child process, so its wall time and peak memory (maximum resident set,
// which for a child also counts the few MB of this program's image before the
// child's exec) are its own; each figure is the best of N rounds (default 1; a round runs everything
// once, each program after a sync), all in the same run of this benchmark:
//
//   backup : zeltool backup at clMax      vs  gzip -9, pigz -9 -p 2
//   restore: zeltool restore              vs  gunzip, pigz -d
//   floor  : deflate (level 9) and inflate of the same 16384-byte pieces in
//            memory on two threads, with nothing else around them, with zlib
//            and with libdeflate (the archive's chunk codec). The backup's
//            floor deflates every piece and inflates those that compress (the
//            engine inflates every chunk it deflated before writing it); the
//            inflate floor inflates every piece's stream, kept or not.
//
//   console: on the table files, the console's make-backup and restore
//            dialogs (offscreen, run by console_backup_run) from the click on
//            OK to the success message, on the installation's data folder,
//            against zeltool backup above, zeltool restore over the same data
//            folder (both replace its files) and tar | pigz -9 -p 2 and its
//            reverse.
//
// Goals: backup <= 0.5 x pigz -9 -p 2 and <= 1.2 x its floor (1.1 x on the
// compressible exports);
// restore <= 0.45 x gunzip; peak memory under 64 MB whatever the data size;
// the console's dialogs add less than 10 % to zeltool's backup and restore.

#include "engine/EngineError.h"
#include "engine/LocalTable.h"
#include "engine/TablesPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <numeric>
#include <random>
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
constexpr int DefaultSizeMb = 200;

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
    double inflateKeptSeconds = 0;   // the streams that fit in a piece, as the engine keeps them
    double inflateAllSeconds = 0;    // every piece's stream
    qint64 packedBytes = 0;          // of the streams that fit, plus the pieces stored
};

// One library's deflate of a piece into a stream of at most cap bytes (empty when
// it does not fit), and its inflate.
struct Codec {
    std::function<QByteArray(const QByteArray&, qsizetype cap)> deflate;
    std::function<bool(const QByteArray&, char*)> inflate;
};

Codec zlibCodec()
{
    Codec codec;
    codec.deflate = [](const QByteArray& piece, qsizetype cap) {
        thread_local z_stream s{};
        thread_local bool ready = deflateInit2(&s, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        QByteArray out(cap, Qt::Uninitialized);
        if (!ready || deflateReset(&s) != Z_OK)
            return QByteArray();
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        s.avail_in = uInt(piece.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        if (::deflate(&s, Z_FINISH) != Z_STREAM_END)
            return QByteArray();
        out.truncate(out.size() - qsizetype(s.avail_out));
        return out;
    };
    codec.inflate = [](const QByteArray& stream, char* out) {
        thread_local z_stream s{};
        thread_local bool ready = inflateInit(&s) == Z_OK;
        if (!ready || inflateReset(&s) != Z_OK)
            return false;
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
        s.avail_in = uInt(stream.size());
        s.next_out = reinterpret_cast<Bytef*>(out);
        s.avail_out = Piece;
        return ::inflate(&s, Z_FINISH) == Z_STREAM_END;
    };
    return codec;
}

Codec libdeflateCodec()
{
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(9);
        ~Compressor() { libdeflate_free_compressor(c); }
    };
    struct Decompressor {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    };
    Codec codec;
    codec.deflate = [](const QByteArray& piece, qsizetype cap) {
        thread_local Compressor compressor;
        QByteArray out(cap, Qt::Uninitialized);
        const std::size_t size =
            libdeflate_zlib_compress(compressor.c, piece.constData(), std::size_t(piece.size()), out.data(), std::size_t(out.size()));
        out.truncate(qsizetype(size));
        return out;
    };
    codec.inflate = [](const QByteArray& stream, char* out) {
        thread_local Decompressor decompressor;
        std::size_t size = 0;
        return libdeflate_zlib_decompress(decompressor.d, stream.constData(), std::size_t(stream.size()), out, Piece, &size)
               == LIBDEFLATE_SUCCESS;
    };
    return codec;
}

Floor floorOf(const QStringList& files, const Codec& codec)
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
    // As the engine: a stream that does not fit in a piece is given up, and the piece stored.
    floor.deflateSeconds = parallel([&](std::size_t i) { packed[i] = codec.deflate(pieces[i], Piece); });
    std::atomic<int> failures{0};
    floor.inflateKeptSeconds = parallel([&](std::size_t i) {
        char out[Piece];
        if (!packed[i].isEmpty() && !codec.inflate(packed[i], out))
            ++failures;
    });
    for (std::size_t i = 0; i < pieces.size(); ++i)
        floor.packedBytes += packed[i].isEmpty() ? pieces[i].size() : packed[i].size();
    // The inflate floor works on every piece's stream, so that it measures something
    // even on data that does not compress.
    parallel([&](std::size_t i) {
        if (packed[i].isEmpty())
            packed[i] = codec.deflate(pieces[i], 2 * Piece);
    });
    floor.inflateAllSeconds = parallel([&](std::size_t i) {
        char out[Piece];
        if (!codec.inflate(packed[i], out))
            ++failures;
    });
    if (failures > 0)
        std::fprintf(stderr, "archive_bench: %d pieces did not inflate\n", int(failures));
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
Floor floorInChild(const QString& self, const QString& folder, const QString& codec)
{
    QProcess child;
    child.start(self, {QStringLiteral("--floor-of"), folder, codec});
    child.waitForFinished(-1);
    const QList<QByteArray> numbers = child.readAllStandardOutput().trimmed().split(' ');
    Floor floor;
    floor.deflateSeconds = numbers.value(0).toDouble();
    floor.inflateKeptSeconds = numbers.value(1).toDouble();
    floor.inflateAllSeconds = numbers.value(2).toDouble();
    floor.packedBytes = numbers.value(3).toLongLong();
    return floor;
}

void keepBest(Floor& kept, const Floor& again, int round)
{
    if (round == 0 || again.deflateSeconds < kept.deflateSeconds)
        kept.deflateSeconds = again.deflateSeconds;
    if (round == 0 || again.inflateKeptSeconds < kept.inflateKeptSeconds)
        kept.inflateKeptSeconds = again.inflateKeptSeconds;
    if (round == 0 || again.inflateAllSeconds < kept.inflateAllSeconds)
        kept.inflateAllSeconds = again.inflateAllSeconds;
    kept.packedBytes = again.packedBytes;
}

qint64 sizeOf(const QStringList& files)
{
    qint64 total = 0;
    for (const QString& f : files)
        total += QFileInfo(f).size();
    return total;
}

QString csvValue(const QVariant& value)
{
    QString text = value.typeId() == QMetaType::QByteArray ? QStringLiteral("<%1 bytes>").arg(value.toByteArray().size())
                                                           : value.toString();
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// Every table of dataFolder as Name.csv (a header line, then one line per record) and
// Name.txt (one "field: value" line per field), written again and again until the
// folder holds about targetBytes. Each pass numbers its lines on and takes the records
// in another order, so that a pass is not a copy of the one before (which gzip, with
// its 32 KiB window over the whole file, would find). Blobs appear as their size.
// False when no table opens.
bool exportTables(const QString& dataFolder, const QString& textFolder, qint64 targetBytes)
{
    QDir().mkpath(textFolder);
    zel::Session session;
    session.addPassword(zel::tablesPassword());
    struct Export {
        QString name;
        QByteArray header;
        std::vector<QByteArray> csv, text;   // per record
        qint64 bytes = 0;                    // of one pass
    };
    std::vector<Export> exports;
    for (const QFileInfo& info : QDir(dataFolder).entryInfoList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        try {
            zel::LocalTable table(session);
            table.setDatabaseName(dataFolder);
            table.setTableName(info.completeBaseName());
            table.setReadOnly(true);
            table.open();
            Export e;
            e.name = info.completeBaseName();
            const QList<zel::FieldDef> fields = table.fields();
            QStringList header{QStringLiteral("Line")};
            for (const zel::FieldDef& field : fields)
                header << field.name;
            e.header = header.join(QLatin1Char(',')).toUtf8() + "\r\n";
            for (table.first(); !table.eof(); table.next()) {
                QStringList line;
                QString text;
                for (const zel::FieldDef& field : fields) {
                    const QVariant value = table.fieldByName(field.name);
                    line << csvValue(value);
                    text += field.name + QStringLiteral(": ") + csvValue(value) + QStringLiteral("\r\n");
                }
                e.csv.push_back(',' + line.join(QLatin1Char(',')).toUtf8() + "\r\n");
                e.text.push_back(text.toUtf8() + "\r\n");
                e.bytes += e.csv.back().size() + e.text.back().size() + 40;
            }
            if (!e.csv.empty())
                exports.push_back(std::move(e));
        } catch (const zel::EngineError&) {
            // not a table of this installation: left out
        }
    }
    qint64 pass = 0;
    for (const Export& e : exports)
        pass += e.bytes;
    if (pass == 0)
        return false;
    std::mt19937 random(15);
    for (const Export& e : exports) {
        QFile csv(QDir(textFolder).filePath(e.name + QStringLiteral(".csv")));
        QFile text(QDir(textFolder).filePath(e.name + QStringLiteral(".txt")));
        if (!csv.open(QIODevice::WriteOnly) || !text.open(QIODevice::WriteOnly))
            return false;
        csv.write(e.header);
        // Each table keeps its share of the total.
        const qint64 share = std::max<qint64>(1, targetBytes * e.bytes / pass);
        std::vector<std::size_t> order(e.csv.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        qint64 line = 0;
        for (qint64 written = 0; written < share; written += e.bytes) {
            std::shuffle(order.begin(), order.end(), random);
            for (const std::size_t i : order) {
                ++line;
                csv.write(QByteArray::number(line) + e.csv[i]);
                text.write(e.name.toUtf8() + ", line " + QByteArray::number(line) + "\r\n" + e.text[i]);
            }
        }
    }
    return true;
}

struct Setup {
    QString zeltool;
    QString self;
    const QTemporaryDir* work = nullptr;
    int runs = 1;
    QString consoleRun; // the console's dialogs, when measured on this set
    double floorGoal = 1.2;   // backup / its floor
};

int measureSet(QTextStream& out, const Setup& setup, const QString& title, const QString& data)
{
    const QTemporaryDir& work = *setup.work;
    const QString zeltool = setup.zeltool;
    const int runs = setup.runs;
    const QStringList files = filesOf(data);
    const qint64 bytes = sizeOf(files);
    out << "\n" << title << ": " << files.size() << " files, " << bytes / (1024 * 1024) << " MB in " << data << '\n';
    out.flush();
    // Everything starts from the page cache.
    run(QStringList{QStringLiteral("cat")} + files);

    const QString archive = work.filePath(QStringLiteral("engine.bck"));
    const QString gz = work.filePath(QStringLiteral("gzip.gz"));
    const QString pgz = work.filePath(QStringLiteral("pigz.gz"));
    // Rounds: every program once per round, so that all see the same load;
    // each keeps its best round.
    Measure backup, gzip, pigz, restore, gunzip, pigzD, tarPigz, pigzTar, restoreOver;
    Floor zlibFloor, libdeflateFloor;
    // The console runs in the installation that holds the data folder.
    const QString installation = QFileInfo(data).absolutePath();
    const bool console = !setup.consoleRun.isEmpty() && QFileInfo(setup.consoleRun).isExecutable();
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
        keepBest(zlibFloor, floorInChild(setup.self, data, QStringLiteral("zlib")), round);
        keepBest(libdeflateFloor, floorInChild(setup.self, data, QStringLiteral("libdeflate")), round);
        if (!console)
            continue;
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
        const QString times = work.filePath(QStringLiteral("console.out"));
        const Measure m = synced([&] {
            return run({setup.consoleRun, installation, work.filePath(QStringLiteral("console"))}, times);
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
    QDir(work.filePath(QStringLiteral("untar"))).removeRecursively();
    QDir(work.filePath(QStringLiteral("restored"))).removeRecursively();
    for (const char* name : {"gunzip.out", "pigz.out"})
        QFile::remove(work.filePath(QLatin1String(name)));

    if (!backup.ok || !restore.ok || !gzip.ok || !pigz.ok || !gunzip.ok || !pigzD.ok) {
        out << "A program failed (engine backup " << backup.ok << ", restore " << restore.ok << ", gzip " << gzip.ok
            << ", pigz " << pigz.ok << ", gunzip " << gunzip.ok << ", pigz -d " << pigzD.ok << ")\n";
        return 1;
    }
    // The archive's chunks are deflated and inflated with libdeflate.
    const Floor& floor = libdeflateFloor;
    auto line = [&](const char* what, const Measure& m) {
        out << QStringLiteral("  %1 %2 s  %3 MB peak\n").arg(QLatin1String(what), -34).arg(m.seconds, 7, 'f', 2).arg(double(m.peakKb) / 1024, 6, 'f', 1);
    };
    auto seconds = [&](const QString& what, double value) {
        out << QStringLiteral("  %1 %2 s\n").arg(what, -34).arg(value, 7, 'f', 2);
    };
    auto percent = [&](qint64 size) { return QString::number(100.0 * double(size) / double(std::max<qint64>(bytes, 1)), 'f', 1); };
    out << "Backup (archive " << percent(QFileInfo(archive).size()) << "% of the data; gzip " << percent(QFileInfo(gz).size())
        << "%, pigz " << percent(QFileInfo(pgz).size()) << "%; pieces at level 9: zlib " << percent(zlibFloor.packedBytes)
        << "%, libdeflate " << percent(libdeflateFloor.packedBytes) << "%):\n";
    line("zeltool backup --level max", backup);
    line("gzip -9", gzip);
    line("pigz -9 -p 2", pigz);
    // The engine inflates every chunk it deflated before writing it.
    const double backupFloor = floor.deflateSeconds + floor.inflateKeptSeconds;
    seconds(QStringLiteral("floor: deflate+inflate"), backupFloor);
    seconds(QStringLiteral("  deflate, libdeflate 9"), floor.deflateSeconds);
    seconds(QStringLiteral("  deflate, zlib 9"), zlibFloor.deflateSeconds);
    out << "Restore:\n";
    line("zeltool restore", restore);
    line("gunzip", gunzip);
    line("pigz -d", pigzD);
    seconds(QStringLiteral("floor: inflate, libdeflate"), floor.inflateAllSeconds);
    seconds(QStringLiteral("  inflate, zlib"), zlibFloor.inflateAllSeconds);
    auto ratio = [&](const char* what, double a, double b, double goal) {
        out << QStringLiteral("  %1 %2  (goal %3 %4)\n")
                   .arg(QLatin1String(what), -40)
                   .arg(b > 0.0005 ? QString::number(a / b, 'f', 2) : QStringLiteral("n/a"), 6)
                   .arg(goal > 0 ? QStringLiteral("<=") : QString())
                   .arg(goal > 0 ? QString::number(goal) : QStringLiteral("none"));
    };
    out << "Ratios (engine time / peer time):\n";
    ratio("backup / pigz -9 -p 2", backup.seconds, pigz.seconds, 0.5);
    ratio("backup / gzip -9", backup.seconds, gzip.seconds, 0);
    ratio("backup / deflate+inflate floor", backup.seconds, backupFloor, setup.floorGoal);
    ratio("backup / deflate floor", backup.seconds, floor.deflateSeconds, 0);
    ratio("restore / inflate floor", restore.seconds, floor.inflateAllSeconds, 0);
    ratio("restore / gunzip", restore.seconds, gunzip.seconds, 0.45);
    ratio("restore / pigz -d", restore.seconds, pigzD.seconds, 0);
    ratio("deflate floor: libdeflate / zlib", floor.deflateSeconds, zlibFloor.deflateSeconds, 0);
    ratio("inflate floor: libdeflate / zlib", floor.inflateAllSeconds, zlibFloor.inflateAllSeconds, 0);
    out << "Peak memory: backup " << backup.peakKb / 1024 << " MB, restore " << restore.peakKb / 1024
        << " MB (goal < 64 MB)\n";
    // Comparable between sizes: the time per GB should not grow with the data.
    const double gigabytes = double(std::max<qint64>(bytes, 1)) / (1024.0 * 1024 * 1024);
    out << "Per GB of data: backup " << QString::number(backup.seconds / gigabytes, 'f', 2) << " s, restore "
        << QString::number(restore.seconds / gigabytes, 'f', 2) << " s, deflate+inflate floor "
        << QString::number(backupFloor / gigabytes, 'f', 2) << " s\n";
    if (!setup.consoleRun.isEmpty()) {
        out << "Console (dialogs, from OK to the success message):\n";
        if (consoleBackup < 0 || consoleRestore < 0) {
            out << "  not measured (" << (console ? "console_backup_run failed" : "console_backup_run not built") << ")\n";
        } else {
            seconds(QStringLiteral("make-backup dialog"), consoleBackup);
            seconds(QStringLiteral("restore dialog"), consoleRestore);
            line("zeltool restore over the data", restoreOver);
            line("tar | pigz -9 -p 2", tarPigz);
            line("pigz -d | tar -x", pigzTar);
            ratio("console backup / zeltool backup", consoleBackup, backup.seconds, 1.1);
            ratio("console restore / zeltool restore over", consoleRestore, restoreOver.seconds, 1.1);
            ratio("console backup / tar | pigz -9 -p 2", consoleBackup, tarPigz.seconds, 0);
            ratio("console restore / pigz -d | tar -x", consoleRestore, pigzTar.seconds, 0);
        }
    }
    out.flush();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    auto option = [&](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        if (at < 0 || at + 1 >= args.size())
            return fallback;
        const int value = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
        return value;
    };
    const int runs = option("--runs", 1);
    const int sizeMb = option("--size", DefaultSizeMb);
    const int textMb = option("--text-mb", sizeMb);
    if (args.size() == 3 && args[0] == QLatin1String("--export")) {
        return exportTables(args[1], args[2], qint64(textMb) * 1024 * 1024) ? 0 : 1;
    }
    if (args.size() == 3 && args[0] == QLatin1String("--floor-of")) {
        const Floor floor = floorOf(filesOf(args[1]), args[2] == QLatin1String("zlib") ? zlibCodec() : libdeflateCodec());
        out << floor.deflateSeconds << ' ' << floor.inflateKeptSeconds << ' ' << floor.inflateAllSeconds << ' '
            << floor.packedBytes << '\n';
        return 0;
    }
    // zeltool is in the build's bin folder, beside this program's folder.
    QString zeltool = QDir(app.applicationDirPath()).filePath(QStringLiteral("../bin/zeltool"));
    if (!QFileInfo(zeltool).isExecutable())
        zeltool = QDir(app.applicationDirPath()).filePath(QStringLiteral("zeltool"));
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("zel-archive-bench-XXXXXX")));
    QString data = args.value(0);
    if (data.isEmpty()) {
        out << "Laying out the demo installation (zeltool demo --size " << sizeMb << ")...\n";
        out.flush();
        if (!run({zeltool, QStringLiteral("demo"), work.filePath(QStringLiteral("demo")), QStringLiteral("--size"),
                  QString::number(sizeMb)})
                 .ok) {
            out << "zeltool demo failed\n";
            return 1;
        }
        data = work.filePath(QStringLiteral("demo/Datos"));
    }
    QString text = args.value(1);
    if (text.isEmpty()) {
        // The records come from a demo of the default size whatever the size asked
        // for: a larger demo has other proportions of tables (more documents), so
        // its text would be other data, and the time per GB not comparable.
        QString source = data;
        if (args.value(0).isEmpty() && sizeMb != DefaultSizeMb) {
            source = work.filePath(QStringLiteral("text-source"));
            if (!run({zeltool, QStringLiteral("demo"), source, QStringLiteral("--size"), QString::number(DefaultSizeMb)}).ok) {
                out << "zeltool demo failed\n";
                return 1;
            }
            source = QDir(source).filePath(QStringLiteral("Datos"));
        }
        text = work.filePath(QStringLiteral("exports"));
        out << "Exporting the tables as CSV and plain text (about " << textMb << " MB)...\n";
        out.flush();
        // In a child: the tables' records must not swell this process (see floorInChild).
        if (QProcess::execute(app.applicationFilePath(), {QStringLiteral("--export"), source, text, QStringLiteral("--text-mb"),
                                                          QString::number(textMb)})
            != 0) {
            out << "No table of " << data << " could be exported\n";
            text.clear();
        }
    }
    Setup setup{zeltool, app.applicationFilePath(), &work, runs, {}};
    // The console's dialogs are measured on the installation's own table files.
    setup.consoleRun =
        QDir(app.applicationDirPath()).filePath(QStringLiteral("../bench-programs/console_backup_run"));
    int failed = measureSet(out, setup, QStringLiteral("Table files (encrypted: incompressible)"), data);
    setup.consoleRun.clear();
    // Where the chunks compress, the floor is nearly all of the work.
    setup.floorGoal = 1.1;
    if (!text.isEmpty())
        failed |= measureSet(out, setup, QStringLiteral("Text and CSV exports (compressible)"), text);
    return failed;
}
