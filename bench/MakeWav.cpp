// Writes the benchmark's input files: a PCM WAV of a given format and data size, its samples a
// tone with noise from a fixed seed, so every run of the benchmark reads the same bytes.
//
//   quavel-bench-wav OUT.wav CHANNELS BITS RATE DATA_BYTES
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void PutU16(std::vector<unsigned char>& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void PutU32(std::vector<unsigned char>& b, std::uint32_t v)
{
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

void PutId(std::vector<unsigned char>& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUT.wav CHANNELS BITS RATE DATA_BYTES\n", argv[0]);
        return 2;
    }
    const auto channels = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const auto bits = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const auto rate = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    const auto size = static_cast<std::uint32_t>(std::strtoull(argv[5], nullptr, 10));
    if ((bits != 8 && bits != 16) || channels < 1 || rate < 1 || size > 0xFFFFFFFFu - 36) {
        std::fprintf(stderr, "%s: 8 or 16 bits, a channel, a rate and a data size below 4 GiB\n", argv[0]);
        return 2;
    }

    std::vector<unsigned char> head;
    PutId(head, "RIFF");
    PutU32(head, 36 + size + (size & 1));
    PutId(head, "WAVE");
    PutId(head, "fmt ");
    PutU32(head, 16);
    PutU16(head, 1);
    PutU16(head, channels);
    PutU32(head, rate);
    PutU32(head, rate * channels * bits / 8);
    PutU16(head, channels * bits / 8);
    PutU16(head, bits);
    PutId(head, "data");
    PutU32(head, size);

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fwrite(head.data(), 1, head.size(), f);

    // A 440 Hz tone at a third of full scale with noise on top: quieter than full scale, so the
    // conversion's normalisation has work to do.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    const double w = 2.0 * 3.14159265358979323846 * 440.0 / rate;
    std::vector<unsigned char> block;
    block.reserve(1 << 20);
    std::uint64_t frame = 0;
    for (std::uint64_t written = 0; written < size;) {
        block.clear();
        while (block.size() < (1u << 20) && written + block.size() < size) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            const double noise = static_cast<double>(seed >> 40) / static_cast<double>(1 << 24) - 0.5;
            const double v = std::sin(w * static_cast<double>(frame / channels)) / 3.0 + noise / 8.0;
            ++frame;
            if (bits == 8) {
                block.push_back(static_cast<unsigned char>(128 + static_cast<int>(v * 127.0)));
            } else {
                const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767.0));
                block.push_back(static_cast<unsigned char>(s & 0xFF));
                if (written + block.size() < size)
                    block.push_back(static_cast<unsigned char>(s >> 8));
            }
        }
        std::fwrite(block.data(), 1, block.size(), f);
        written += block.size();
    }
    if (size & 1)
        std::fputc(0, f);
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
