// Every format the filtered conversion reads, made at test time from one stereo WAV by sox or
// ffmpeg, converted to 8000 Hz and compared with a decode from elsewhere: ffmpeg's decoder, then
// sox's channel mix and resampler. A format the tool on this machine cannot write is skipped
// with a note.
#include "support/Tones.h"
#include "support/Tools.h"

#include "filtered/SoundSource.h"
#include "output/SampleSink.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quavel::test {
namespace {

constexpr std::int32_t kSourceRate = 44100;

// One second: 440 Hz on the left, 660 Hz on the right, so the mix is both.
Bytes TwoToneWav()
{
    std::vector<std::int16_t> s(2 * kSourceRate);
    for (std::size_t i = 0; i < kSourceRate; ++i) {
        const double t = double(i) / kSourceRate;
        s[2 * i] = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * 440 * t)));
        s[2 * i + 1] = static_cast<std::int16_t>(std::lround(9000 * std::sin(2 * std::numbers::pi * 660 * t)));
    }
    return StereoWav(kSourceRate, s);
}

std::vector<float> ReadFloats(const std::string& path)
{
    const std::string raw = ReadFile(path);
    std::vector<float> v(raw.size() / 4);
    std::memcpy(v.data(), raw.data(), v.size() * 4);
    return v;
}

