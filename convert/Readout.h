// The window's read-out for a file the filtered conversion reads, and the rates it allows: the
// same fields as the exact reader's read-out, filled from what libsndfile reports.
#pragma once

#include "base/Readout.h"
#include "filtered/Pipeline.h"

#include <cstdint>
#include <string>

namespace quavel {

// As the exact reader's: the bits a sample (empty where the coding has no width: Ogg Vorbis, MP3)
// and the size of the samples at that width, a WAV's data chunk (the file's size where there is
// no width); the output size is left empty: only the conversion knows its count (FilteredSampleCount).
CReadout MakeSoundReadout(const CSoundInfo& info, std::uint64_t fileBytes, std::int32_t targetRate);

// How long samples last at rate, in hundredths of a second, as the read-out shows a length ("5.20").
std::string SecondsText(std::uint64_t samples, std::int32_t rate);

// kFilteredMinRate to kFilteredMaxRate, whatever the source's rate: the pipeline resamples up as well.
CRateRange FilteredRateRange();

}  // namespace quavel
