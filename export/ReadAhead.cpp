/*
 * Hands file data from a reading thread to the caller through a bounded ring over caller-owned
 * blocks, guarded by one mutex and two condition variables. The thread loops Free, ReadBlock,
 * Publish and finishes with End. On the caller's side, Next releases the block it handed out last
 * time and then takes the next one. If no thread could be started, Next reads each block itself
 * into the first block. The destructor shuts the ring, joins the thread and reports its messages.
 */
#include "export/ReadAhead.h"

#include <algorithm>
#include <system_error>

namespace quavel {

CBlockRing::CBlockRing(std::uint8_t* storage, std::size_t blockBytes, std::size_t blockCount)
    : m_pStorage(storage), m_nBlockBytes(blockBytes), m_nBlocks(blockCount), m_lengths(blockCount)
{
}

std::uint8_t* CBlockRing::Free()
{
    std::unique_lock lock(m_mutex);
    // m_nInUse also counts the block the consumer still holds, so the producer never overwrites a
    // block the consumer is using.
    m_cvReleased.wait(lock, [this] { return m_nInUse < m_nBlocks || m_bShut; });
    return m_bShut ? nullptr : m_pStorage + m_nHead * m_nBlockBytes;
}

void CBlockRing::Publish(std::size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_lengths[m_nHead] = bytes;
        m_nHead = (m_nHead + 1) % m_nBlocks;
        ++m_nPublished;
        ++m_nInUse;
    }
    m_cvPublished.notify_one();
}

void CBlockRing::End()
{
    {
        std::lock_guard lock(m_mutex);
        m_bEnd = true;
    }
    m_cvPublished.notify_one();
}

std::uint8_t* CBlockRing::Take(std::size_t& bytes)
{
    std::unique_lock lock(m_mutex);
    // Take leaves m_nTail alone; only Release advances it.
    m_cvPublished.wait(lock, [this] { return m_nPublished > 0 || m_bEnd || m_bShut; });
    // A shut ring returns nullptr even when published blocks remain.
    if (m_bShut || m_nPublished == 0)
        return nullptr;
    --m_nPublished;
    bytes = m_lengths[m_nTail];
    return m_pStorage + m_nTail * m_nBlockBytes;
}

void CBlockRing::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_nTail = (m_nTail + 1) % m_nBlocks;
        --m_nInUse;
    }
    m_cvReleased.notify_one();
}

void CBlockRing::Shut()
{
    {
        std::lock_guard lock(m_mutex);
        m_bShut = true;
    }
    // Both sides are woken, whichever of them is waiting.
    m_cvPublished.notify_all();
    m_cvReleased.notify_all();
}

CBlockReader::CBlockReader(CWaveFile& wf, std::uint8_t* storage, std::size_t blockBytes, std::size_t blockCount,
                           std::uint64_t end)
    : m_wf(wf), m_pStorage(storage), m_nBlockBytes(blockBytes), m_nEnd(end), m_ring(storage, blockBytes, blockCount)
{
    try {
        m_thread = std::thread([this] {
            CMessageScope messages([this](const CMessage& m) { m_messages.push_back(m); });
            for (std::uint64_t offset = 0; offset < m_nEnd;) {
                std::uint8_t* block = m_ring.Free();
                if (!block)
                    return;  // stopped
                std::size_t count = 0;
                // On failure the loop still reaches End, so blocks already published are delivered
                // before nullptr.
                if (!ReadBlock(offset, block, count))
                    break;  // the blocks read so far are still handed over, then nothing
                m_ring.Publish(count);
                offset += count;
            }
            m_ring.End();
        });
    } catch (const std::system_error&) {
        // No thread: Next reads each block itself.
    }
}

CBlockReader::~CBlockReader()
{
    if (!m_thread.joinable())
        return;
    // The thread may be blocked in Free until a release that will never come; shutting the ring
    // first keeps the join from hanging.
    m_ring.Shut();
    m_thread.join();
    for (const CMessage& m : m_messages)
        ReportFault(m.fault);
}

bool CBlockReader::ReadBlock(std::uint64_t offset, std::uint8_t* block, std::size_t& count)
{
    // For example, blockBytes 4096, end 10000 and offset 8192 give count 1808.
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
    if (!m_thread.joinable()) {
        if (m_nNext >= m_nEnd || m_bFailed || !ReadBlock(m_nNext, block, count))
            return nullptr;
    } else {
        // Frees the previously returned block for the producer before waiting for the next one.
        if (m_bHolding)
            m_ring.Release();
        block = m_ring.Take(count);
        m_bHolding = block != nullptr;
        if (!block)
            return nullptr;
    }
    offset = m_nNext;
    m_nNext += count;
    return block;
}

}  // namespace quavel
