// TBackupFile::Restore: reads entries and continuation records in order and
// writes each restored file through a temporary file that takes the target's
// place once its last data section has been read.

#include "archive/ArchiveError.h"
#include "archive/ArchiveFormat.h"
#include "archive/ArchiveInput.h"
#include "archive/BackupFile.h"
#include "archive/FileTime.h"
#include "archive/RestorePaths.h"
#include "archive/RestoredFiles.h"
#include "archive/SectionReader.h"
#include "core/FileError.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace zel::archive {

namespace {

// The file being restored: it may continue on the next volume.
struct PendingFile {
    // Owns the file being written until finishPending hands it to the committer; null when the
    // current entry is skipped or no entry has started.
    std::unique_ptr<RestoredFile> target;
    qint32 fileTime = 0;
    // Tells continuation whether the rest of the section on the next volume goes into target or is
    // read past.
    bool restoring = false;
};

} // namespace

class RestoreRun {
public:
    RestoreRun(TBackupFile& engine, const QString& archiveName, const QString& destDir)
        : engine_(engine), archiveName_(archiveName), destDir_(destDir), reader_(engine, workerThreads(engine))
    {
        // Targets are built by appending names to destDir_, so it must end with "/".
        if (!destDir_.isEmpty() && !destDir_.endsWith(u'/'))
            destDir_ += u'/';
    }

    bool run();

private:
    // With one thread no workers are made, and SectionReader decodes on the caller's thread.
    static int workerThreads(const TBackupFile& engine)
    {
        return engine.threadCount() > 1 ? engine.threadCount() : 0;
    }
    bool open();
    void readHeader();
    bool entry(const QByteArray& name);
    bool continuation(const QByteArray& record);
    bool doRestoreFor(const QString& target, qint32 fileTime) const;
    bool readSection(SectionTarget* target);
    bool finishPending();

    TBackupFile& engine_;
    QString archiveName_;
    QString destDir_;
    bool stream_ = false;
    ArchiveInput in_;
    SectionReader reader_;
    PendingFile pending_;
    FileCommitter committer_;
};

bool RestoreRun::open()
{
    stream_ = archiveName_ == StreamName;
    if (stream_) {
        if (engine_.sourceStream_ == nullptr || !engine_.sourceStream_->isReadable())
            throw ArchiveError(TBackupFile::ErrorText(TBackupFile::ErrReadArchive));
        in_.openStream(engine_.sourceStream_);
        return true;
    }
    // A missing archive returns false without setting an error. An archive that exists but cannot
    // be opened throws.
    if (!QFileInfo::exists(archiveName_))
        return false;
    if (!in_.openFile(archiveName_))
        throw ArchiveError(TBackupFile::ErrorText(TBackupFile::ErrReadArchive));
    return true;
}

void RestoreRun::readHeader()
{
    qint32 titleLength = 0, total = 0, count = 0;
    if (!in_.readInt32(titleLength) || titleLength < 0 || titleLength > MaxTitleLength || !in_.skip(titleLength)
        || !in_.readInt32(total) || !in_.readInt32(count))
        throw ArchiveError(TBackupFile::ErrorText(TBackupFile::ErrReadArchive));
    // total and count feed the progress that SectionReader raises. The total is kept as unsigned,
    // so a negative stored value becomes a large total.
    engine_.totalSize_ = quint32(total);
    engine_.fileCount_ = count;
}

bool RestoreRun::run()
{
    // Counters are reset so each call starts from zero. continue_ is checked after every record
    // and, by SectionReader, after every chunk.
    engine_.errorCode_ = 0;
    engine_.filesDone_ = 0;
    engine_.bytesDone_ = 0;
    engine_.currentFile_.clear();
    engine_.continue_ = true;
    if (!open())
        return false;
    readHeader();

    // Only when the zero-length end record is reached is the last file handed to the committer. On
    // any other exit, pending_ is cleared without committing it.
    bool endMark = false;
    while (engine_.continue_) {
        qint32 length = 0;
        if (!in_.readInt32(length) || length < 0 || length > MaxNameLength) {
            engine_.fail(TBackupFile::ErrReadFile);
            break;
        }
        if (length == 0) {
            endMark = true;
            break;
        }
        QByteArray text;
        if (!in_.read(text, length)) {
            engine_.fail(TBackupFile::ErrReadFile);
            break;
        }
        const bool goOn = isContinuation(text) ? continuation(text) : entry(text);
        if (!goOn)
            break;
    }
    if (endMark && engine_.continue_ && engine_.errorCode_ == 0)
        finishPending();
    pending_ = {};
    in_.close();
    // finish waits for every file already handed over, even after an error. A commit failure
    // becomes the error only when no earlier one was set.
    if (!committer_.finish() && engine_.errorCode_ == 0)
        engine_.fail(TBackupFile::ErrReadFile);
    const bool result = engine_.errorCode_ == 0 && engine_.continue_;
    engine_.raiseProgress(QString(), 100);
    engine_.report();
    return result;
}

