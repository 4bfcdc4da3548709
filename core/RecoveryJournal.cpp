/*
 * Keeps a data folder recoverable while an operation replaces its files. Before each file changes,
 * its original is linked or copied into a keep folder, and a journal there records the folder's
 * earlier file list, the originals kept and the current step. RecoveryJournal takes an exclusive
 * flock on the data folder and recovers older journals first; then begin, keep and step rewrite
 * the journal as the operation goes on. finish marks the journal finishing and discards the
 * originals, while undo, or the destructor, deletes new files and puts originals back.
 * recoverInterrupted runs the same recovery at start-up: a finishing journal is completed, a
 * replacing one is undone, and a failed undo has its folder moved aside. All file changes go
 * through JournalFiles.
 */
#include "core/RecoveryJournal.h"

#include "core/AtomicFile.h"
#include "core/CrashPoints.h"
#include "core/FileError.h"
#include "core/JournalFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zel {

namespace {

using namespace journal;

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool exists(const QString& path)
{
    struct stat s {};
    // lstat does not follow links, so a symbolic link counts as present even when its target is
    // gone.
    return ::lstat(nativePath(path).constData(), &s) == 0;
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool sameFolder(const QString& a, const QString& b)
{
    // The cheap textual comparison runs first. Canonical paths then resolve links; an empty
    // canonical path means a missing folder, which never matches.
    if (cleanAbsolute(a) == cleanAbsolute(b))
        return true;
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(b).canonicalFilePath();
}

bool inside(const QString& path, const QString& folder)
{
    const QString p = cleanAbsolute(path);
    const QString f = cleanAbsolute(folder);
    // The added slash keeps "/tmp/ab" from counting as inside "/tmp/a".
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

// The files of a folder, hidden ones too, without folders.
QStringList listFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// True when both paths hold the same bytes (or are the same file).
bool sameContents(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    if (::stat(nativePath(a).constData(), &sa) != 0 || ::stat(nativePath(b).constData(), &sb) != 0)
        return false;
    // Two names for one inode are the same file, so no bytes need to be read.
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (sa.st_size != sb.st_size)
        return false;
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray da = fa.read(kChunk);
        // An empty read before the end counts as a difference, which also ends the loop on a read
        // error.
        if (da.isEmpty() || da != fb.read(kChunk))
            return false;
    }
    // b must end where a did, so bytes added to b after the stat still count as a difference.
    return fb.atEnd();
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    // stat follows links; a missing path on either side gives false.
    return ::stat(nativePath(a).constData(), &sa) == 0 && ::stat(nativePath(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Copies from into a new file to (which must not exist), synced; errno on failure.
int copyNew(const QString& from, const QString& to)
{
    const int in = ::open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat s {};
    ::fstat(in, &s);
    // O_EXCL makes the open fail rather than overwrite an existing file. The new file takes the
    // source's permission bits.
    const int out = ::open(nativePath(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, s.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried; a read of 0 is the end of the file.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write that reports 0 bytes would loop forever, so it is turned into EIO.
                error = put < 0 ? errno : EIO;
                break;
            }
            done += put;
        }
        if (error)
            break;
    }
    // fsync runs before close so the copy's bytes are on disk when the caller records it. Of
    // several failures, the first errno is kept.
    if (!error && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    // A failed copy is removed, so to is either complete or absent.
    if (error)
        ::unlink(nativePath(to).constData());
    return error;
}

// A file beside path for what takes its place in one step.
QString besidePath(const QString& path, const char* suffix)
{
    const QFileInfo info(path);
    // For example, "/d/a.dat" with ".zel~" gives "/d/.a.dat.zel~", a hidden file in the same
    // folder, so the rename below stays within one file system.
    return QDir(info.absolutePath()).filePath(QLatin1Char('.') + info.fileName() + QLatin1String(suffix));
}

// Makes to hold the bytes of from in one step: a hard link to it, else a copy.
bool linkOrCopyInPlace(const QString& from, const QString& to)
{
    const QString temporary = besidePath(to, ".zel~");
    const QByteArray tmp = nativePath(temporary);
    ::unlink(tmp.constData());
    // A hard link shares the inode and copies nothing. When linking fails, for example across file
    // systems, the bytes are copied instead.
    if (::link(nativePath(from).constData(), tmp.constData()) != 0) {
        if (const int error = copyNew(from, temporary)) {
            errno = error;
            return false;
        }
    }
    // rename swaps in the temporary in one step, so to holds either its old bytes or the new ones,
    // never a mix. errno is kept across the cleanup unlink for the caller.
    if (::rename(tmp.constData(), nativePath(to).constData()) != 0) {
        const int error = errno;
        ::unlink(tmp.constData());
        errno = error;
        return false;
    }
    syncFolder(folderOf(to));
    return true;
}

// The lock of a data folder held while an operation changes its files.
class FolderLock {
public:
    FolderLock() = default;
    // The folder itself is opened and locked with a non-blocking exclusive flock, which lasts
    // until the descriptor is closed.
    explicit FolderLock(const QString& folder)
    {
        fd_ = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Only EWOULDBLOCK, meaning another holder has the lock, makes busy true. A folder that
        // cannot be opened or locked for another reason is left unlocked and not busy.
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks leaves the folder unguarded rather than unusable.
            busy_ = errno == EWOULDBLOCK;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), busy_(other.busy_) {}
    // Swapping hands the old descriptor to other, whose destructor closes it. For example, in
    // "lock = FolderLock(folder)" the lock just taken moves into lock, and the temporary closes
    // the previous one.
    FolderLock& operator=(FolderLock&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        busy_ = other.busy_;
        return *this;
    }
    bool busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

QString stopped(const JournalData& data)
{
    // The text completes a sentence such as "The X that stopped while replacing a.dat".
    return data.running.isEmpty() ? QStringLiteral("before it finished") : QStringLiteral("while ") + data.running;
}

// Deletes what appeared in the data folder and puts every original back.
UndoResult undoFiles(const QString& folder, const JournalData& data, JournalFiles& files)
{
    // Works in three passes, and the first only checks. A missing copy is excused for the pending
    // file, whose keep may never have run.
    UndoResult result;
    const QDir datos(data.dataFolder);
    // Without every original nothing is touched.
    for (const Kept& k : data.kept) {
        const QString copy = QDir(folder).filePath(k.copy);
        if (!exists(copy) && k.name != data.pending) {
            result.problems.append(QStringLiteral("the original of \"%1\" is missing from \"%2\"")
                                       .arg(shown(datos.filePath(k.name)), shown(folder)));
            result.notPutBack.append({datos.filePath(k.name), copy});
        }
    }
    if (!result.problems.isEmpty())
        return result;
    // Every file absent from the earlier listing is one the operation created, so it is deleted;
    // files that existed before stay for the put-back pass.
    for (const QString& name : listFiles(data.dataFolder)) {
        if (data.before.contains(name))
            continue;
        if (!files.remove(datos.filePath(name))) {
            result.problems.append(QStringLiteral("the new file \"%1\" cannot be deleted").arg(shown(datos.filePath(name))));
            result.notDeleted.append(datos.filePath(name));
        }
        crashPoint("new file deleted");
    }
    // Originals go back in the reverse of the order in which they were kept.
    for (auto it = data.kept.rbegin(); it != data.kept.rend(); ++it) {
        const QString file = datos.filePath(it->name);
        const QString copy = QDir(folder).filePath(it->copy);
        // The original being kept when the operation stopped was never replaced.
        if (!exists(copy))
            continue;
        // A copy that is still a hard link to the data file means the file was never replaced, so
        // there is nothing to put back.
        if (sameFile(copy, file))
            continue;
        // Contents are compared after putting back, so a copy that finished short still counts as
        // a failure.
        if (!files.putBack(copy, file) || !sameContents(copy, file)) {
            result.problems.append(QStringLiteral("\"%1\" cannot be put back").arg(shown(file)));
            result.notPutBack.append({file, copy});
        }
        crashPoint("original put back");
    }
    syncFolder(data.dataFolder);
    result.done = result.problems.isEmpty();
    return result;
}

// After the folder was put back: the journal goes first, then the originals
// (each back in place). A folder set aside is left with the originals that are
// not the data files themselves, for the administrator who was told of it.
void discardAfterUndo(const QString& folder, const JournalData& data, JournalFiles& files, bool aside)
{
    // The journal goes first, so a crash later leaves only spare copies and no journal that would
    // undo an already restored folder again.
    files.remove(journalPath(folder));
    crashPoint("journal deleted");
    const QDir datos(data.dataFolder);
    bool allGone = true;
    for (const Kept& k : data.kept) {
        const QString copy = QDir(folder).filePath(k.copy);
        const QString file = datos.filePath(k.name);
        // In a folder set aside, only copies that are the data file itself (the same inode) are
        // removed; otherwise, any copy with identical contents is.
        if (exists(copy) && (aside ? sameFile(copy, file) : sameContents(copy, file)))
            files.remove(copy);
        allGone = allGone && !exists(copy);
    }
    // rmdir removes only an empty folder. The recursive removal is used only when every copy is
    // gone and the keep folder does not lie within the data folder.
    if (aside || !allGone)
        QDir().rmdir(folder);
    else if (!inside(data.dataFolder, folder))
        QDir(folder).removeRecursively();
}

// The operation completed: the originals go, then the journal.
void discardAfterFinish(const QString& folder, const JournalData& data, JournalFiles& files, bool aside)
{
    // Originals go before the journal, so a crash midway leaves a finishing journal that recovery
    // completes again. remove treats an already missing file as removed, so repeating is harmless.
    for (const Kept& k : data.kept) {
        files.remove(QDir(folder).filePath(k.copy));
        crashPoint("original deleted");
    }
    files.remove(journalPath(folder));
    crashPoint("journal deleted");
    if (aside)
        QDir().rmdir(folder);
    else if (!inside(data.dataFolder, folder))
        QDir(folder).removeRecursively();
}

bool isSetAside(const QString& folder, const QString& tempFolder)
{
    // Any folder outside tempFolder counts as set aside; findJournals looks for these beside
    // tempFolder as "<name>_*".
    return !inside(folder, tempFolder);
}

// Moves folder beside tempFolder, the date in its name; the folder it is in afterwards.
QString moveAside(const QString& folder, const QString& tempFolder, JournalFiles& files)
{
    if (isSetAside(folder, tempFolder))
        return folder;
    // For example, tempFolder "/v/tmp" and folder "/v/tmp/op/a" give "op_a_", so the target is
    // "/v/tmp_op_a_" followed by the yyyyMMdd-HHmmss time. A folder that is tempFolder itself
    // gives "/v/tmp_" followed by the time.
    QString within = QDir(cleanAbsolute(tempFolder)).relativeFilePath(cleanAbsolute(folder));
    within = within == QLatin1String(".") ? QString() : within.replace(QLatin1Char('/'), QLatin1Char('_')) + u'_';
    const QString base = cleanAbsolute(tempFolder) + u'_' + within
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // A name already taken gets "-2", then "-3", and so on.
    for (int n = 2; exists(target); ++n)
        target = base + QStringLiteral("-%1").arg(n);
    // When the rename fails, the old folder is returned, so the report names where the originals
    // really are.
    if (!files.renameFolder(folder, target))
        return folder;
    syncFolder(folderOf(target));
    return target;
}

// The originals of a failed undo moved aside; result names where they are now.
void setAside(UndoResult& result, const QString& folder, const QString& tempFolder, JournalFiles& files)
{
    result.keptIn = moveAside(folder, tempFolder, files);
    // Each original keeps its file name and only changes folder, matching the rename just done.
    for (UndoResult::NotPutBack& n : result.notPutBack)
        n.original = QDir(result.keptIn).filePath(QFileInfo(n.original).fileName());
}

QString notPutBackList(const UndoResult& result)
{
    QStringList lines;
    for (const UndoResult::NotPutBack& n : result.notPutBack)
        lines.append(QStringLiteral("%1 (original: %2)").arg(shown(n.file), shown(n.original)));
    // "\r" is the line break used in every message built here.
    return lines.join(QLatin1Char('\r'));
}

QString busyText(const QString& dataFolder)
{
    return QStringLiteral("Another program is replacing files of the data folder \"%1\" right now; nothing can be "
                          "recovered or changed there until it has finished.")
        .arg(shown(dataFolder));
}

QString unresolvedText(const JournalData& data, const UndoResult& result)
{
    return QStringLiteral("The %1 that stopped %2 could not be undone: %3.\r\rThe data folder \"%4\" is left as the "
                          "%1 left it and nothing has been deleted: the original files are kept in \"%5\":\r%6\r\r"
                          "Remove the cause, then start the server or run \"zeltool check\" to put them back.")
        .arg(data.operation, stopped(data), result.problems.join(QStringLiteral("; ")), shown(data.dataFolder),
             shown(result.keptIn), notPutBackList(result));
}

// Journals of interrupted operations: in tempFolder, the folders in it and those set aside beside it.
QStringList findJournals(const QString& tempFolder)
{
    QStringList found;
    const QString temp = cleanAbsolute(tempFolder);
    // A journal counts only when the path is a regular file.
    auto look = [&](const QString& folder) {
        const QString path = journalPath(folder);
        if (QFileInfo(path).isFile())
            found.append(path);
    };
    look(temp);
    for (const QString& sub : QDir(temp).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        look(QDir(temp).filePath(sub));
    const QFileInfo info(temp);
    const QDir parent = info.dir();
    // Folders moved aside by moveAside sit beside tempFolder as its name followed by "_", so they
    // are searched too and recovered again later.
    for (const QString& aside : parent.entryList({info.fileName() + QStringLiteral("_*")},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        look(parent.filePath(aside));
    return found;
}

// Recovers one journal; heldFolder is a data folder whose lock the caller holds.
void recoverOne(const QString& path, const QString& tempFolder, JournalFiles& files, const QString& heldFolder,
                RecoveryReport& report)
{
    const QString folder = folderOf(path);
    std::optional<JournalData> data;
    // An unreadable journal is only reported, and nothing else in its folder is touched.
    const auto read = [&] {
        try {
            data = readJournal(path);
        } catch (const FileError& problem) {
            report.unresolved.append(QStringLiteral("The journal \"%1\" of an interrupted operation cannot be read (%2). "
                                                    "Nothing has been changed; the files kept with it are in \"%3\".")
                                         .arg(shown(path), problem.message(), shown(folder)));
            data.reset();
        }
        return data.has_value();
    };
    if (!read())
        return;
    FolderLock lock;
    // The lock is skipped for the folder the caller already holds. A second flock from this
    // process on a new descriptor would find that folder busy.
    if (heldFolder.isEmpty() || !sameFolder(heldFolder, data->dataFolder)) {
        lock = FolderLock(data->dataFolder);
        if (lock.busy()) {
            report.busy.append(busyText(data->dataFolder));
            return;
        }
        // The operation may have ended just before its lock was taken.
        if (!exists(path))
            return;
        // The journal is read again under the lock, since the operation may have rewritten it in
        // between.
        if (!read())
            return;
    }
    const bool aside = isSetAside(folder, tempFolder);
    // A finishing journal had every new file in place, so only its cleanup is repeated.
    if (data->step == kFinishing) {
        discardAfterFinish(folder, *data, files, aside);
        report.recovered.append(QStringLiteral("The %1 that stopped %2 had already put every new file in place, so it "
                                               "has been finished: the data folder \"%3\" holds its result.")
                                    .arg(data->operation, stopped(*data), shown(data->dataFolder)));
        return;
    }
    UndoResult result = undoFiles(folder, *data, files);
    // After a failed undo, the journal moves aside with its originals, where findJournals still
    // finds it, and the data folder is left as it is.
    if (!result.done) {
        setAside(result, folder, tempFolder, files);
        report.unresolved.append(unresolvedText(*data, result));
        return;
    }
    discardAfterUndo(folder, *data, files, aside);
    QString text = QStringLiteral("The %1 that stopped %2 has been undone: the data folder \"%3\" is exactly as it "
                                  "was before it.")
                       .arg(data->operation, stopped(*data), shown(data->dataFolder));
    // Only a set-aside folder that survives its rmdir is mentioned.
    if (aside && exists(folder))
        text += QStringLiteral(" The files left in \"%1\" are no longer needed.").arg(shown(folder));
    report.recovered.append(text);
}

RecoveryReport recoverIn(const QString& tempFolder, JournalFiles& files, const QString& heldFolder)
{
    RecoveryReport report;
    for (const QString& path : findJournals(tempFolder))
        recoverOne(path, tempFolder, files, heldFolder, report);
    return report;
}

} // namespace

bool JournalFiles::keep(const QString& file, const QString& copy)
{
    return linkOrCopyInPlace(file, copy);
}

bool JournalFiles::putBack(const QString& copy, const QString& file)
{
    return linkOrCopyInPlace(copy, file);
}

bool JournalFiles::remove(const QString& path)
{
    // A file that is already gone counts as removed, so cleanup can be repeated after a crash.
    return ::unlink(nativePath(path).constData()) == 0 || errno == ENOENT;
}

bool JournalFiles::renameFolder(const QString& from, const QString& to)
{
    return ::rename(nativePath(from).constData(), nativePath(to).constData()) == 0;
}

JournalFiles& JournalFiles::real()
{
    // One shared instance, built on first use.
    static JournalFiles files;
    return files;
}

QString RecoveryReport::text() const
{
    // Recovered operations come first, then unresolved ones, then busy folders, separated by blank
    // lines.
    return (recovered + unresolved + busy).join(QStringLiteral("\r\r"));
}

bool holdsJournal(const QString& folder)
{
    return exists(journalPath(folder));
}

RecoveryReport recoverInterrupted(const QString& tempFolder, JournalFiles& files)
{
    try {
        // No folder is held here, so each journal's data folder is locked in turn. Any
        // std::exception becomes one unresolved entry instead of leaving the function.
        return recoverIn(tempFolder, files, QString());
    } catch (const std::exception& error) {
        RecoveryReport report;
        report.unresolved.append(QStringLiteral("The interrupted operations kept in \"%1\" could not be recovered: %2")
                                     .arg(shown(tempFolder), QString::fromUtf8(error.what())));
        return report;
    }
}

// begun is set by begin. closed is set by finish or undo, so each can act at most once and the
// destructor knows whether an undo is still owed.
struct RecoveryJournal::State {
    JournalFiles& files;
    QString tempFolder;
    QString keepFolder;
    JournalData data;
    FolderLock lock;
    RecoveryReport recovery;
    bool begun = false;
    bool closed = false;
};

// The data folder is locked before anything else. Older journals are then recovered, passing
// dataFolder as already held, and an unclean recovery throws, so no new operation starts over an
// unresolved one.
RecoveryJournal::RecoveryJournal(const QString& operation, const QString& dataFolder, const QString& tempFolder,
                                 JournalFiles& files)
    : state_(new State{files, tempFolder, {}, {}, FolderLock(dataFolder), {}})
{
    state_->data.operation = operation;
    state_->data.dataFolder = cleanAbsolute(dataFolder);
    if (state_->lock.busy())
        throw FileError(busyText(dataFolder), dataFolder, EWOULDBLOCK);
    state_->recovery = recoverIn(tempFolder, files, dataFolder);
    if (!state_->recovery.clean())
        throw FileError(state_->recovery.text(), dataFolder);
}

RecoveryJournal::~RecoveryJournal()
{
    // An operation that began but was neither finished nor undone is undone here. If that throws,
    // the journal stays for the next recovery.
    if (state_->begun && !state_->closed) {
        try {
            undo();
        } catch (const std::exception&) {
            // The journal stays; the next recovery finds it.
        }
    }
}

const RecoveryReport& RecoveryJournal::recovery() const
{
    return state_->recovery;
}

int RecoveryJournal::keptCount() const
{
    return int(state_->data.kept.size());
}

// Must run before keep, step or finish. With keptCopies, every data file needs a same-named copy
// in keepFolder already. For example, a.dat and b.dat become before [a.dat, b.dat] and kept
// {a.dat→a.dat, b.dat→b.dat}.
void RecoveryJournal::begin(const QString& keepFolder, bool keptCopies)
{
    State& s = *state_;
    s.keepFolder = cleanAbsolute(keepFolder);
    s.data.before = listFiles(s.data.dataFolder);
    s.data.kept.clear();
    if (keptCopies) {
        for (const QString& name : s.data.before) {
            const QString copy = QDir(s.keepFolder).filePath(name);
            if (!exists(copy))
                throw FileError(QStringLiteral("The copy of \"%1\" is missing from \"%2\"").arg(name, shown(s.keepFolder)),
                                copy, ENOENT);
            // The copies must be on disk before any data file changes.
            syncFile(copy);
            s.data.kept.push_back({name, name});
        }
    }
    // The keep folder is synced before the journal that names its files is written, and its parent
    // is synced afterwards so the keep folder's own entry persists.
    syncFolder(s.keepFolder);
    writeJournal(s.keepFolder, s.data);
    syncFolder(folderOf(s.keepFolder));
    s.begun = true;
}

void RecoveryJournal::keep(const QString& path)
{
    State& s = *state_;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Only a file directly in the data folder can be kept, because its name is joined to that
    // folder again on undo.
    if (!sameFolder(info.absolutePath(), s.data.dataFolder) || !plainName(name))
        throw FileError(QStringLiteral("The file \"%1\" is not in the data folder \"%2\"").arg(shown(path), shown(s.data.dataFolder)),
                        path);
    // A file already kept keeps its first original; a later call does not overwrite it with an
    // intermediate version.
    for (const Kept& k : s.data.kept)
        if (k.name == name)
            return;
    // A file that does not exist yet is new, and undo deletes it because it is missing from the
    // earlier listing.
    if (!exists(path))
        return;
    // The index prefix keeps copy names apart from the same-named copies that begin records; for
    // example, the third kept "a.dat" becomes "2_a.dat".
    const Kept kept{name, QString::number(s.data.kept.size()) + u'_' + name};
    s.data.kept.push_back(kept);
    // If writing the journal throws, the entry is dropped again, so memory matches what is on
    // disk.
    auto unrecorded = qScopeGuard([&s] { s.data.kept.pop_back(); });
    // The journal names the file as pending before its copy exists. A crash in between leaves an
    // entry without a copy, which undoFiles excuses.
    s.data.pending = name;
    s.data.running = QStringLiteral("replacing ") + name;
    writeJournal(s.keepFolder, s.data);
    unrecorded.dismiss();
    if (!s.files.keep(path, QDir(s.keepFolder).filePath(kept.copy))) {
        // errno is captured at once, before building the message can change it.
        const int error = errno;
        throw FileError(QStringLiteral("The file \"%1\" cannot be kept before it is replaced: %2")
                            .arg(shown(path), systemText(error)),
                        path, error);
    }
    crashPoint("original kept");
}

void RecoveryJournal::step(const QString& what)
{
    State& s = *state_;
    s.data.running = what;
    // Clearing pending records that the last original is in place, so from now on a missing copy
    // counts as a problem.
    s.data.pending.clear();
    writeJournal(s.keepFolder, s.data);
}

void RecoveryJournal::finish()
{
    State& s = *state_;
    if (!s.begun || s.closed)
        return;
    // The journal says finishing before any original is deleted, so a crash during cleanup is
    // completed rather than undone with originals missing.
    s.data.step = kFinishing;
    s.data.pending.clear();
    s.data.running = QStringLiteral("cleaning up");
    writeJournal(s.keepFolder, s.data);
    // closed is set before cleanup so the destructor never undoes a finished operation, even if
    // the cleanup throws.
    s.closed = true;
    discardAfterFinish(s.keepFolder, s.data, s.files, false);
}

UndoResult RecoveryJournal::undo()
{
    State& s = *state_;
    // With nothing begun, or already closed, there is nothing to undo, so the result counts as
    // done.
    if (!s.begun || s.closed) {
        UndoResult nothing;
        nothing.done = true;
        return nothing;
    }
    // closed is set first, so a second undo, or the destructor, does not repeat a failed or
    // throwing one.
    s.closed = true;
    UndoResult result = undoFiles(s.keepFolder, s.data, s.files);
    if (result.done)
        discardAfterUndo(s.keepFolder, s.data, s.files, false);
    else
        setAside(result, s.keepFolder, s.tempFolder, s.files);
    return result;
}

} // namespace zel
