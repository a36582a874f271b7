// The installed CMake package as a firmware project uses it: install into a folder of its own,
// configure a small consumer against it, build, run, and compare the embedded bytes with the
// text export (EXACT) and with the installed quavel-cli's text (the default). Then change the
// WAV: the build must convert it again.
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "export/Export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace quavel::test {
namespace {

std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

// What the consumer should print for a WAV: "8000 LENGTH " and the records of the text export.
std::string Expected(const std::string& wav)
{
    CWaveFile wf;
    EXPECT_EQ(wf.Open(wav), 0);
    std::ostringstream text;
    CTextOutput out;
    out.OpenStream(text, "text");
    EXPECT_EQ(SaveHexText(wf, TargetFormat{}, out), EExportResult::Written);
    std::string t = text.str();
    t.pop_back();
    return "8000 " + std::to_string(t.size() / 5) + " " + t;
}

std::vector<std::int16_t> Tone(std::size_t frames, int step)
{
    std::vector<std::int16_t> s(2 * frames);
    for (std::size_t f = 0; f < frames; ++f)
        s[2 * f] = static_cast<std::int16_t>(static_cast<int>(f % 64) * step - 32 * step);
    return s;
}

TEST(Package, FindPackageAndEmbedAWavInAConsumerBuild)
{
    CScratchDir dir;
    const std::string prefix = dir.Path("prefix"), build = dir.Path("build");
    const std::string wav = dir.Write("chime.wav", StereoWav(22050, Tone(2205, 500)));
    const std::string log = dir.Path("log");
    ASSERT_TRUE(Shell(Quoted(QUAVEL_CMAKE) + " --install " + Quoted(QUAVEL_BUILD_DIR) + " --prefix " + Quoted(prefix), log));
    // The licences travel with the programs.
    EXPECT_NE(ReadFile(prefix + "/share/doc/quavel/copyright").find("License: Expat"), std::string::npos);
    ASSERT_TRUE(Shell(Quoted(QUAVEL_CMAKE) + " -S " + Quoted(QUAVEL_CONSUMER_DIR) + " -B " + Quoted(build) +
                      " -DCMAKE_PREFIX_PATH=" + Quoted(prefix) + " -DSOUND=" + Quoted(wav), log));
    const std::string buildAndRun = Quoted(QUAVEL_CMAKE) + " --build " + Quoted(build) + " && " +
                                    Quoted(build + "/play") + " > " + Quoted(dir.Path("played"));
    ASSERT_TRUE(Shell(buildAndRun, log));
    EXPECT_EQ(ReadFile(dir.Path("played")), Expected(wav));
    // The bank EXACT holds the same bytes for each sound.
    ASSERT_TRUE(Shell(Quoted(build + "/exactbank") + " > " + Quoted(dir.Path("bank")), log));
    EXPECT_EQ(ReadFile(dir.Path("bank")), Expected(wav) + "\n" + Expected(wav) + "\n");
    // Without EXACT, and with HQ, the filtered conversion as quavel-cli converts by default.
    ASSERT_TRUE(Shell(Quoted(prefix + "/bin/quavel-cli") + " convert " + Quoted(wav) + " " + Quoted(dir.Path("filtered.txt")), log));
    std::string filtered = ReadFile(dir.Path("filtered.txt"));
    filtered.pop_back();
    const std::string exact = Expected(wav);
    EXPECT_NE(filtered, exact.substr(exact.find("0x")));  // the two conversions differ for this sound
    ASSERT_TRUE(Shell(Quoted(build + "/filtered") + " > " + Quoted(dir.Path("both")), log));
    EXPECT_EQ(ReadFile(dir.Path("both")), filtered + "\n" + filtered + "\n");
    // EXACT with an option of the filtered conversion stops the configure, naming both.
    EXPECT_FALSE(Shell(Quoted(QUAVEL_CMAKE) + " -S " + Quoted(QUAVEL_CONSUMER_DIR) + " -B " + Quoted(dir.Path("clash")) +
                       " -DCMAKE_PREFIX_PATH=" + Quoted(prefix) + " -DSOUND=" + Quoted(wav) + " -DCONFLICT=ON",
                       log));
    EXPECT_NE(ReadFile(log).find("quavel_embed_wav(play): EXACT and FADE: the exact conversion"), std::string::npos)
        << ReadFile(log);

    // Another sound under the same name; the header made from the first is made plainly older so
    // that no timestamp granularity hides the change.
    const auto header = std::filesystem::path(build) / "quavel_embed/play/chime.h";
    ASSERT_TRUE(std::filesystem::exists(header));
    std::filesystem::last_write_time(header, std::filesystem::last_write_time(header) - std::chrono::seconds(10));
    dir.Write("chime.wav", StereoWav(16000, Tone(1000, 300)));
    ASSERT_TRUE(Shell(buildAndRun, log));
    EXPECT_EQ(ReadFile(dir.Path("played")), Expected(wav));
}

}  // namespace
}  // namespace quavel::test
