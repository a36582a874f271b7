// What the fuzz targets share: how a broken promise stops the run, the hash that picks an
// input's options, a sink that holds an export to the count it announced, the preview WAV read
// back, and the sanitizer's settings.
#pragma once

#include "output/SampleSink.h"
#include "wave/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// AddressSanitizer clears the shadow of a large block by mapping it anew past 64 KiB, so every
// export's buffers of megabytes fault their shadow in again on the next input; cleared in place
// it stays mapped, and an input costs about a sixth less. The same checks either way. (Each target
// includes this header from its one file.)
extern "C" const char* __asan_default_options()
{
    return "clear_shadow_mmap_threshold=1073741824";
}

namespace quavel::fuzz {

[[noreturn]] inline void Fault(const char* what, std::uint64_t got, std::uint64_t want)
{
    std::fprintf(stderr, "quavel fuzz: %s: got %llu, expected %llu\n", what, static_cast<unsigned long long>(got),
                 static_cast<unsigned long long>(want));
    std::abort();
}

// FNV-1a over the whole input, so that the bytes stay the file they are (a seed or a corpus
// file is read as it is) and the same input always runs with the same options.
inline std::uint32_t InputHash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Keeps the bytes of one export and fails the run when they are not the count Begin announced,
// or when anything comes after End.
class CPromiseSink final : public ISampleSink {
public:
    EExportResult Begin(const CStreamHeader& header) override
    {
        m_nPromised = header.nBytes;
        if (header.layout) {
            m_layout = *header.layout;
            m_bAnnounced = true;
        }
        return EExportResult::Written;
    }
    bool Put(const std::uint8_t* bytes, std::size_t count) override
    {
        if (m_bEnded)
            Fault("bytes after the end", count, 0);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        return true;
    }
    bool End() override
    {
        if (m_bytes.size() != m_nPromised)
            Fault("bytes written against the count announced", m_bytes.size(), m_nPromised);
        m_bEnded = true;
        return true;
    }
    bool Commit() override { return true; }
    void Abort() override { m_bytes.clear(); }

    bool Announced() const { return m_bAnnounced; }
    const CSoundLayout& Layout() const { return m_layout; }
    std::uint64_t Promised() const { return m_nPromised; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    CSoundLayout m_layout;
    bool m_bAnnounced = false;
    std::uint64_t m_nPromised = 0;
    bool m_bEnded = false;
    std::vector<std::uint8_t> m_bytes;
};

// The data of a preview WAV, after checking that it reads back as one channel of bits-bit PCM
// at rate.
inline std::vector<std::uint8_t> PreviewData(const std::string& wav, std::int32_t rate, std::int32_t bits)
{
    CWaveFile back;
    if (back.Open(MakeMemorySource(std::vector<std::uint8_t>(wav.begin(), wav.end())), "preview.wav") != 0 ||
        back.m_nChannels != 1 || back.m_nBitsPerSample != bits || back.m_nSamplesPerSec != rate)
        Fault("a preview WAV that does not read back at its rate and width",
              static_cast<std::uint64_t>(back.m_nSamplesPerSec), static_cast<std::uint64_t>(rate));
    std::vector<std::uint8_t> data(back.m_dwSize);
    if (back.ReadData(data.data()) != data.size())
        Fault("a preview WAV whose data does not read", 0, data.size());
    return data;
}

}  // namespace quavel::fuzz
