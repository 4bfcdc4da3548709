// zeltool backup ARCHIVE MASK...: writes a backup archive of the files the
// masks name. Further volumes follow without asking unless on a terminal.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveFormat.h"
#include "tools/zeltool/ArchiveConsole.h"

#include <QTextStream>

#include <map>

namespace {

// The options are built once in backupCommand and copied into its handler, so backup reads its
// values through the same option objects the command line was parsed with.
struct BackupOptions {
    QCommandLineOption level{QStringLiteral("level"), QStringLiteral("fastest, none, default or max (default max)"),
                             QStringLiteral("LEVEL"), QStringLiteral("max")};
    QCommandLineOption maxSize{QStringLiteral("max-size"), QStringLiteral("volume size in bytes (0: one file)"),
                               QStringLiteral("BYTES"), QStringLiteral("0")};
    QCommandLineOption titleHex{QStringLiteral("title-hex"), QStringLiteral("the title's bytes in hexadecimal"),
                                QStringLiteral("HEX")};
    QCommandLineOption fileId{QStringLiteral("file-id"), QStringLiteral("store the file-ID list")};
    QCommandLineOption key = zel::tool::keyOption(QStringLiteral("encipher the chunks with this key"));

    QList<QCommandLineOption> all() const { return {level, maxSize, titleHex, fileId, key}; }
};

int backup(const zeltool::CommandLine& line, const BackupOptions& options)
{
    // The level name must match a key exactly, because the map compares QStrings case-sensitively:
    // "Max" is a usage error. With no --level, the option's default "max" is looked up.
    static const std::map<QString, TCompressionLevel> levels = {{QStringLiteral("fastest"), clFastest},
                                                                 {QStringLiteral("none"), clNone},
                                                                 {QStringLiteral("default"), clDefault},
                                                                 {QStringLiteral("max"), clMax}};
    const auto chosen = levels.find(line.value(options.level));
    if (chosen == levels.end())
        throw zeltool::UsageError(QStringLiteral("the level must be fastest, none, default or max"));
    bool sizeOk = false;
    const qint64 size = line.value(options.maxSize).toLongLong(&sizeOk);
    // Rejects text that is not a whole number, negative sizes and sizes beyond int range, since
    // setMaxSize takes an int. Also rejects any size from 1 up to MinimumMaxSize less one; 0 keeps
    // the archive in one file.
    if (!sizeOk || size < 0 || size > 0x7FFFFFFF || (size > 0 && size < zel::archive::MinimumMaxSize))
        throw zeltool::UsageError(QStringLiteral("the volume size must be 0 or from %1 to 2147483647 bytes")
                                      .arg(zel::archive::MinimumMaxSize));
    const QByteArray title = QByteArray::fromHex(line.value(options.titleHex).toLatin1());
    // fromHex skips what is not a hex digit, so the title is encoded again and compared with the
    // given text. "4a42" gives two bytes and matches; "4g" or an odd count such as "abc" cannot
    // match, because toHex always writes two digits per byte.
    if (title.toHex().compare(line.value(options.titleHex).toLatin1(), Qt::CaseInsensitive) != 0)
        throw zeltool::UsageError(QStringLiteral("the title must be hexadecimal digits, two per byte"));
    const QString key = zel::tool::keyValue(line, options.key);

    // The command takes at least two arguments, so the first is the archive and mid(1) holds at
    // least one mask.
    const QStringList& positional = line.arguments();
    TBackupFile engine;
    engine.setCompressionLevel(chosen->second);
    engine.setMaxSize(int(size));
    engine.setBackupTitle(title);
    engine.setSaveFileID(line.isSet(options.fileId));
    engine.setArchiveKey(key);
    zel::tool::ConsoleEvents console(engine, QStringLiteral("backup"));
    // Away from a terminal, go is left as the engine passed it, so further volumes follow without
    // a prompt.
    engine.setOnNeedDisk([](QObject*, quint16 disk, bool& go) {
        if (zel::tool::canAsk())
            go = zel::tool::askForDiskOnTerminal(disk);
    });
    // On failure, engineFailures gathers the message from the engine and the console, and is also
    // given the text for a cancelled run.
    if (!engine.Backup(positional.mid(1), positional.first()))
        throw zeltool::CommandError(zeltool::kFailure,
                                    zel::tool::engineFailures(engine, console,
                                                              QStringLiteral("cancelled; no archive was written")));
    QTextStream(stdout) << "zeltool backup: " << engine.FilesDone() << " files, " << engine.TotalSize()
                        << " bytes stored in " << positional.first() << '\n';
    return zeltool::kSuccess;
}

} // namespace

namespace zeltool {

Command backupCommand()
{
    const BackupOptions options;
    return {QStringLiteral("backup"),
            QStringLiteral("backup ARCHIVE MASK... [--level fastest|none|default|max] [--max-size BYTES] "
                           "[--title-hex HEX] [--file-id] [--key K]"),
            QStringLiteral("Writes a backup archive of the files the masks name (wildcards; \" /s\" after a mask "
                           "takes its sub-folders too)."),
            options.all(),
            2,
            kAnyNumber,
            QStringLiteral("an archive and at least one mask are needed"),
            [=](const CommandLine& line) { return backup(line, options); }};
}

} // namespace zeltool
