// What the filtered conversion reads a sound through: a decoder's facts of the sound and its
// frames as float, whichever library decodes them. OpenSoundFile is the one place that chooses
// the decoder for a file; a second decoder is one more implementation and a line there.
#pragma once

#include "base/Fault.h"
#include "filtered/Pipeline.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quavel {

class ISoundSource {
public:
    virtual ~ISoundSource() = default;

    // Opens the same source again at its start: the same file, even where another has been
    // moved to its name since.
    virtual bool Reopen(std::string& strError) = 0;
    // Whether the file may no longer hold the bytes it held when it was opened: written to or
    // cut since (its size or modification time differ). Bytes in memory never change.
    virtual bool Changed() const = 0;
    // The file as it was when opened (all 0 for bytes in memory): an output is never written
    // over the file it reads, and a conversion refuses a file replaced since it was probed.
    virtual const CSoundStamp& Stamp() const = 0;

    virtual std::int32_t Rate() const = 0;
    virtual std::int32_t Channels() const = 0;
    // The frames the file declares: exact where FramesExact, else an estimate; negative or
    // INT64_MAX where the decoder does not know.
    virtual std::int64_t DeclaredFrames() const = 0;
    // The facts as the read-out and the header show them ("WAV, 16-bit PCM", bits, frames).
    virtual CSoundInfo Describe() const = 0;
    // The frames the file's header states where the decoder counts only what the file holds (a
    // WAV's data chunk, which a cut file declares longer than it is); -1 where it states none,
    // or the placeholder of a file written to a pipe.
    virtual std::int64_t StatedFrames() const = 0;
    // Whether the declared frame count is exact (an MP3's is an estimate).
    virtual bool FramesExact() const = 0;
    // Where the count is an estimate: whether the file states its length in a header of its own
    // (an MP3's Xing, Info or VBRI), which the declared frames then follow, so that an intact file
    // decodes to them. Without one they are reckoned, and may be several times too many.
    virtual bool LengthStated() const = 0;
    // The frames one block of decoding asks for: about kBlockSamples samples, or, where the file
    // stores its samples as they are, a short sound's all.
    virtual std::size_t BlockFrames() const = 0;
    // Whether the samples are integers at heart, whose decode is always finite and in range.
    virtual bool IntegerSamples() const = 0;
    // The first loop of the file's instrument (a WAV's smpl chunk), in frames of the source:
    // [start, end), end one past the loop's last frame. false: none.
    virtual bool FirstLoop(std::uint64_t& start, std::uint64_t& end) const = 0;

    // Up to frames interleaved frames into out, full scale 1.0; fewer only at the end. -1 on a
    // decoding error, with strError set.
    virtual std::int64_t Read(float* out, std::int64_t frames, std::string& strError) = 0;
};

// The decoder for the file at path, opened; nullptr with strError holding the decoder's reason
// and problem (where given) what can be told of the file itself.
std::unique_ptr<ISoundSource> OpenSoundFile(const std::string& path, std::string& strError,
                                            CSourceProblem* problem = nullptr);
// The same for a file's bytes in memory, which must outlive the source.
std::unique_ptr<ISoundSource> OpenSoundMemory(const std::uint8_t* data, std::size_t size, std::string& strError);

}  // namespace quavel
