/*
 * Hands block numbers from one producer thread to one consumer under a single mutex. The producer
 * waits in Free for room and wakes the consumer with Publish. The consumer waits in Take and frees
 * room with Release. Head and tail wrap modulo the block count, so the blocks are reused in order.
 * CReadAhead runs the producer loop on its own thread and releases the previously returned block
 * on each Next.
 */
#include "base/BlockRing.h"

#include <system_error>

namespace quavel {

CBlockRing::CBlockRing(std::size_t blockCount) : m_nBlocks(blockCount), m_counts(blockCount) {}

bool CBlockRing::Free(std::size_t& block)
{
    std::unique_lock lock(m_mutex);
    // Free reports m_nHead but does not advance it; Publish does, so each Free must be followed by
    // one Publish before the next Free.
    m_cvReleased.wait(lock, [this] { return m_nInUse < m_nBlocks || m_bShut; });
    block = m_nHead;
    return !m_bShut;
}

void CBlockRing::Publish(std::size_t count)
{
    {
        std::lock_guard lock(m_mutex);
        m_counts[m_nHead] = count;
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

bool CBlockRing::Take(std::size_t& block, std::size_t& count)
{
    std::unique_lock lock(m_mutex);
    m_cvPublished.wait(lock, [this] { return m_nPublished > 0 || m_bEnd || m_bShut; });
    // After End, blocks already published are still handed out; false comes only once none remain
    // or the ring is shut.
    if (m_bShut || m_nPublished == 0)
        return false;
    --m_nPublished;
    block = m_nTail;
    count = m_counts[m_nTail];
    return true;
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
    m_cvPublished.notify_all();
    m_cvReleased.notify_all();
}

bool CReadAhead::Start(Fill fill)
{
    m_fill = std::move(fill);
    try {
        m_thread = std::thread([this] {
            for (std::size_t block = 0; m_ring.Free(block);) {
                const std::size_t count = m_fill(block);
                if (count == 0)
                    break;
                m_ring.Publish(count);
            }
            m_ring.End();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CReadAhead::Next(std::size_t& block, std::size_t& count)
{
    if (m_bHolding)
        m_ring.Release();
    // With no thread started, Take is never waited on, so Next before a successful Start returns
    // false instead of blocking forever.
    m_bHolding = m_thread.joinable() && m_ring.Take(block, count);
    return m_bHolding;
}

void CReadAhead::Stop()
{
    if (!m_thread.joinable())
        return;
    // Shutting before the join wakes a producer waiting in Free for a block the consumer will
    // never release, which would otherwise hang the join.
    m_ring.Shut();
    m_thread.join();
}

}  // namespace quavel
