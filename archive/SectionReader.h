#pragma once
// Reads one data section of an archive for Restore and GetArchiveInfo: into a
// target (a file or memory), or past it. Chunks of the current kind are
// deciphered and inflated on the pipeline's workers and written in order; the
// engine's events and message processing happen after every chunk.

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class TBackupFile;

namespace zel::archive {

class ArchiveInput;
class ChunkPipeline;
class Inflater;

// Where restored bytes go.
class SectionTarget {
public:
    virtual ~SectionTarget() = default;
    // False when the bytes could not be written.
    virtual bool write(const char* data, qint64 size) = 0;
    // Files count towards the bytes done and raise progress; memory does not.
    virtual bool isFile() const = 0;
};

class SectionReader {
public:
    // threads: worker threads for inflating (0: on the caller's thread).
    SectionReader(TBackupFile& engine, int threads);
    ~SectionReader();

    enum class Outcome {
        Done,        // the section was read to its end
        Stopped,     // the continue flag went false (an error code may be set)
        Damaged,     // the section breaks the format or the archive ends inside it
        InvalidKind, // the marker names no known kind
    };
    // target null: read past the section.
    Outcome read(ArchiveInput& in, SectionTarget* target);

private:
    Outcome readCurrent(ArchiveInput& in, SectionTarget* target);
    Outcome skipCurrent(ArchiveInput& in);
    Outcome readOlder(ArchiveInput& in, SectionTarget* target);
    void afterChunk(qint64 written, bool raise);

    TBackupFile& engine_;
    std::string key_;
    std::vector<std::unique_ptr<Inflater>> inflaters_;
    std::unique_ptr<ChunkPipeline> pipeline_;
};

// Percentage of done against total, 0 to 100; 100 for a total of 0 or less.
quint8 percentOf(qint64 done, qint64 total);

} // namespace zel::archive
