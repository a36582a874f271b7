#include "filtered/SoundFaults.h"

#include "base/Message.h"

namespace quavel {

std::string SoundFaultText(const CFault& f)
{
    switch (f.eFault) {
    case EFault::SoundCannotRead: return FormatText("cannot be read: %1", f.strDetail);
    case EFault::SoundDecodeFailed: return FormatText("cannot be decoded to its end: %1", f.strDetail);
    // strDetail the frames that could be decoded, strDetail2 those the file declares (empty where
    // the decoder does not know how many).
    case EFault::SoundEndsEarly:
        if (f.strDetail2.empty())
            return FormatText("ends early: only %1 frames could be decoded", f.strDetail);
        return FormatText("ends early: %1 of its %2 frames could be decoded", f.strDetail, f.strDetail2);
    case EFault::SoundSourceRate: return FormatText("has a sample rate (%1 Hz) that cannot be resampled", f.strDetail);
    case EFault::SoundTargetRate:
        return FormatText("cannot be converted to %1 Hz: the rate must be 1000 to 384000 Hz", f.strDetail);
    case EFault::SoundChanged: return "changed while it was being converted";
    case EFault::ResampleFailed: return FormatText("cannot be resampled: %1", f.strDetail);
    // strDetail the loop asked for ("0.25 s to 9 s"), strDetail2 the length written in seconds.
    case EFault::LoopOutside: return FormatText("cannot loop from %1: the sound is %2 s long", f.strDetail, f.strDetail2);
    // strDetail the first frame holding one, from 0, strDetail2 its time in seconds.
    case EFault::SoundNotFinite:
        return FormatText("holds a sample that is not a number (NaN or infinite) at frame %1 (%2 s)", f.strDetail, f.strDetail2);
    default: return {};
    }
}

}  // namespace quavel
