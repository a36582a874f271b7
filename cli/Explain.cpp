/*
 * Turns the core's messages about a file into one English line for the command line. Explain keeps
 * the window's text, flattened to one line. For faults whose text is terse it adds a reason found
 * by looking at the files themselves: the output's folder, the input's first bytes, or whether the
 * filtered conversion opens what the exact one refused. RatesText and WaveFileProblem also serve
 * rate refusals and unreadable WAVE files.
 */
#include "cli/Explain.h"

#include "res/FaultText.h"
#include "os/File.h"
#include "os/Path.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace quavel::cli {
namespace {

constexpr const char* kInputChanged = "the input changed or was cut short while it was read; nothing was written";

// Checks run in order, each only when the one before did not hold: the output is a folder, its
// folder is missing (no folder part means the current one), the folder cannot be written. If none
// holds, the line gives no reason.
std::string CannotCreateReason(const std::string& output)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(os::PathOf(output), ec))
        return "cannot write the output: '" + output + "' is a folder";
    fs::path folder = os::PathOf(output).parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, ec))
        return "cannot write the output: the folder '" + os::Utf8Of(folder) + "' does not exist";
    if (!os::CanWrite(os::Utf8Of(folder)))
        return "cannot write the output: the folder '" + os::Utf8Of(folder) + "' is not writable";
    return "cannot write the output file '" + output + "'";
}

// Empty in filtered mode, or when the filtered conversion cannot open the input either. The
// probe's own messages go to a scope that drops them, so they are not reported as this file's.
std::string FilteredHint(const CExplainContext& c)
{
    if (c.eMode == EMode::Filtered)
        return {};
    const CMessageScope quiet([](const CMessage&) {});
    const std::unique_ptr<IConversion> filtered = OpenConversion(EMode::Filtered, c.strInputPath);
    if (!filtered->Opened())
        return {};
    return "; without --exact the filtered conversion converts it (" + filtered->Facts().strFormat + ")";
}

}  // namespace

std::string RatesText(const CRateRange& range, const CFault& refusal)
{
    const std::string own = std::to_string(range.nMax);
    // own is the range's maximum. SteppedDown leaves the switch for the return below, which offers
    // 1 up to that rate or kDefaultTargetRate.
    switch (range.eBasis) {
    case ERateBasis::Resampled:
        return std::to_string(range.nMin) + " to " + own + " Hz, whatever the source's rate";
    case ERateBasis::OwnRateOnly: return "only its own rate, " + own + " Hz, because mono 8-bit is copied as it is";
    case ERateBasis::NoRate: return "no rate, because " + ExactProblemText(refusal.exact);
    case ERateBasis::SteppedDown: break;
    }
    return "1 to " + own + " Hz (stereo 16-bit is stepped down from its own rate), or " + std::to_string(kDefaultTargetRate);
}

std::string WaveFileProblem(const CFault& fault, const std::string& path)
{
    // Only the first 12 bytes are read, with RIFF at offset 0 and WAVE at offset 8. A file shorter
    // than that is not RIFF/WAVE, and one of 0 bytes is called empty.
    std::ifstream in(os::PathOf(path), std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        if (got == 0)
            return "the file is empty";
        return "not a RIFF/WAVE file (it starts with '" + FileStart(std::string(head, got)) + "')";
    }
    // With a valid header the fault picks the chunk that is wrong; any other value is told as a
    // missing data chunk.
    switch (fault.eWaveProblem) {
    case EWaveProblem::ShortFormatChunk: return "its 'fmt ' chunk is cut short";
    case EWaveProblem::NoFormatChunk: return "the WAVE file has no 'fmt ' chunk";
    default: return "the WAVE file has no 'data' chunk";
    }
}

// The window's text (its line breaks made spaces), then the command line's account of it.
std::string Explain(const CMessage& message, const CExplainContext& c)
{
    std::string said = MessageText(message);
    for (char& ch : said)
        if (ch == '\n')
            ch = ' ';
    // Text the core gave itself is returned as it is, with nothing added.
    if (!message.strText.empty())
        return said;
    // The command line says libsndfile's reason its own way; a budget's message is English already.
    if (message.fault.eFault == EFault::SoundOpenFailed)
        return "cannot be read: " + SoundOpenReason(message.fault);
    if (message.fault.eFault == EFault::OverBudget)
        return message.fault.strDetail;
    // An input that changed while the filtered conversion read it: the exact conversion's words.
    if (message.fault.eFault == EFault::SoundChanged)
        return kInputChanged;

    std::string why;
    switch (message.fault.eFault) {
    case EFault::WaveOpenFailed: why = CannotOpenReason(c.strInputPath); break;
    case EFault::WaveNotReadable: why = WaveFileProblem(message.fault, c.strInputPath) + FilteredHint(c); break;
    case EFault::ErrorNumChannel:
        // Explained only once the source is open, since the reason comes from the conversion's
        // refusal; before that the window's text stands alone.
        if (c.pConversion)
            why = ExactProblemText(c.pConversion->Refusal().exact) + "; without --exact the filtered conversion converts any format";
        break;
    case EFault::OutputOpenFailed: why = CannotCreateReason(c.strOutput); break;
    case EFault::DiskFull: why = "the disk is full; free some space and run again (nothing was written)"; break;
    case EFault::WriteFailed: why = "writing the output failed; nothing was written"; break;
    case EFault::WaveReadFailed: why = kInputChanged; break;
    case EFault::OutOfMemory: why = "there is not enough memory for the conversion"; break;
    case EFault::ZeroSampleRate: why = "the file says its sample rate is 0" + FilteredHint(c); break;
    case EFault::TooLargeForWave: why = "the preview would pass the 4 GiB a WAV file can hold; choose a lower --rate"; break;
    case EFault::NoSamplesForArray: why = "the input holds no samples, and C has no empty arrays"; break;
    case EFault::CountMismatch: why = "an internal error, nothing was written; please report it"; break;
    default: break;
    }
    // A fault with no reason found keeps the window's text alone; the others read "text: reason".
    return why.empty() ? said : said + ": " + why;
}

}  // namespace quavel::cli
