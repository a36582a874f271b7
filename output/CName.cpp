/*
 * Turns text into a name for a header's array, or says why it cannot be one. CNameProblem runs a
 * fixed order of checks and returns the first failing check's message: identifier form, keywords,
 * names defined by the includes, compiler, core and player, reserved patterns, then the names made
 * from it. CNameFromFileName reduces a file's stem to ASCII identifier characters, decoding UTF-8
 * and dropping Latin accents, and puts "wav_" before a result that CNameProblem refuses.
 * CNamesFromFileNames does this for each path and numbers repeats against a set of names already
 * given.
 */
#include "output/CName.h"

#include "output/BaseName.h"
#include "output/HeaderNames.h"
#include "output/PredefinedNames.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <regex>
#include <set>
#include <string_view>

namespace quavel {
namespace {

// The keywords of C (up to C23) and C++ (up to C++20), and the C++ alternative operator
// spellings: none of them can name an array in a header both languages include.
constexpr std::string_view kKeywords[] = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32",
    "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas",
    "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char16_t", "char32_t", "char8_t", "class", "co_await", "co_return", "co_yield", "compl",
    "concept", "const", "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
    "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace",
    "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
    "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
    "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
};

// What <stdint.h>, <stddef.h> and <avr/pgmspace.h> define, and main: a header that used one of
// these as its array would not build, or would break the program that includes it.
const std::regex& IncludedNames()
{
    // Built on the first call and shared after that; regex_match needs the whole text to match, so
    // uint8_t and pgm_read_byte_far are caught but mainLoop is not.
    static const std::regex names(
        "main|NULL|offsetof|size_t|ptrdiff_t|max_align_t|wchar_t|"
        "u?int(8|16|32|64|ptr|max)_t|u?int_(least|fast)(8|16|32|64)_t|"
        "U?INT(8|16|32|64|PTR|MAX)_MAX|INT(8|16|32|64|PTR|MAX)_MIN|"
        "U?INT_(LEAST|FAST)(8|16|32|64)_MAX|INT_(LEAST|FAST)(8|16|32|64)_MIN|U?INT(8|16|32|64|MAX)_C|"
        "PTRDIFF_(MIN|MAX)|SIZE_MAX|SIG_ATOMIC_(MIN|MAX)|WCHAR_(MIN|MAX)|WINT_(MIN|MAX)|"
        "PROGMEM|PGM_P|PGM_VOID_P|PSTR|pgm_read_(byte|word|dword|float|ptr)(_near|_far)?|"
        "(memcpy|strcpy|strncpy|strcmp|strlen|sprintf|printf)_P");
    return names;
}

// ASCII only: no byte of a UTF-8 sequence counts, and first rules out digits, so x2 passes and 2x
// fails.
bool IsIdentifierChar(char c, bool first)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// The letters of Latin-1 and Latin Extended-A without their accents, from U+00C0.
constexpr std::string_view kLatin1[] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",   // C0
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss",   // D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   // E0
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",    // F0
};
// U+0100 to U+017F: mostly pairs of a capital and its small letter.
constexpr std::string_view kLatinExtA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// The code point of the UTF-8 sequence at s[i] and its length; 0 and 1 for a byte that starts
// no valid sequence.
std::pair<std::uint32_t, std::size_t> DecodeUtf8(const std::string& s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    // The lead byte gives the length: 0xC2 to 0xDF two, 0xE0 to 0xEF three, 0xF0 to 0xF4 four; a
    // continuation byte, 0xC0, 0xC1 or 0xF5 and up give 0.
    const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence cut off by the string's end counts as one bad byte, so the caller moves on by
    // one.
    if (n == 0 || i + n > s.size())
        return {0, 1};
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07. For Ü, C3 9C: 0x03, then 0x03 <<
    // 6 | 0x1C = 0xDC.
    std::uint32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return {0, 1};
        cp = cp << 6 | (b(i + k) & 0x3F);
    }
    return {cp, n};
}

// Why a name the header makes from name (name_LENGTH, QUAVEL_name_H, ...) would not build, or empty.
std::string MadeNameProblem(const std::string& name)
{
    const std::vector<std::string>& shared = SharedHeaderNames();
    for (const std::string& made : AnySoundHeaderNames(name)) {
        // CNameProblem has already tested the name itself; only the names derived from it are
        // tested here.
        if (made == name)
            continue;
        if (std::regex_match(made, IncludedNames()) || IsCompilerMacro(made) || IsIncludedHeaderName(made) ||
            IsArduinoCoreName(made) || std::find(shared.begin(), shared.end(), made) != shared.end())
            return "'" + name + "' would make the header's name '" + made + "', which is already defined";
    }
    return {};
}

}  // namespace

