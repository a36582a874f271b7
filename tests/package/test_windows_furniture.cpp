// The Windows programs' furniture on two small programs cross-built with mingw-w64 (the fixture
// package/windows): the version record, manifest and icon read back from each .exe by windres;
// the zip's tree, with the DLLs a program links and those a loaded library needs, and the install
// that stops when one is missing; under Wine, the installer put in Program Files with its
// Start-menu shortcut, the installed program in the code page the manifest sets, and the
// uninstaller taking it all away.
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

struct CResourceCase {
    const char* pszExe;
    const char* pszFileName;
};

// What windres prints of the resources of every program, as it decompiles them.
const char* const kCommon[] = {
    " FILEVERSION 1, 0, 0, 1\n",
    " PRODUCTVERSION 1, 0, 0, 1\n",
    "BLOCK \"041104B0\"",
    "VALUE \"FileVersion\", \"1.0.0.1\"",
    "VALUE \"ProductName\", \"Quavel\"",
    "VALUE \"Translation\", 0x411, 1200",
    "1 24 /* RT_MANIFEST */",
    "<requestedExecutionLevel level=\"\"asInvoker\"\" uiAccess=\"\"false\"\"/>",
    ">UTF-8</activeCodePage>",
    ">true</longPathAware>",
    // IDR_MAINFRAME, 48, 32, 24 and 16 pixels (the sizes in octal) of 32 bits.
    "128 14 /* RT_GROUP_ICON */",
    "\"\\060\\060\\000\\000\", 1, 32,",
    "\"\\040\\040\\000\\000\", 1, 32,",
    "\"\\030\\030\\000\\000\", 1, 32,",
    "\"\\020\\020\\000\\000\", 1, 32,",
};

class WindowsFurniture : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("x86_64-w64-mingw32-g++-posix");
        REQUIRE_TOOL("x86_64-w64-mingw32-windres");
        REQUIRE_TOOL("makensis");
        if (!HaveTool("convert-im6.q16") && !HaveTool("convert"))
            GTEST_SKIP() << "ImageMagick is not installed (apt-get install imagemagick)";
        if (!fs::exists("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"))
            GTEST_SKIP() << "IPA Gothic is not installed (apt-get install fonts-ipafont-gothic)";
    }

    // The fixture configured and built once for the suite, its packages made.
    static void SetUpTestSuite()
    {
        s_pDir = new CScratchDir;
        const std::string sound = s_pDir->Path("sound"), log = s_pDir->Path("log");
        fs::create_directories(sound + "/bin");
        fs::create_directories(sound + "/lib");
        // A libsndfile that needs a libogg: the program loads the first by name, so only the
        // first's imports tell that the second must come too.
        const auto dll = [&](const std::string& code, const std::vector<std::string>& flags) {
            const std::string source = s_pDir->Path("dll.c");
            std::ofstream(source) << code << "\n";
            return Succeeds(Args({{"x86_64-w64-mingw32-gcc-posix", "-shared", "-x", "c", source}, flags}), log);
        };
        s_bBuilt = dll("int ogg_x(void){return 1;}",
                       {"-o", sound + "/bin/libogg-0.dll", "-Wl,--out-implib," + sound + "/lib/libogg.dll.a"}) &&
                   dll("int ogg_x(void); int sf_x(void){return ogg_x();}",
                       {"-o", sound + "/bin/libsndfile-1.dll", "-L" + sound + "/lib", "-logg"}) &&
                   Succeeds({QUAVEL_CMAKE, "-S", QUAVEL_FIXTURE_DIR, "-B", Build(),
                             "-DCMAKE_TOOLCHAIN_FILE=" + std::string(QUAVEL_FIXTURE_DIR) + "/mingw-w64.cmake",
                             "-DQUAVEL_SOURCE_DIR=" QUAVEL_SOURCE_DIR, "-DSOUND_PREFIX=" + sound},
                            log) &&
                   Succeeds({QUAVEL_CMAKE, "--build", Build()}, log) &&
                   Succeeds({"sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", Build(), QUAVEL_CPACK}, log);
        s_strLog = ReadFile(log);
    }

    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }

    static std::string Build() { return s_pDir->Path("build"); }

    static void RequireBuilt()
    {
        ASSERT_TRUE(s_bBuilt) << s_strLog;
    }

    // A program of the fixture under Wine, in the suite's own Wine folder; its output, once Wine
    // has ended everything it started.
    static std::string Wine(const std::vector<std::string>& command)
    {
        const std::string out = s_pDir->Path("wine.out"), log = s_pDir->Path("wine.log");
        const std::vector<std::string> env = {"env", "WINEDEBUG=-all", "WINEPREFIX=" + s_pDir->Path("wine")};
        EXPECT_TRUE(Succeeds(Args({env, {"wine"}, command}), log, {.strOut = out}) &&
                    Succeeds(Args({env, {"wineserver", "-w"}}), log));
        return ReadFile(out);
    }

    static inline CScratchDir* s_pDir = nullptr;
    static inline bool s_bBuilt = false;
    static inline std::string s_strLog;
};

