// The installed CMake package as a firmware project uses it: install into a folder of its own,
// configure a small consumer against it, build, run, and compare the embedded bytes with the
// text export (EXACT) and with the installed quavel-cli's text (the default). Then change the
// WAV: the build must convert it again. And the Debian packages make package makes, from this build.
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "exact/Export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace quavel::test {
namespace {

// What the consumer should print for a WAV: "8000 LENGTH " and the records of the text export.
std::string Expected(const std::string& wav)
{
    CWaveFile wf;
    EXPECT_EQ(wf.Open(wav), 0);
    std::ostringstream text;
    COutputFile out;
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
    ASSERT_TRUE(Succeeds({QUAVEL_CMAKE, "--install", QUAVEL_BUILD_DIR, "--prefix", prefix}, log));
    // The licences travel with the programs, in the command line's own package.
    EXPECT_NE(ReadFile(prefix + "/share/doc/quavel-cli/copyright").find("License: Expat"), std::string::npos);
    ASSERT_TRUE(Succeeds({QUAVEL_CMAKE, "-S", QUAVEL_CONSUMER_DIR, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix, "-DSOUND=" + wav}, log));
    const auto buildAndRun = [&] {
        const ::testing::AssertionResult built = Succeeds({QUAVEL_CMAKE, "--build", build}, log);
        return built ? Succeeds({build + "/play"}, log, {.strOut = dir.Path("played")}) : built;
    };
    ASSERT_TRUE(buildAndRun());
    EXPECT_EQ(ReadFile(dir.Path("played")), Expected(wav));
    // The bank EXACT holds the same bytes for each sound.
    ASSERT_TRUE(Succeeds({build + "/exactbank"}, log, {.strOut = dir.Path("bank")}));
    EXPECT_EQ(ReadFile(dir.Path("bank")), Expected(wav) + "\n" + Expected(wav) + "\n");
    // Without EXACT, and with HQ, the filtered conversion as quavel-cli converts by default.
    ASSERT_TRUE(Succeeds({prefix + "/bin/quavel-cli", "convert", wav, dir.Path("filtered.txt")}, log));
    std::string filtered = ReadFile(dir.Path("filtered.txt"));
    filtered.pop_back();
    const std::string exact = Expected(wav);
    EXPECT_NE(filtered, exact.substr(exact.find("0x")));  // the two conversions differ for this sound
    ASSERT_TRUE(Succeeds({build + "/filtered"}, log, {.strOut = dir.Path("both")}));
    EXPECT_EQ(ReadFile(dir.Path("both")), filtered + "\n" + filtered + "\n");
    // EXACT with an option of the filtered conversion stops the configure, naming both.
    EXPECT_FALSE(Succeeds({QUAVEL_CMAKE, "-S", QUAVEL_CONSUMER_DIR, "-B", dir.Path("clash"), "-DCMAKE_PREFIX_PATH=" + prefix,
                           "-DSOUND=" + wav, "-DCONFLICT=ON"},
                          log));
    EXPECT_NE(ReadFile(log).find("quavel_embed_wav(play): EXACT and FADE: the exact conversion"), std::string::npos)
        << ReadFile(log);

    // Another sound under the same name; the header made from the first is made plainly older so
    // that no timestamp granularity hides the change.
    const auto header = std::filesystem::path(build) / "quavel_embed/play/chime.h";
    ASSERT_TRUE(std::filesystem::exists(header));
    std::filesystem::last_write_time(header, std::filesystem::last_write_time(header) - std::chrono::seconds(10));
    dir.Write("chime.wav", StereoWav(16000, Tone(1000, 300)));
    ASSERT_TRUE(buildAndRun());
    EXPECT_EQ(ReadFile(dir.Path("played")), Expected(wav));
}

// The .deb that cpack made in folder whose name starts so, or empty.
std::string Deb(const std::string& folder, const std::string& start)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(start, 0) == 0 && entry.path().extension() == ".deb")
            return entry.path().string();
    }
    return {};
}

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// make package's two packages, made from this build: quavel-cli holds the command line alone and
// needs no Qt, unpacked on its own it converts; quavel holds the window and depends on it.
TEST(Package, TheCommandLinesDebianPackageStandsAloneWithoutQt)
{
    REQUIRE_TOOL("dpkg-deb");
    REQUIRE_TOOL("dpkg-shlibdeps");
    CScratchDir dir;
    const std::string debs = dir.Path("debs"), log = dir.Path("log"), fields = dir.Path("fields");
    ASSERT_TRUE(Succeeds({QUAVEL_CPACK, "-G", "DEB", "--config", QUAVEL_BUILD_DIR "/CPackConfig.cmake", "-B", debs}, log));
    const std::string cli = Deb(debs, "quavel-cli_" QUAVEL_VERSION "_");
    ASSERT_FALSE(cli.empty()) << ReadFile(log);
    ASSERT_TRUE(Succeeds({"dpkg-deb", "-f", cli, "Depends", "Replaces"}, log, {.strOut = fields}));
    std::string depends = ReadFile(fields);
    // dpkg-shlibdeps has been at work (the C++ runtime), and found no Qt.
    EXPECT_TRUE(Holds(depends, "libstdc++6")) << depends;
#if defined(QUAVEL_SOUND_LIBS_LOADED)
    EXPECT_TRUE(Holds(depends, "libsndfile1 (>= 1.2), libsoxr0, libmpg123-0")) << depends;
#elif defined(QUAVEL_SOUND_LIBS_STATIC)
    // Linked in: the package needs neither, nor the codecs they read with.
    for (const char* lib : {"libsndfile", "libsoxr", "libvorbis", "libflac", "libmpg123", "libopus", "libmp3lame"})
        EXPECT_FALSE(Holds(depends, lib)) << depends;
#else
    EXPECT_TRUE(Holds(depends, "libsndfile1") && Holds(depends, "libsoxr0")) << depends;
#endif
    EXPECT_FALSE(Holds(depends, "qt") || Holds(depends, "Qt")) << depends;
    EXPECT_TRUE(Holds(depends, "Replaces: quavel (<< " QUAVEL_VERSION ")")) << depends;
    ASSERT_TRUE(Succeeds({"dpkg-deb", "-c", cli}, log, {.strOut = fields}));
    const std::string files = ReadFile(fields);
    for (const char* file : {"/usr/bin/quavel-cli\n", "/usr/share/man/man1/quavel-cli.1.gz\n",
                             "/usr/lib/cmake/Quavel/QuavelConfig.cmake\n", "/usr/lib/cmake/Quavel/QuavelEmbed.cmake\n",
                             "/usr/share/doc/quavel-cli/copyright\n"})
        EXPECT_TRUE(Holds(files, file)) << file << " in\n" << files;
    for (const char* file : {"/usr/bin/quavel\n", "/usr/share/applications/", "/usr/share/icons/"})
        EXPECT_FALSE(Holds(files, file)) << file << " in\n" << files;

    // Unpacked alone, the program converts: four samples of mono 8-bit, written byte for byte.
    const std::string root = dir.Path("root");
    ASSERT_TRUE(Succeeds({"dpkg-deb", "-x", cli, root}, log));
    const std::string wav = dir.Write("t.wav", CWavBuilder().Fmt(1, 8000, 8).Data({0x00, 0x7f, 0x80, 0xff}).Build());
    ASSERT_TRUE(Succeeds({root + "/usr/bin/quavel-cli", "convert", wav, "-", "--exact"}, log, {.strOut = fields}));
    EXPECT_EQ(ReadFile(fields), std::string("0x00,0x7f,0x80,0xff,") + '\0');

    if (!std::filesystem::exists(QUAVEL_BUILD_DIR "/quavel"))
        return;
    const std::string window = Deb(debs, "quavel_" QUAVEL_VERSION "_");
    ASSERT_FALSE(window.empty()) << ReadFile(log);
    ASSERT_TRUE(Succeeds({"dpkg-deb", "-f", window, "Depends"}, log, {.strOut = fields}));
    depends = ReadFile(fields);
    EXPECT_TRUE(Holds(depends, "quavel-cli (= " QUAVEL_VERSION ")")) << depends;
    EXPECT_TRUE(Holds(depends, "libqt6widgets6")) << depends;
    ASSERT_TRUE(Succeeds({"dpkg-deb", "-c", window}, log, {.strOut = fields}));
    const std::string windowFiles = ReadFile(fields);
    for (const char* file : {"/usr/bin/quavel\n", "/usr/share/applications/quavel.desktop\n",
                             "/usr/share/icons/hicolor/scalable/apps/quavel.svg\n", "/usr/share/doc/quavel/copyright\n"})
        EXPECT_TRUE(Holds(windowFiles, file)) << file << " in\n" << windowFiles;
    EXPECT_FALSE(Holds(windowFiles, "/usr/bin/quavel-cli")) << windowFiles;
}

}  // namespace
}  // namespace quavel::test
