#include "res/FaultText.h"

#include "pipeline/SoundFaults.h"
#include "res/Strings.h"

#include <cstdio>

namespace quavel {

std::string WindowText(const CFault& f)
{
    switch (f.eFault) {
    case EFault::None: return {};
    case EFault::WaveNotReadable: return text::kWaveFileError;
    case EFault::WaveOpenFailed: return text::kWaveOpenFailed;
    case EFault::WaveReadFailed: return FormatText(text::kWaveReadFailed, f.strPath);
    case EFault::OutputOpenFailed: {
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
    case EFault::SoundOpenFailed: return FormatText(text::kSoundLoadFailed, f.strPath, f.strDetail);
    default: return SoundFaultText(f);
    }
}

std::string MessageText(const CMessage& message)
{
    return message.strText.empty() ? WindowText(message.fault) : message.strText;
}

}  // namespace quavel
