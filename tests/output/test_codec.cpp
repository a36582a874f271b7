// The codecs against sox's decoders and encoders, and their figures: mu-law on a tone, IMA ADPCM on
// speech made by espeak-ng and on a speech-like signal made here, the trellis beside the look-ahead
// encoder and the plain one.
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "output/Codec.h"
#include "output/ImaTrellis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

namespace quavel::test {
namespace {

// Signal to noise in dB of got against the reference.
double Snr(const std::vector<double>& reference, const std::vector<std::int16_t>& got)
{
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        signal += reference[i] * reference[i];
        noise += (got[i] - reference[i]) * (got[i] - reference[i]);
    }
    return 10 * std::log10(signal / noise);
}

std::vector<std::uint8_t> EncodeAll(ESampleFormat format, const std::vector<std::int16_t>& samples, CImaSearch search = {})
{
    CSampleEncoder encoder(format, search);
    std::vector<std::uint8_t> bytes;
    encoder.Encode(samples.data(), samples.size(), bytes);
    encoder.Finish(bytes);
    return bytes;
}

std::vector<std::int16_t> DecodeAll(ESampleFormat format, const std::vector<std::uint8_t>& bytes, std::uint64_t samples)
{
    CSampleDecoder decoder(format, samples);
    std::vector<std::int16_t> out;
    decoder.Decode(bytes.data(), bytes.size(), out);
    return out;
}

std::vector<std::int16_t> Noise(std::size_t count, unsigned seed, int amplitude)
{
    std::vector<std::int16_t> s(count);
    for (auto& v : s) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<std::int16_t>(static_cast<int>(seed >> 8) % (2 * amplitude + 1) - amplitude);
    }
    return s;
}

// A mono IMA ADPCM WAV of one block: its header (predictor 0, index 0) is a sample of its own
// before the nibbles, which a WAV groups in 4-byte words; the fact chunk gives the true length.
Bytes ImaWav(std::vector<std::uint8_t> nibbles, std::uint32_t samples)
{
    nibbles.resize((nibbles.size() + 3) / 4 * 4, 0);
    const auto align = static_cast<std::uint32_t>(4 + nibbles.size());
    Bytes fmt;
    PutU16(fmt, 0x11);
    PutU16(fmt, 1);
    PutU32(fmt, 8000);
    PutU32(fmt, 4000);
    PutU16(fmt, static_cast<std::uint16_t>(align));
    PutU16(fmt, 4);
    PutU16(fmt, 2);
    PutU16(fmt, static_cast<std::uint16_t>(2 * nibbles.size() + 1));
    Bytes fact;
    PutU32(fact, samples + 1);
    Bytes data = {0, 0, 0, 0};
    data.insert(data.end(), nibbles.begin(), nibbles.end());
    return CWavBuilder().Chunk("fmt ", fmt).Chunk("fact", fact).Data(data).Build();
}

