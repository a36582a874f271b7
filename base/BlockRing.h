// Reading overlapped with the work on what was read: blocks are filled ahead of their use on a
// thread of its own and handed over in order through a ring. The blocks are storage the caller
// had beforehand (so a lack of memory is known before the output is touched), used in turn: the
// memory held stays the same whatever the size of the file. The exact conversion reads a WAV's
// data this way, the filtered one decodes its source.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quavel {

// Blocks 0 .. blockCount - 1 of the caller's storage handed from a producer to a consumer, in
// order, each with the count the producer put in it.
class CBlockRing {
public:
    explicit CBlockRing(std::size_t blockCount);

    // Producer: the next free block (waits for one); false once the ring is shut.
    bool Free(std::size_t& block);
    // Producer: the block Free gave holds count items for the consumer.
    void Publish(std::size_t count);
    // Producer: nothing more will come.
    void End();
    // Consumer: the oldest published block (waits for one) and its count; false once the
    // producer has ended and every block was taken, or once the ring is shut.
    bool Take(std::size_t& block, std::size_t& count);
    // Consumer: the block Take gave is free again.
    void Release();
    // No more handing over: whoever waits wakes up empty-handed.
    void Shut();

private:
    const std::size_t m_nBlocks;
    std::vector<std::size_t> m_counts;
    std::mutex m_mutex;
    std::condition_variable m_cvPublished;  // a block was published, or the end came
    std::condition_variable m_cvReleased;   // a block came free, or the ring was shut
    std::size_t m_nHead = 0;       // the producer's next block
    std::size_t m_nTail = 0;       // the consumer's next block
    std::size_t m_nPublished = 0;  // published, not yet taken
    std::size_t m_nInUse = 0;      // published and not yet released
    bool m_bEnd = false;
    bool m_bShut = false;
};

// A producer on a thread of its own, a few blocks ahead of the caller.
class CReadAhead {
public:
    // Fills block number block of the caller's storage and says how many items it holds; 0: the
    // end (nothing more is asked).
    using Fill = std::function<std::size_t(std::size_t block)>;

    explicit CReadAhead(std::size_t blockCount) : m_ring(blockCount) {}
    ~CReadAhead() { Stop(); }
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    // Starts filling; false where no thread can be had (nothing was filled).
    bool Start(Fill fill);
    // The next block in order and its count; the block before it is free again. false after
    // the last block, or once stopped.
    bool Next(std::size_t& block, std::size_t& count);
    // Stops filling and waits for the thread; the blocks not taken are dropped.
    void Stop();

private:
    CBlockRing m_ring;
    Fill m_fill;
    std::thread m_thread;
    bool m_bHolding = false;
};

}  // namespace quavel