// Called before each new entry and at the end record. A file's data is complete only when the
// record after it is not a continuation.
bool RestoreRun::finishPending()
{
    if (pending_.target) {
        try {
            pending_.target->finishData();
            committer_.add(std::move(pending_.target), pending_.fileTime);
        } catch (const FileError&) {
            pending_ = {};
            engine_.fail(TBackupFile::ErrReadFile);
            return false;
        }
    }
    pending_ = {};
    // Reports commits that failed on the committer thread, so a failure stops the restore at the
    // next entry.
    if (committer_.failed()) {
        engine_.fail(TBackupFile::ErrReadFile);
        return false;
    }
    return true;
}

bool RestoreRun::doRestoreFor(const QString& target, qint32 fileTime) const
{
    const QFileInfo info(target);
    const bool exists = info.exists();
    // The existing file's time is read only for the modes that compare times.
    const auto older = [&] { return isEarlier(fileTimeOf(target), fileTime); };
    switch (engine_.restoreMode_) {
    case rmAll:
        return true;
    case rmNoOverwrite:
        return !exists;
    case rmNewer:
        return !exists || older();
    case rmExisting:
        return exists;
    case rmExistingNewer:
        return exists && older();
    }
    // An unknown mode restores nothing.
    return false;
}

bool RestoreRun::readSection(SectionTarget* target)
{
    switch (reader_.read(in_, target)) {
    case SectionReader::Outcome::Done:
        return true;
    case SectionReader::Outcome::Stopped:
        return false;
    case SectionReader::Outcome::Damaged:
        engine_.fail(TBackupFile::ErrReadFile);
        return false;
    case SectionReader::Outcome::InvalidKind:
        if (target == nullptr)
            throw ArchiveError(TBackupFile::ErrorText(TBackupFile::ErrArchiveType));
        engine_.fail(TBackupFile::ErrReadFile);
        return false;
    }
    return false;
}

bool RestoreRun::entry(const QByteArray& name)
{
    if (!finishPending())
        return false;
    qint32 fileTime = 0;
    if (!in_.readInt32(fileTime)) {
        engine_.fail(TBackupFile::ErrReadFile);
        return false;
    }
    if (name == FileListName) {
        // The file-ID list is never written to disk and raises no event.
        pending_ = {};
        return readSection(nullptr);
    }
    // restoreTarget gives the safe path, and matchExistingCase changes only its case. For example,
    // /srv/datos/x.dat becomes /srv/Datos/x.dat when that folder exists.
    const QString nominal = restoreTarget(name, destDir_, engine_.restoreFullPath_);
    if (nominal.isEmpty()) {
        engine_.fail(TBackupFile::ErrReadFile);
        return false;
    }
    QString target = matchExistingCase(nominal);
    engine_.currentFile_ = target;
    // onRestoreFile_ may change both the target and doRestore. A changed name is cleaned and
    // case-matched again before use.
    bool doRestore = doRestoreFor(target, fileTime);
    if (engine_.onRestoreFile_) {
        QString chosen = target;
        engine_.onRestoreFile_(&engine_, chosen, fileTime, doRestore);
        if (chosen != target) {
            target = matchExistingCase(QDir::cleanPath(chosen));
            engine_.currentFile_ = target;
        }
    }
    if (doRestore) {
        const QString folder = QFileInfo(target).path();
        if (!QDir().mkpath(folder)) {
            engine_.fail(TBackupFile::ErrReadFile);
            return false;
        }
        try {
            pending_.target = std::make_unique<RestoredFile>(target);
        } catch (const FileError&) {
            engine_.fail(TBackupFile::ErrReadFile);
            return false;
        }
        pending_.fileTime = fileTime;
        pending_.restoring = true;
        if (!readSection(pending_.target.get()))
            return false;
        // A file counts as done once its first section is read, even when it continues on a later
        // volume.
        ++engine_.filesDone_;
        return true;
    }
    // A skipped entry's section is still read past, so the next record can be found.
    pending_ = {};
    return readSection(nullptr);
}

bool RestoreRun::continuation(const QByteArray& record)
{
    // A negative number marks a malformed record. A stream has no further volumes to open.
    const int number = continuationNumber(record);
    if (number < 0 || stream_) {
        engine_.fail(TBackupFile::ErrReadFile);
        return false;
    }
    in_.close();
    // The record's last three bytes are the digits that volumePath puts into the next volume's
    // name.
    const QString digits = QString::fromLatin1(record.right(3));
    // needDisk is called again while the volume is missing, until it appears or continue_ is
    // cleared.
    do {
        engine_.needDisk(number);
        archiveName_ = volumePath(archiveName_, digits);
    } while (engine_.continue_ && !QFileInfo::exists(archiveName_));
    if (!engine_.continue_)
        return false;
    if (!in_.openFile(archiveName_)) {
        engine_.fail(TBackupFile::ErrReadFile);
        return false;
    }
    // The new volume starts with the rest of the interrupted section.
    return readSection(pending_.restoring ? pending_.target.get() : nullptr);
}

} // namespace zel::archive

bool TBackupFile::Restore(const QString& archiveName, const QString& destDir)
{
    zel::archive::RestoreRun run(*this, archiveName, destDir);
    return run.run();
}
