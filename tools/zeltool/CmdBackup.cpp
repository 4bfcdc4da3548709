// zeltool backup ARCHIVE MASK...: writes a backup archive of the files the
// masks name. Further volumes follow without asking unless on a terminal.
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveFormat.h"
#include "tools/zeltool/ArchiveConsole.h"

#include <QTextStream>

#include <map>
#include <stdexcept>

int runBackup(const QStringList& args)
{
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ARCHIVE"), QStringLiteral("the archive to write"));
    parser.addPositionalArgument(QStringLiteral("MASK"), QStringLiteral("files to store (wildcards; \" /s\" for sub-folders)"));
    const QCommandLineOption level(QStringLiteral("level"), QStringLiteral("fastest, none, default or max (default max)"),
                                   QStringLiteral("LEVEL"), QStringLiteral("max"));
    const QCommandLineOption maxSize(QStringLiteral("max-size"), QStringLiteral("volume size in bytes (0: one file)"),
                                     QStringLiteral("BYTES"), QStringLiteral("0"));
    const QCommandLineOption titleHex(QStringLiteral("title-hex"), QStringLiteral("the title's bytes in hexadecimal"),
                                      QStringLiteral("HEX"));
    const QCommandLineOption fileId(QStringLiteral("file-id"), QStringLiteral("store the file-ID list"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("encipher the chunks with this key"),
                                 QStringLiteral("K"));
    parser.addOptions({level, maxSize, titleHex, fileId, key});
    if (!parser.parse(QStringList{QStringLiteral("zeltool backup")} + args) || parser.positionalArguments().size() < 2) {
        err << (parser.errorText().isEmpty() ? QStringLiteral("an archive and at least one mask are needed")
                                             : parser.errorText())
            << '\n'
            << "usage: zeltool backup ARCHIVE MASK... [--level fastest|none|default|max] [--max-size BYTES]"
               " [--title-hex HEX] [--file-id] [--key K]\n";
        return 2;
    }
    static const std::map<QString, TCompressionLevel> levels = {{QStringLiteral("fastest"), clFastest},
                                                                 {QStringLiteral("none"), clNone},
                                                                 {QStringLiteral("default"), clDefault},
                                                                 {QStringLiteral("max"), clMax}};
    const auto chosen = levels.find(parser.value(level));
    bool sizeOk = false;
    const qint64 size = parser.value(maxSize).toLongLong(&sizeOk);
    const QByteArray title = QByteArray::fromHex(parser.value(titleHex).toLatin1());
    const auto keyText = zel::tool::keyOption(parser, key, QStringLiteral("backup"));
    if (chosen == levels.end()) {
        err << "zeltool backup: the level must be fastest, none, default or max\n";
        return 2;
    }
    if (!sizeOk || size < 0 || size > 0x7FFFFFFF || (size > 0 && size < zel::archive::MinimumMaxSize)) {
        err << "zeltool backup: the volume size must be 0 or from " << zel::archive::MinimumMaxSize
            << " to 2147483647 bytes\n";
        return 2;
    }
    if (title.toHex().compare(parser.value(titleHex).toLatin1(), Qt::CaseInsensitive) != 0) {
        err << "zeltool backup: the title must be hexadecimal digits, two per byte\n";
        return 2;
    }
    if (!keyText)
        return 2;

    const QStringList positional = parser.positionalArguments();
    TBackupFile engine;
    engine.setCompressionLevel(chosen->second);
    engine.setMaxSize(int(size));
    engine.setBackupTitle(title);
    engine.setSaveFileID(parser.isSet(fileId));
    try {
        engine.setArchiveKey(*keyText);
    } catch (const std::invalid_argument& error) {
        err << "zeltool backup: " << error.what() << '\n';
        return 2;
    }
    zel::tool::ConsoleEvents console(engine, QStringLiteral("backup"));
    engine.setOnNeedDisk([](QObject*, quint16 disk, bool& go) {
        if (zel::tool::canAsk())
            go = zel::tool::askForDiskOnTerminal(disk);
    });
    bool done = false;
    try {
        done = engine.Backup(positional.mid(1), positional.first());
    } catch (const std::exception& error) {
        return zel::tool::reportRaised(QStringLiteral("backup"), error);
    }
    if (!done) {
        if (engine.ErrorCode() == 0)
            err << "zeltool backup: cancelled; no archive was written\n";
        return 1;
    }
    QTextStream(stdout) << "zeltool backup: " << engine.FilesDone() << " files, " << engine.TotalSize()
                        << " bytes stored in " << positional.first() << '\n';
    return 0;
}
