// The little JSON the command line writes: strings and numbers.
#pragma once

#include <string>

namespace quavel::cli {

// text as a JSON string, quotes included. Control characters, '"' and '\' are escaped; a byte
// that is not part of valid UTF-8 (a path may hold any byte) becomes U+FFFD.
std::string JsonString(const std::string& text);

// A number as the read-out shows it ("44100", "10.00"), or null if it is no JSON number.
std::string JsonNumber(const std::string& text);

}  // namespace quavel::cli