TEST_F(WindowsFurniture, EachProgramCarriesItsVersionRecordManifestAndIcon)
{
    RequireBuilt();
    for (const CResourceCase& c : {CResourceCase{"quavel.exe", "Quavel.exe"}, CResourceCase{"quavel-cli.exe", "quavel-cli.exe"}}) {
        SCOPED_TRACE(c.pszExe);
        const std::string rc = s_pDir->Path(std::string(c.pszExe) + ".rc");
        ASSERT_TRUE(Succeeds({"x86_64-w64-mingw32-windres", "-i", Build() + "/" + c.pszExe, "-O", "rc", "-o", rc}, rc + ".log"));
        const std::string text = ReadFile(rc);
        for (const char* pszLine : kCommon)
            EXPECT_NE(text.find(pszLine), std::string::npos) << pszLine;
        for (const char* pszField : {"OriginalFilename", "InternalName"})
            EXPECT_NE(text.find("VALUE \"" + std::string(pszField) + "\", \"" + c.pszFileName + "\""), std::string::npos) << pszField;
        // No common-controls v6 or any other assembly the loader would have to find.
        EXPECT_EQ(text.find("dependentAssembly"), std::string::npos);
    }
    // The window is a GUI program (no console opens with it), the command line a console one.
    const std::string headers = s_pDir->Path("headers");
    std::string subsystems;
    for (const char* pszExe : {"quavel.exe", "quavel-cli.exe"}) {
        ASSERT_TRUE(Succeeds({"x86_64-w64-mingw32-objdump", "-p", Build() + "/" + pszExe}, headers + ".log", {.strOut = headers}));
        std::istringstream lines(ReadFile(headers));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Subsystem", 0) == 0)
                subsystems += line + "\n";
    }
    EXPECT_EQ(subsystems, "Subsystem\t\t00000002\t(Windows GUI)\nSubsystem\t\t00000003\t(Windows CUI)\n");
}

TEST_F(WindowsFurniture, TheZipHoldsThePrograms)
{
    RequireBuilt();
    const std::string unzipped = s_pDir->Path("unzipped");
    fs::remove_all(unzipped);
    fs::create_directory(unzipped);
    ASSERT_TRUE(Succeeds({"sh", "-c", "cd \"$1\" && exec \"$2\" -E tar xf \"$3\"", "sh", unzipped, QUAVEL_CMAKE,
                          Build() + "/Quavel-1.0.0.1-win64.zip"},
                         s_pDir->Path("tree.log")));
    // The files in the order of their names' bytes, as `find . -type f | LC_ALL=C sort` lists them.
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(unzipped))
        if (e.is_regular_file())
            files.push_back("./" + fs::relative(e.path(), unzipped).generic_string());
    std::sort(files.begin(), files.end());
    std::string tree;
    for (const std::string& f : files)
        tree += f + "\n";
    // Every DLL beside the programs: the sound libraries' (the one loaded by name and the one it
    // needs) and the C++ runtime's; none of Windows' own; the font and the licences.
    EXPECT_EQ(tree,
              "./Quavel-1.0.0.1-win64/COPYRIGHT.txt\n"
              "./Quavel-1.0.0.1-win64/LICENSE.txt\n"
              "./Quavel-1.0.0.1-win64/README.md\n"
              "./Quavel-1.0.0.1-win64/bin/fonts/IPA_Font_License.txt\n"
              "./Quavel-1.0.0.1-win64/bin/fonts/ipag.ttf\n"
              "./Quavel-1.0.0.1-win64/bin/libgcc_s_seh-1.dll\n"
              "./Quavel-1.0.0.1-win64/bin/libogg-0.dll\n"
              "./Quavel-1.0.0.1-win64/bin/libsndfile-1.dll\n"
              "./Quavel-1.0.0.1-win64/bin/libstdc++-6.dll\n"
              "./Quavel-1.0.0.1-win64/bin/libwinpthread-1.dll\n"
              "./Quavel-1.0.0.1-win64/bin/quavel-cli.exe\n"
              "./Quavel-1.0.0.1-win64/bin/quavel.exe\n");
    // The toolchain's DLLs are shipped without their debugging sections.
    EXPECT_LT(fs::file_size(s_pDir->Path("unzipped/Quavel-1.0.0.1-win64/bin/libstdc++-6.dll")), 4u << 20);
}

TEST_F(WindowsFurniture, ADllFoundNowhereStopsTheInstallWithItsName)
{
    RequireBuilt();
    fs::remove(s_pDir->Path("sound/bin/libogg-0.dll"));
    const std::string log = s_pDir->Path("install.log");
    EXPECT_FALSE(Succeeds({QUAVEL_CMAKE, "--install", Build(), "--prefix", s_pDir->Path("prefix")}, log));
    EXPECT_NE(ReadFile(log).find("quavel-cli needs libogg-0.dll,"), std::string::npos) << ReadFile(log);
}

TEST_F(WindowsFurniture, UnderWineTheInstallerPutsItInProgramFilesAndTheUninstallerTakesItAway)
{
    RequireBuilt();
    REQUIRE_TOOL("wine");
    const fs::path drive = s_pDir->Path("wine/drive_c");
    const fs::path folder = drive / "Program Files/Quavel";
    const fs::path shortcut = drive / "ProgramData/Microsoft/Windows/Start Menu/Programs/Quavel/Quavel.lnk";
    Wine({Build() + "/Quavel-1.0.0.1-win64.exe", "/S"});
    EXPECT_TRUE(fs::exists(folder / "bin/quavel.exe"));
    EXPECT_TRUE(fs::exists(folder / "bin/fonts/ipag.ttf"));
    EXPECT_TRUE(fs::exists(shortcut));
    // It runs from there, its DLLs beside it, in the manifest's code page: UTF-8 (65001), not the
    // system's ANSI one.
    EXPECT_EQ(Wine({"C:\\Program Files\\Quavel\\bin\\quavel-cli.exe"}), "65001\r\n");

    Wine({"C:\\Program Files\\Quavel\\Uninstall.exe", "/S"});
    EXPECT_FALSE(fs::exists(folder / "bin"));
    EXPECT_FALSE(fs::exists(shortcut));
}

}  // namespace
}  // namespace quavel::test
