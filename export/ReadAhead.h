// Reading overlapped with the work on what was read: the data is read ahead of its use on a
// thread of its own and handed over block by block through a ring. The blocks are storage the
// caller had beforehand (so a lack of memory is known before the output is touched), used in
// turn: the memory an export holds stays the same whatever the size of the file.
#pragma once

#include "base/Message.h"
#include "wave/WaveFile.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quavel {

// Blocks handed from a producer to a consumer, in order.
class CBlockRing {
public:
    // storage holds blockCount blocks of blockBytes each, and outlives the ring.
    CBlockRing(std::uint8_t* storage, std::size_t blockBytes, std::size_t blockCount);

    // Producer: the next free block (waits for one); nullptr once the ring is shut.
    std::uint8_t* Free();
    // Producer: the block Free returned holds bytes bytes for the consumer.
    void Publish(std::size_t bytes);
    // Producer: nothing more will come.
    void End();
    // Consumer: the oldest published block (waits for one) and its length; nullptr once the
    // producer has ended and every block was taken, or once the ring is shut.
    std::uint8_t* Take(std::size_t& bytes);
    // Consumer: the block Take returned is free again.
    void Release();
    // No more handing over: whoever waits wakes up with nullptr.
    void Shut();

private:
    std::uint8_t* const m_pStorage;
    const std::size_t m_nBlockBytes;
    const std::size_t m_nBlocks;
    std::vector<std::size_t> m_lengths;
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

// Reads the first end bytes of a CWaveFile's data block after block, ahead of their use on a
// thread of its own, or where no thread can be had each block when it is asked for, into the
// first block of the storage. Nothing else may read the CWaveFile while the reader lives.
//
// Reading ahead pays where the work on a block mostly writes elsewhere (the raw export's text);
// where the work reads the block back (the peak scan, the position loop), the same core reading
// and scanning a block still in its own cache costs less than handing blocks across cores.
class CBlockReader {
public:
    CBlockReader(CWaveFile& wf, std::uint8_t* storage, std::size_t blockBytes, std::size_t blockCount,
                 std::uint64_t end);
    ~CBlockReader();  // stops reading ahead and waits for the thread
    CBlockReader(const CBlockReader&) = delete;
    CBlockReader& operator=(const CBlockReader&) = delete;

    // The next block, count bytes from offset in the data; the caller may change its bytes until
    // the next call. nullptr after the last block, or when the data could not be read.
    std::uint8_t* Next(std::size_t& count, std::uint64_t& offset);

private:
    bool ReadBlock(std::uint64_t offset, std::uint8_t* block, std::size_t& count);

    CWaveFile& m_wf;
    std::uint8_t* const m_pStorage;
    const std::size_t m_nBlockBytes;
    const std::uint64_t m_nEnd;
    CBlockRing m_ring;
    std::uint64_t m_nNext = 0;  // where the caller's next block starts
    bool m_bHolding = false;
    std::atomic<bool> m_bFailed{false};
    // Whatever the reading thread's work tells the user is told on the caller's thread (where
    // the window, the command line or the test listens) once the thread has ended.
    std::vector<CMessage> m_messages;
    std::thread m_thread;
};

}  // namespace quavel
