// The bytes of a file quavel-cli wrote as hex text ("0x7f,0x80,..."), or of a raw file.
#pragma once

#include "support/Files.h"

#include <string>

namespace quavel::test {

inline Bytes ReadBytes(const std::string& path, bool hexText)
{
    const std::string s = ReadFile(path);
    if (!hexText)
        return Bytes(s.begin(), s.end());
    Bytes b;
    for (std::size_t i = 0; i + 4 < s.size() + 1 && s.compare(i, 2, "0x") == 0; i += 5)
        b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
    return b;
}

}  // namespace quavel::test
