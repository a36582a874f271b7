// The names quavel_embed_wav and quavel_embed_bank refuse at configure time: a header on the
// target's include path named like one of the system's is found before it, by the header's own
// #include <stdint.h> too. The fixture is configured without a compiler, in a fraction of a second.
#include "support/Tools.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

// CMake wraps and indents its messages: compared with every run of white space as one space.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char ch : text) {
        const bool space = ch == ' ' || ch == '\n' || ch == '\t';
        if (!space)
            line += ch;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return line;
}

struct CNameCase {
    const char* name;
    const char* pszName;
    const char* pszKind;    // wav or bank
    const char* pszHidden;  // the header it would hide; null: taken
};

void PrintTo(const CNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class EmbedName : public ::testing::TestWithParam<CNameCase> {};

TEST_P(EmbedName, IsRefusedWhereItWouldHideASystemHeader)
{
    const CNameCase& c = GetParam();
    CScratchDir dir;
    const std::string log = dir.Path("log");
    const ::testing::AssertionResult configured =
        Succeeds({QUAVEL_CMAKE, "-S", QUAVEL_NAMES_DIR, "-B", dir.Path("build"), "-DQUAVEL_EMBED=" QUAVEL_EMBED_CMAKE,
                  std::string("-DNAME=") + c.pszName, std::string("-DKIND=") + c.pszKind},
                 log);
    if (!c.pszHidden) {
        EXPECT_TRUE(configured);
        return;
    }
    EXPECT_FALSE(configured);
    const std::string fn = std::string("quavel_embed_") + c.pszKind + "(play)";
    EXPECT_NE(OneLine(ReadFile(log)).find(fn + ": NAME '" + c.pszName + "' would write " + c.pszName +
                                          ".h, which takes the place of <" + c.pszHidden +
                                          ".h> on the include path; choose another name"),
              std::string::npos)
        << ReadFile(log);
}

INSTANTIATE_TEST_SUITE_P(Names, EmbedName,
                         ::testing::Values(CNameCase{"stdint", "stdint", "wav", "stdint"},
                                           CNameCase{"stdio_upper", "STDIO", "wav", "stdio"},
                                           CNameCase{"math_mixed", "Math", "wav", "math"},
                                           CNameCase{"unistd", "unistd", "wav", "unistd"},
                                           CNameCase{"arduino_lower", "arduino", "wav", "Arduino"},
                                           CNameCase{"string_bank", "string", "bank", "string"},
                                           CNameCase{"time_bank", "TIME", "bank", "time"},
                                           CNameCase{"stdint_prefix_taken", "stdint_voice", "wav", nullptr},
                                           CNameCase{"strings_suffix_taken", "strings2", "wav", nullptr},
                                           CNameCase{"bank_taken", "sounds", "bank", nullptr}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quavel::test
