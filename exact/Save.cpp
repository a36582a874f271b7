// SAVE: which export a source and a target take, and why one is refused.
#include "exact/Export.h"

#include "base/Message.h"
#include "exact/ExportSteps.h"

#include <cstdio>

namespace quavel {

bool HoldsPcm(const CWaveFile& wf)
{
    constexpr std::uint16_t kPcm = 1, kExtensible = 0xFFFE;
    // An extensible format says what its samples are in the sub-format, whose GUID ends the
    // 40-byte chunk.
    return wf.m_wfx.wFormatTag == kPcm ||
           (wf.m_wfx.wFormatTag == kExtensible && wf.m_nFormatSize >= 40 && wf.m_wSubFormat == kPcm);
}

ESaveKind ChooseSaveKind(const CWaveFile& wf, const TargetFormat& target)
{
    // µ-law, A-law, ADPCM or float bytes copied or stepped as if they were PCM would be noise
    // reported as success.
    if (!HoldsPcm(wf))
        return ESaveKind::Unsupported;
    if (wf.m_nChannels == target.m_nTargetChannels && wf.m_nBitsPerSample == target.m_nTargetBits &&
        wf.m_nSamplesPerSec == target.m_nTargetRate)
        return ESaveKind::Raw;
    if (wf.m_nChannels == 2 && wf.m_nBitsPerSample == 16)
        return ESaveKind::Converted;
    return ESaveKind::Unsupported;
}

namespace {

// The header's rate is 32 bits unsigned: one past the largest int32 is read as negative.
std::string RateProblem(const CWaveFile& wf)
{
    if (wf.m_nSamplesPerSec == 0)
        return "its sample rate is 0";
    return "its sample rate (" + std::to_string(static_cast<std::uint32_t>(wf.m_nSamplesPerSec)) +
           " Hz) is beyond the largest rate (2147483647 Hz)";
}

}  // namespace

std::string ExactConversionProblem(const CWaveFile& wf, const TargetFormat& target)
{
    if (!HoldsPcm(wf)) {
        const std::uint16_t tag = wf.m_wfx.wFormatTag == 0xFFFE ? wf.m_wSubFormat : wf.m_wfx.wFormatTag;
        if (wf.m_wfx.wFormatTag == 0xFFFE && wf.m_nFormatSize < 40)
            return "its extensible format chunk is too short to say how the samples are coded";
        static const struct {
            std::uint16_t wTag;
            const char* name;
        } kCodings[] = {{2, "MS ADPCM"}, {6, "A-law"}, {7, "\u00b5-law"}, {0x11, "IMA ADPCM"}, {0x55, "MP3"}};
        if (tag == 3)
            return "its samples are " + std::to_string(wf.m_nBitsPerSample) + "-bit float, not PCM";
        for (const auto& coding : kCodings)
            if (tag == coding.wTag)
                return std::string("its samples are ") + coding.name + ", not PCM";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(tag));
        return std::string("its samples are coded as format ") + hex + ", not PCM";
    }
    switch (ChooseSaveKind(wf, target)) {
    case ESaveKind::Raw:
    case ESaveKind::Converted:
        if (wf.m_nSamplesPerSec < 1)
            return RateProblem(wf);
        return {};
    case ESaveKind::Unsupported:
        break;
    }
    const std::string shape = (wf.m_nChannels == 1 ? std::string("mono") : wf.m_nChannels == 2 ? std::string("stereo")
                                                                        : std::to_string(wf.m_nChannels) + "-channel") +
                              " " + std::to_string(wf.m_nBitsPerSample) + "-bit";
    if (wf.m_nChannels == 1 && wf.m_nBitsPerSample == 8 && wf.m_nSamplesPerSec < 1)
        return RateProblem(wf);
    if (wf.m_nChannels == 1 && wf.m_nBitsPerSample == 8)
        return shape + " at " + std::to_string(wf.m_nSamplesPerSec) + " Hz is copied only at its own rate (--rate " +
               std::to_string(wf.m_nSamplesPerSec) + ")";
    return shape + " is not taken by the exact conversion (stereo 16-bit, or mono 8-bit at the target rate)";
}

std::string ExactRatesText(const CWaveFile& wf)
{
    // At its own rate a source is refused only for what it is, never for the rate asked.
    TargetFormat own;
    own.m_nTargetRate = wf.m_nSamplesPerSec;
    if (std::string problem = ExactConversionProblem(wf, own); !problem.empty())
        return "no rate, because " + problem;
    const std::string rate = std::to_string(wf.m_nSamplesPerSec);
    if (ChooseSaveKind(wf, own) == ESaveKind::Raw)
        return "only its own rate, " + rate + " Hz, because mono 8-bit is copied as it is";
    return "1 to " + rate + " Hz (stereo 16-bit is stepped down from its own rate), or " +
           std::to_string(kDefaultTargetRate);
}

std::uint64_t ExactRecordCount(const CWaveFile& wf, const TargetFormat& target)
{
    switch (ChooseSaveKind(wf, target)) {
    case ESaveKind::Raw:
        return wf.m_dwSize;
    case ESaveKind::Converted:
        return ConvertedRecordCount(wf.m_nSamplesPerSec, target.m_nTargetRate, static_cast<std::uint32_t>(exact::FrameLimit(wf)));
    case ESaveKind::Unsupported:
        break;
    }
    return 0;
}

EExportResult SaveSamples(CWaveFile& wf, const TargetFormat& target, ISampleSink& sink,
                          const ExportProgress& progress)
{
    switch (ChooseSaveKind(wf, target)) {
    case ESaveKind::Raw:
        return ExportRaw(wf, sink, progress);
    case ESaveKind::Converted:
        return ExportConverted(wf, target.m_nTargetRate, sink, progress);
    case ESaveKind::Unsupported:
        break;
    }
    sink.Abort();
    ReportFault({EFault::ErrorNumChannel, wf.Path()});
    return EExportResult::Refused;
}

EExportResult SaveHexText(CWaveFile& wf, const TargetFormat& target, const std::string& path,
                          const ExportProgress& progress)
{
    if (ChooseSaveKind(wf, target) == ESaveKind::Unsupported) {
        ReportFault({EFault::ErrorNumChannel, wf.Path()});
        return EExportResult::Refused;
    }
    COutputFile out;
    if (!out.OpenFile(path, wf.m_hmmio.get()))
        return EExportResult::OpenFailed;
    return SaveHexText(wf, target, out, progress);
}

EExportResult SaveHexText(CWaveFile& wf, const TargetFormat& target, COutputFile& out,
                          const ExportProgress& progress)
{
    CHexTextSink sink(out);
    return SaveSamples(wf, target, sink, progress);
}

}  // namespace quavel