TEST(Mulaw, EveryCodeAndEverySampleAsSoxHasThem)
{
    REQUIRE_TOOL("sox");
    CScratchDir dir;
    std::vector<std::uint8_t> codes(256);
    for (int i = 0; i < 256; ++i)
        codes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::vector<std::int16_t> linear;
    for (int v = -32768; v <= 32767; ++v)
        linear.push_back(static_cast<std::int16_t>(v));
    WriteBytes(dir.Path("codes.ul"), codes.data(), codes.size());
    WriteBytes(dir.Path("linear.s16"), linear.data(), 2 * linear.size());
    const std::vector<std::string> raw = {"-t", "raw", "-r", "8000", "-c", "1"};
    const std::vector<std::string> ulaw = {"-e", "u-law", "-b", "8"}, s16 = {"-e", "signed", "-b", "16"};
    ASSERT_EQ(RunTool(Args({{"sox"}, raw, ulaw, {dir.Path("codes.ul")}, raw, s16, {dir.Path("decoded.s16")}})), 0);
    // -D: sox dithers when it takes bits away, which would hide the rounding under test.
    ASSERT_EQ(RunTool(Args({{"sox", "-D"}, raw, s16, {dir.Path("linear.s16")}, raw, ulaw, {dir.Path("encoded.ul")}})), 0);

    const auto decoded = ReadRawS16(dir.Path("decoded.s16"));
    ASSERT_EQ(decoded.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(LinearFromMulaw(static_cast<std::uint8_t>(i)), decoded[static_cast<std::size_t>(i)]) << "code " << i;
    const std::string encoded = ReadFile(dir.Path("encoded.ul"));
    ASSERT_EQ(encoded.size(), linear.size());
    // sox rounds to 14 bits before G.711's segment search, so near a decision level it may pick
    // the next code; ours is G.711's (the Sun reference's truncation), never further from the sample.
    int differ = 0;
    for (std::size_t i = 0; i < linear.size(); ++i) {
        const std::uint8_t mine = MulawFromLinear(linear[i]);
        const auto theirs = static_cast<std::uint8_t>(encoded[i]);
        if (mine == theirs)
            continue;
        ++differ;
        ASSERT_LE(std::abs(LinearFromMulaw(mine) - linear[i]), std::abs(LinearFromMulaw(theirs) - linear[i]))
            << linear[i] << ": ours " << int{mine} << ", sox's " << int{theirs};
    }
    EXPECT_LT(differ, 1000);
}

TEST(Mulaw, ToneAtMinus6DbfsKeepsAbove35Db)
{
    std::vector<double> tone(8000);
    std::vector<std::int16_t> samples(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = 0.5 * 32767 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 8000 + 0.3);
        samples[i] = static_cast<std::int16_t>(std::lround(tone[i]));
    }
    const auto bytes = EncodeAll(ESampleFormat::Ulaw, samples);
    ASSERT_EQ(bytes.size(), samples.size());
    const double snr = Snr(tone, DecodeAll(ESampleFormat::Ulaw, bytes, samples.size()));
    std::printf("mu-law, 1 kHz at -6 dBFS: SNR %.2f dB\n", snr);
    RecordProperty("ulaw_snr_db", std::to_string(snr));
    EXPECT_GE(snr, 35.0);
}

TEST(Ima, SoxDecodesTheDefaultEncodersBytesAsTheCoreDoes)
{
    REQUIRE_TOOL("sox");
    CScratchDir dir;
    // Noise that swings the step index up and down, then a loud square that clamps the predictor.
    auto samples = Noise(3000, 7, 3000);
    const auto loud = Noise(1000, 9, 32767);
    samples.insert(samples.end(), loud.begin(), loud.end());
    const auto bytes = EncodeAll(ESampleFormat::Ima4, samples);
    ASSERT_EQ(bytes.size(), samples.size() / 2);
    const auto ours = DecodeAll(ESampleFormat::Ima4, bytes, samples.size());

    dir.Write("ima.wav", ImaWav(bytes, static_cast<std::uint32_t>(samples.size())));
    ASSERT_EQ(RunTool({"sox", dir.Path("ima.wav"), "-t", "raw", "-e", "signed", "-b", "16", dir.Path("sox.s16")}), 0);
    auto theirs = ReadRawS16(dir.Path("sox.s16"));
    ASSERT_GE(theirs.size(), samples.size() + 1);
    EXPECT_EQ(theirs[0], 0);  // the block header's sample
    theirs.erase(theirs.begin());
    theirs.resize(samples.size());
    EXPECT_EQ(ours, theirs);
}

