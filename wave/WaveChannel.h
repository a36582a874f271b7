// The samples of a loaded WAV as values, for drawing and listening.
#pragma once

#include <cstddef>
#include <functional>

namespace quavel {

class CWaveFile;

// One channel of a loaded WAV's data as values from -1 to 1, handed to block a block at a time:
// unsigned 8-bit, signed 16-, 24- or 32-bit little-endian, the channel's samples in every frame.
// block returns false to stop. false when the format has no such samples (no channels, another
// sample size), when the data cannot be read, or when block stopped.
bool ReadWaveChannel(CWaveFile& wf, int channel,
                     const std::function<bool(const float* samples, std::size_t count)>& block);

}  // namespace quavel
