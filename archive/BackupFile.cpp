/*
 * Gives TBackupFile its checked setters, error texts, event plumbing and header reading. fail()
 * records an error and clears continue_; the progress and disk handlers can also clear that flag
 * to cancel. report() passes the code to OnError or to the message dialog. GetArchiveInfo reads
 * the header into the counters. When the first entry is the file-ID list, it reads that section
 * through SectionReader into a MemoryTarget and splits the bytes into lines.
 */
#include "archive/BackupFile.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveInput.h"
#include "archive/ChunkPipeline.h"
#include "archive/EngineHooks.h"
#include "archive/SectionReader.h"
#include "core/Cp1252.h"

#include <QFileInfo>

#include <stdexcept>

using namespace zel::archive;

namespace {

// The file-ID list is text of one line per file; more than this is damage.
constexpr qint64 MaxFileListSize = 64 * 1024 * 1024;

// Collects a section's bytes in memory; once the total would pass MaxFileListSize it appends
// nothing and returns false.
class MemoryTarget : public SectionTarget {
public:
    bool write(const char* data, qint64 size) override
    {
        if (bytes.size() + size > MaxFileListSize)
            return false;
        bytes.append(data, qsizetype(size));
        return true;
    }
    bool isFile() const override { return false; }
    QByteArray bytes;
};

} // namespace

TBackupFile::TBackupFile(QObject* owner) : QObject(owner) {}

TBackupFile::~TBackupFile() = default;

QString TBackupFile::ErrorText(int code)
{
    switch (code) {
    case ErrReadFile:
        return QStringLiteral("Cannot read file");
    case ErrOverwrite:
        return QStringLiteral("Overwriting file failed");
    case ErrReadArchive:
        return QStringLiteral("Cannot read archive");
    case ErrWriteArchive:
        return QStringLiteral("Cannot write to archive");
    case ErrArchiveType:
        return QStringLiteral("Invalid archive type");
    case ErrCompression:
        return QStringLiteral("Compression error");
    case ErrFileIds:
        return QStringLiteral("Cannot create temporary file to save the file IDs");
    default:
        return QString();
    }
}

void TBackupFile::setBackupMode(TBackupMode mode)
{
    backupMode_ = mode;
    // Only turns the flag on; switching back to bmAll leaves it as it is.
    if (mode == bmIncremental)
        setArchiveFlag_ = true;
}

void TBackupFile::setMaxSize(int bytes)
{
    // Zero or a negative size means one archive file; a size from 1 to MinimumMaxSize - 1 throws.
    if (bytes > 0 && bytes < MinimumMaxSize)
        throw std::invalid_argument(
            QStringLiteral("The volume size must be 0 or at least %1 bytes").arg(MinimumMaxSize).toStdString());
    maxSize_ = bytes;
}

void TBackupFile::setArchiveKey(const QString& key)
{
    // The length counts QString characters, and every character must map to Windows-1252.
    if (!key.isEmpty() && (!zel::fitsCp1252(key) || key.size() < 2 || key.size() > 16))
        throw std::invalid_argument("The archive key must have 2 to 16 characters of Windows-1252");
    archiveKey_ = key;
}

std::string TBackupFile::keyBytes() const
{
    return zel::toCp1252(archiveKey_).toStdString();
}

int TBackupFile::threadCount() const
{
    // Zero or a negative count falls back to ChunkPipeline::defaultThreads().
    return threadCount_ > 0 ? threadCount_ : ChunkPipeline::defaultThreads();
}

void TBackupFile::fail(int code)
{
    errorCode_ = code;
    continue_ = false;
}

void TBackupFile::raiseProgress(const QString& file, TPercentage percent)
{
    // The handler may clear continue_ to cancel.
    if (onProgress_)
        onProgress_(this, file, percent, continue_);
}

bool TBackupFile::needDisk(int number)
{
    // Without a handler, the prompt's answer becomes the continue flag.
    if (onNeedDisk_)
        onNeedDisk_(this, quint16(number), continue_);
    else
        continue_ = askForDisk(QStringLiteral("Please insert disk %1 and click OK to continue.").arg(number));
    return continue_;
}

void TBackupFile::report()
{
    // No error, or a compression error while a key is set, is not reported.
    if (errorCode_ == 0 || (errorCode_ == ErrCompression && !archiveKey_.isEmpty()))
        return;
    if (onError_)
        onError_(this, errorCode_, ErrorText(errorCode_));
    else
        showErrorDialog(ErrorText(errorCode_));
}

void TBackupFile::GetArchiveInfo(const QString& archiveName, QStringList* fileList, QByteArray& title)
{
    // Counters and errorCode_ are reset first, so a missing archive file returns with an empty
    // title and error code 0, raising nothing.
    title.clear();
    totalSize_ = 0;
    fileCount_ = 0;
    filesDone_ = 0;
    errorCode_ = 0;
    ArchiveInput in;
    if (archiveName == StreamName) {
        if (sourceStream_ == nullptr || !sourceStream_->isReadable()) {
            fail(ErrReadArchive);
            report();
            return;
        }
        in.openStream(sourceStream_);
    } else {
        if (!QFileInfo::exists(archiveName))
            return;
        if (!in.openFile(archiveName)) {
            fail(ErrReadArchive);
            report();
            return;
        }
    }

    auto damaged = [this] {
        fail(ErrArchiveType);
        report();
    };
    // Any failed header read, or a title length outside 0 to MaxTitleLength, is reported as
    // ErrArchiveType, with the title cleared.
    qint32 titleLength = 0, total = 0, count = 0, nameLength = 0;
    if (!in.readInt32(titleLength) || titleLength < 0 || titleLength > MaxTitleLength || !in.read(title, titleLength)
        || !in.readInt32(total) || !in.readInt32(count)) {
        title.clear();
        return damaged();
    }
    // The total is taken as unsigned; e.g. a stored -1 gives 4294967295.
    totalSize_ = quint32(total);
    fileCount_ = count;
    if (!in.readInt32(nameLength))
        return damaged();
    // An end mark (0), a negative length or a null fileList ends the call once the counters are
    // filled.
    if (nameLength <= 0 || fileList == nullptr)
        return;
    QByteArray name;
    if (nameLength > MaxNameLength || !in.read(name, nameLength))
        return damaged();
    if (name != FileListName)
        return;
    qint32 fileTime = 0;
    if (!in.readInt32(fileTime))
        return damaged();
    // continue_ is set true before reading, clearing a stop left by an earlier failure or cancel.
    continue_ = true;
    currentFile_.clear();
    MemoryTarget target;
    SectionReader reader(*this, 0);
    const SectionReader::Outcome outcome = reader.read(in, &target);
    // Damage, an unknown section marker, or a stop with ErrReadFile counts as ErrArchiveType. Any
    // other error code is reported as it stands, and an outcome other than Done leaves fileList
    // untouched.
    if (outcome == SectionReader::Outcome::Damaged || outcome == SectionReader::Outcome::InvalidKind
        || (outcome == SectionReader::Outcome::Stopped && errorCode_ == ErrReadFile))
        return damaged();
    if (errorCode_ != 0) {
        report();
        return;
    }
    if (outcome != SectionReader::Outcome::Done)
        return;
    fileList->clear();
    // Lines end in '\n' with an optional '\r'; empty lines are dropped and no field format is
    // checked.
    for (const QByteArray& line : target.bytes.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (!text.isEmpty())
            fileList->append(zel::fromCp1252(text));
    }
}
