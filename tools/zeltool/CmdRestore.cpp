// zeltool restore ARCHIVE DESTDIR: restores every file of an archive into a
// folder. Further volumes are asked for on a terminal; elsewhere they must be
// beside the first one.
#include "tools/zeltool/CommandError.h"
#include "tools/zeltool/Commands.h"

#include "archive/ArchiveFormat.h"
#include "tools/zeltool/ArchiveConsole.h"

#include <QFileInfo>
#include <QTextStream>

#include <map>

namespace {

struct RestoreOptions {
    QCommandLineOption mode{QStringLiteral("mode"),
                            QStringLiteral("all, nooverwrite, newer, existing or existingnewer (default all)"),
                            QStringLiteral("MODE"), QStringLiteral("all")};
    QCommandLineOption fullPath{QStringLiteral("full-path"), QStringLiteral("rebuild the stored folders")};
    QCommandLineOption key = zel::tool::keyOption(QStringLiteral("decipher the chunks with this key"));

    QList<QCommandLineOption> all() const { return {mode, fullPath, key}; }
};

int restore(const zeltool::CommandLine& line, const RestoreOptions& options)
{
    // Built once on first call. The lookup is exact and case-sensitive, so "All" or "NEWER" is
    // rejected as a usage error.
    static const std::map<QString, TRestoreMode> modes = {
        {QStringLiteral("all"), rmAll},           {QStringLiteral("nooverwrite"), rmNoOverwrite},
        {QStringLiteral("newer"), rmNewer},       {QStringLiteral("existing"), rmExisting},
        {QStringLiteral("existingnewer"), rmExistingNewer}};
    const auto chosen = modes.find(line.value(options.mode));
    // A bad mode is rejected before the key is read or the archive is checked.
    if (chosen == modes.end())
        throw zeltool::UsageError(
            QStringLiteral("the mode must be all, nooverwrite, newer, existing or existingnewer"));
    const QString key = zel::tool::keyValue(line, options.key);
    const QString archive = line.arguments().at(0);
    const QString folder = line.arguments().at(1);
    if (!QFileInfo::exists(archive))
        throw zeltool::CommandError(zeltool::kFailure, QStringLiteral("the archive %1 does not exist").arg(archive));

    TBackupFile engine;
    engine.setRestoreMode(chosen->second);
    engine.setRestoreFullPath(line.isSet(options.fullPath));
    engine.setArchiveKey(key);
    zel::tool::ConsoleEvents console(engine, QStringLiteral("restore"));
    // The engine looks for volume n beside the one before it, as we do here.
    QString volume = archive;
    // go is set to false only in the branches below. When the volume exists and no terminal is
    // available, go is left as the engine passed it.
    engine.setOnNeedDisk([&](QObject*, quint16 disk, bool& go) {
        volume = zel::archive::volumePath(volume, zel::archive::volumeDigits(disk));
        // On a terminal, the user's answer decides, and the computed path is not checked for
        // existence here.
        if (zel::tool::canAsk()) {
            go = zel::tool::askForDiskOnTerminal(disk);
        } else if (!QFileInfo::exists(volume)) {
            zeltool::warn(QStringLiteral("restore"), QStringLiteral("the volume %1 is missing").arg(volume));
            go = false;
        }
    });
    // Restore returns false on failure. Files already written are not removed, as the added
    // failure text tells the user.
    if (!engine.Restore(archive, folder)) {
        QStringList failures = zel::tool::engineFailures(
            engine, console, QStringLiteral("stopped before the end; the files restored so far stay"));
        // A compression error while a key is given points to a wrong key or a damaged archive, so
        // that hint is added to the engine's own failures.
        if (engine.ErrorCode() == TBackupFile::ErrCompression && !key.isEmpty())
            failures.append(QStringLiteral("the data does not inflate: the key is wrong or the archive is damaged"));
        throw zeltool::CommandError(zeltool::kFailure, failures);
    }
    // FilesDone is read after a successful Restore, so it counts the files this run restored.
    QTextStream(stdout) << "zeltool restore: " << engine.FilesDone() << " files restored into " << folder << '\n';
    return zeltool::kSuccess;
}

} // namespace

namespace zeltool {

Command restoreCommand()
{
    const RestoreOptions options;
    return {QStringLiteral("restore"),
            QStringLiteral("restore ARCHIVE DESTDIR [--mode all|nooverwrite|newer|existing|existingnewer] "
                           "[--full-path] [--key K]"),
            QStringLiteral("Restores every file of an archive into a folder. Further volumes are asked for on a "
                           "terminal; elsewhere they must lie beside the first one."),
            options.all(),
            2,
            2,
            QStringLiteral("an archive and a folder are needed"),
            [=](const CommandLine& line) { return restore(line, options); }};
}

} // namespace zeltool
