// Every command the README and the pages in docs/ show, run as a reader runs it: in one folder
// per page, in the page's order, on sounds made here with sox, by the shell with the built
// quavel-cli first on PATH. What the page prints under a command is what the command must print
// (standard output and errors together), and the exit status follows from it: a usage error's
// pointer to the help means 2, another "quavel-cli: " line 1, nothing of either 0.
#include "support/Files.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace quavel::test {
namespace {

struct CCommand {
    std::string strLine;      // after "$ "
    std::string strExpected;  // the lines shown under it
    int nLine = 0;
};

std::vector<CCommand> ConsoleCommands(const std::string& page)
{
    std::ifstream in(page);
    std::vector<CCommand> commands;
    std::string line;
    bool console = false;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.rfind("```", 0) == 0) {
            console = !console && line == "```console";
            continue;
        }
        if (!console)
            continue;
        if (line.rfind("$ ", 0) == 0)
            commands.push_back({line.substr(2), {}, n});
        else if (!commands.empty())
            commands.back().strExpected += line + "\n";
    }
    return commands;
}

struct CResult {
    int code = -1;
    std::string output;
};

// The page's line run by sh in dir, with the built quavel-cli first in PATH, its output and errors
// together (in a file outside dir, which the line may list).
CResult RunShell(const std::string& command, const CScratchDir& dir)
{
    CResult r;
    const CScratchDir logDir;
    const std::string log = logDir.Path("output");
    r.code = Spawn({"sh", "-c", "cd \"$1\" && PATH=\"$2:$PATH\" LC_ALL=C.UTF-8 exec sh -c \"$3\"", "sh", dir.Root().string(),
                    QUAVEL_CLI_DIR, command},
                   {.strIn = NullDevice(), .strOut = log, .strErr = log});
    r.output = ReadFile(log);
    return r;
}

int ExpectedStatus(const std::string& shown)
{
    if (shown.find("Run 'quavel-cli --help' for more.") != std::string::npos)
        return 2;
    return shown.rfind("quavel-cli: ", 0) == 0 || shown.find("\nquavel-cli: ") != std::string::npos ? 1 : 0;
}

// The sounds the pages name: short tones and a sentence-length sound as the reader would have
// them, a FLAC, an MP3 (where ffmpeg writes one) and a file that is no sound at all.
void MakeSounds(const CScratchDir& dir)
{
    const struct {
        const char* pszFormat;  // sox's options for the sound made
        const char* pszName;
        const char* pszEffects;
    } kSox[] = {
        {"-r 44100 -c 2 -b 16", "beep.wav", "synth 0.25 sine 1500 gain -3"},
        {"-r 44100 -c 2 -b 16", "chime.wav", "synth 0.5 sine 880 sine 1320 fade 0 0.5 0.4 gain -3"},
        {"-r 44100 -c 2 -b 16", "voice.wav", "synth 2.5 sine 220 sine 330 tremolo 5 60 fade 0.05 2.5 0.3 gain -2"},
        {"-r 48000 -c 1 -b 16", "voice48k.wav", "synth 2 sine 300 tremolo 4 50 pad 0.4 0.6 gain -6"},
        {"-r 22050 -c 1 -b 16", "voice.flac", "synth 2 sine 440 gain -3"},
        {"-r 44100 -c 2 -b 16", "song.wav", "synth 5.2 sine 440 sine 660 gain -3"},
    };
    for (const auto& s : kSox)
        ASSERT_EQ(Quiet(Args({{"sox", "-n"}, Words(s.pszFormat), {dir.Path(s.pszName)}, Words(s.pszEffects)})), 0) << s.pszName;
    if (HaveTool("ffmpeg")) {
        ASSERT_EQ(Quiet({"ffmpeg", "-v", "quiet", "-bitexact", "-i", dir.Path("song.wav"), "-b:a", "64k", dir.Path("song.mp3")}), 0);
    }
    dir.Write("tune.mid", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60});
}

class DocCommands : public ::testing::TestWithParam<const char*> {};

TEST_P(DocCommands, PrintWhatThePageShows)
{
    REQUIRE_TOOL("sox");
    const std::string page = std::string(QUAVEL_SOURCE_DIR "/") + GetParam();
    const std::vector<CCommand> commands = ConsoleCommands(page);
    ASSERT_FALSE(commands.empty()) << page << " shows no command";
    CScratchDir dir;
    MakeSounds(dir);
    for (const CCommand& c : commands) {
        SCOPED_TRACE(std::string(GetParam()) + ":" + std::to_string(c.nLine) + ": " + c.strLine);
        if (c.strLine.find(".mp3") != std::string::npos && !HaveTool("ffmpeg")) {
            std::cout << "[  SKIPPED ] " << c.strLine << ": ffmpeg is not installed\n";
            continue;
        }
        const CResult r = RunShell(c.strLine, dir);
        std::string shown = c.strExpected;
        std::string got = r.output;
        // A page shows what fits on a line; a text without a final line break ends the block.
        if (!got.empty() && got.back() != '\n')
            got += '\n';
        EXPECT_EQ(got, shown);
        EXPECT_EQ(r.code, ExpectedStatus(shown)) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, DocCommands,
                         ::testing::Values("README.md", "docs/command-line.md", "docs/firmware.md"),
                         [](const auto& page) {
                             std::string name = page.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace quavel::test