std::string CNameProblem(const std::string& text)
{
    // Tested first, so text[0] below always exists.
    if (text.empty())
        return "the name is empty";
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!IsIdentifierChar(text[i], i == 0))
            return "'" + text + "' is not a C identifier (letters, digits and '_', not starting with a digit)";
    if (std::find(std::begin(kKeywords), std::end(kKeywords), text) != std::end(kKeywords))
        return "'" + text + "' is a keyword of C or C++";
    if (std::regex_match(text, IncludedNames()))
        return "'" + text + "' is already defined by the header's includes or the program (main, NULL, uint8_t, ...)";
    // Only a leading underscore before a capital is refused: _x passes, _X and a__b do not.
    if ((text[0] == '_' && text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z') || text.find("__") != std::string::npos)
        return "'" + text + "' is reserved to the compiler (a leading '_' and a capital, or '__')";
    // Whole-text match: std and std2 are refused, stdio is not.
    static const std::regex cppNamespaces("std[0-9]*|posix");
    if (std::regex_match(text, cppNamespaces))
        return "'" + text + "' is a namespace of the C++ standard library";
    if (IsCompilerMacro(text))
        return "'" + text + "' is a macro that gcc, g++ or avr-gcc predefine";
    if (IsIncludedHeaderName(text))
        return "'" + text + "' is already defined by <stdint.h> or, on AVR, by <avr/pgmspace.h> and the <avr/io.h> it brings in";
    if (IsArduinoCoreName(text))
        return "'" + text + "' is already defined by the Arduino core, which a sketch includes (<Arduino.h>: tone, Serial, HIGH, A0, ...)";
    if (text.rfind("QUAVEL_", 0) == 0 || text.rfind("quavel_", 0) == 0)
        return "'" + text + "' is kept for the header's own names (QUAVEL_..., quavel_...)";
    if (IsPlayerLocalName(text))
        return "'" + text + "' is the name of a variable in the header's player, which would hide the array";
    return MadeNameProblem(text);
}

std::string CNameFromFileName(const std::string& path)
{
    std::string stem = BaseName(path);
    // dot > 0 keeps a stem whose only dot is its first character: .wav stays whole, put drops the
    // '.', and the name is wav.
    if (const auto dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    std::string name;
    // Any other byte becomes '_', and a '_' at the start or after another is skipped: a-b c gives
    // a_b_c, __x gives x.
    const auto put = [&name](std::string_view part) {
        for (char c : part) {
            if (!IsIdentifierChar(c, false))
                c = '_';
            if (c == '_' && (name.empty() || name.back() == '_'))
                continue;
            name += c;
        }
    };
    for (std::size_t i = 0; i < stem.size();) {
        if (static_cast<unsigned char>(stem[i]) < 0x80) {
            put(std::string_view(&stem[i], 1));
            ++i;
            continue;
        }
        const auto [cp, n] = DecodeUtf8(stem, i);
        // U+00DC is kLatin1[0x1C], U. The two empty entries put nothing; any other code point, or
        // an invalid byte (cp 0), puts '_'.
        if (cp >= 0xC0 && cp < 0x100)
            put(kLatin1[cp - 0xC0]);
        else if (cp >= 0x100 && cp < 0x180)
            put(kLatinExtA.substr(cp - 0x100, 1));
        else
            put("_");
        i += n;
    }
    // put can leave one '_' at the end; it is trimmed here.
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    // 1.wav gives wav_1, if.wav gives wav_if; an empty name becomes wav_ itself, so the result is
    // never empty.
    return CNameProblem(name).empty() ? name : "wav_" + name;
}

std::vector<std::string> CNamesFromFileNames(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& path : paths) {
        const std::string base = CNameFromFileName(path);
        std::string name = base;
        // insert reports false for a name already taken; base_2, base_3, ... are then tried, so
        // a.wav, a.mp3 and a_2.wav give a, a_2 and a_2_2.
        for (int n = 2; !taken.insert(name).second; ++n)
            name = base + (base.back() == '_' ? "" : "_") + std::to_string(n);
        names.push_back(name);
    }
    return names;
}

}  // namespace quavel
