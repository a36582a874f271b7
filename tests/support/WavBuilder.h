// Test fixtures built in code: WAV bytes chunk by chunk, a message recorder; the scratch folder
// and the file helpers come with them (support/Files.h).
#pragma once

#include "support/Files.h"

#include "base/Message.h"
#include "res/FaultText.h"
#include "wave/WaveFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quavel::test {

inline void PutU16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void PutU32(Bytes& b, std::uint32_t v)
{
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
inline void PutId(Bytes& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

// A WAV assembled chunk by chunk; sizes are whatever the test says.
class CWavBuilder {
public:
    // A "fmt " payload of the given size (16, 18, 40 ...): the PCM fields, then zero bytes.
    CWavBuilder& Fmt(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t size = 16,
                     std::uint16_t tag = 1)
    {
        Bytes p;
        PutU16(p, tag);
        PutU16(p, channels);
        PutU32(p, rate);
        PutU32(p, rate * channels * bits / 8);
        PutU16(p, static_cast<std::uint16_t>(channels * bits / 8));
        PutU16(p, bits);
        p.resize(size, 0);
        return Chunk("fmt ", p);
    }
    CWavBuilder& Data(const Bytes& payload) { return Chunk("data", payload); }
    // A chunk with its true size and, after an odd payload, the pad byte.
    CWavBuilder& Chunk(const char* id, const Bytes& payload)
    {
        return ChunkDeclared(id, static_cast<std::uint32_t>(payload.size()), payload);
    }
    // A chunk whose header declares a size other than the payload that follows.
    CWavBuilder& ChunkDeclared(const char* id, std::uint32_t declared, const Bytes& payload, bool pad = true)
    {
        PutId(m_body, id);
        PutU32(m_body, declared);
        m_body.insert(m_body.end(), payload.begin(), payload.end());
        if (pad && payload.size() % 2 == 1)
            m_body.push_back(0);
        return *this;
    }
    Bytes Build(const char* form = "WAVE") const
    {
        Bytes out;
        PutId(out, "RIFF");
        PutU32(out, static_cast<std::uint32_t>(m_body.size() + 4));
        PutId(out, form);
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }

private:
    Bytes m_body;
};

// 16-bit little-endian samples, interleaved as given.
inline Bytes Samples16(const std::vector<std::int16_t>& samples)
{
    Bytes b;
    for (std::int16_t s : samples)
        PutU16(b, static_cast<std::uint16_t>(s));
    return b;
}

// The 16-bit little-endian sample at p.
inline std::int16_t S16At(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// The samples of 16-bit little-endian bytes, the reverse of Samples16; an odd last byte is none.
inline std::vector<std::int16_t> SamplesOf16(const Bytes& bytes)
{
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        s.push_back(S16At(&bytes[i]));
    return s;
}

inline Bytes StereoWav(std::uint32_t rate, const std::vector<std::int16_t>& interleaved)
{
    return CWavBuilder().Fmt(2, rate, 16).Data(Samples16(interleaved)).Build();
}

// A 10-second 44100 Hz stereo 16-bit file: a 440 Hz-ish triangle on the left, its inverse on the right.
inline Bytes TenSecondStereo()
{
    std::vector<std::int16_t> s(441000 * 2);
    for (std::size_t f = 0; f < 441000; ++f) {
        int phase = static_cast<int>(f % 100);
        auto v = static_cast<std::int16_t>((phase < 50 ? phase : 100 - phase) * 300 - 7500);
        s[2 * f] = v;
        s[2 * f + 1] = static_cast<std::int16_t>(-v);
    }
    return StereoWav(44100, s);
}

// Records every message shown on this thread while it lives.
class CMessageRecorder {
public:
    // A fault is recorded with the window's words for it, as the box would show them.
    CMessageRecorder()
        : m_scope([this](const CMessage& m) {
              m_messages.push_back(m);
              m_messages.back().strText = MessageText(m);
          })
    {
    }
    const std::vector<CMessage>& Messages() const { return m_messages; }
    std::string Texts() const
    {
        std::string all;
        for (const auto& m : m_messages)
            all += m.strText + "\n";
        return all;
    }

private:
    std::vector<CMessage> m_messages;
    CMessageScope m_scope;
};

// A WAV header for `size` bytes of data, the data a hole of zeros (sparse where the file system
// makes it so), and the bytes of `patches` written at their offsets into the data.
inline std::string SparseWav(const CScratchDir& dir, const char* name, std::uint16_t channels, std::uint32_t rate,
                             std::uint16_t bits, std::uint32_t size,
                             const std::vector<std::pair<std::uint64_t, Bytes>>& patches = {})
{
    Bytes header = CWavBuilder().Fmt(channels, rate, bits).ChunkDeclared("data", size, {}).Build();
    const std::string path = dir.Write(name, header);
    std::error_code ec;
    std::filesystem::resize_file(path, header.size() + std::uint64_t{size}, ec);
    EXPECT_FALSE(ec) << ec.message();
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [offset, bytes] : patches) {
        file.seekp(static_cast<std::streamoff>(header.size() + offset));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(file.good());
    }
    return path;
}

inline int OpenMemory(CWaveFile& wf, const Bytes& bytes)
{
    return wf.Open(MakeMemorySource(bytes), "memory.wav");
}

}  // namespace quavel::test
