// MP3 through libmpg123's generic decoder: MPEG audio that ffmpeg makes at test time (LAME with
// and without its Xing header, with and without an ID3v2 tag, cut short, layer II), opened as the
// filtered conversion opens it, against two decodes from elsewhere: the mpg123 program with the
// same decoder, whose samples must be the same to the bit, and libsndfile's own MP3 reader (the
// processor's decoder), whose frames and length must be the same and whose samples differ only
// in the synthesis' rounding.
#include "support/Tools.h"

#include "filtered/Mpg123Source.h"
#include "filtered/SndfileSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace quavel::test {
namespace {

// Every frame of a source, read in blocks as the conversion reads them.
std::vector<float> DecodeAll(ISoundSource& source)
{
    const auto channels = static_cast<std::size_t>(source.Channels());
    std::vector<float> all, block(source.BlockFrames() * channels);
    std::string error;
    for (;;) {
        const std::int64_t n = source.Read(block.data(), static_cast<std::int64_t>(source.BlockFrames()), error);
        EXPECT_GE(n, 0) << error;
        if (n <= 0)
            return all;
        all.insert(all.end(), block.begin(), block.begin() + n * static_cast<std::ptrdiff_t>(channels));
    }
}

// How far b is from a, in dB of a's power over the difference's.
double SignalToNoise(const std::vector<float>& a, const std::vector<float>& b)
{
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        signal += double(a[i]) * a[i];
        noise += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

struct CMp3Case {
    const char* name;
    std::string made;  // ffmpeg's options for a 3 s chirp of the rate
    int rate;
    bool cut;          // the file cut to its first half
    bool lengthStated; // a Xing or Info header counts the frames
};

TEST(Mpg123Source, DecodesAsLibsndfileDoesWithTheGenericDecoder)
{
    const std::string ffmpeg = QUAVEL_FFMPEG, mpg123 = QUAVEL_MPG123;
    if (ffmpeg.empty())
        GTEST_SKIP() << "ffmpeg makes the MP3s; install it (make deps)";
    const CMp3Case cases[] = {
        {"vbr 44100 stereo, ID3v2 and Xing", "-ac 2 -c:a libmp3lame -q:a 2", 44100, false, true},
        {"cbr 22050 mono, no ID3v2", "-ac 1 -c:a libmp3lame -b:a 32k -id3v2_version 0", 22050, false, true},
        {"cbr 8000 mono (MPEG 2.5)", "-ac 1 -c:a libmp3lame -b:a 16k", 8000, false, true},
        {"no Xing: the length an estimate", "-ac 2 -c:a libmp3lame -write_xing 0", 48000, false, false},
        {"a large ID3v2 tag, no Xing",
         "-ac 1 -c:a libmp3lame -write_xing 0 -metadata comment=" + std::string(20000, 'x'), 32000, false, false},
        {"cut to its first half", "-ac 2 -c:a libmp3lame -q:a 4", 44100, true, true},
        {"layer II", "-ac 2 -c:a mp2 -b:a 192k -f mp2", 48000, false, false},
    };
    CScratchDir dir;
    for (const CMp3Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = dir.Path("made.mp3");
        ASSERT_EQ(Quiet(Args({{ffmpeg, "-y", "-f", "lavfi", "-i",
                               "aevalsrc=0.6*sin(2*PI*(200+900*t)*t)|0.4*sin(2*PI*(3000-700*t)*t):s=" + std::to_string(c.rate) +
                                   ":d=3"},
                              Words(c.made), {made}})),
                  0);
        std::string bytes = ReadFile(made);
        if (c.cut)
            bytes.resize(bytes.size() / 2);
        const std::string path = dir.Write("in.mp3", Bytes(bytes.begin(), bytes.end()));

        std::string error;
        std::unique_ptr<ISoundSource> opened = OpenSoundFile(path, error);
        ASSERT_TRUE(opened) << error;
        auto* mp3 = dynamic_cast<CMpg123Source*>(opened.get());
        ASSERT_TRUE(mp3) << "libsndfile decoded it";
        EXPECT_EQ(mp3->Decoder(), kMp3Decoder);
        EXPECT_EQ(mp3->LengthStated(), c.lengthStated);

        CSndfileSource sndfile;
        ASSERT_TRUE(sndfile.OpenFile(path, error)) << error;
        const CSoundInfo ours = mp3->Describe(), theirs = sndfile.Describe();
        EXPECT_EQ(ours.strFormat, theirs.strFormat);
        EXPECT_EQ(ours.nSampleRate, theirs.nSampleRate);
        EXPECT_EQ(ours.nChannels, theirs.nChannels);
        EXPECT_EQ(ours.nBits, theirs.nBits);
        EXPECT_EQ(mp3->DeclaredFrames(), sndfile.DeclaredFrames());
        EXPECT_EQ(mp3->LengthStated(), sndfile.LengthStated());

        const std::vector<float> decoded = DecodeAll(*mp3), reference = DecodeAll(sndfile);
        ASSERT_EQ(decoded.size(), reference.size());
        EXPECT_GT(SignalToNoise(reference, decoded), 100.0);

        // Opened again, and from memory: the same samples.
        ASSERT_TRUE(mp3->Reopen(error)) << error;
        EXPECT_EQ(DecodeAll(*mp3), decoded);
        std::unique_ptr<ISoundSource> memory =
            OpenSoundMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error);
        ASSERT_TRUE(dynamic_cast<CMpg123Source*>(memory.get())) << error;
        EXPECT_EQ(DecodeAll(*memory), decoded);

        if (mpg123.empty())
            continue;
        // The mpg123 program decodes all it finds, past an estimated length too: the frames both
        // decode are the same to the bit, and all of them where the length is stated.
        const std::string raw = dir.Path("mpg123.f32");
        ASSERT_EQ(Quiet({mpg123, "-q", "--cpu", "generic", "-e", "f32", "-s", path}, {.strOut = raw}), 0);
        const std::string program = ReadFile(raw);
        std::vector<float> generic(program.size() / sizeof(float));
        std::memcpy(generic.data(), program.data(), generic.size() * sizeof(float));
        if (c.lengthStated && !c.cut) {
            EXPECT_EQ(generic.size(), decoded.size());
        }
        const std::size_t common = std::min(generic.size(), decoded.size());
        ASSERT_GT(common, 0u);
        EXPECT_EQ(std::memcmp(generic.data(), decoded.data(), common * sizeof(float)), 0);
    }
}

// A file libsndfile does not take for MPEG audio is never given to libmpg123, however it is
// named, and is refused in libsndfile's words.
TEST(Mpg123Source, WhatLibsndfileRefusesStaysRefused)
{
    CScratchDir dir;
    const std::string text = "not a sound at all, only words, in a file named as if it were one";
    const std::string path = dir.Write("words.mp3", Bytes(text.begin(), text.end()));
    std::string chosen, direct;
    EXPECT_EQ(OpenSoundFile(path, chosen), nullptr);
    CSndfileSource sndfile;
    EXPECT_FALSE(sndfile.OpenFile(path, direct));
    EXPECT_EQ(chosen, direct);
    EXPECT_FALSE(chosen.empty());
}

}  // namespace
}  // namespace quavel::test
