/*
 * Turns the core's fault records into the words a person sees. WindowText picks a text by the
 * fault's kind and fills the %1 and %2 slots of the Strings.h templates with the fault's path and
 * detail. Sound-open faults go through SoundOpenReason, which asks the file system afresh through
 * CannotOpenReason when the file could not be opened, and quotes the file's first bytes through
 * FileStart when its format is unknown. ExactProblemText words the exact conversion's refusals,
 * and MessageText prefers a message's own text to its fault's.
 */
#include "res/FaultText.h"

#include "filtered/SoundFaults.h"
#include "res/Strings.h"
#include "os/File.h"
#include "os/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quavel {
namespace {

constexpr const char* kSoundFormats = "WAV, RF64, W64, AIFF, AU, CAF, FLAC, Ogg Vorbis, Opus, MP3, ...";

}  // namespace

std::string FileStart(const std::string& head)
{
    // A RIFF head shows twelve bytes, reaching past the size field to the form type; any other
    // head shows at most four, so a three-byte head shows all three.
    const bool riff = head.size() >= 12 && head.compare(0, 4, "RIFF") == 0;
    std::string s;
    for (unsigned char c : head.substr(0, riff ? 12 : std::min<std::size_t>(head.size(), 4))) {
        // Bytes outside printable ASCII, including every byte above 0x7e, become \xNN: a 0x00 byte
        // gives the four characters \x00, which fit hex[8].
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
    // The error_code overload does not throw; a failed status query is worded like a missing file.
    std::error_code ec;
    const auto status = std::filesystem::status(os::PathOf(path), ec);
    if (ec || !std::filesystem::exists(status))
        return "there is no such file; check the name and the folder";
    if (std::filesystem::is_directory(status))
        return "it is a folder, not a file";
    if (!std::filesystem::is_regular_file(status))
        return "it is not a regular file (a pipe or a device); to read a stream, give '-' and pipe it in";
    if (!os::CanRead(path))
        return std::string("it cannot be read (") + std::strerror(errno) + "); check its permissions";
    // Reached only when every check passes. SoundOpenReason compares against this exact text, so
    // the two must stay identical.
    return "it cannot be opened";
}

std::string SoundOpenReason(const CFault& f)
{
    switch (f.source.eProblem) {
    case ESourceProblem::CannotOpen: {
        // Looked up when the message is made, so it tells of the file as it is now, not as it was
        // when the open failed.
        const std::string why = CannotOpenReason(f.strPath);
        // Gone by now, or never a question of the file (no descriptors left): the system's word.
        if (why == "it cannot be opened" && f.source.nErrno != 0)
            return why + " (" + std::strerror(f.source.nErrno) + ")";
        return why;
    }
    case ESourceProblem::Folder: return "it is a folder, not a file";
    case ESourceProblem::Empty: return "the file is empty";
    case ESourceProblem::UnknownFormat:
        return "not a sound file libsndfile reads (it starts with '" + FileStart(f.source.strHead) + "'): " + kSoundFormats;
    case ESourceProblem::None: break;
    }
    // None falls back to the fault's own detail text.
    return f.strDetail;
}

std::string ExactProblemText(const CExactProblem& p)
{
    // A lambda so that the rate is formatted only in the cases that name it.
    const auto rate = [&p] { return std::to_string(p.nRate); };
    switch (p.eProblem) {
    case EExactProblem::None: return {};
    case EExactProblem::ShortExtensible:
        return "its extensible format chunk is too short to say how the samples are coded";
    case EExactProblem::NotPcm: {
        static const struct {
            std::uint16_t wTag;
            const char* name;
        } kCodings[] = {{2, "MS ADPCM"}, {6, "A-law"}, {7, "\u00b5-law"}, {0x11, "IMA ADPCM"}, {0x55, "MP3"}};
        // Tag 3 is worded by its bit depth before the table is searched. A tag not in the table is
        // shown as four hex digits: tag 0x1234 gives "coded as format 0x1234".
        if (p.wTag == 3)
            return "its samples are " + std::to_string(p.nBits) + "-bit float, not PCM";
        for (const auto& coding : kCodings)
            if (p.wTag == coding.wTag)
                return std::string("its samples are ") + coding.name + ", not PCM";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(p.wTag));
        return std::string("its samples are coded as format ") + hex + ", not PCM";
    }
    case EExactProblem::ZeroRate: return "its sample rate is 0";
    case EExactProblem::RateBeyond: return "its sample rate (" + rate() + " Hz) is beyond the largest rate (2147483647 Hz)";
    case EExactProblem::OwnRateOnly:
        return "mono 8-bit at " + rate() + " Hz is copied only at its own rate (--rate " + rate() + ")";
    // Layout breaks out to the wording after the switch: 6 channels at 24 bits gives "6-channel
    // 24-bit is not taken by the exact conversion (...)".
    case EExactProblem::Layout: break;
    }
    const std::string shape = p.nChannels == 1 ? std::string("mono") : p.nChannels == 2 ? std::string("stereo")
                                                                       : std::to_string(p.nChannels) + "-channel";
    return shape + " " + std::to_string(p.nBits) + "-bit is not taken by the exact conversion (stereo 16-bit, or mono 8-bit at the target rate)";
}

std::string WindowText(const CFault& f)
{
    switch (f.eFault) {
    case EFault::None: return {};
    case EFault::WaveNotReadable: return text::kWaveFileError;
    case EFault::WaveOpenFailed: return text::kWaveOpenFailed;
    case EFault::WaveReadFailed: return FormatText(text::kWaveReadFailed, f.strPath);
    case EFault::OutputOpenFailed: {
        // Room for "GENE", eight hex digits and the terminator: 13 characters in 16.
        char code[16];
        std::snprintf(code, sizeof code, "GENE%08X", text::kFileOpenErrorCode);
        return std::string(code) + " " + text::kFileOpenError + " [" + f.strPath + "]";
    }
    case EFault::DiskFull: return FormatText(text::kDiskFull, f.strPath);
    case EFault::WriteFailed: return FormatText(text::kWriteError, f.strPath, f.strDetail);
    case EFault::OutOfMemory: return text::kOutOfMemory;
    case EFault::ErrorNumChannel: return text::kErrorNumChannel;
    case EFault::ZeroSampleRate: return text::kZeroSampleRate;
    case EFault::TooLargeForWave: return FormatText(text::kTooLargeForWave, f.strPath);
    case EFault::NoSamplesForArray: return FormatText(text::kNoSamplesForArray, f.strPath);
    case EFault::CountMismatch: return FormatText(text::kCountMismatch, f.strPath, f.strDetail);
    case EFault::OverBudget: return f.strDetail;
    case EFault::SoundOpenFailed: return FormatText(text::kSoundLoadFailed, f.strPath, SoundOpenReason(f));
    // Faults not named here are worded by SoundFaultText.
    default: return SoundFaultText(f);
    }
}

std::string MessageText(const CMessage& message)
{
    // An empty strText means the message carries only a fault.
    return message.strText.empty() ? WindowText(message.fault) : message.strText;
}

}  // namespace quavel
