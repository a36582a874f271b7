// SAVE: which export a source and a target take, and why one is refused.
#include "exact/Export.h"

#include "base/Message.h"
#include "exact/ExportSteps.h"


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
CExactProblem RateProblem(const CWaveFile& wf)
{
    CExactProblem p;
    p.eProblem = wf.m_nSamplesPerSec == 0 ? EExactProblem::ZeroRate : EExactProblem::RateBeyond;
    p.nRate = static_cast<std::uint32_t>(wf.m_nSamplesPerSec);
    return p;
}

}  // namespace

CExactProblem ExactProblem(const CWaveFile& wf, const TargetFormat& target)
{
    CExactProblem p;
    p.nChannels = wf.m_nChannels;
    p.nBits = wf.m_nBitsPerSample;
    p.nRate = static_cast<std::uint32_t>(wf.m_nSamplesPerSec);
    if (!HoldsPcm(wf)) {
        p.wTag = wf.m_wfx.wFormatTag == 0xFFFE ? wf.m_wSubFormat : wf.m_wfx.wFormatTag;
        p.eProblem = wf.m_wfx.wFormatTag == 0xFFFE && wf.m_nFormatSize < 40 ? EExactProblem::ShortExtensible
                                                                            : EExactProblem::NotPcm;
        return p;
    }
    switch (ChooseSaveKind(wf, target)) {
    case ESaveKind::Raw:
    case ESaveKind::Converted:
        return wf.m_nSamplesPerSec < 1 ? RateProblem(wf) : CExactProblem{};
    case ESaveKind::Unsupported:
        break;
    }
    if (wf.m_nChannels == 1 && wf.m_nBitsPerSample == 8 && wf.m_nSamplesPerSec < 1)
        return RateProblem(wf);
    p.eProblem = wf.m_nChannels == 1 && wf.m_nBitsPerSample == 8 ? EExactProblem::OwnRateOnly : EExactProblem::Layout;
    return p;
}

ERateBasis ExactRateBasis(const CWaveFile& wf)
{
    // At its own rate a source is refused only for what it is, never for the rate asked.
    TargetFormat own;
    own.m_nTargetRate = wf.m_nSamplesPerSec;
    if (ExactProblem(wf, own).eProblem != EExactProblem::None)
        return ERateBasis::NoRate;
    return ChooseSaveKind(wf, own) == ESaveKind::Raw ? ERateBasis::OwnRateOnly : ERateBasis::SteppedDown;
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
