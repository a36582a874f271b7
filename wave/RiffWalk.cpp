#include "wave/RiffWalk.h"

#include <algorithm>
#include <cstring>

namespace quavel {
namespace {

std::uint32_t LoadU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The first read ahead is small, as most walks end within the first kilobytes; each read that
// goes on where the last one ended doubles it, up to a size that makes the system calls few.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

// Offset of the next chunk: header, payload, and the pad byte after an odd payload.
std::uint64_t NextChunk(std::uint64_t at, std::uint32_t size)
{
    return at + 8 + std::uint64_t(size) + (size & 1u);
}

}  // namespace

std::size_t CRiffWalker::ReadAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    const std::uint64_t blockEnd = m_nBlockAt + m_nBlockLen;
    if (offset < m_nBlockAt || offset + count > blockEnd) {
        if (count > kFirstBlock)
            return m_source.ReadAt(offset, buffer, count);
        // A jump past the block (a chunk skipped) starts small again: the next read is likely
        // the 8 bytes of one header, not a run of them.
        const bool onward = m_nBlockLen > 0 && offset >= m_nBlockAt && offset <= blockEnd;
        const std::size_t want = onward ? std::min(m_block.size() * 2, kLargestBlock) : kFirstBlock;
        const std::uint64_t left = m_source.Size() > offset ? m_source.Size() - offset : 0;
        m_block.resize(want);
        m_nBlockAt = offset;
        m_nBlockLen = m_source.ReadAt(offset, m_block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                                                                  want, std::max<std::uint64_t>(left, count))));
    }
    const std::uint64_t from = offset - m_nBlockAt;
    const std::size_t n = from < m_nBlockLen ? std::min(count, static_cast<std::size_t>(m_nBlockLen - from)) : 0;
    if (n > 0)
        std::memcpy(buffer, m_block.data() + from, n);
    return n;
}

bool CRiffWalker::ReadHeader(std::uint64_t at, std::uint32_t& id, std::uint32_t& size)
{
    std::uint8_t raw[8];
    if (ReadAt(at, raw, sizeof raw) != sizeof raw)
        return false;
    id = LoadU32(raw);
    size = LoadU32(raw + 4);
    return true;
}

bool CRiffWalker::FindRiff(CChunkInfo& ck)
{
    const std::uint64_t end = m_source.Size();
    for (std::uint64_t at = 0; at + 8 <= end;) {
        std::uint32_t id = 0, size = 0;
        if (!ReadHeader(at, id, size))
            return false;
        if (id == FourCC("RIFF")) {
            std::uint8_t form[4];
            if (ReadAt(at + 8, form, 4) != 4)
                return false;
            if (LoadU32(form) == ck.fccType) {
                ck.ckid = id;
                ck.cksize = size;
                ck.dwDataOffset = at + 8;
                m_pos = at + 12;
                return true;
            }
        }
        at = NextChunk(at, size);
    }
    return false;
}

bool CRiffWalker::FindChunk(CChunkInfo& ck, const CChunkInfo& parent)
{
    // A parent declared longer than the file ends where the file ends.
    const std::uint64_t end = std::min(parent.dwDataOffset + parent.cksize, m_source.Size());
    for (std::uint64_t at = m_pos; at + 8 <= end;) {
        std::uint32_t id = 0, size = 0;
        if (!ReadHeader(at, id, size))
            return false;
        if (id == ck.ckid) {
            ck.cksize = size;
            ck.fccType = 0;
            ck.dwDataOffset = at + 8;
            m_pos = at + 8;
            return true;
        }
        at = NextChunk(at, size);
    }
    return false;
}

std::size_t CRiffWalker::Read(void* buffer, std::size_t count)
{
    std::size_t n = ReadAt(m_pos, buffer, count);
    m_pos += n;
    return n;
}

void CRiffWalker::Ascend(const CChunkInfo& ck)
{
    m_pos = NextChunk(ck.dwDataOffset - 8, ck.cksize);
}

}  // namespace quavel
