// Where the bytes of a sound come from: a file, or memory (so a broken header is a short test).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quavel {

class IByteSource {
public:
    virtual ~IByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to count bytes at offset; returns how many arrived (fewer at the end, 0 on error).
    // May be called from two threads at once: an export reads two parts of the data side by side.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
    // 0 when released cleanly, otherwise a nonzero error code.
    virtual int Release() { return 0; }
    // True when the bytes may no longer be those that were opened: the file has been written to
    // or cut since. Bytes in memory never change.
    virtual bool Changed() const { return false; }
    // True when the bytes come from the file with this device and inode number.
    virtual bool IsFile(std::uint64_t /*dev*/, std::uint64_t /*ino*/) const { return false; }
};

std::unique_ptr<IByteSource> MakeMemorySource(std::vector<std::uint8_t> bytes);

}  // namespace quavel