TEST(Ima, StreamsInAnyBlocksAndPadsAnOddCountWithANibbleOfZero)
{
    const auto samples = Noise(1001, 3, 12000);
    for (CImaSearch search : {CImaSearch{1, 0}, CImaSearch{3, 2}, CImaSearch{5, 3}, CImaSearch{}, CImaSearch{0, 2, 3}}) {
        const auto whole = EncodeAll(ESampleFormat::Ima4, samples, search);
        ASSERT_EQ(whole.size(), 501u);
        EXPECT_EQ(whole.back() >> 4, 0);
        CSampleEncoder encoder(ESampleFormat::Ima4, search);
        std::vector<std::uint8_t> pieces;
        for (std::size_t at = 0, n = 1; at < samples.size(); at += n, n = n * 3 % 17 + 1)
            encoder.Encode(samples.data() + at, std::min(n, samples.size() - at), pieces);
        encoder.Finish(pieces);
        EXPECT_EQ(pieces, whole) << search.nDepth << " " << search.nStates;

        // Decoded in blocks too: the odd count's pad nibble is not a sample.
        CSampleDecoder decoder(ESampleFormat::Ima4, samples.size());
        std::vector<std::int16_t> decoded;
        decoder.Decode(whole.data(), 200, decoded);
        decoder.Decode(whole.data() + 200, whole.size() - 200, decoded);
        EXPECT_EQ(decoded, DecodeAll(ESampleFormat::Ima4, whole, samples.size()));
        EXPECT_EQ(decoded.size(), samples.size());
    }
    // The plain encoder is the bit-by-bit one of ImaEncodeNibble.
    CImaState state;
    const auto plain = EncodeAll(ESampleFormat::Ima4, samples, {1, 0});
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t code = ImaEncodeNibble(state, samples[i]);
        ASSERT_EQ(code, (i % 2 ? plain[i / 2] >> 4 : plain[i / 2] & 0x0F)) << i;
    }
}

TEST(Ima, SpeechAt8000HzKeepsAbove20DbAndTheSearchesBeatThePlainEncoder)
{
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("espeak-ng");
    CScratchDir dir;
    ASSERT_EQ(RunTool({"espeak-ng", "-w", dir.Path("speech.wav"), "The quick brown fox jumps over the lazy dog. Sixteen bits of speech in four."}),
              0);
    // Normalised as the pipeline normalises, then resampled to 8000 Hz.
    ASSERT_EQ(RunTool({"sox", "-D", "--norm=-1", dir.Path("speech.wav"), "-t", "raw", "-e", "signed", "-b", "16", "-c", "1",
                   dir.Path("speech.s16"), "rate", "-v", "8000"}),
              0);
    const auto speech = ReadRawS16(dir.Path("speech.s16"));
    ASSERT_GT(speech.size(), 8000u);
    const std::vector<double> reference(speech.begin(), speech.end());

    struct Figure {
        const char* label;
        CImaSearch search;
        double snr = 0;
    };
    Figure figures[] = {{"plain", {1, 0}}, {"look-ahead 3 x 5", {3, 2}}, {"look-ahead 5 x 7", {5, 3}}, {"trellis (default)", {}}};
    for (Figure& f : figures) {
        const auto bytes = EncodeAll(ESampleFormat::Ima4, speech, f.search);
        f.snr = Snr(reference, DecodeAll(ESampleFormat::Ima4, bytes, speech.size()));
        std::printf("ima4 speech at 8000 Hz, %s encoder: SNR %.2f dB\n", f.label, f.snr);
        RecordProperty(std::string("ima4_snr_db ") + f.label, std::to_string(f.snr));
    }
    EXPECT_GE(figures[1].snr, 20.0);
    EXPECT_GT(figures[1].snr, figures[0].snr + 0.5);
    EXPECT_GT(figures[3].snr, figures[1].snr + 0.5);
}

// A second like speech at 8000 Hz: syllables four times a second, each voiced (25 harmonics of a
// pitch that wavers round 120 Hz, weighted by two formants) over a breath of low-passed noise.
std::vector<std::int16_t> SpeechLike()
{
    unsigned seed = 5;
    double breath = 0;
    std::vector<std::int16_t> s(8000);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / 8000.0;
        const double syllable = std::pow(std::max(0.0, std::sin(2 * std::numbers::pi * 4 * t)), 2);
        double voiced = 0;
        for (int k = 1; k <= 25; ++k) {
            const double f = 120 * k;
            const double formants = std::exp(-std::pow((f - 700) / 300, 2)) + 0.5 * std::exp(-std::pow((f - 1800) / 400, 2)) + 0.2;
            voiced += formants * std::sin(2 * std::numbers::pi * f * t + k * k * 0.7) / k;
        }
        seed = seed * 1103515245u + 12345u;
        breath = 0.7 * breath + 0.3 * (static_cast<double>(seed >> 16 & 0x7FFF) / 16384.0 - 1.0);
        s[i] = static_cast<std::int16_t>(std::lround(syllable * (12000 * voiced + 6000 * breath)));
    }
    return s;
}

