// Array names: a name the user gives is refused where the header would not build, and a name
// made from a file name always builds.
#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "os/Path.h"
#include "output/CName.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quavel::test {
namespace {

// CNameProblem returns "" for a name it accepts. Names that only resemble reserved ones, such as
// uint8, mainly and nullable, must still pass.
TEST(CName, RefusesWhatWouldBreakABuild)
{
    for (const char* ok : {"snd", "Sound_2", "_snd", "chime_LOOP", "uint8", "INT8", "mainly", "nullable", "a", "_x", "beep_8k",
                           "Snd2", "intro", "data", "value", "pin", "buffer", "size", "count", "level"})
        EXPECT_EQ(CNameProblem(ok), "") << ok;
    // Each refused name is paired with a phrase its message must contain. The phrases cover C and
    // C++ keywords, names from standard, AVR and Arduino headers, reserved underscore forms,
    // predefined macros, and the header's own names.
    const std::pair<const char*, const char*> refused[] = {
        {"", "the name is empty"},
        {"2snd", "is not a C identifier"},
        {"snd-1", "is not a C identifier"},
        {"caf\xc3\xa9", "is not a C identifier"},
        {"\xc3\xa9", "is not a C identifier"},  // é
        {"8k", "is not a C identifier"},
        {"my-sound", "is not a C identifier"},
        {"a.b", "is not a C identifier"},
        {"int", "is a keyword"},
        {"class", "is a keyword"},
        {"static", "is a keyword"},
        {"and", "is a keyword"},
        {"and_eq", "is a keyword"},
        {"_Bool", "is a keyword"},
        {"main", "already defined"},
        {"NULL", "already defined"},
        {"uint8_t", "already defined"},
        {"int_fast16_t", "already defined"},
        {"INT8_MAX", "already defined"},
        {"UINT16_C", "already defined"},
        {"SIZE_MAX", "already defined"},
        {"PROGMEM", "already defined"},
        {"pgm_read_byte", "already defined"},
        {"_Snd", "is reserved"},
        {"snd__x", "is reserved"},
        {"__snd", "is reserved"},
        {"linux", "a macro that gcc, g++ or avr-gcc predefine"},
        {"AVR", "a macro that gcc, g++ or avr-gcc predefine"},
        {"std", "a namespace of the C++ standard library"},
        {"posix", "a namespace of the C++ standard library"},
        {"PORTB", "<avr/io.h>"},
        {"SREG", "<avr/io.h>"},
        {"strlen_P", "already defined"},
        {"QUAVEL_FLASH", "the header's own names"},
        {"quavel_u8_from_s16", "the header's own names"},
        {"st", "a variable in the header's player"},
        {"tone", "defined by the Arduino core"},
        {"Serial", "defined by the Arduino core"},
        {"HIGH", "defined by the Arduino core"},
        {"A0", "defined by the Arduino core"},
        {"stdin", "defined by the Arduino core"},
        {"abs", "defined by the Arduino core"},
        {"b", "a variable in the header's player"},
    };
    for (const auto& [name, why] : refused)
        EXPECT_NE(CNameProblem(name).find(why), std::string::npos) << name << ": " << CNameProblem(name);
}

// Each case shows a rule. The extension is dropped. A run of other characters becomes one
// underscore, and leading underscores go. Latin letters lose their accents, and ß becomes ss. A
// result that starts with a digit, is empty of Latin, or would be refused gets a wav_ prefix.
TEST(CName, MadeFromFileNamesAlwaysBuild)
{
    const std::pair<const char*, const char*> cases[] = {
        {"sounds/beep.wav", "beep"},
        {"/x/My Voice-2.WAV", "My_Voice_2"},
        {"archive.tar.wav", "archive_tar"},
        {"1up.wav", "wav_1up"},
        {"na\xc3\xaf" "ve.wav", "naive"},                  // ï
        {"2 tone.wav", "wav_2_tone"},
        {"\xc3\x9c" "berraschung.wav", "Uberraschung"},       // Ü
        {"stra\xc3\x9f" "e.flac", "strasse"},                // ß
        {"\xc5\x81\xc3\xb3" "d\xc5\xba.wav", "Lodz"},        // Łódź
        {"\xe9\x9f\xb3\xe5\xa3\xb0.wav", "wav_"},             // nothing of it is Latin: the prefix alone
        {"__init__.wav", "wav_init"},  // init(): the Arduino core's
        {"__intro__.wav", "intro"},
        {"_Hidden.wav", "Hidden"},
        {"a  --  b.wav", "a_b"},
        {"int.wav", "wav_int"},
        {"main.wav", "wav_main"},
        {"NULL.wav", "wav_NULL"},
        {".wav", "wav"},
        {"linux.wav", "wav_linux"},
        {"PORTB.wav", "wav_PORTB"},
        {"std.wav", "wav_std"},
        {"QUAVEL_UNUSED.wav", "wav_QUAVEL_UNUSED"},
        {"b.wav", "wav_b"},
        {"tone.wav", "wav_tone"},
        {"Serial.wav", "wav_Serial"},
    };
    // Every made name must also pass CNameProblem. In a batch, a repeated name takes _2, then _3.
    // snd_2.wav finds snd_2 already taken and becomes snd_2_2, and a second wav_ becomes wav_2.
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(CNameFromFileName(path), name) << path;
        EXPECT_EQ(CNameProblem(CNameFromFileName(path)), "") << path;
    }
    // One batch never gives two files one name.
    EXPECT_EQ(CNamesFromFileNames({"a/snd.wav", "b/snd.wav", "snd.flac", "snd_2.wav", "\xe9\x9f\xb3.wav", "\xe5\xa3\xb0.wav"}),
              (std::vector<std::string>{"snd", "snd_2", "snd_3", "snd_2_2", "wav_", "wav_2"}));
}

