// A WAV's data read ahead of its use (base/BlockRing.h), block after block.
#pragma once

#include "base/BlockRing.h"
#include "base/Message.h"
#include "wave/WaveFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel {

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
    CReadAhead m_ahead;
    bool m_bAhead = false;      // a thread reads; else Next reads each block itself
    std::uint64_t m_nRead = 0;  // where the thread's next block starts
    std::uint64_t m_nNext = 0;  // where the caller's next block starts
    std::atomic<bool> m_bFailed{false};
    // Whatever the reading thread's work tells the user is told on the caller's thread (where
    // the window, the command line or the test listens) once the thread has ended.
    std::vector<CMessage> m_messages;
};

}  // namespace quavel
