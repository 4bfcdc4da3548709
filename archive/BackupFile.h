#pragma once
// TBackupFile: the archive engine. Writes backup archives from a list of file
// masks, restores them into a folder, and reads their header.
//
// The engine works on the caller's thread: the events below are raised there,
// in order, and pending window messages are processed after every chunk (see
// EngineHooks.h), so the caller must keep itself from being re-entered while an
// operation runs. Chunks are deflated and inflated on worker threads; the
// archive's bytes and the events are the same whatever their number.
//
// Failures set an error code (ErrorCode(), texts from ErrorText()) and are
// reported once at the end of the operation through OnError, or through the
// standard message dialog when no handler is set. Three failures are raised
// instead: a file that cannot be opened while a backup measures its files
// (zel::FileError), and, from Restore, an unreadable header ("Cannot read
// archive") and an unknown section in a file being skipped ("Invalid archive
// type") (ArchiveError).
//
// Damage and odd cases:
// - A file that yields fewer bytes than it measured when opened (it shrank
//   while being stored) ends the backup with code 1; no empty chunks.
// - A header total of 0 (or any total smaller than the data) shows 100 %.
// - A chunk length above 16384, a negative or over-long name length, a
//   damaged older block, a bad continuation record or an archive that ends
//   before its end mark end the restore with code 1. A negative or over-long
//   title length is an unreadable header.
// - A stored name is restored only inside the destination: its last part
//   (or, with RestoreFullPath, its folders without drive and leading
//   separators) must hold no empty, "." or ".." name and no zero byte;
//   without a destination it must be an absolute path. Any other name ends
//   the restore with code 1.
// - A file that exists under another ASCII case (its folders too) is
//   replaced in place instead of gaining a twin.
// - A volume number whose three digits repeat an earlier volume's (from the
//   1002nd) would overwrite it: the backup fails with code 4.

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

enum TBackupMode { bmAll, bmIncremental };
enum TCompressionLevel { clFastest, clNone, clDefault, clMax };
enum TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };
using TPercentage = quint8;

using TProgressEvent = std::function<void(QObject* sender, const QString& filename, TPercentage percent, bool& continuar)>;
using TNeedDiskEvent = std::function<void(QObject* sender, quint16 diskId, bool& continuar)>;
using TRestoreFileEvent = std::function<void(QObject* sender, QString& filename, qint32 fa, bool& doRestore)>;
using TBackupErrorEvent = std::function<void(QObject* sender, int error, const QString& errString)>;

namespace zel::archive {
class BackupRun;
class RestoreRun;
class SectionReader;
}

class TBackupFile : public QObject {
public:
    explicit TBackupFile(QObject* owner = nullptr);
    ~TBackupFile() override;

    // Error codes of the last operation.
    enum : int {
        ErrNone = 0,
        ErrReadFile = 1,
        ErrOverwrite = 2,
        ErrReadArchive = 3,
        ErrWriteArchive = 4,
        ErrArchiveType = 5,
        ErrCompression = 6,
        ErrFileIds = 7,
    };
    // The text of an error code; empty for 0 and unknown codes.
    static QString ErrorText(int code);

    // Published properties.
    QString Version() const { return QStringLiteral("3.00"); }
    void setVersion(const QString&) {}
    QByteArray BackupTitle() const { return backupTitle_; }
    void setBackupTitle(const QByteArray& title) { backupTitle_ = title; }
    TBackupMode BackupMode() const { return backupMode_; }
    // bmIncremental also switches SetArchiveFlag on.
    void setBackupMode(TBackupMode mode);
    TCompressionLevel CompressionLevel() const { return compressionLevel_; }
    void setCompressionLevel(TCompressionLevel level) { compressionLevel_ = level; }
    TRestoreMode RestoreMode() const { return restoreMode_; }
    void setRestoreMode(TRestoreMode mode) { restoreMode_ = mode; }
    int MaxSize() const { return maxSize_; }
    // 0 (or less) writes one archive file. A positive size must leave room
    // for a chunk after a new volume's marker: at least 16489 bytes; smaller
    // sizes throw std::invalid_argument.
    void setMaxSize(int bytes);
    bool SetArchiveFlag() const { return setArchiveFlag_; }
    void setSetArchiveFlag(bool on) { setArchiveFlag_ = on; }
    bool RestoreFullPath() const { return restoreFullPath_; }
    void setRestoreFullPath(bool on) { restoreFullPath_ = on; }
    bool SaveFileID() const { return saveFileId_; }
    void setSaveFileID(bool on) { saveFileId_ = on; }

