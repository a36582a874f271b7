// What went wrong, as a value: a code, the file it concerns and the particulars. The core says
// nothing in words; each front end turns a fault into its own: the window into the dialog's
// texts (res/FaultText.h), the command line into English (cli/Explain.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quavel {

enum class EFault {
    None,
    // The WAV reader
    WaveNotReadable,  // opened, but not a RIFF/WAVE file the reader takes (eWaveProblem says why)
    WaveOpenFailed,   // the file could not be opened at all
    WaveReadFailed,   // the data no longer gives what the header promised (strPath: the input)
    // The output file (strPath: the output)
    OutputOpenFailed,
    DiskFull,
    WriteFailed,      // strDetail: the cause as the system words it
    OutOfMemory,
    // The exact conversion
    ErrorNumChannel,  // a format it does not take
    ZeroSampleRate,
    // The sinks (strPath: the output)
    TooLargeForWave,
    NoSamplesForArray,
    CountMismatch,    // strDetail: the count announced
    // The output would not fit the flash budget (strDetail: the sizes, and what would fit)
    OverBudget,
    // The filtered conversion (no path: the caller names the file)
    SoundOpenFailed,  // the source cannot be opened (strPath: it, strDetail: libsndfile's reason,
                      // source: why, where it is a fact about the file)
    SoundCannotRead,  // strDetail: libsndfile's reason
    SoundDecodeFailed,
    SoundEndsEarly,   // strDetail: frames decoded, strDetail2: frames declared (empty: not known)
    SoundSourceRate,  // strDetail: the source's rate
    SoundTargetRate,  // strDetail: the target rate
    SoundChanged,
    ResampleFailed,   // strDetail: libsoxr's reason
    LoopOutside,      // strDetail: the loop asked for, strDetail2: the sound's length in seconds
    SoundNotFinite,   // a NaN or infinite sample; strDetail: its frame, strDetail2: its time in seconds
};

// Why the WAV reader refuses a file it could open.
enum class EWaveProblem { None, EmptyPath, NotRiffWave, NoFormatChunk, ShortFormatChunk, NoDataChunk, CloseFailed };

// Why the filtered conversion cannot open a file, where that is a fact about the file rather
// than libsndfile's judgement of its contents.
enum class ESourceProblem { None, CannotOpen, Folder, Empty, UnknownFormat };

struct CSourceProblem {
    ESourceProblem eProblem = ESourceProblem::None;
    int nErrno = 0;           // CannotOpen: from opening it
    std::string strHead;      // UnknownFormat: its first bytes (up to 12)
};

// Why the exact conversion writes nothing of a WAV it has read, or counts nothing of it.
enum class EExactProblem {
    None,
    ShortExtensible,  // an extensible format chunk too short to hold its sub-format
    NotPcm,           // wTag: the coding (the sub-format's, where extensible); nBits
    ZeroRate,         // the header's rate is 0
    RateBeyond,       // nRate: past the largest rate a signed 32-bit field holds
    OwnRateOnly,      // mono 8-bit at nRate, asked for another rate: it is copied only as it is
    Layout,           // nChannels and nBits: neither stereo 16-bit nor mono 8-bit
};

struct CExactProblem {
    EExactProblem eProblem = EExactProblem::None;
    std::uint16_t wTag = 0;
    std::int32_t nChannels = 0;
    std::int32_t nBits = 0;
    std::uint32_t nRate = 0;  // the header's, as 32 bits unsigned
};

enum class EMessageIcon { Exclamation, Stop };

struct CFault {
    CFault() = default;
    CFault(EFault fault, std::string path = {}, std::string detail = {}, std::string detail2 = {},
           EMessageIcon icon = EMessageIcon::Exclamation, bool systemModal = false)
        : eFault(fault), strPath(std::move(path)), strDetail(std::move(detail)), strDetail2(std::move(detail2)),
          eIcon(icon), bSystemModal(systemModal)
    {
    }

    EFault eFault = EFault::None;
    std::string strPath;
    std::string strDetail;
    std::string strDetail2;
    EMessageIcon eIcon = EMessageIcon::Exclamation;
    bool bSystemModal = false;  // the box stays above every window (memory, a file that cannot be made)
    EWaveProblem eWaveProblem = EWaveProblem::None;
    CSourceProblem source;
    CExactProblem exact;        // ErrorNumChannel, ZeroSampleRate: as IConversion::Refusal gives them
};

}  // namespace quavel
