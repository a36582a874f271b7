/*
 * Finds the names that generated headers declare by writing real header text with kSound and kBank
 * as names, scanning its identifiers, and keeping the forms that contain them. Forms builds these
 * lists once, for every sample format with and without a loop, and once for a bank table. The name
 * functions replace kSound or kBank with real names. BankNameClash then checks that no two sounds,
 * or a sound and the bank, would declare the same name. HeaderName and HeaderFileProblem choose
 * and vet a header's file name without the forms.
 */
#include "output/HeaderNames.h"

#include "output/BaseName.h"
#include "output/CArray.h"
#include "output/CName.h"
#include "output/Player.h"
#include "output/OutputFile.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace quavel {
namespace {

// Stand-ins that no template holds: a token of the text that contains one is a name made from it.
constexpr std::string_view kSound = "Qv9sound";
constexpr std::string_view kBank = "Qv9bank";

// The headers of the Arduino AVR core (with its variants' pins_arduino.h), of avr-libc's include
// folder and of the C library, lower case.
constexpr std::string_view kBuildHeaders[] = {
    "alloca", "arduino", "assert", "binary", "client", "complex", "ctype", "errno", "fcntl", "fenv", "float",
    "hardwareserial", "hardwareserial_private", "inttypes", "ipaddress", "iso646", "limits", "locale", "math", "new",
    "pins_arduino", "pluggableusb", "print", "printable", "server", "setjmp", "signal", "stdalign", "stdarg",
    "stdatomic", "stdbool", "stddef", "stdfix", "stdfix-avrlibc", "stdint", "stdio", "stdlib", "stdnoreturn",
    "stream", "string", "tgmath", "threads", "time", "uchar", "udp", "unistd", "usbapi", "usbcore", "usbdesc",
    "wchar", "wcharacter", "wctype", "wiring_private", "wstring",
};

bool IsIdChar(char c)
{
    // Only ASCII letters, digits and underscore count; any other byte ends an identifier.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The identifiers of C text, its comments left out and a number (0x80u) not taken for one.
std::set<std::string> Identifiers(const std::string& text)
{
    std::set<std::string> ids;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            continue;
        }
        if (!IsIdChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && IsIdChar(text[j]))
            ++j;
        // A token that starts with a digit is a number and is dropped whole, so the tail of 0x80u
        // is never taken for an identifier.
        if (text[i] < '0' || text[i] > '9')
            ids.insert(text.substr(i, j - i));
        i = j;
    }
    return ids;
}

std::string Put(std::string text, std::string_view standIn, const std::string& name)
{
    // Every occurrence is replaced; for example, kSound followed by _RATE becomes drum_RATE with
    // name "drum".
    for (std::size_t at; (at = text.find(standIn)) != std::string::npos;)
        text.replace(at, standIn.size(), name);
    return text;
}

// The whole header of a short sound named kSound, as the filtered conversion writes it.
std::string SoundHeaderText(ESampleFormat format, bool loop)
{
    std::ostringstream text;
    COutputFile out;
    // The header is written into a string stream; Commit comes after the sink is done so that the
    // returned text is complete.
    out.OpenStream(text, "names");
    CCArrayFormat f;
    f.strName = std::string(kSound);
    f.bPlayer = true;
    f.bProgmem = true;
    f.eFormat = format;
    CCArraySink sink(out, f);
    const CSoundLayout layout{4, loop, 1, 3};
    const std::uint8_t bytes[8] = {};
    const std::uint64_t count = BytesForSamples(format, layout.nSamples);
    // End runs only if Begin wrote and Put succeeded; the text returned is whatever was written
    // either way.
    if (sink.Begin(CStreamHeader(count, format, layout)) == EExportResult::Written && sink.Put(bytes, static_cast<std::size_t>(count)))
        sink.End();
    out.Commit();
    return text.str();
}

struct CForms {
    // Keyed by format and loop flag, because both change which names the player declares.
    std::map<std::pair<ESampleFormat, bool>, std::vector<std::string>> sound;  // with kSound
    std::vector<std::string> shared;     // QUAVEL_..., quavel_...
    std::vector<std::string> bank;       // with kBank
    std::vector<std::string> bankSound;  // with kBank and kSound: a sound's index constant
};

