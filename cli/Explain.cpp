#include "cli/Explain.h"

#include "export/Export.h"
#include "pipeline/Pipeline.h"
#include "res/Strings.h"
#include "wave/WaveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quavel::cli {
namespace {

// Whether text is what pattern gives with its %1 and %2 filled in with anything.
bool Matches(const std::string& text, const std::string& pattern)
{
    const auto first = pattern.find('%');
    if (first == std::string::npos)
        return text == pattern;
    const auto last = pattern.rfind('%');
    const std::string head = pattern.substr(0, first), tail = pattern.substr(last + 2);
    return text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first bytes of a file as they may stand in a message: printable ASCII, others as \xNN.
std::string Shown(const std::string& bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f) {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s;
}

std::string CannotOpenReason(const std::string& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return "there is no such file; check the name and the folder";
    if (std::filesystem::is_directory(status))
        return "it is a folder, not a file";
    if (!std::filesystem::is_regular_file(status))
        return "it is not a regular file (a pipe or a device); to read a stream, give '-' and pipe it in";
    if (::access(path.c_str(), R_OK) != 0)
        return std::string("it cannot be read (") + std::strerror(errno) + "); check its permissions";
    return "it cannot be opened";
}

std::string CannotCreateReason(const std::string& output)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(output, ec))
        return "cannot write the output: '" + output + "' is a folder";
    fs::path folder = fs::path(output).parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, ec))
        return "cannot write the output: the folder '" + folder.string() + "' does not exist";
    if (::access(folder.c_str(), W_OK) != 0)
        return "cannot write the output: the folder '" + folder.string() + "' is not writable";
    return "cannot write the output file '" + output + "'";
}

std::string HqHint(const CExplainContext& c)
{
    if (c.bHq)
        return {};
    CSoundInfo info;
    std::string error;
    if (!ProbeSound(c.strInputPath, info, error))
        return {};
    return "; --hq converts it (" + info.strFormat + ")";
}

}  // namespace

std::string WaveFileProblem(const CExplainContext& c)
{
    std::ifstream in(c.strInputPath, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        if (got == 0)
            return "the file is empty";
        const std::string start = std::string(head, std::memcmp(head, "RIFF", 4) == 0 && got >= 12 ? 12 : std::min<std::size_t>(got, 4));
        return "not a RIFF/WAVE file (it starts with '" + Shown(start) + "')";
    }
    if (c.nOpenResult == kWaveErrShortFormat)
        return "its 'fmt ' chunk is cut short";
    if (c.pWave && c.pWave->m_ck.ckid == 0x20746d66)  // "fmt "
        return "the WAVE file has no 'fmt ' chunk";
    return "the WAVE file has no 'data' chunk";
}

std::string Explain(const std::string& text, const CExplainContext& c)
{
    std::string said = text;
    for (char& ch : said)
        if (ch == '\n')
            ch = ' ';

    std::string why;
    if (text == text::kWaveOpenFailed)
        why = CannotOpenReason(c.strInputPath);
    else if (text == text::kWaveFileError)
        why = WaveFileProblem(c) + HqHint(c);
    else if (text == text::kErrorNumChannel && c.pWave && c.pTarget)
        why = ExactConversionProblem(*c.pWave, *c.pTarget) + "; --hq converts any format";
    else if (text.rfind("GENE", 0) == 0)
        why = CannotCreateReason(c.strOutput);
    else if (Matches(text, text::kDiskFull))
        why = "the disk is full; free some space and run again (nothing was written)";
    else if (Matches(text, text::kWriteError))
        why = "writing the output failed; nothing was written";
    else if (Matches(text, text::kWaveReadFailed))
        why = "the input changed or was cut short while it was read; nothing was written";
    else if (text == text::kOutOfMemory)
        why = "there is not enough memory for the conversion";
    else if (text == text::kZeroSampleRate)
        why = "the file says its sample rate is 0" + HqHint(c);
    else if (Matches(text, text::kTooLargeForWave))
        why = "the preview would pass the 4 GiB a WAV file can hold; choose a lower --rate";
    else if (Matches(text, text::kNoSamplesForArray))
        why = "the input holds no samples, and C has no empty arrays";
    else if (Matches(text, text::kCountMismatch))
        why = "an internal error, nothing was written; please report it";
    return why.empty() ? said : said + ": " + why;
}

}  // namespace quavel::cli