    void setOnProgress(TProgressEvent handler) { onProgress_ = std::move(handler); }
    void setOnNeedDisk(TNeedDiskEvent handler) { onNeedDisk_ = std::move(handler); }
    void setOnRestoreFile(TRestoreFileEvent handler) { onRestoreFile_ = std::move(handler); }
    void setOnError(TBackupErrorEvent handler) { onError_ = std::move(handler); }

    // Public state.
    QString ArchiveKey() const { return archiveKey_; }
    // Empty, or 2 to 16 characters of Windows-1252; others throw std::invalid_argument.
    void setArchiveKey(const QString& key);
    QIODevice* SourceStream() const { return sourceStream_; }
    void setSourceStream(QIODevice* stream) { sourceStream_ = stream; }
    QIODevice* TargetStream() const { return targetStream_; }
    void setTargetStream(QIODevice* stream) { targetStream_ = stream; }

    // Worker threads for deflating and inflating; 0 (the default) takes one per
    // processor, 1 runs everything on the caller's thread.
    void setThreadCount(int threads) { threadCount_ = threads; }
    int threadCount() const;

    // Counters of the running or last operation.
    qint32 FileCount() const { return fileCount_; }
    qint64 TotalSize() const { return totalSize_; }
    qint64 BytesDone() const { return bytesDone_; }
    int FilesDone() const { return filesDone_; }
    QString CurrentFile() const { return currentFile_; }
    int ErrorCode() const { return errorCode_; }

    // Writes the archive of the files that the masks name; ":STREAM" writes it
    // to TargetStream. True when every listed file was stored and the archive
    // was completed and read back. A complete archive file replaces an earlier
    // one in one step; an incomplete one is never left behind.
    bool Backup(const QStringList& fileList, const QString& archiveName);
    // Extracts the archive (":STREAM": from SourceStream) into destDir, or to
    // each file's stored path when destDir is empty. True when it ran to its
    // end mark with no error and was not cancelled. Each file appears complete
    // or not at all; a missing archive gives false with no event or report.
    bool Restore(const QString& archiveName, const QString& destDir);
    // Reads the title, and the header's total and file count into the counters;
    // when fileList is given and the first entry is the file-ID list, fileList
    // receives its lines.
    void GetArchiveInfo(const QString& archiveName, QStringList* fileList, QByteArray& title);

private:
    friend class zel::archive::BackupRun;
    friend class zel::archive::RestoreRun;
    friend class zel::archive::SectionReader;

    void fail(int code);
    void raiseProgress(const QString& file, TPercentage percent);
    // The next volume: OnNeedDisk or the disk prompt. Returns the continue flag.
    bool needDisk(int number);
    void report();
    std::string keyBytes() const;

    QByteArray backupTitle_;
    TBackupMode backupMode_ = bmAll;
    TCompressionLevel compressionLevel_ = clFastest;
    TRestoreMode restoreMode_ = rmAll;
    int maxSize_ = 0;
    bool setArchiveFlag_ = false;
    bool restoreFullPath_ = false;
    bool saveFileId_ = false;
    TProgressEvent onProgress_;
    TNeedDiskEvent onNeedDisk_;
    TRestoreFileEvent onRestoreFile_;
    TBackupErrorEvent onError_;
    QString archiveKey_;
    QIODevice* sourceStream_ = nullptr;
    QIODevice* targetStream_ = nullptr;
    int threadCount_ = 0;

    qint32 fileCount_ = 0;
    qint64 totalSize_ = 0;
    qint64 bytesDone_ = 0;
    int filesDone_ = 0;
    QString currentFile_;
    int errorCode_ = 0;
    bool continue_ = true;
};
