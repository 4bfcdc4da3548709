// TBackupFile::Backup: lists the files, measures them, and writes the archive
// chunk by chunk while the workers deflate the pieces that follow. The archive
// is read back before it takes its name.

#include "archive/ArchiveAttribute.h"
#include "archive/ArchiveFormat.h"
#include "archive/ArchiveOutput.h"
#include "archive/ArchiveVerifier.h"
#include "archive/BackupFile.h"
#include "archive/ChunkCodec.h"
#include "archive/ChunkPipeline.h"
#include "archive/EngineHooks.h"
#include "archive/FileTime.h"
#include "archive/MaskList.h"
#include "archive/SectionReader.h"
#include "core/CryptoTwofish.h"
#include "core/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <memory>

namespace zel::archive {

namespace {

// BackupRun carries one backup through run(), whose order matters: files are listed, then measured
// so that the total size and file count exist before the header is written, then stored, ended,
// checked and committed. The file-ID list, when kept, is put first among the elements. Every step
// reports through fields of the TBackupFile engine (continue_, errorCode_, the counters,
// currentFile_), and later steps are skipped once continue_ is false. Each file is cut into
// ChunkSize pieces: fill() reads them into pipeline slots, work() deflates, checks and enciphers
// them on a worker, and writeSection() writes them back in submission order, moving to a new
// volume at the size limit. zlibLevel gives 1 for any level it does not list.
int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case clFastest:
        return 1;
    case clNone:
        return 0;
    case clDefault:
        return -1;
    case clMax:
        return 9;
    }
    return 1;
}

// Chunks in flight per worker. Half the ring is what the workers have left
// while the caller writes a batch and reads the next one: enough for a few
// milliseconds, so that they do not run dry when the caller waits for a core.
constexpr int SlotsPerThread = 32;

struct Element {
    QString path;
    QByteArray name;   // as stored
    // True only for the temporary file-ID list, which is stored but never counted in filesDone_ or
    // stored_.
    bool fileList = false;
    bool representable = true;   // the file's own name has Windows-1252 bytes
};

// Reads a file's pieces ahead of the writer into the pipeline.
struct FileFeed {
    QFile& file;
    // Bytes of the file not yet handed to the workers: it starts at the size seen at open and
    // falls by each whole piece submitted.
    qint64 toRead = 0;
    bool failed = false;   // a read failed or the file ended early
};

} // namespace

class BackupRun {
public:
    BackupRun(TBackupFile& engine, const QStringList& masks, const QString& archiveName)
        : engine_(engine), masks_(masks), archiveName_(archiveName), stream_(archiveName == StreamName),
          key_(engine.keyBytes())
    {
    }

    bool run();

private:
    void listFiles();
    void measure();
    void writeFileIds();
    bool openArchive();
    void storeFiles();
    void storeFile(const Element& element);
    bool writeSection(FileFeed& feed);
    void fill(FileFeed& feed);
    void nextVolume();
    bool complete();
    bool readBack();
    void work(ChunkSlot& slot, int worker);

    TBackupFile& engine_;
    QStringList masks_;
    QString archiveName_;
    // True when the archive goes to engine_.targetStream_ rather than to a path: such an archive
    // has no size limit and is checked by seeking back.
    bool stream_;
    // Empty means no encryption.
    std::string key_;
    std::vector<Element> elements_;
    // One line per existing file, "name<TAB>packed time=size<CR><LF>", built by measure().
    QByteArray fileIds_;
    std::unique_ptr<QTemporaryFile> fileIdFile_;
    std::unique_ptr<ArchiveOutput> output_;
    int volume_ = 1;
    // Running total of bytes submitted across all files; each slot's tag holds it, so bytesDone_
    // advances only as chunks are written.
    qint64 readDone_ = 0;
    // Files stored without any error; their archive attribute is cleared only after the whole run
    // succeeds.
    std::vector<QString> stored_;

    // One per worker thread plus one for the caller (index threads), so no deflater, inflater or
    // check buffer is shared between threads.
    struct Worker {
        std::unique_ptr<Deflater> deflater;
        Inflater inflater;
        std::array<unsigned char, ChunkSize> check{};
    };
    std::vector<std::unique_ptr<Worker>> workers_;
    std::unique_ptr<ChunkPipeline> pipeline_;
};