const CForms& Forms()
{
    // Built on the first call only; a function-local static is initialised once, even with several
    // threads.
    static const CForms forms = [] {
        CForms f;
        // A set, so that helpers repeated in every format's text appear once, sorted.
        std::set<std::string> shared;
        for (const CSampleFormatInfo& info : SampleFormats())
            for (bool loop : {false, true}) {
                auto& names = f.sound[{info.eFormat, loop}];
                for (const std::string& id : Identifiers(SoundHeaderText(info.eFormat, loop))) {
                    // Names containing kSound are the sound's own; keywords, types and other
                    // identifiers matching neither test are ignored.
                    if (id.find(kSound) != std::string::npos)
                        names.push_back(id);
                    else if (id.rfind("QUAVEL_", 0) == 0 || id.rfind("quavel_", 0) == 0)
                        shared.insert(id);
                }
            }
        f.shared.assign(shared.begin(), shared.end());
        // MakeBank writes the bank's guard around BankText.
        f.bank.push_back("QUAVEL_BANK_" + std::string(kBank) + "_H");
        // Bank text made with one sound named kSound; identifiers with both names are per-sound
        // entries of the table.
        for (const std::string& id : Identifiers(BankText(std::string(kBank), {std::string(kSound)}))) {
            if (id.find(kBank) == std::string::npos)
                continue;
            (id.find(kSound) != std::string::npos ? f.bankSound : f.bank).push_back(id);
        }
        return f;
    }();
    return forms;
}

}  // namespace

std::vector<std::string> SoundHeaderNames(const std::string& name, ESampleFormat format, bool loop)
{
    const auto& forms = Forms().sound;
    const auto it = forms.find({format, loop});
    std::vector<std::string> names;
    // A format missing from the map falls back to the U8 forms with the same loop flag; at()
    // throws if those are missing too.
    for (const std::string& form : it != forms.end() ? it->second : forms.at({ESampleFormat::U8, loop}))
        names.push_back(Put(form, kSound, name));
    return names;
}

std::vector<std::string> AnySoundHeaderNames(const std::string& name)
{
    // A set, because most names are the same in every format; the result is sorted and holds no
    // duplicates.
    std::set<std::string> names;
    for (const auto& [key, forms] : Forms().sound)
        for (const std::string& form : forms)
            names.insert(Put(form, kSound, name));
    return {names.begin(), names.end()};
}

std::string HeaderName(const std::string& input, const std::string& output)
{
    // In order: an output that is a header file names it, then a named input, then the output, and
    // "sound" when both are "-".
    if (IsHeaderFileName(output))
        return CNameFromFileName(output);
    if (input != "-")
        return CNameFromFileName(input);
    return output == "-" ? "sound" : CNameFromFileName(output);
}

std::string HeaderFileProblem(const std::string& name)
{
    std::string lower = name;
    // ASCII-only lowering, matching the lower-case entries of kBuildHeaders.
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    const std::string file = name + ".h";
    if (std::find(std::begin(kBuildHeaders), std::end(kBuildHeaders), lower) != std::end(kBuildHeaders))
        return file + " would be taken for the header " + lower + ".h of the Arduino core or the C library";
    // Matches COM1 to COM9 and LPT1 to LPT9, in any case; a 0 as the fourth character does not
    // match.
    const bool numbered = lower.size() == 4 && (lower.rfind("com", 0) == 0 || lower.rfind("lpt", 0) == 0) &&
                          lower[3] >= '1' && lower[3] <= '9';
    if (numbered || lower == "con" || lower == "nul" || lower == "aux" || lower == "prn")
        return file + " would be Windows' device " + name + ", whatever the extension";
    // An empty string means the name raises no problem.
    return {};
}

const std::vector<std::string>& SharedHeaderNames()
{
    return Forms().shared;
}

bool IsPlayerLocalName(const std::string& name)
{
    // The parameter of every NAME_... function (NAME_next_u8(NAME_state* st)) and the byte that
    // ima4's NAME_next_s16 reads the array into; the array is read in both scopes.
    return name == "st" || name == "b";
}

std::string BankNameClash(const std::string& bank, const std::vector<CHeaderSound>& sounds, ESampleFormat format)
{
    const CForms& forms = Forms();
    // No sound has index sounds.size(), so it marks the bank as the owner of a name.
    const std::size_t theBank = sounds.size();
    std::map<std::string, std::size_t> owner;  // each name and the sound that declares it (theBank: the bank)
    const auto claim = [&](const std::string& name, std::size_t who) -> std::string {
        // The first claimant keeps the name; the same owner claiming it again is no clash.
        const auto [it, fresh] = owner.emplace(name, who);
        if (fresh || it->second == who)
            return {};
        if (it->second == theBank)
            return sounds[who].strPath + " and the bank '" + bank + "' would both declare '" + name +
                   "' in the header; rename the file or give the bank another name with --name";
        return sounds[it->second].strPath + " and " + sounds[who].strPath + " would both declare '" + name +
               "' in the header; rename one of the files";
    };
    // The bank's names are claimed first, so a later clash with one of them is reported against
    // the bank; these claims cannot clash, since all have the same owner.
    for (const std::string& form : forms.bank)
        claim(Put(form, kBank, bank), theBank);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        std::vector<std::string> names = SoundHeaderNames(sounds[i].strName, format, sounds[i].bLoop);
        for (const std::string& form : forms.bankSound)
            names.push_back(Put(Put(form, kBank, bank), kSound, sounds[i].strName));
        for (const std::string& name : names)
            if (std::string problem = claim(name, i); !problem.empty())
                return problem;
    }
    return {};
}

}  // namespace quavel