// The largest normalised correlation of a with b shifted by up to maxLag samples either way
// (lossy codecs' decoders may differ in the delay they remove).
double BestCorrelation(const std::vector<double>& a, const std::vector<float>& b, int maxLag)
{
    double best = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 400; i + 400 < a.size(); ++i) {
            const auto j = static_cast<std::ptrdiff_t>(i) + lag;
            if (j < 0 || j >= static_cast<std::ptrdiff_t>(b.size()))
                continue;
            ab += a[i] * b[static_cast<std::size_t>(j)];
            aa += a[i] * a[i];
            bb += double(b[static_cast<std::size_t>(j)]) * b[static_cast<std::size_t>(j)];
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

struct CFormatCase {
    const char* label;
    const char* file;       // the name, whose extension tells the tools the container
    const char* sox;        // sox's options for the output, or nullptr
    const char* ffmpeg;     // ffmpeg's, where sox cannot write it
    const char* format;     // what ProbeSound calls it
    bool lossy;
};

class CFilteredFormats : public ::testing::TestWithParam<CFormatCase> {};

TEST_P(CFilteredFormats, ConvertsToTheLengthAndSoundOfAnotherDecode)
{
    const CFormatCase& c = GetParam();
    const std::string sox = QUAVEL_SOX, ffmpeg = QUAVEL_FFMPEG;
    if (sox.empty() || ffmpeg.empty())
        GTEST_SKIP() << "sox and ffmpeg make and check these files; install them (make deps)";
    CScratchDir dir;
    const std::string source = dir.Write("source.wav", TwoToneWav());
    const std::string file = dir.Path(c.file);
    const std::vector<std::string> make = c.sox ? Args({{sox, source}, Words(c.sox), {file}})
                                                : Args({{ffmpeg, "-y", "-i", source}, Words(c.ffmpeg), {file}});
    if (Quiet(make) != 0)
        GTEST_SKIP() << c.label << ": this machine's " << (c.sox ? "sox" : "ffmpeg") << " cannot write it (" << CommandLine(make) << ")";

    CSoundInfo info;
    std::string error;
    ASSERT_TRUE(ProbeSound(file, info, error)) << error;
    EXPECT_EQ(info.strFormat, c.format);

    CMemorySink sink;
    ASSERT_EQ(ConvertFiltered(file, CFilteredOptions{}, sink), EExportResult::Written);
    const std::vector<double> ours = Steps(sink.Bytes(), ESampleFormat::U8);
    // The file's own frames at its own rate (Opus is 48 kHz), or, lossy, within the codec's
    // padding of the one second put in.
    const auto expected = static_cast<double>(info.nFrames) * 8000 / info.nSampleRate;
    if (c.lossy)
        EXPECT_NEAR(double(ours.size()), 8000, 8000 * 0.06) << c.label;
    else
        EXPECT_EQ(ours.size(), static_cast<std::size_t>(std::llround(expected))) << c.label;
    std::uint64_t count = 0;
    ASSERT_TRUE(FilteredSampleCount(file, CFilteredOptions{}, count, error)) << error;
    EXPECT_EQ(count, ours.size());

    const std::string ref = dir.Path("ref.wav"), ref8k = dir.Path("ref.f32");
    ASSERT_EQ(Quiet({ffmpeg, "-y", "-i", file, "-c:a", "pcm_f32le", ref}), 0);
    ASSERT_EQ(Quiet({sox, ref, "-t", "f32", "-c", "1", "-r", "8000", ref8k}), 0);
    const double correlation = BestCorrelation(ours, ReadFloats(ref8k), c.lossy ? 200 : 0);
    EXPECT_GE(correlation, c.lossy ? 0.99 : 0.999) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Decode, CFilteredFormats,
    ::testing::Values(
        CFormatCase{"WavU8", "u8.wav", "-b 8 -e unsigned", nullptr, "WAV, 8-bit PCM", false},
        CFormatCase{"Wav16", "s16.wav", "-b 16", nullptr, "WAV, 16-bit PCM", false},
        CFormatCase{"Wav24Extensible", "s24.wav", "-b 24", nullptr, "WAV extensible, 24-bit PCM", false},
        CFormatCase{"Wav32", "s32.wav", nullptr, "-c:a pcm_s32le", "WAV extensible, 32-bit PCM", false},
        CFormatCase{"WavFloat", "f32.wav", "-b 32 -e float", nullptr, "WAV, 32-bit float", false},
        CFormatCase{"WavDouble", "f64.wav", "-b 64 -e float", nullptr, "WAV, 64-bit float", false},
        CFormatCase{"WavMuLaw", "ulaw.wav", "-e u-law", nullptr, "WAV, µ-law", false},
        CFormatCase{"WavALaw", "alaw.wav", "-e a-law", nullptr, "WAV, A-law", false},
        CFormatCase{"WavImaAdpcm", "ima.wav", "-e ima-adpcm", nullptr, "WAV, IMA ADPCM", true},
        CFormatCase{"WavMsAdpcm", "ms.wav", "-e ms-adpcm", nullptr, "WAV, MS ADPCM", true},
        CFormatCase{"WavFourChannels", "quad.wav", "-b 16 -c 4", nullptr, "WAV extensible, 16-bit PCM", false},
        CFormatCase{"Rf64", "rf64.wav", nullptr, "-rf64 always", "RF64, 16-bit PCM", false},
        CFormatCase{"W64", "s16.w64", "-b 16", nullptr, "W64, 16-bit PCM", false},
        CFormatCase{"Aiff", "s16.aiff", "-b 16", nullptr, "AIFF, 16-bit PCM", false},
        CFormatCase{"Flac", "s16.flac", "-b 16", nullptr, "FLAC, 16-bit", false},
        CFormatCase{"Flac24", "s24.flac", "-b 24", nullptr, "FLAC, 24-bit", false},
        CFormatCase{"OggVorbis", "v.ogg", nullptr, "-c:a libvorbis", "Ogg Vorbis", true},
        CFormatCase{"Opus", "o.opus", nullptr, "-c:a libopus -ar 48000", "Ogg Opus", true},
        CFormatCase{"Mp3", "m.mp3", nullptr, "-c:a libmp3lame -b:a 128k", "MP3", true}),
    [](const auto& p) { return std::string(p.param.label); });

// A FLAC declares its length: one cut short says so, writes nothing and leaves nothing behind.
TEST(FilteredFormats, ACutFlacIsRefusedWithItsReason)
{
    const std::string sox = QUAVEL_SOX;
    if (sox.empty())
        GTEST_SKIP() << "sox makes the FLAC; install it (make deps)";
    CScratchDir dir;
    const std::string whole = dir.Path("whole.flac");
    ASSERT_EQ(Quiet({sox, dir.Write("source.wav", TwoToneWav()), whole}), 0);
    const std::string flac = ReadFile(whole);
    const std::string cut = dir.Write("cut.flac", Bytes(flac.begin(), flac.begin() + flac.size() / 2));
    CMessageRecorder messages;
    COutputFile out;
    ASSERT_TRUE(out.OpenFile(dir.Path("out.txt")));
    CHexTextSink sink(out);
    EXPECT_NE(ConvertFiltered(cut, CFilteredOptions{}, sink), EExportResult::Written);
    EXPECT_EQ(messages.Messages().size(), 1u) << messages.Texts();
    // libsndfile's FLAC decoder finds the cut ("lost sync"); a decoder that did not would
    // still fall short of the frames the header declares.
    EXPECT_NE(messages.Texts().find("decoded"), std::string::npos) << messages.Texts();
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.txt")));
    EXPECT_EQ(dir.Entries().size(), 3u);  // the source, the two FLACs, no temporary file
}

// Half a second of FLAC whose header declares a fraction of the frames its stream holds, the
// stream's last quarter broken: the decoder, asked for a block, decodes past the declared frames
// into the broken part, and the conversion fails, as it does for a long sound. A block sized to
// the declared frames would stop before the break and convert.
TEST(FilteredFormats, AFlacFailsOnBrokenFramesPastTheFramesItDeclares)
{
    const std::string sox = QUAVEL_SOX;
    if (sox.empty())
        GTEST_SKIP() << "sox makes the FLAC; install it (make deps)";
    CScratchDir dir;
    const std::string whole = dir.Path("whole.flac");
    ASSERT_EQ(Quiet({sox, dir.Write("source.wav", TwoToneWav()), whole, "trim", "0", "0.5"}), 0);
    std::string flac = ReadFile(whole);
    // STREAMINFO's last 36 bits of the 8 bytes from offset 18: the total frames.
    std::uint64_t info = 0;
    for (std::size_t i = 18; i < 26; ++i)
        info = info << 8 | static_cast<std::uint8_t>(flac[i]);
    const std::uint64_t frames = info & ((std::uint64_t{1} << 36) - 1);
    ASSERT_EQ(frames, static_cast<std::uint64_t>(kSourceRate / 2));
    constexpr std::uint64_t kDeclared = 5000;
    info = info - frames + kDeclared;
    for (std::size_t i = 25; i >= 18; --i, info >>= 8)
        flac[i] = static_cast<char>(info & 0xff);
    std::uint32_t noise = 1;
    for (std::size_t i = flac.size() * 3 / 4; i < flac.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        flac[i] = static_cast<char>(noise >> 24);
    }
    const std::string broken = dir.Write("broken.flac", Bytes(flac.begin(), flac.end()));
    CSoundInfo sound;
    std::string error;
    ASSERT_TRUE(ProbeSound(broken, sound, error)) << error;
    ASSERT_EQ(sound.nFrames, kDeclared);
    CMessageRecorder messages;
    CMemorySink sink;
    EXPECT_EQ(ConvertFiltered(broken, CFilteredOptions{}, sink), EExportResult::ReadFailed);
    EXPECT_NE(messages.Texts().find("decoded"), std::string::npos) << messages.Texts();
}

// MP3s made by ffmpeg (LAME) at several rates: an intact one converts whether or not it states
// its length (one that does not declares a guess from its size, which a large tag or a quiet
// start makes far too long); one that states it and is cut short, by a fifth or by its last
// frames, ends early; one corrupt in the middle cannot be decoded to its end.
TEST(FilteredFormats, AnMp3IsHeldToTheLengthItStates)
{
    const std::string ffmpeg = QUAVEL_FFMPEG;
    if (ffmpeg.empty())
        GTEST_SKIP() << "ffmpeg makes the MP3s; install it (make deps)";
    enum class EDamage { None, CutToAFifth, LastFramesCut, Corrupt };
    struct {
        const char* name;
        std::string made;  // ffmpeg's options, after a 3 s source of the rate
        int rate;
        EDamage damage;
        const char* says;  // nullptr: written
    } cases[] = {
        {"cbr 8000 mono", "-ac 1 -b:a 16k", 8000, EDamage::None, nullptr},
        {"cbr 11025 stereo", "-ac 2", 11025, EDamage::None, nullptr},
        {"vbr 22050 mono", "-ac 1 -q:a 9", 22050, EDamage::None, nullptr},
        {"cbr 32000 stereo", "-ac 2 -b:a 96k", 32000, EDamage::None, nullptr},
        {"vbr 44100 stereo", "-ac 2 -q:a 2", 44100, EDamage::None, nullptr},
        {"cbr 48000 mono", "-ac 1", 48000, EDamage::None, nullptr},
        {"no length stated, 44100", "-ac 2 -write_xing 0", 44100, EDamage::None, nullptr},
        {"no length stated, a large tag", "-ac 1 -write_xing 0 -metadata comment=" + std::string(60000, 'x'), 44100,
         EDamage::None, nullptr},
        {"no length stated, cut", "-ac 1 -write_xing 0", 22050, EDamage::CutToAFifth, nullptr},
        {"cbr 8000 cut to a fifth", "-ac 1 -b:a 16k", 8000, EDamage::CutToAFifth, "ends early: "},
        {"vbr 44100 cut to a fifth", "-ac 2 -q:a 2", 44100, EDamage::CutToAFifth, "ends early: "},
        {"cbr 48000 its last frames cut", "-ac 1", 48000, EDamage::LastFramesCut, "ends early: "},
        {"vbr 22050 its last frames cut", "-ac 1 -q:a 9", 22050, EDamage::LastFramesCut, "ends early: "},
        {"cbr 44100 corrupt", "-ac 2", 44100, EDamage::Corrupt, "cannot be decoded to its end: "},
    };
    CScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = dir.Path("made.mp3");
        ASSERT_EQ(Quiet(Args({{ffmpeg, "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(c.rate) + ":duration=3"},
                              Words(c.made), {made}})),
                  0);
        std::string bytes = ReadFile(made);
        if (c.damage == EDamage::CutToAFifth)
            bytes.resize(bytes.size() / 5);
        else if (c.damage == EDamage::LastFramesCut)
            bytes.resize(bytes.size() - 2000);
        else if (c.damage == EDamage::Corrupt)
            for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 2000; ++i)
                bytes[i] = static_cast<char>(i * 37);
        const std::string path = dir.Write("in.mp3", Bytes(bytes.begin(), bytes.end()));
        CMessageRecorder messages;
        CMemorySink sink;
        const EExportResult r = ConvertFiltered(path, CFilteredOptions{}, sink);
        if (!c.says) {
            EXPECT_EQ(r, EExportResult::Written) << messages.Texts();
            EXPECT_GT(sink.Bytes().size(), c.damage == EDamage::None ? 23000u : 4000u);
        } else {
            EXPECT_EQ(r, EExportResult::ReadFailed);
            EXPECT_TRUE(sink.Bytes().empty());
            EXPECT_EQ(messages.Texts().rfind(c.says, 0), 0u) << messages.Texts();
        }
    }
}

}  // namespace
}  // namespace quavel::test
