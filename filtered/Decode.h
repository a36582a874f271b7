// The source of the filtered conversion: the file libsndfile reads, its frames brought to one
// channel, decoded a few blocks ahead of their use.
#pragma once

#include "base/Fault.h"
#include "filtered/Pipeline.h"
#include "filtered/Stage.h"

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quavel {

// A file, or bytes in memory, as libsndfile reads it: interleaved float frames, full scale 1.0.
class CSoundSource {
public:
    CSoundSource() = default;
    ~CSoundSource();
    CSoundSource(const CSoundSource&) = delete;
    CSoundSource& operator=(const CSoundSource&) = delete;

    // false with strError holding libsndfile's reason.
    bool OpenFile(const std::string& path, std::string& strError);
    bool OpenMemory(const std::uint8_t* data, std::size_t size, std::string& strError);
    // Opens the same source again at its start: the same file, even where another has been
    // moved to its name since.
    bool Reopen(std::string& strError);
    // Whether the file may no longer hold the bytes it held when it was opened: written to or
    // cut since (its size or modification time differ). Bytes in memory never change.
    bool Changed() const;
    // The file as it was when opened (all 0 for bytes in memory).
    const CSoundStamp& Stamp() const { return m_stamp; }
    // Why OpenFile failed, where that is a fact about the file (None: libsndfile's reason alone).
    const CSourceProblem& Problem() const { return m_problem; }

    const SF_INFO& Info() const { return m_info; }
    CSoundInfo Describe() const;
    // Whether the frame count libsndfile declares is exact (an MP3's is an estimate).
    bool FramesExact() const;
    // Whether an MP3 states its length in a header of its own (Xing, Info or VBRI), which the
    // declared frames then follow: an intact file decodes to them. Without one they are reckoned
    // from the file's size and first bitrate, and may be several times too many.
    bool LengthStated() const;
    // The frames one block of decoding asks for: about kBlockSamples samples, or, where the file
    // stores its samples as they are, a short sound's all.
    std::size_t BlockFrames() const;
    // Whether the samples are integers at heart, whose decode is always finite and in range.
    bool IntegerSamples() const;
    // The first loop of the file's instrument (a WAV's smpl chunk), in frames of the source:
    // [start, end), end one past the loop's last frame as libsndfile gives it. false: none.
    bool FirstLoop(std::uint64_t& start, std::uint64_t& end) const;

    // Up to frames interleaved frames into out; fewer only at the end. -1 on a decoding error,
    // with strError set.
    std::int64_t Read(float* out, std::int64_t frames, std::string& strError);

    // The memory read position; public for libsndfile's virtual I/O callbacks.
    struct CMemory {
        const std::uint8_t* pData = nullptr;
        sf_count_t nSize = 0;
        sf_count_t nPos = 0;
    };

private:
    void Close();

    bool OpenDescriptor(std::string& strError);
    // Up to size bytes of the source from offset into out; how many came.
    std::size_t Peek(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;

    SNDFILE* m_pFile = nullptr;
    SF_INFO m_info{};
    std::string m_strPath;
    // The file, held open from OpenFile to the end, and what it was when opened.
    int m_nFd = -1;
    CSoundStamp m_stamp;
    CSourceProblem m_problem;
    CMemory m_memory;
    bool m_bMemory = false;
};

// Interleaved frames to one channel: the average of all, channel 1, or channel 2 (channel 1 of a
// mono file); the peak of what it gives on the way. With bSanitize (float samples from a file,
// which may hold anything), a sample that is not a finite number stops the stage (no sound
// stands for it, and silence in its place would be a guess), and a level far past full scale
// is bounded, so no later arithmetic overflows; decoders of integer samples cannot give such
// values and skip the check.
class CChannelStage final : public IStage<float> {
public:
    CChannelStage(std::int32_t channels, EChannelChoice choice, bool bSanitize)
        : m_nChannels(channels), m_eChoice(choice), m_bSanitize(bSanitize)
    {
    }
    // count interleaved samples in (whole frames), a mono sample a frame out.
    bool Flow(const float* in, std::size_t count, IBlockSink<float>& next) override;
    // The same, frames frames straight into out (CDecodeAhead fills its ring's blocks so). false,
    // with nothing mixed, where a frame holds a sample that is not a finite number.
    bool Mix(const float* in, std::size_t frames, float* out);
    float Peak() const { return m_fPeak; }
    // The first frame, counted from the first mixed, that holds a sample that is not a finite
    // number; meaningful once Mix has failed.
    std::uint64_t NonFiniteFrame() const { return m_nNonFiniteFrame; }

private:
    std::int32_t m_nChannels;
    EChannelChoice m_eChoice;
    bool m_bSanitize;
    float m_fPeak = 0;
    std::uint64_t m_nFramesMixed = 0;
    std::uint64_t m_nNonFiniteFrame = 0;
    std::vector<float> m_clean;
    std::vector<float> m_out;
};

// The source decoded and brought to one channel a few blocks ahead of their use, on a thread of
// its own (base/BlockRing.h), so that decoding and resampling share the two cores; a sound that
// fits in one block is decoded on the caller's thread. The blocks come out in order, in the same
// sizes, whatever the timing, so the output never depends on it. The thread shows no messages
// (they belong to the caller's thread): it leaves its error for Run to report.
class CDecodeAhead {
public:
    enum class EEnd { Done, Stopped, ReadFailed, NoMemory, NotFinite };

    CDecodeAhead(CSoundSource& source, CChannelStage& channel, std::size_t blockFrames)
        : m_source(source), m_channel(channel), m_nBlockFrames(blockFrames)
    {
    }

    // Hands every block of mono samples to take, on this thread; take returns false to stop.
    EEnd Run(const std::function<bool(const float* samples, std::size_t count)>& take);

    std::uint64_t Frames() const { return m_nFrames; }
    const std::string& Error() const { return m_strError; }

private:
    CSoundSource& m_source;
    CChannelStage& m_channel;
    std::size_t m_nBlockFrames;
    // Written by the thread before it ends, read after.
    bool m_bFailed = false;
    bool m_bNotFinite = false;
    std::uint64_t m_nFrames = 0;
    std::string m_strError;
};

}  // namespace quavel
