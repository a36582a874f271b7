// What tells a sound file from the text an output would put in its place (output/OutputFile.h).
#include "output/OutputFile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavel {

bool StartsAsSound(const unsigned char* head, std::size_t size)
{
    const auto at = [head, size](std::size_t offset, const char* magic) {
        const std::size_t n = std::strlen(magic);
        return offset + n <= size && std::memcmp(head + offset, magic, n) == 0;
    };
    return ((at(0, "RIFF") || at(0, "RF64")) && at(8, "WAVE")) || (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) ||
           at(0, "fLaC") || at(0, "OggS") || at(0, "ID3") || at(0, "caff") || at(0, ".snd") ||
           (size >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
}

bool HoldsSound(const std::string& path)
{
    struct stat st {};
    // A FIFO or a device is no file to keep, and opening one could block or consume it.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    unsigned char head[12];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return n > 0 && StartsAsSound(head, static_cast<std::size_t>(n));
}

}  // namespace quavel