void BackupRun::listFiles()
{
    MaskList list(stream_ ? QString() : archiveName_, engine_.backupMode_ == bmIncremental);
    for (const QString& mask : masks_)
        list.add(mask);
    for (const ListedFile& file : list.files()) {
        Element element{file.path, {}, false, true};
        // storedName also reports through representable whether the name can be stored as is.
        element.name = storedName(file.path, &element.representable);
        elements_.push_back(element);
    }
}

void BackupRun::measure()
{
    qint64 total = 0;
    for (const Element& element : elements_) {
        // Missing files are skipped here and again in storeFiles, yet they still count in
        // fileCount_, which is taken from elements_.size().
        if (!QFileInfo::exists(element.path))
            continue;
        QFile file(element.path);
        if (!file.open(QIODevice::ReadOnly)) {
            // errno is read at once, before building the message can change it.
            const int code = errno;
            throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(element.path, file.errorString()),
                            element.path, code);
        }
        const qint64 size = file.size();
        total += size;
        if (engine_.saveFileId_) {
            fileIds_ += element.name + '\t' + QByteArray::number(fileTimeOf(element.path)) + '='
                        + QByteArray::number(size) + "\r\n";
        }
    }
    // Sum of the sizes of files that exist; it goes into the header and is the base of every
    // progress percentage.
    engine_.totalSize_ = total;
}

void BackupRun::writeFileIds()
{
    fileIdFile_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("FIDXXXXXX")));
    // Open, short write and flush failures are handled alike: the file is dropped and the run
    // fails.
    if (!fileIdFile_->open() || fileIdFile_->write(fileIds_) != fileIds_.size() || !fileIdFile_->flush()) {
        fileIdFile_.reset();
        engine_.fail(TBackupFile::ErrFileIds);
        return;
    }
    // Closed so storeFile can reopen it by name; the file itself lasts until fileIdFile_ is reset
    // in run().
    fileIdFile_->close();
    // Put first so it is stored before every other file; fileCount_ was set before this insert, so
    // it does not count the list.
    elements_.insert(elements_.begin(), {fileIdFile_->fileName(), FileListName.toByteArray(), true});
    // Its bytes are added so that progress still reaches the total.
    engine_.totalSize_ += fileIds_.size();
}

bool BackupRun::openArchive()
{
    try {
        if (stream_)
            output_ = std::make_unique<ArchiveOutput>(engine_.targetStream_);
        else
            output_ = std::make_unique<ArchiveOutput>(archiveName_);
        output_->writeInt32(qint32(engine_.backupTitle_.size()));
        output_->write(engine_.backupTitle_);
        // Only the low 32 bits of the total are kept: 5 GiB (5368709120) is stored as 1073741824.
        output_->writeInt32(qint32(quint32(quint64(engine_.totalSize_))));
        output_->writeInt32(engine_.fileCount_);
        return true;
    } catch (const FileError&) {
        output_.reset();
        engine_.fail(TBackupFile::ErrWriteArchive);
        return false;
    }
}

void BackupRun::work(ChunkSlot& slot, int index)
{
    Worker& worker = *workers_[std::size_t(index)];
    int size = 0;
    const unsigned char* payload = slot.input.data();
    // deflate sets size only when it returns Compressed.
    switch (worker.deflater->deflate(slot.input.data(), slot.inputSize, slot.output.data(), size)) {
    case Deflater::Result::Failed:
        slot.error = TBackupFile::ErrCompression;
        return;
    case Deflater::Result::Stored:
        // A negative length marks raw bytes: a 1000-byte piece that does not shrink is stored with
        // length -1000.
        slot.length = -slot.inputSize;
        // Encryption below then covers the raw input bytes.
        size = slot.inputSize;
        break;
    case Deflater::Result::Compressed: {
        // The stream must give the piece back before it is written.
        int checked = 0;
        // The deflated stream is inflated into the check buffer and must give back exactly the
        // input, in length and content.
        if (worker.inflater.inflate(slot.output.data(), size, worker.check.data(), checked) != Inflater::Result::Ok
            || checked != slot.inputSize || std::memcmp(worker.check.data(), slot.input.data(), std::size_t(checked)) != 0) {
            slot.error = TBackupFile::ErrCompression;
            return;
        }
        slot.length = size;
        payload = slot.output.data();
        break;
    }
    }
    // The payload is enciphered, then deciphered again and compared with the plain bytes; any
    // difference marks the slot failed.
    if (!key_.empty()) {
        slot.payload = EncriptaBuffer(payload, std::size_t(size), key_);
        if (DesencriptaBuffer(slot.payload.data(), slot.payload.size(), key_)
            != std::string_view(reinterpret_cast<const char*>(payload), std::size_t(size)))
            slot.error = TBackupFile::ErrCompression;
    }
}

