// The sample-format table's rows, each defined in its codec's file: SampleFormat.cpp lists them,
// in the order the formats are offered.
#pragma once

#include "output/SampleFormat.h"

namespace quavel::codecs {

extern const CSampleFormatInfo kU8Row;
extern const CSampleFormatInfo kS8Row;
extern const CSampleFormatInfo kS16Row;
extern const CSampleFormatInfo kUlawRow;
extern const CSampleFormatInfo kIma4Row;

}  // namespace quavel::codecs