// The signal's squared error as the standard decoder plays bytes from this start.
std::uint64_t DecodedError(const std::vector<std::int16_t>& samples, const std::vector<std::uint8_t>& bytes, std::uint8_t start)
{
    CSampleDecoder decoder(ESampleFormat::Ima4, samples.size());
    decoder.StartAt(start);
    std::vector<std::int16_t> decoded;
    decoder.Decode(bytes.data(), bytes.size(), decoded);
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < samples.size() && i < decoded.size(); ++i)
        error += static_cast<std::uint64_t>((std::int64_t{samples[i]} - decoded[i]) * (std::int64_t{samples[i]} - decoded[i]));
    return decoded.size() == samples.size() ? error : ~std::uint64_t{0};
}

TEST(ImaTrellis, BeatsTheLookAheadOnASpeechLikeSignal)
{
    const auto samples = SpeechLike();
    const std::vector<double> reference(samples.begin(), samples.end());
    const double lookAhead = Snr(reference, DecodeAll(ESampleFormat::Ima4, EncodeAll(ESampleFormat::Ima4, samples, {3, 2}), samples.size()));
    const double trellis = Snr(reference, DecodeAll(ESampleFormat::Ima4, EncodeAll(ESampleFormat::Ima4, samples), samples.size()));
    std::printf("ima4, a speech-like signal: SNR %.2f dB look-ahead 3 x 5, %.2f dB trellis\n", lookAhead, trellis);
    EXPECT_GT(trellis, lookAhead + 0.5);
}

// Whatever it keeps and however the samples come, the bytes are one path: the standard decoder,
// started where the encoder says, makes exactly the error the encoder's states predicted.
TEST(ImaTrellis, TheStandardDecoderFollowsTheEncodersOwnStates)
{
    const auto clamped = Noise(500, 9, 32767);  // swings that clamp the predictor at both ends
    const auto speech = SpeechLike();
    const struct {
        const char* label;
        std::vector<std::int16_t> samples;
    } signals[] = {{"speech-like", {speech.begin(), speech.begin() + 2001}}, {"noise", Noise(1001, 7, 3000)}, {"clamped", clamped},
                   {"short", Noise(5, 3, 20000)}};
    for (const auto& [label, samples] : signals) {
        for (int states : {1, 4, 32, kImaMaxStates}) {
            for (bool chooseStart : {false, true}) {
                SCOPED_TRACE(std::string(label) + " " + std::to_string(states) + (chooseStart ? " chosen start" : ""));
                CImaTrellis trellis(states, chooseStart);
                std::vector<std::uint8_t> bytes;
                for (std::size_t at = 0, n = 1; at < samples.size(); at += n, n = n * 5 % 97 + 1)
                    trellis.Encode(samples.data() + at, std::min(n, samples.size() - at), bytes);
                trellis.Finish(bytes);
                ASSERT_EQ(bytes.size(), BytesForSamples(ESampleFormat::Ima4, samples.size()));
                if (!chooseStart) {
                    EXPECT_EQ(trellis.StartIndex(), 0);
                }
                EXPECT_EQ(DecodedError(samples, bytes, trellis.StartIndex()), trellis.SquaredError());
            }
        }
    }
}

