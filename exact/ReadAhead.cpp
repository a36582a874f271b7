/*
 * Reads the data block by block into caller-owned storage. Where Start succeeds, a thread fills
 * the ring's slots; otherwise Next reads each block itself into the first slot. The destructor
 * stops the thread, then reports the faults the thread collected.
 */
#include "exact/ReadAhead.h"

#include <algorithm>

namespace quavel {

CBlockReader::CBlockReader(CWaveFile& wf, std::uint8_t* storage, std::size_t blockBytes, std::size_t blockCount,
                           std::uint64_t end)
    : m_wf(wf), m_pStorage(storage), m_nBlockBytes(blockBytes), m_nEnd(end), m_ahead(blockCount)
{
    m_bAhead = m_ahead.Start([this](std::size_t block) -> std::size_t {
        // Messages raised on the reading thread are kept and reported later on the caller's
        // thread.
        CMessageScope messages([this](const CMessage& m) { m_messages.push_back(m); });
        std::size_t count = 0;
        // After a failure the blocks read so far are still handed over, then nothing.
        if (m_nRead >= m_nEnd || !ReadBlock(m_nRead, m_pStorage + block * m_nBlockBytes, count))
            return 0;
        m_nRead += count;
        return count;
    });
}

CBlockReader::~CBlockReader()
{
    if (!m_bAhead)
        return;
    m_ahead.Stop();
    for (const CMessage& m : m_messages)
        ReportFault(m.fault);
}

bool CBlockReader::ReadBlock(std::uint64_t offset, std::uint8_t* block, std::size_t& count)
{
    // The last block is short: an end of 2.5 MiB in 1 MiB blocks gives 1, 1 and 0.5 MiB.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(m_nBlockBytes, m_nEnd - offset));
    if (m_wf.ReadRange(offset, block, count) != count) {
        m_bFailed = true;
        return false;
    }
    return true;
}

std::uint8_t* CBlockReader::Next(std::size_t& count, std::uint64_t& offset)
{
    std::uint8_t* block = m_pStorage;
    if (!m_bAhead) {
        // Once a read has failed, every later call returns nullptr without trying again.
        if (m_nNext >= m_nEnd || m_bFailed || !ReadBlock(m_nNext, block, count))
            return nullptr;
    } else {
        std::size_t index = 0;
        if (!m_ahead.Next(index, count))
            return nullptr;
        block += index * m_nBlockBytes;
    }
    // The offset is the running sum of the counts handed over, the same in both modes.
    offset = m_nNext;
    m_nNext += count;
    return block;
}

}  // namespace quavel
