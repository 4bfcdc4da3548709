// zeltool restore ARCHIVE DESTDIR: restores every file of an archive into a
// folder. Further volumes are asked for on a terminal; elsewhere they must be
// beside the first one.
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveFormat.h"
#include "tools/zeltool/ArchiveConsole.h"

#include <QFileInfo>
#include <QTextStream>

#include <map>
#include <stdexcept>

int runRestore(const QStringList& args)
{
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ARCHIVE"), QStringLiteral("the archive's first volume"));
    parser.addPositionalArgument(QStringLiteral("DESTDIR"), QStringLiteral("the folder to restore into"));
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QStringLiteral("all, nooverwrite, newer, existing or existingnewer (default all)"),
                                  QStringLiteral("MODE"), QStringLiteral("all"));
    const QCommandLineOption fullPath(QStringLiteral("full-path"), QStringLiteral("rebuild the stored folders"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("decipher the chunks with this key"),
                                 QStringLiteral("K"));
    parser.addOptions({mode, fullPath, key});
    if (!parser.parse(QStringList{QStringLiteral("zeltool restore")} + args) || parser.positionalArguments().size() != 2) {
        err << (parser.errorText().isEmpty() ? QStringLiteral("an archive and a folder are needed") : parser.errorText())
            << '\n'
            << "usage: zeltool restore ARCHIVE DESTDIR [--mode all|nooverwrite|newer|existing|existingnewer]"
               " [--full-path] [--key K]\n";
        return 2;
    }
    static const std::map<QString, TRestoreMode> modes = {
        {QStringLiteral("all"), rmAll},           {QStringLiteral("nooverwrite"), rmNoOverwrite},
        {QStringLiteral("newer"), rmNewer},       {QStringLiteral("existing"), rmExisting},
        {QStringLiteral("existingnewer"), rmExistingNewer}};
    const auto chosen = modes.find(parser.value(mode));
    if (chosen == modes.end()) {
        err << "zeltool restore: the mode must be all, nooverwrite, newer, existing or existingnewer\n";
        return 2;
    }
    const auto keyText = zel::tool::keyOption(parser, key, QStringLiteral("restore"));
    if (!keyText)
        return 2;
    const QString archive = parser.positionalArguments().at(0);
    const QString folder = parser.positionalArguments().at(1);
    if (!QFileInfo::exists(archive)) {
        err << "zeltool restore: the archive " << archive << " does not exist\n";
        return 1;
    }

    TBackupFile engine;
    engine.setRestoreMode(chosen->second);
    engine.setRestoreFullPath(parser.isSet(fullPath));
    try {
        engine.setArchiveKey(*keyText);
    } catch (const std::invalid_argument& error) {
        err << "zeltool restore: " << error.what() << '\n';
        return 2;
    }
    zel::tool::ConsoleEvents console(engine, QStringLiteral("restore"));
    // The engine looks for volume n beside the one before it, as we do here.
    QString volume = archive;
    engine.setOnNeedDisk([&](QObject*, quint16 disk, bool& go) {
        volume = zel::archive::volumePath(volume, zel::archive::volumeDigits(disk));
        if (zel::tool::canAsk()) {
            go = zel::tool::askForDiskOnTerminal(disk);
        } else if (!QFileInfo::exists(volume)) {
            QTextStream(stderr) << "zeltool restore: the volume " << volume << " is missing\n";
            go = false;
        }
    });
    bool done = false;
    try {
        done = engine.Restore(archive, folder);
    } catch (const std::exception& error) {
        return zel::tool::reportRaised(QStringLiteral("restore"), error);
    }
    if (!done) {
        if (engine.ErrorCode() == 0)
            err << "zeltool restore: stopped before the end; the files restored so far stay\n";
        else if (engine.ErrorCode() == TBackupFile::ErrCompression && !engine.ArchiveKey().isEmpty())
            err << "zeltool restore: the data does not inflate: the key is wrong or the archive is damaged\n";
        return 1;
    }
    QTextStream(stdout) << "zeltool restore: " << engine.FilesDone() << " files restored into " << folder << '\n';
    return 0;
}
