// The chunk pipeline hands slots back in the order they were submitted, with
// their work done, however the workers finish them: a gated slot waits for the
// one after it, so later slots are done before earlier ones.

#include "archive/ChunkPipeline.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using zel::archive::ChunkPipeline;
using zel::archive::ChunkSlot;

namespace {

struct PipelineCase {
    int threads;
    int depth;
};

class PipelineOrder : public testing::TestWithParam<PipelineCase> {};

// Tracks which tags are done, so that a gated slot can wait for the next one.
class Finished {
public:
    explicit Finished(std::size_t count) : done_(count, false) {}
    void mark(qint64 tag)
    {
        {
            std::lock_guard lock(mutex_);
            done_[std::size_t(tag)] = true;
        }
        changed_.notify_all();
    }
    void waitFor(qint64 tag)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return bool(done_[std::size_t(tag)]); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
};

TEST_P(PipelineOrder, SlotsComeBackInSubmissionOrder)
{
    const PipelineCase c = GetParam();
    constexpr int Count = 300;
    constexpr int Gated = 1;   // slot.length: wait for the next tag before finishing
    Finished finished(Count);
    ChunkPipeline pipeline(c.threads, c.depth, [&](ChunkSlot& slot, int worker) {
        EXPECT_GE(worker, 0);
        EXPECT_LE(worker, c.threads);
        if (slot.length == Gated)
            finished.waitFor(slot.tag + 1);
        slot.output[0] = static_cast<unsigned char>(slot.input[0] ^ 0x5a);
        slot.outputSize = slot.inputSize;
        finished.mark(slot.tag);
    });
    int submitted = 0, taken = 0;
    while (taken < Count) {
        if (pipeline.lowWater()) {
            // A batch: with two workers or more, every third slot that has a
            // successor in the same batch finishes after it.
            const int batch = std::min(pipeline.freeCount(), Count - submitted);
            for (int i = 0; i < batch; ++i) {
                ChunkSlot& slot = pipeline.freeSlot();
                slot.tag = submitted;
                slot.input[0] = static_cast<unsigned char>(submitted);
                slot.inputSize = 1 + submitted % 100;
                slot.length = c.threads >= 2 && submitted % 3 == 0 && i + 1 < batch ? Gated : 0;
                pipeline.submit();
                ++submitted;
            }
        }
        ASSERT_FALSE(pipeline.empty());
        ChunkSlot& slot = pipeline.oldest();
        ASSERT_EQ(slot.tag, taken);
        EXPECT_EQ(slot.output[0], static_cast<unsigned char>(taken ^ 0x5a));
        EXPECT_EQ(slot.outputSize, 1 + taken % 100);
        pipeline.release();
        ++taken;
    }
    EXPECT_TRUE(pipeline.empty());
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndDepths, PipelineOrder,
                         testing::Values(PipelineCase{0, 1}, PipelineCase{0, 8}, PipelineCase{1, 1}, PipelineCase{1, 8},
                                         PipelineCase{2, 2}, PipelineCase{2, 16}, PipelineCase{3, 7},
                                         PipelineCase{4, 32}));

} // namespace
