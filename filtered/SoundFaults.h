// The filtered conversion's faults in words: English, and without the input's name (the caller
// puts it in front: "voice.flac: cannot be read: ..."). Both front ends show them as they stand.
#pragma once

#include "base/Fault.h"

#include <string>

namespace quavel {

// The reason, or empty for a fault that is not the filtered conversion's own.
std::string SoundFaultText(const CFault& fault);

}  // namespace quavel