void BackupRun::fill(FileFeed& feed)
{
    ChunkPipeline& pipeline = *pipeline_;
    // Nothing is read while more than half the slots are busy, so reads happen in batches.
    if (!pipeline.lowWater())
        return;   // the workers still have a batch
    // One read fills every free slot.
    std::vector<iovec> pieces;
    std::vector<ChunkSlot*> filled;
    qint64 wanted = 0;
    // Every slot takes a full ChunkSize except the last, which takes what is left of toRead: two
    // and a half chunks fill three slots, the last half full.
    for (int i = 0; i < pipeline.freeCount() && wanted < feed.toRead; ++i) {
        // freeSlot(i) is the slot the i-th submit below will take, since submit uses the slots in
        // the same order.
        ChunkSlot& slot = pipeline.freeSlot(i);
        slot.inputSize = int(std::min<qint64>(ChunkSize, feed.toRead - wanted));
        pieces.push_back({slot.input.data(), std::size_t(slot.inputSize)});
        filled.push_back(&slot);
        wanted += slot.inputSize;
    }
    qint64 got = 0;
    for (std::size_t first = 0; got < wanted;) {
        // One scatter read fills all the slots' buffers; it may return fewer bytes than asked, so
        // the loop goes on until everything is read.
        const ssize_t part = ::readv(feed.file.handle(), pieces.data() + first, int(pieces.size() - first));
        if (part < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early and a negative value is a read error; both stop with got
        // below wanted.
        if (part <= 0)
            break;
        got += part;
        // Move past what this read filled.
        for (std::size_t rest = std::size_t(part); rest > 0;) {
            const std::size_t take = std::min(rest, pieces[first].iov_len);
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + take;
            pieces[first].iov_len -= take;
            rest -= take;
            if (pieces[first].iov_len == 0)
                ++first;
        }
    }
    // Whole pieces go to the workers; a file that ends early fails after them.
    const bool complete = got == wanted;
    for (ChunkSlot* slot : filled) {
        // A partly filled piece is never submitted; its bytes are dropped.
        if (got < slot->inputSize)
            break;
        got -= slot->inputSize;
        feed.toRead -= slot->inputSize;
        readDone_ += slot->inputSize;
        // The tag is the total read up to the end of this piece, which becomes bytesDone_ once it
        // is written.
        slot->tag = readDone_;
        pipeline.submit();
    }
    // The failure is only recorded here; writeSection reports it after the whole pieces before it
    // are written.
    if (!complete)
        feed.failed = true;
}

bool BackupRun::writeSection(FileFeed& feed)
{
    ChunkPipeline& pipeline = *pipeline_;
    // -1 means no limit (a stream, or maxSize_ of zero or less); otherwise a section stops taking
    // chunks once the output reaches maxSize_ minus VolumeReserve.
    const qint64 threshold = stream_ || engine_.maxSize_ <= 0 ? -1 : qint64(engine_.maxSize_) - VolumeReserve;
    // Each section opens with CurrentMarker and ends with a zero int32.
    output_->write(CurrentMarker, 4);
    for (;;) {
        // Called before every chunk, so the workers stay supplied; it returns at once while more
        // than half the slots are busy.
        fill(feed);
        if (pipeline.empty())
            break;
        // The size is checked before the chunk is written, so that chunk stays in the pipeline and
        // opens the next volume's section.
        if (threshold >= 0 && output_->position() >= threshold)
            break;
        ChunkSlot& slot = pipeline.oldest();
        // The first failed slot in order stops the file: the slots after it are dropped without
        // being written.
        if (slot.error != 0) {
            pipeline.clear();
            engine_.fail(slot.error);
            break;
        }
        // Each chunk is its length L followed by its bytes; with a key the enciphered payload is
        // written whatever the sign of L.
        output_->writeInt32(slot.length);
        if (!key_.empty())
            output_->write(slot.payload.data(), qint64(slot.payload.size()));
        else if (slot.length > 0)
            output_->write(reinterpret_cast<const char*>(slot.output.data()), slot.length);
        else
            output_->write(reinterpret_cast<const char*>(slot.input.data()), -qint64(slot.length));
        engine_.bytesDone_ = slot.tag;
        pipeline.release();
        processPendingMessages();
        engine_.raiseProgress(engine_.currentFile_, percentOf(engine_.bytesDone_, engine_.totalSize_));
        // Checked after messages are processed and progress is raised, the calls after which the
        // run may have been stopped.
        if (!engine_.continue_) {
            pipeline.clear();
            break;
        }
    }
    // A short read is reported only once every whole piece before it is written and nothing else
    // stopped the run.
    if (feed.failed && pipeline.empty() && engine_.continue_)
        engine_.fail(TBackupFile::ErrReadFile);
    output_->writeInt32(0);
    // More remains when bytes are still unread or chunks still unwritten; then a new volume is
    // opened and storeFile asks for another section.
    const bool full = engine_.continue_ && (feed.toRead > 0 || !pipeline.empty());
    if (full)
        nextVolume();
    // continue_ is checked again because it is tested after nextVolume.
    return full && engine_.continue_;
}

void BackupRun::nextVolume()
{
    ++volume_;
    const QString digits = volumeDigits(volume_);
    // The continuation record goes into the volume being ended, before endVolume closes it.
    output_->write(continuationRecord(volume_));
    output_->endVolume();
    // When needDisk is false no new volume is started and archiveName_ keeps the last volume's
    // name.
    if (engine_.needDisk(volume_)) {
        archiveName_ = volumePath(archiveName_, digits);
        output_->startVolume(archiveName_);
    }
}

void BackupRun::storeFile(const Element& element)
{
    // Such a file fails before any of its bytes are written.
    if (!element.representable) {
        // Stored as "?" it could never be restored under its own name.
        engine_.currentFile_ = element.path;
        engine_.fail(TBackupFile::ErrReadFile);
        return;
    }
    // A file record is the name length, the name, the packed time, then one section per volume the
    // file spans.
    output_->writeInt32(qint32(element.name.size()));
    output_->write(element.name);
    engine_.currentFile_ = element.path;
    QFile file(element.path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        engine_.fail(TBackupFile::ErrReadFile);
        return;
    }
    // The time comes from the open handle rather than from the path.
    output_->writeInt32(fileTimeOf(file.handle()));
    // Bytes added to the file after this point are not read; if it shrinks, fill marks the feed
    // failed.
    FileFeed feed{file, file.size()};
    while (writeSection(feed)) {
    }
    // errorCode_ is reset only in run(), so after any failure no later file is counted or listed
    // in stored_.
    if (engine_.continue_ && engine_.errorCode_ == 0 && !element.fileList) {
        ++engine_.filesDone_;
        stored_.push_back(element.path);
    }
}

void BackupRun::storeFiles()
{
    // With one thread or fewer the pipeline gets no threads and the work runs on the caller inside
    // submit().
    const int threads = engine_.threadCount() > 1 ? engine_.threadCount() : 0;
    const int level = zlibLevel(engine_.compressionLevel_);
    // threads + 1 workers: the last one, index threads, is the caller's.
    for (int i = 0; i <= threads; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        workers_.back()->deflater = std::make_unique<Deflater>(level);
    }
    // 32 slots per thread, at least 8: four threads give 128 slots, none gives 8.
    pipeline_ = std::make_unique<ChunkPipeline>(threads, std::max(8, SlotsPerThread * threads),
                                                [this](ChunkSlot& slot, int worker) { work(slot, worker); });
    for (const Element& element : elements_) {
        if (!engine_.continue_)
            break;
        if (!QFileInfo::exists(element.path))
            continue;
        try {
            storeFile(element);
        } catch (const FileError&) {
            // The pipeline is cleared before fail so that no chunk of this file is written into
            // the next file's record.
            pipeline_->clear();
            engine_.fail(TBackupFile::ErrWriteArchive);
        }
    }
    // Destroying the pipeline joins its threads, which use workers_ through work(); workers_
    // outlives it.
    pipeline_.reset();
}

// The archive read back holds exactly the bytes written, and they walk from
// the header to the end mark.
bool BackupRun::readBack()
{
    // The check passes only when the report is sound and its list of volume sizes and CRCs equals
    // the one output_ kept, volume by volume and in order.
    auto matches = [this](const ArchiveReport& report) {
        std::vector<std::pair<qint64, quint32>> sums;
        for (const VolumeSum& sum : report.volumeSums)
            sums.emplace_back(sum.size, sum.crc);
        return report.sound() && sums == output_->sums();
    };
    if (!stream_) {
        // The volumes are read under their pending names, before commit gives them their own; the
        // callback supplies each later volume's path by number.
        ArchiveVerifier verifier(output_->pendingPath(1),
                                 [this](int number, const QString&) { return output_->pendingPath(number); });
        verifier.setKey(key_);
        verifier.setChecksums(true);
        return matches(verifier.run());
    }
    // A stream that cannot be read again is taken as written.
    QIODevice* stream = engine_.targetStream_;
    if (stream->isSequential() || !stream->isReadable())
        return true;
    // The position is saved so the stream is left where writing ended.
    const qint64 end = stream->pos();
    // The archive may begin after bytes already in the stream, so reading starts at streamStart.
    if (!stream->seek(output_->streamStart()))
        return false;
    ArchiveVerifier verifier(stream, output_->position());
    verifier.setKey(key_);
    verifier.setChecksums(true);
    const bool same = matches(verifier.run());
    // The seek back happens even when the check failed, and both must succeed.
    return stream->seek(end) && same;
}

// Ends the archive, reads it back, and puts it in place.
bool BackupRun::complete()
{
    try {
        // A zero int32 after the last file record ends the archive.
        output_->writeInt32(0);
        output_->finish();
        if (!readBack()) {
            engine_.fail(TBackupFile::ErrWriteArchive);
            return false;
        }
        // commit runs only after readBack succeeds.
        output_->commit();
        return true;
    } catch (const FileError&) {
        engine_.fail(TBackupFile::ErrWriteArchive);
        return false;
    }
}

bool BackupRun::run()
{
    // Only errorCode_ is reset before listing; continue_ and the counters are set after it.
    engine_.errorCode_ = 0;
    listFiles();
    engine_.continue_ = true;
    engine_.filesDone_ = 0;
    engine_.bytesDone_ = 0;
    engine_.currentFile_.clear();
    engine_.raiseProgress(QString(), 0);
    // A FileError thrown by measure() is not caught here and leaves run() and Backup().
    measure();
    // Counts every listed element, missing files included, before the file-ID list is added.
    engine_.fileCount_ = qint32(elements_.size());
    if (engine_.saveFileId_)
        writeFileIds();
    bool result = false;
    if (engine_.continue_ && openArchive()) {
        engine_.bytesDone_ = 0;
        storeFiles();
        // A stopped run never reaches complete(), so its archive is not committed.
        if (engine_.continue_)
            result = complete();
    }
    output_.reset();
    // Resetting the temporary file removes it from disk.
    fileIdFile_.reset();
    // Attributes are cleared only after a committed archive, and only for the files in stored_.
    if (result && engine_.setArchiveFlag_) {
        for (const QString& path : stored_)
            clearArchiveAttribute(path);
    }
    // 100 percent is reported on every path that reaches here, success or not.
    engine_.raiseProgress(QString(), 100);
    engine_.report();
    return result;
}

} // namespace zel::archive

bool TBackupFile::Backup(const QStringList& fileList, const QString& archiveName)
{
    // Each call builds its own BackupRun, so nothing carries over from one backup to the next.
    zel::archive::BackupRun run(*this, fileList, archiveName);
    return run.run();
}
