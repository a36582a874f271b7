// What the tests of saving share: the old contents a save must keep, a loaded sound in a scratch
// folder, the open error's text, and the exact conversion's two kinds of input with their text.
#pragma once

#include "support/Files.h"
#include "support/WavBuilder.h"

#include "exact/Export.h"
#include "res/Strings.h"
#include "wave/WaveFile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quavel::test {

inline const std::string kOld = "the previous contents";

// The hex text of bytes, spelt out here rather than taken from the exporter.
inline std::string HexTextOf(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes)
        s += std::string("0x") + digits[b >> 4] + digits[b & 15] + ",";
    return s + '\0';
}

enum class EKind { Raw, Converted };

inline std::ostream& operator<<(std::ostream& os, EKind kind)
{
    return os << (kind == EKind::Raw ? "raw" : "converted");
}

// Both inputs are at 8000 Hz, the default target: SAVE copies the mono 8-bit one as it is and
// converts the stereo 16-bit one, one record per frame. Every converted record is 0xff (the
// left sample is the peak), every raw one `value`.
inline Bytes InputFor(EKind kind, std::size_t records, std::uint8_t value = 0x5a)
{
    if (kind == EKind::Raw)
        return CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(records, value)).Build();
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i < records; ++i)
        s.insert(s.end(), {static_cast<std::int16_t>(value * 8), static_cast<std::int16_t>(-value)});
    return StereoWav(8000, s);
}

inline std::string TextFor(EKind kind, std::size_t records, std::uint8_t value = 0x5a)
{
    return HexTextOf(Bytes(records, kind == EKind::Raw ? value : 0xff));
}

inline EExportResult Save(CWaveFile& wf, const std::string& path)
{
    return SaveHexText(wf, TargetFormat{}, path);
}

// Compares a file with what it should hold without printing megabytes when they differ.
inline ::testing::AssertionResult Holds(const std::string& path, const std::string& expected)
{
    const std::string got = ReadFile(path);
    if (got == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " holds " << got.size() << " bytes starting \""
                                         << got.substr(0, 40) << "\", not the " << expected.size()
                                         << " expected starting \"" << expected.substr(0, 40) << "\"";
}

inline std::string OpenErrorFor(const std::string& path)
{
    return "GENE01000007 " + std::string(text::kFileOpenError) + " [" + path + "]";
}

// A mono 8-bit WAV in the scratch folder, loaded.
struct CLoaded {
    CScratchDir dir;
    CWaveFile wf;
    explicit CLoaded(const Bytes& data = Bytes(5000, 0x42))
    {
        EXPECT_EQ(wf.Open(dir.Write("in.wav", CWavBuilder().Fmt(1, 8000, 8).Data(data).Build())), 0);
    }
};

}  // namespace quavel::test
