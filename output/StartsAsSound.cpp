// What tells a sound file from the text an output would put in its place (output/OutputFile.h).
#include "output/OutputFile.h"

#include "os/File.h"

#include <cstring>

namespace quavel {

bool StartsAsSound(const unsigned char* head, std::size_t size)
{
    const auto at = [head, size](std::size_t offset, const char* magic) {
        const std::size_t n = std::strlen(magic);
        return offset + n <= size && std::memcmp(head + offset, magic, n) == 0;
    };
    // IRCAM's four magic numbers, in either byte order.
    const auto ircam = [&] {
        if (size < 4)
            return false;
        const bool big = head[0] == 0x64 && head[1] == 0xA3 && head[3] == 0x00, little = head[0] == 0x00 && head[2] == 0xA3 && head[3] == 0x64;
        const unsigned char kind = big ? head[2] : head[1];
        return (big || little) && kind >= 1 && kind <= 4;
    };
    return ((at(0, "RIFF") || at(0, "RF64") || at(0, "BW64")) && at(8, "WAVE")) ||
           (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC") || at(8, "8SVX") || at(8, "16SV"))) || at(0, "fLaC") ||
           (at(0, "riff") && at(24, "wave")) || at(0, "OggS") || at(0, "ID3") || at(0, "caff") || at(0, ".snd") ||
           at(0, "dns.") || at(0, "Creative Voice File") || at(0, "NIST_1A") || at(0, "2BIT") || at(0, " paf") ||
           at(0, "fap ") || at(0, "Extended Instrument:") || at(0, "MATLAB 5.0 MAT-file") || at(0, "PVF1") || ircam() ||
           (size >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
}

bool HoldsSound(const std::string& path)
{
    os::CFileStat st;
    // A FIFO or a device is no file to keep, and opening one could block or consume it.
    if (!os::StatPath(path, st, true) || st.eKind != os::EKind::Regular)
        return false;
    const int fd = os::OpenRead(path, false);
    if (fd < 0)
        return false;
    unsigned char head[32];
    const std::int64_t n = os::ReadAt(fd, head, sizeof head, 0);
    os::Close(fd);
    return n > 0 && StartsAsSound(head, static_cast<std::size_t>(n));
}

}  // namespace quavel
