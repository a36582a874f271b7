/*
 * An IByteSource over a byte vector it owns: Size is the vector's length and reads copy out of it.
 */
#include "base/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace quavel {
namespace {

class CMemorySource final : public IByteSource {
public:
    explicit CMemorySource(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        if (offset >= m_bytes.size())
            return 0;
        // The count is cut to the bytes left: with 10 bytes, a read of 8 at offset 6 copies 4, and
        // an offset at or past the end returns 0.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_bytes.size() - offset));
        std::memcpy(buffer, m_bytes.data() + offset, n);
        return n;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace

std::unique_ptr<IByteSource> MakeMemorySource(std::vector<std::uint8_t> bytes)
{
    return std::make_unique<CMemorySource>(std::move(bytes));
}

}  // namespace quavel
