// The window's read-out for a file the filtered conversion reads, and the rates it allows: the
// same fields as the exact reader's read-out, filled from what libsndfile reports.
#pragma once

#include "export/Arithmetic.h"
#include "pipeline/Pipeline.h"

#include <cstdint>
#include <string>

namespace quavel {

// The format field holds libsndfile's description ("FLAC, 24-bit"); the size is the file's;
// the output size is left empty: only the conversion knows its count (HqSampleCount).
CReadout MakeSoundReadout(const CSoundInfo& info, std::uint64_t fileBytes, std::int32_t targetRate);

// How long samples last at rate, in hundredths of a second, as the read-out shows a length ("5.20").
std::string SecondsText(std::uint64_t samples, std::int32_t rate);

// kHqMinRate to kHqMaxRate, whatever the source's rate: the pipeline resamples up as well.
CRateRange HqRateRange();

}  // namespace quavel
