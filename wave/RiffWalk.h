// The RIFF chunk walk the reader needs: find the RIFF chunk of a form type among the top-level
// chunks, find a sub-chunk by id forward from the current position within its parent, read,
// and leave a chunk. No size field can move a read outside the bytes the source holds.
#pragma once

#include "wave/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel {

constexpr std::uint32_t FourCC(const char (&id)[5])
{
    return std::uint32_t(std::uint8_t(id[0])) | std::uint32_t(std::uint8_t(id[1])) << 8 |
           std::uint32_t(std::uint8_t(id[2])) << 16 | std::uint32_t(std::uint8_t(id[3])) << 24;
}

class CRiffWalker {
public:
    explicit CRiffWalker(IByteSource& source) : m_source(source) {}

    // Walks the top-level chunks from the start until one is "RIFF" with ck.fccType as its form
    // type; fills ck and leaves the position after the form type.
    bool FindRiff(CChunkInfo& ck);
    // Walks forward from the position, chunk by chunk (payload plus pad byte), within the
    // parent, until a chunk with id ck.ckid; fills ck and leaves the position at its payload.
    bool FindChunk(CChunkInfo& ck, const CChunkInfo& parent);
    // Reads at the position and moves past what arrived.
    std::size_t Read(void* buffer, std::size_t count);
    // Moves to the byte after the chunk's payload and its pad byte.
    void Ascend(const CChunkInfo& ck);

    std::uint64_t Position() const { return m_pos; }

private:
    bool ReadHeader(std::uint64_t at, std::uint32_t& id, std::uint32_t& size);
    // Up to count bytes at offset, from the block read ahead where it holds them.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);

    IByteSource& m_source;
    std::uint64_t m_pos = 0;
    // The bytes last read ahead, from m_nBlockAt. A file of empty chunks (all zeros, say) is
    // walked 8 bytes at a time: read one by one, a gigabyte of them took minutes.
    std::vector<std::uint8_t> m_block;
    std::uint64_t m_nBlockAt = 0;
    std::size_t m_nBlockLen = 0;
};

}  // namespace quavel