// One header for each kind of made name, built as C and C++ in one program.
TEST(CName, HeadersWithMadeNamesCompile)
{
    CScratchDir dir;
    // A tiny sound of three samples, the first 0x10, written under each file name below.
    const Bytes wav = CWavBuilder().Fmt(1, 8000, 8).Data({0x10, 0x80, 0xf0}).Build();
    std::string includes, uses;
    // One file name for each rule of made names: leading digit with a space, transliteration,
    // reserved underscores, keyword, and no Latin at all.
    for (const char* file : {"2 tone.wav", "\xc3\x9c" "berraschung.wav", "__init__.wav", "int.wav", "\xe9\x9f\xb3.wav"}) {
        // The header is named after the sound, as its names are made from the header's file name.
        const std::string h = os::Utf8Of(os::PathOf(file).replace_extension(".h"));
        const std::string in = dir.Write(file, wav), header = dir.Path(h);
        // The conversion must exit with 0; otherwise the header would not exist for the compile
        // below.
        CRun r = RunCli({"convert", in, header, "--c-array", "--progmem", "--exact"});
        ASSERT_EQ(r.code, 0) << r.err;
        // The test takes the array's name to be the one CNameFromFileName gives the header's file
        // name.
        const std::string name = CNameFromFileName(file);
        includes += "#include \"" + h + "\"\n";
        uses += "    total += " + name + "_LENGTH + " + name + "[0];\n";
    }
    // main returns 0 only if total is 5 × (3 + 0x10) = 95, so each header must give a length of 3
    // and a first element of 0x10.
    std::ofstream(dir.Path("main.c")) << includes << "int main(void)\n{\n    int total = 0;\n" << uses << "    return total == 5 * (3 + 0x10) ? 0 : 1;\n}\n";
    const std::string d = dir.Root().string() + "/";
    // The same main.c is built as C99 and, through -x c++, as C++, with compilers named by the
    // build.
    const std::vector<std::vector<std::string>> compilers = {{QUAVEL_C_COMPILER, "-std=c99"}, {QUAVEL_CXX_COMPILER, "-x", "c++"}};
    for (const std::vector<std::string>& compiler : compilers) {
        // With -Werror and -pedantic, any warning a header causes fails the test.
        ASSERT_EQ(RunTool(Args({compiler, {"-Wall", "-Wextra", "-Werror", "-pedantic", "-o", d + "prog", d + "main.c"}})), 0) << compiler[0];
        // Running the program checks the sums; a build alone would not catch wrong values.
        ASSERT_EQ(RunTool({d + "prog"}), 0) << compiler[0];
    }
}

}  // namespace
}  // namespace quavel::test
