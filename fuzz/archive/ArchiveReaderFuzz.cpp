// Fuzz target of the archive readers: Restore (skipping every file, or into a
// scratch folder), GetArchiveInfo (the file-ID list into memory) and the
// verifier. The input either is an archive itself or, more usefully, a list
// of changes to one of two valid archives: one written by the engine (file-ID
// list, compressed and stored chunks) and one of the older section kind.
//
// Run longer with libFuzzer: make fuzz FUZZ_SECONDS=600

#include "archive/ArchiveError.h"
#include "archive/ArchiveFormat.h"
#include "archive/ArchiveVerifier.h"
#include "archive/BackupFile.h"
#include "archive/EngineHooks.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QByteArray int32(qint32 v)
{
    QByteArray b;
    zel::archive::appendInt32(b, v);
    return b;
}

QByteArray text32(const QByteArray& text)
{
    return int32(qint32(text.size())) + text;
}

QString scratchRoot()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

struct Fixture {
    QTemporaryDir dir{scratchRoot() + QStringLiteral("/zel-fuzz-XXXXXX")};
    QByteArray written;   // made by the engine
    QByteArray older;     // hand-made, older section kind

    Fixture()
    {
        zel::archive::installEngineHooks({[](const QString&) { return false; }, [](const QString&) {}, {}});
        const QString source = dir.filePath(QStringLiteral("src"));
        QDir().mkpath(source);
        auto write = [&](const char* name, const QByteArray& bytes) {
            QFile f(source + u'/' + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        };
        QByteArray text;
        while (text.size() < 20000)
            text += "empleado contrato nomina ";
        QByteArray noise(700, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) ^ (i >> 3));
        write("BdText.dat", text);
        write("BdNoise.dat", noise);
        write("BdEmpty.dat", QByteArray());
        QBuffer buffer(&written);
        buffer.open(QIODevice::WriteOnly);
        TBackupFile engine;
        engine.setTargetStream(&buffer);
        engine.setSaveFileID(true);
        engine.setCompressionLevel(clMax);
        engine.Backup({source + QStringLiteral("/*")}, QString(zel::archive::StreamName));

        const QByteArray stored = QByteArray("\x80", 1) + "older ";
        const QByteArray packed("\x00\x2c\x00" "ab\x00\x25\x00\x80\x00\x00\x01q", 13);
        const QByteArray blocks = int32(qint32(stored.size())) + stored + int32(qint32(packed.size())) + packed;
        older = text32("T") + int32(40) + int32(2) + text32("c:\\datos\\bdold.dat") + int32(0x48ED5000)
                + QByteArray("ECS", 4) + int32(qint32(blocks.size())) + blocks + text32("c:\\x\\..\\bd2.dat")
                + int32(0x48ED5000) + QByteArray("EC2", 4) + int32(-3) + "new" + int32(0) + int32(0);
    }
};

Fixture& fixture()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Fixture f;
    return f;
}

// The archive to read: the input's bytes, or a seed archive with the input's
// changes (pairs of a 16-bit offset and a byte to xor), cut short when the
// input's length is odd.
QByteArray archiveFor(const uint8_t* data, size_t size)
{
    const uint8_t control = data[0];
    if (control & 0x80)
        return QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray archive = (control & 1) ? fixture().older : fixture().written;
    size_t i = 1;
    for (; i + 3 <= size; i += 3) {
        const qsizetype at = qsizetype((data[i] | data[i + 1] << 8) % archive.size());
        archive[at] = char(archive[at] ^ data[i + 2]);
    }
    if (size % 2 == 0 && i < size)
        archive.truncate(qsizetype(data[i]) * archive.size() / 256);
    return archive;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Fixture& f = fixture();
    const QByteArray archive = archiveFor(data, size);
    QBuffer buffer;
    buffer.setData(archive);
    buffer.open(QIODevice::ReadOnly);

    TBackupFile engine;
    engine.setSourceStream(&buffer);
    engine.setThreadCount(1 + (data[0] >> 4 & 1));
    engine.setOnError([](QObject*, int, const QString&) {});
    const QString dest = f.dir.filePath(QStringLiteral("out/"));
    switch (data[0] >> 1 & 3) {
    case 0: // skip every file
    case 3: // restore into the scratch folder
        engine.setRestoreFullPath(data[0] & 0x20);
        engine.setOnRestoreFile([&](QObject*, QString& target, qint32, bool& doRestore) {
            if (!target.startsWith(dest))
                std::abort();   // a stored name escaped the destination
            doRestore = (data[0] >> 1 & 3) == 3;
        });
        try {
            engine.Restore(QString(zel::archive::StreamName), dest);
        } catch (const zel::archive::ArchiveError&) {
        }
        QDir(dest).removeRecursively();
        break;
    case 1: {
        QByteArray title;
        QStringList ids;
        engine.GetArchiveInfo(QString(zel::archive::StreamName), &ids, title);
        break;
    }
    case 2: {
        zel::archive::ArchiveVerifier verifier(&buffer);
        verifier.setInflate(true);
        verifier.run();
        break;
    }
    }
    return 0;
}