// A sound loud from its first sample: from the smallest step the first samples are far off (the
// step takes a dozen samples to grow); from the step the encoder chose they are close. A sound that
// begins in silence starts at 0, its silence the plain encoder's bytes.
TEST(ImaTrellis, ALoudStartIsCodedFromTheStepTheEncoderChose)
{
    std::vector<std::int16_t> loud(400);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = static_cast<std::int16_t>(std::lround(28000 * std::sin(2 * std::numbers::pi * 440 * (double(i) + 2) / 8000)));
    const auto firstError = [&loud](bool chooseStart) {
        CImaTrellis trellis(32, chooseStart);
        std::vector<std::uint8_t> bytes;
        trellis.Encode(loud.data(), loud.size(), bytes);
        trellis.Finish(bytes);
        CImaState state;
        state.nIndex = trellis.StartIndex();
        int worst = 0;
        for (std::size_t i = 0; i < 10; ++i)
            worst = std::max(worst, std::abs(loud[i] - ImaDecodeNibble(state, static_cast<std::uint8_t>(bytes[i / 2] >> (4 * (i % 2)) & 0x0F))));
        return std::make_pair(worst, trellis.StartIndex());
    };
    const auto [fromZero, zero] = firstError(false);
    const auto [chosen, start] = firstError(true);
    std::printf("ima4, 440 Hz at 28000 from its first sample: worst of the first 10 samples %d from index 0, "
                "%d from index %d\n", fromZero, chosen, start);
    EXPECT_GT(start, 40);
    EXPECT_GT(fromZero, 8000);
    EXPECT_LT(chosen, fromZero / 4);

    std::vector<std::int16_t> quietFirst(100, 0);
    quietFirst.insert(quietFirst.end(), loud.begin(), loud.end());
    CImaTrellis trellis(32, true);
    std::vector<std::uint8_t> bytes;
    trellis.Encode(quietFirst.data(), quietFirst.size(), bytes);
    trellis.Finish(bytes);
    EXPECT_EQ(trellis.StartIndex(), 0);
    // The last few samples before the onset may already raise the step: a few steps of error there
    // save thousands after it.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40), std::vector<std::uint8_t>(40, 0));
}

TEST(SampleDecoder, TheByteFormatsComeBackAsTheirRuleSays)
{
    // u8 and s8 to 16 bits and back through U8FromS16; s16 split across blocks.
    const std::vector<std::int16_t> samples = {-32768, -257, -1, 0, 1, 255, 256, 32767};
    for (ESampleFormat f : {ESampleFormat::U8, ESampleFormat::S8, ESampleFormat::S16}) {
        const auto bytes = EncodeAll(f, samples);
        ASSERT_EQ(bytes.size(), BytesForSamples(f, samples.size()));
        CSampleDecoder decoder(f, samples.size());
        std::vector<std::int16_t> decoded;
        decoder.Decode(bytes.data(), 3, decoded);
        decoder.Decode(bytes.data() + 3, bytes.size() - 3, decoded);
        ASSERT_EQ(decoded.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (f == ESampleFormat::S16)
                EXPECT_EQ(decoded[i], samples[i]);
            else
                EXPECT_EQ(U8FromS16(decoded[i]), U8FromS16(samples[i])) << SampleFormatName(f) << " " << samples[i];
        }
    }
    EXPECT_EQ(U8FromS16(-32768), 0);
    EXPECT_EQ(U8FromS16(-1), 0x7F);
    EXPECT_EQ(U8FromS16(0), 0x80);
    EXPECT_EQ(U8FromS16(32767), 0xFF);
}

TEST(SampleFormat, NamesAndSizesOfTheCompressedFormats)
{
    EXPECT_EQ(SampleFormatFromName("ulaw"), ESampleFormat::Ulaw);
    EXPECT_EQ(SampleFormatFromName("ima4"), ESampleFormat::Ima4);
    EXPECT_EQ(SampleFormatFromName("IMA4"), std::nullopt);
    EXPECT_EQ(BytesForSamples(ESampleFormat::Ulaw, 41600), 41600u);
    EXPECT_EQ(BytesForSamples(ESampleFormat::Ima4, 41600), 20800u);
    EXPECT_EQ(BytesForSamples(ESampleFormat::Ima4, 41601), 20801u);
    EXPECT_EQ(BytesForSamples(ESampleFormat::Ima4, ~std::uint64_t{0}), std::uint64_t{1} << 63);
}

