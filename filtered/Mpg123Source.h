// The sound source for MP3 (MPEG audio layers I to III): libmpg123 itself with its generic
// decoder, so that the samples are the same on every processor and every target. libsndfile
// would pick the decoder by the processor (AVX, SSE, generic), and their roundings differ.
// It decodes as libsndfile's MP3 reader does (gapless, float, its estimate of the length as the
// end), so that only the synthesis' rounding changes.
#pragma once

#include "filtered/SoundSource.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct mpg123_handle_struct;

namespace quavel {

// The decoder every target uses.
inline constexpr const char* kMp3Decoder = "generic";

class CMpg123Source final : public ISoundSource {
public:
    CMpg123Source() = default;
    ~CMpg123Source() override;
    CMpg123Source(const CMpg123Source&) = delete;
    CMpg123Source& operator=(const CMpg123Source&) = delete;

    // false with strError holding the reason. A file libsndfile takes for MPEG audio (its
    // sniffing decides: OpenSoundFile asks it first) is what this source opens.
    bool OpenFile(const std::string& path, std::string& strError);
    bool OpenMemory(const std::uint8_t* data, std::size_t size, std::string& strError);
    // The decoder libmpg123 decodes with ("generic"), for the tests.
    std::string Decoder() const;

    bool Reopen(std::string& strError) override;
    bool Changed() const override;
    const CSoundStamp& Stamp() const override { return m_stamp; }
    std::int32_t Rate() const override { return m_nRate; }
    std::int32_t Channels() const override { return m_nChannels; }
    std::int64_t DeclaredFrames() const override { return m_nFrames; }
    CSoundInfo Describe() const override;
    std::int64_t StatedFrames() const override { return -1; }
    bool FramesExact() const override { return false; }
    bool LengthStated() const override;
    std::size_t BlockFrames() const override;
    bool IntegerSamples() const override { return false; }
    bool FirstLoop(std::uint64_t&, std::uint64_t&) const override { return false; }
    std::int64_t Read(float* out, std::int64_t frames, std::string& strError) override;

    // The file's bytes as libmpg123 reads them through its reader callbacks: a file held open
    // (read at a position of its own, so that a peek elsewhere does not move it) or memory.
    struct CBytes {
        int nFd = -1;
        const std::uint8_t* pData = nullptr;
        std::uint64_t nSize = 0;
        std::uint64_t nPos = 0;
        int nError = 0;  // errno of a read that failed
        // Up to size bytes from offset into out; how many came, -1 on a read error.
        std::int64_t ReadAt(std::uint64_t offset, void* out, std::size_t size) const;
    };

private:
    void Close();
    bool Start(std::string& strError);

    mpg123_handle_struct* m_pHandle = nullptr;
    CBytes m_bytes;
    CSoundStamp m_stamp;
    std::int32_t m_nRate = 0;
    std::int32_t m_nChannels = 0;
    std::int64_t m_nFrames = 0;
    // Frames handed out since the start: no read goes past m_nFrames, as libsndfile's do not.
    std::int64_t m_nRead = 0;
};

}  // namespace quavel
