// The sound source libsndfile decodes: every container and codec it reads, from a file held open
// or from bytes in memory.
#pragma once

#include "filtered/SoundSource.h"
#include "filtered/SourceFile.h"

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quavel {

class CSndfileSource final : public ISoundSource {
public:
    CSndfileSource() = default;
    ~CSndfileSource() override;
    CSndfileSource(const CSndfileSource&) = delete;
    CSndfileSource& operator=(const CSndfileSource&) = delete;

    // false with strError holding libsndfile's reason.
    bool OpenFile(const std::string& path, std::string& strError);
    bool OpenMemory(const std::uint8_t* data, std::size_t size, std::string& strError);
    // Why OpenFile failed, where that is a fact about the file (None: libsndfile's reason alone).
    const CSourceProblem& Problem() const { return m_problem; }
    // libsndfile's own account of the sound, for what only it knows (the fuzz targets' checks).
    const SF_INFO& Info() const { return m_info; }

    bool Reopen(std::string& strError) override;
    bool Changed() const override;
    const CSoundStamp& Stamp() const override { return m_stamp; }
    std::int32_t Rate() const override { return m_info.samplerate; }
    std::int32_t Channels() const override { return m_info.channels; }
    std::int64_t DeclaredFrames() const override { return m_info.frames; }
    CSoundInfo Describe() const override;
    bool FramesExact() const override;
    bool LengthStated() const override;
    std::int64_t StatedFrames() const override;
    std::size_t BlockFrames() const override;
    bool IntegerSamples() const override;
    bool FirstLoop(std::uint64_t& start, std::uint64_t& end) const override;
    std::int64_t Read(float* out, std::int64_t frames, std::string& strError) override;

    // The memory read position; public for libsndfile's virtual I/O callbacks.
    struct CMemory {
        const std::uint8_t* pData = nullptr;
        sf_count_t nSize = 0;
        sf_count_t nPos = 0;
    };

private:
    void Close();

    bool OpenHeld(std::string& strError);
    // Up to size bytes of the source from offset into out; how many came.
    std::size_t Peek(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;

    SNDFILE* m_pFile = nullptr;
    SF_INFO m_info{};
    std::string m_strPath;
    // The file, held open from OpenFile to the end, and what it was when opened.
    CSourceFile m_file;
    CSoundStamp m_stamp;
    CSourceProblem m_problem;
    // libsndfile's error number for the last open that failed.
    int m_nOpenError = SF_ERR_NO_ERROR;
    CMemory m_memory;
    bool m_bMemory = false;
};

}  // namespace quavel