// The C type each row names, as <cstdint> has it.
struct CCType {
    const char* pszName;
    std::int64_t nMin, nMax;
};
template <typename T>
constexpr CCType TypeOf(const char* name)
{
    return {name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
}
constexpr CCType kCTypes[] = {TypeOf<std::uint8_t>("uint8_t"), TypeOf<std::int8_t>("int8_t"), TypeOf<std::int16_t>("int16_t")};

TEST(SampleFormat, EveryRowsArrayTypeHoldsWhatItsArrayHolds)
{
    for (const CSampleFormatInfo& f : SampleFormats()) {
        SCOPED_TRACE(f.pszName);
        const CCType* type = nullptr;
        for (const CCType& t : kCTypes)
            if (std::string(t.pszName) == f.pszArrayType)
                type = &t;
        ASSERT_NE(type, nullptr) << f.pszArrayType;
        const std::int64_t steps = f.nFullScaleSteps;
        if (f.bValueArray) {
            // The quantiser's own values, full scale both ways: -steps to steps - 1, one element each.
            EXPECT_EQ(f.eQuantisedAs, f.eFormat);
            EXPECT_EQ(type->nMin, -steps);
            EXPECT_EQ(type->nMax, steps - 1);
            EXPECT_EQ(static_cast<std::int64_t>(f.nBitsPerSample), std::bit_width(static_cast<std::uint64_t>(type->nMax - type->nMin)));
        } else {
            EXPECT_EQ(type->nMin, 0);
            EXPECT_EQ(type->nMax, 255);
        }
        // The coders take int16_t: a coded format is quantised to exactly its range.
        if (f.bCoded) {
            EXPECT_FALSE(FormatInfo(f.eQuantisedAs).bCoded);
            EXPECT_EQ(FormatInfo(f.eQuantisedAs).nFullScaleSteps, steps);
            EXPECT_EQ(steps, -std::int64_t{std::numeric_limits<std::int16_t>::min()});
        }
        EXPECT_EQ(SampleFormatFromName(f.pszName), f.eFormat);
    }
}

TEST(SampleFormat, BytesForSamplesIsWhatTheCoderWritesAndTheDecoderReadsBack)
{
    for (const CSampleFormatInfo& f : SampleFormats()) {
        for (std::size_t n : {0, 1, 2, 3, 8, 301}) {
            SCOPED_TRACE(std::string(f.pszName) + " " + std::to_string(n));
            const auto bytes = EncodeAll(f.eFormat, Noise(n, 7, 20000));
            EXPECT_EQ(bytes.size(), BytesForSamples(f.eFormat, n));
            // Without a count the decoder takes every sample the bytes hold, ima4's pad nibble too.
            EXPECT_EQ(DecodeAll(f.eFormat, bytes, ~std::uint64_t{0}).size(), SamplesInBytes(f.eFormat, bytes.size()));
        }
    }
}

TEST(SampleFormat, SilenceIsWhatSoxWritesForIt)
{
    REQUIRE_TOOL("sox");
    CScratchDir dir;
    // sox's names of the same codings.
    const std::pair<ESampleFormat, std::vector<std::string>> kSox[] = {
        {ESampleFormat::U8, {"-t", "raw", "-e", "unsigned", "-b", "8"}}, {ESampleFormat::S8, {"-t", "raw", "-e", "signed", "-b", "8"}},
        {ESampleFormat::S16, {"-t", "raw", "-e", "signed", "-b", "16"}}, {ESampleFormat::Ulaw, {"-t", "raw", "-e", "u-law", "-b", "8"}},
        {ESampleFormat::Ima4, {"-t", "ima"}}};
    ASSERT_EQ(std::size(kSox), SampleFormats().size());
    for (const auto& [format, coding] : kSox) {
        const CSampleFormatInfo& f = FormatInfo(format);
        SCOPED_TRACE(f.pszName);
        const std::string path = dir.Path(std::string("silence.") + f.pszName);
        // 16 samples at 8000 Hz.
        ASSERT_EQ(RunTool(Args({{"sox", "-D", "-n", "-r", "8000", "-c", "1"}, coding, {path, "trim", "0", "0.002"}})), 0);
        const std::string theirs = ReadFile(path);
        ASSERT_EQ(theirs.size(), BytesForSamples(format, 16));
        for (char c : theirs)
            EXPECT_EQ(static_cast<std::uint8_t>(c), f.nSilence);
        const auto ours = EncodeAll(format, std::vector<std::int16_t>(16, 0));
        EXPECT_EQ(std::string(ours.begin(), ours.end()), theirs);
        for (std::int16_t s : DecodeAll(format, ours, 16))
            EXPECT_EQ(s, 0);
    }
}

}  // namespace
}  // namespace quavel::test
