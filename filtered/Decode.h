// The source of the filtered conversion (filtered/SoundSource.h) brought to one channel, decoded a
// few blocks ahead of their use.
#pragma once

#include "filtered/Pipeline.h"
#include "filtered/SoundSource.h"
#include "filtered/Stage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quavel {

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

    CDecodeAhead(ISoundSource& source, CChannelStage& channel, std::size_t blockFrames)
        : m_source(source), m_channel(channel), m_nBlockFrames(blockFrames)
    {
    }

    // Hands every block of mono samples to take, on this thread; take returns false to stop.
    EEnd Run(const std::function<bool(const float* samples, std::size_t count)>& take);

    std::uint64_t Frames() const { return m_nFrames; }
    const std::string& Error() const { return m_strError; }

private:
    ISoundSource& m_source;
    CChannelStage& m_channel;
    std::size_t m_nBlockFrames;
    // Written by the thread before it ends, read after.
    bool m_bFailed = false;
    bool m_bNotFinite = false;
    std::uint64_t m_nFrames = 0;
    std::string m_strError;
};

}  // namespace quavel
