// The flash budget: the option's values, the boards, and the message's figures.
#include "output/Budget.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

TEST(Budget, ParsesBytesAndSuffixesAndRefusesTheRest)
{
    struct Case {
        const char* text;
        std::uint64_t bytes;  // 0: refused
        const char* why;      // part of the message when refused
    } cases[] = {
        {"32256", 32256, ""},
        {"32K", 32768, ""},
        {"32k", 32768, ""},
        {"2M", 2097152, ""},
        {"007", 7, ""},
        {"18446744073709551615", 18446744073709551615u, ""},
        {"17592186044415M", 17592186044415ull * 1048576, ""},
        {"18446744073709551616", 0, "more bytes than can be counted"},
        {"17592186044416M", 0, "more bytes than can be counted"},
        {"0", 0, "no bytes"},
        {"0K", 0, "no bytes"},
        {"", 0, "not a number"},
        {"K", 0, "not a number"},
        {"-5", 0, "not a number"},
        {"+5", 0, "not a number"},
        {"1.5K", 0, "not a number"},
        {"32 K", 0, "not a number"},
        {"32KB", 0, "not a number"},
        {"1G", 0, "not a number"},
        {"0x100", 0, "not a number"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto bytes = ParseBudget(c.text, error);
        if (c.bytes) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
            EXPECT_EQ(error, "") << c.text;
        } else {
            EXPECT_EQ(bytes, std::nullopt) << c.text;
            EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
            EXPECT_EQ(error.rfind(std::string("--budget ") + c.text + ":", 0), 0u) << error;
        }
    }
}

TEST(Budget, BoardsByTheirOptionNames)
{
    ASSERT_NE(FindBoard("uno"), nullptr);
    EXPECT_EQ(FindBoard("uno")->nFlash, 32256u);
    EXPECT_EQ(FindBoard("attiny85")->nFlash, 8192u);
    // The budget keeps room for the program: the board's own reserve, or the one asked for.
    EXPECT_EQ(BoardBudget(*FindBoard("uno")), 32256u - 4096u);
    EXPECT_EQ(BoardBudget(*FindBoard("mega2560")), 253952u - 6144u);
    EXPECT_EQ(BoardBudget(*FindBoard("uno"), 0), 32256u);
    EXPECT_EQ(BoardBudget(*FindBoard("uno"), 32256), 0u);
    EXPECT_EQ(BoardBudget(*FindBoard("pico")), 2097152u);
    EXPECT_EQ(FindBoard("Uno"), nullptr);
    EXPECT_EQ(FindBoard(""), nullptr);
    for (const char* name : {"nano", "mega2560", "pico", "esp32"})
        EXPECT_NE(FindBoard(name), nullptr) << name;
}

TEST(Budget, TheMessageSaysTheFiguresAndWhatWouldFit)
{
    // 5.2 s at 8000 Hz: 41,600 samples.
    CBudgetCheck check{"voice.wav", 5.2, 8000, ESampleFormat::U8, 41600, 32256, "Uno"};
    EXPECT_EQ(OverBudgetMessage(check), "voice.wav: 5.2 s at 8000 Hz, u8: 41,600 bytes; the Uno's budget is 32,256 "
                                        "bytes: ima4 fits (20,800), or u8 at 6000 Hz");

    // Exactly the budget fits; one byte more does not.
    check.nBudget = 41600;
    EXPECT_EQ(OverBudgetMessage(check), std::nullopt);
    check.nBudget = 41599;
    check.strBoard = "";
    EXPECT_EQ(OverBudgetMessage(check), "voice.wav: 5.2 s at 8000 Hz, u8: 41,600 bytes; the budget is 41,599 bytes: "
                                        "ima4 fits (20,800), or u8 at 7000 Hz");

    // s16 is offered mu-law first; ima4 has no smaller format, only a lower rate.
    check = {"a.wav", 1.0, 16000, ESampleFormat::S16, 16000, 20000, ""};
    EXPECT_EQ(OverBudgetMessage(check),
              "a.wav: 1.0 s at 16000 Hz, s16: 32,000 bytes; the budget is 20,000 bytes: ulaw fits (16,000), or s16 at 10000 Hz");
    check = {"b.wav", 10.0, 8000, ESampleFormat::Ima4, 80000, 30000, "ATtiny85"};
    EXPECT_EQ(OverBudgetMessage(check),
              "b.wav: 10.0 s at 8000 Hz, ima4: 40,000 bytes; the ATtiny85's budget is 30,000 bytes: ima4 at 6000 Hz fits (30,000)");
    // The highest rate in any format comes first: ima4 at 6000 Hz holds what u8 holds at 3000.
    check = {"d.wav", 10.0, 8000, ESampleFormat::U8, 80000, 32256, "Uno"};
    EXPECT_EQ(OverBudgetMessage(check), "d.wav: 10.0 s at 8000 Hz, u8: 80,000 bytes; the Uno's budget is 32,256 bytes: "
                                        "ima4 at 6000 Hz fits (30,000)");
    check.eFormat = ESampleFormat::S16;
    EXPECT_EQ(OverBudgetMessage(check), "d.wav: 10.0 s at 8000 Hz, s16: 160,000 bytes; the Uno's budget is 32,256 bytes: "
                                        "ima4 at 6000 Hz fits (30,000)");
    // Nothing at all fits: 100 s of ima4 at 1000 Hz is 50,000 bytes.
    check = {"c.wav", 100.0, 8000, ESampleFormat::U8, 800000, 8192, "ATtiny85"};
    EXPECT_EQ(OverBudgetMessage(check), "c.wav: 100.0 s at 8000 Hz, u8: 800,000 bytes; the ATtiny85's budget is 8,192 "
                                        "bytes: nothing fits, not even ima4 at 1000 Hz");
}

// The window's size line: exactly the budget fits, one byte more is over; the field's own name
// leads a refusal there.
TEST(Budget, TheSizeLineSaysWhetherTheSoundFits)
{
    struct Case {
        std::uint64_t bytes, budget;
        const char* board;
        const char* line;
    } cases[] = {
        {41600, 0, "", "41,600 bytes, 5.20 s"},
        {41600, 32256, "Uno", "41,600 bytes, 5.20 s: over the Uno's 32,256 bytes"},
        {41600, 41600, "Uno", "41,600 bytes, 5.20 s: fits the Uno's 41,600 bytes"},
        {41601, 41600, "", "41,601 bytes, 5.20 s: over the budget of 41,600 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeLine(c.bytes, 5.2, c.budget, c.board), c.line);
    std::string error;
    EXPECT_EQ(ParseBudget("lots", error, "Budget"), std::nullopt);
    EXPECT_EQ(error, "Budget lots: not a number of bytes (as 32256, 32K or 2M)");
}

TEST(Budget, ThousandsSeparators)
{
    EXPECT_EQ(WithThousands(0), "0");
    EXPECT_EQ(WithThousands(999), "999");
    EXPECT_EQ(WithThousands(1000), "1,000");
    EXPECT_EQ(WithThousands(1310720), "1,310,720");
    EXPECT_EQ(WithThousands(18446744073709551615u), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace quavel::test
