// The end of a chain of the filtered conversion's stages in a test: keeps the samples that come,
// and refuses once it would hold more than its room (as a full disk does).
#pragma once

#include "filtered/Stage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel::test {

template <typename T>
class CCollect final : public IBlockSink<T> {
public:
    explicit CCollect(std::size_t room = SIZE_MAX) : m_nRoom(room) {}
    bool Put(const T* samples, std::size_t count) override
    {
        if (got.size() + count > m_nRoom)
            return false;
        got.insert(got.end(), samples, samples + count);
        return true;
    }
    std::vector<T> got;

private:
    std::size_t m_nRoom;
};

}  // namespace quavel::test
