/*
 * Reads one data section after its four-byte marker, in either of two layouts. The current kind is
 * a run of length-prefixed chunks ended by a zero length: a positive length is inflated and a
 * negative one is stored. Both are deciphered first when the engine has a key. readCurrent queues
 * chunks on a ChunkPipeline whose callback decodes them, then writes the results oldest first. The
 * older kind gives a byte total and then sized LZRW1-KH blocks, decoded one at a time. Both
 * layouts update bytesDone_ and progress and check continue_ after each chunk or block.
 */
#include "archive/SectionReader.h"

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveInput.h"
#include "archive/BackupFile.h"
#include "archive/ChunkCodec.h"
#include "archive/ChunkPipeline.h"
#include "archive/EngineHooks.h"
#include "archive/Lzrw1kh.h"
#include "core/CryptoTwofish.h"

#include <cstring>
#include <limits>

namespace zel::archive {

namespace {

// Longest older-kind block accepted: a stored block of 32768 bytes and its flag.
constexpr qint32 MaxOlderBlock = 2 * OlderBlockOutput;

} // namespace

quint8 percentOf(qint64 done, qint64 total)
{
    // For example, 50 of 200 gives 25. A done value at or beyond the total gives 100.
    if (total <= 0 || done >= total)
        return 100;
    if (done <= 0)
        return 0;
    return quint8(done * 100 / total);
}

SectionReader::SectionReader(TBackupFile& engine, int threads) : engine_(engine), key_(engine.keyBytes())
{
    // Makes threads + 1 inflaters, one for each worker index the callback may receive up to
    // threads, so no two workers share inflater state.
    for (int i = 0; i <= threads; ++i)
        inflaters_.push_back(std::make_unique<Inflater>());
    // The queue holds eight chunks per thread, and never fewer than eight.
    pipeline_ = std::make_unique<ChunkPipeline>(threads, std::max(8, 8 * threads), [this](ChunkSlot& slot, int worker) {
        const unsigned char* data = slot.input.data();
        if (!key_.empty()) {
            // The deciphered bytes live in slot.payload, and data points at them for the steps
            // below.
            slot.payload = DesencriptaBuffer(data, std::size_t(slot.inputSize), key_);
            data = reinterpret_cast<const unsigned char*>(slot.payload.data());
        }
        if (slot.length > 0) {
            if (inflaters_[std::size_t(worker)]->inflate(data, slot.inputSize, slot.output.data(), slot.outputSize)
                != Inflater::Result::Ok)
                slot.error = TBackupFile::ErrCompression;
        } else if (!key_.empty()) {
            std::memcpy(slot.output.data(), data, std::size_t(slot.inputSize));
            slot.outputSize = slot.inputSize;
        } else {
            // Without a key, a stored chunk stays in slot.input; readCurrent writes from input in
            // that case.
            slot.outputSize = slot.inputSize;   // written straight from the input
        }
    });
}

SectionReader::~SectionReader() = default;

SectionReader::Outcome SectionReader::read(ArchiveInput& in, SectionTarget* target)
{
    char marker[4];
    if (!in.read(marker, 4))
        return Outcome::Damaged;
    switch (sectionKind(marker)) {
    case SectionKind::Older:
        return readOlder(in, target);
    case SectionKind::Current:
        // Without a target, the current kind is skipped by its lengths, with no deciphering or
        // inflating.
        return target ? readCurrent(in, target) : skipCurrent(in);
    case SectionKind::Invalid:
        break;
    }
    return Outcome::InvalidKind;
}

void SectionReader::afterChunk(qint64 written, bool raise)
{
    // Messages are processed for every chunk. Only file targets add to bytesDone_ and raise
    // progress.
    processPendingMessages();
    if (raise) {
        engine_.bytesDone_ += written;
        engine_.raiseProgress(engine_.currentFile_, percentOf(engine_.bytesDone_, engine_.totalSize_));
    }
}

SectionReader::Outcome SectionReader::readCurrent(ArchiveInput& in, SectionTarget* target)
{
    ChunkPipeline& pipeline = *pipeline_;
    bool ended = false, damaged = false;
    for (;;) {
        // Read ahead in batches; a damaged length counts only once the chunks
        // before it have been written, as when reading one at a time.
        const bool refill = pipeline.lowWater();
        // Reading happens only when the pipeline is at low water, then fills it until it is full,
        // ended or damaged.
        while (refill && !pipeline.full() && !ended && !damaged) {
            qint32 length = 0;
            if (!in.readInt32(length)) {
                damaged = true;
                break;
            }
            if (length == 0) {
                ended = true;
                break;
            }
            // The minimum value is refused because std::abs of it overflows. Any length above
            // ChunkSize is also damaged.
            if (length == std::numeric_limits<qint32>::min() || std::abs(length) > ChunkSize) {
                damaged = true;
                break;
            }
            ChunkSlot& slot = pipeline.freeSlot();
            slot.length = length;
            slot.inputSize = std::abs(length);
            if (!in.read(reinterpret_cast<char*>(slot.input.data()), slot.inputSize)) {
                damaged = true;
                break;
            }
            // Stored chunks without a key need no work worth a thread.
            pipeline.submit(length < 0 && key_.empty());
        }
        if (pipeline.empty())
            break;
        ChunkSlot& slot = pipeline.oldest();
        // Errors are taken in chunk order, so a failure in a later chunk surfaces only after the
        // chunks before it are written.
        if (slot.error != 0) {
            pipeline.clear();
            engine_.fail(slot.error);
            return Outcome::Stopped;
        }
        const auto& bytes = slot.length < 0 && key_.empty() ? slot.input : slot.output;
        if (!target->write(reinterpret_cast<const char*>(bytes.data()), slot.outputSize)) {
            pipeline.clear();
            engine_.fail(TBackupFile::ErrReadFile);
            return Outcome::Stopped;
        }
        // The size is taken before release, after which the slot may be reused.
        const int written = slot.outputSize;
        pipeline.release();
        afterChunk(written, target->isFile());
        if (!engine_.continue_) {
            pipeline.clear();
            return Outcome::Stopped;
        }
    }
    // A damaged length is reported only after all chunks read before it have been written.
    return damaged ? Outcome::Damaged : Outcome::Done;
}

SectionReader::Outcome SectionReader::skipCurrent(ArchiveInput& in)
{
    for (;;) {
        qint32 length = 0;
        if (!in.readInt32(length))
            return Outcome::Damaged;
        if (length == 0)
            return Outcome::Done;
        if (length == std::numeric_limits<qint32>::min() || std::abs(length) > ChunkSize
            || !in.skip(std::abs(length)))
            return Outcome::Damaged;
        // Skipping adds no bytes, but messages are still processed and continue_ is checked.
        afterChunk(0, false);
        if (!engine_.continue_)
            return Outcome::Stopped;
    }
}

SectionReader::Outcome SectionReader::readOlder(ArchiveInput& in, SectionTarget* target)
{
    qint32 total = 0;
    if (!in.readInt32(total))
        return Outcome::Damaged;
    QByteArray block, decoded;
    while (total > 0 && engine_.continue_) {
        qint32 size = 0;
        // Each block takes its size plus its four-byte size field from total, so a total of 100
        // with a size of 40 leaves 56. A block that would overrun the total is damaged.
        if (!in.readInt32(size) || size < 0 || size > MaxOlderBlock || qint64(size) + 4 > total)
            return Outcome::Damaged;
        qint64 produced = 0;
        if (target) {
            if (!in.read(block, size))
                return Outcome::Damaged;
            decoded.clear();
            if (!decodeLzrw1kh(block, decoded))
                return Outcome::Damaged;
            if (!target->write(decoded.constData(), decoded.size())) {
                engine_.fail(TBackupFile::ErrReadFile);
                return Outcome::Stopped;
            }
            produced = decoded.size();
        } else if (!in.skip(size)) {
            return Outcome::Damaged;
        }
        total -= size + 4;
        // Older sections raise progress for every block, restored or not.
        processPendingMessages();
        engine_.bytesDone_ += produced;
        engine_.raiseProgress(engine_.currentFile_, percentOf(engine_.bytesDone_, engine_.totalSize_));
    }
    // The loop also ends when continue_ goes false, which gives Stopped rather than Done.
    return engine_.continue_ ? Outcome::Done : Outcome::Stopped;
}

} // namespace zel::archive
