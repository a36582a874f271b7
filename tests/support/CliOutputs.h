// What the tests of quavel-cli's outputs share: a sound of four samples, and a case's name as
// the test's name.
#pragma once

#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace quavel::test {

inline Bytes MonoWav()
{
    return CWavBuilder().Fmt(1, 8000, 8).Data({0x00, 0x7f, 0x80, 0xff}).Build();
}

inline const std::string kWav = [] {
    const Bytes b = MonoWav();
    return std::string(b.begin(), b.end());
}();

// A case's name as the test's name.
template <class T>
std::string NameOf(const ::testing::TestParamInfo<T>& info)
{
    return info.param.name;
}

}  // namespace quavel::test
