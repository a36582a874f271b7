// The exact conversion behind the common face: the dialog's reader and SAVE.
#include "convert/Conversions.h"

#include "exact/Export.h"
#include "output/BaseName.h"
#include "wave/WaveChannel.h"
#include "wave/WaveFile.h"


namespace quavel {
namespace {

// Keeps one opened wave file for the object's whole life. Readout, Refusal, Count, Run and
// ArrayFormat all read the options as they are at call time, so a SetOptions between calls changes
// what they answer.
class CExactConversion final : public IConversion {
public:
    explicit CExactConversion(const std::string& path) : m_strPath(path)
    {
        // A file that cannot be opened still gives a read-out: the empty format.
        m_bOpened = m_wf.Open(path) == 0;
        m_facts.nRate = m_wf.m_nSamplesPerSec;
        m_facts.nChannels = m_wf.m_nChannels;
        m_facts.nBits = m_wf.m_nBitsPerSample;
        // Frames are data bytes over the block size; a zero block size gives 0 frames instead of a
        // division by zero. For example, 1000 bytes of 16-bit stereo (block align 4) gives 250
        // frames.
        m_facts.nFrames = m_wf.m_wfx.nBlockAlign > 0 ? m_wf.m_dwSize / m_wf.m_wfx.nBlockAlign : 0;
        m_facts.nBytes = m_wf.m_dwSize;
    }

    EMode Mode() const override { return EMode::Exact; }
    bool Opened() const override { return m_bOpened; }
    const std::string& Path() const override { return m_strPath; }
    const CSourceFacts& Facts() const override { return m_facts; }
    CRateRange Rates() const override
    {
        CRateRange range = TargetRateRange(&m_wf);
        range.eBasis = ExactRateBasis(m_wf);
        return range;
    }
    CReadout Readout() const override { return MakeReadout(m_wf, Target()); }
    CFault Refusal() const override
    {
        const CExactProblem problem = ExactProblem(m_wf, Target());
        if (problem.eProblem == EExactProblem::None)
            return {};
        // RefusesSource decides the code: a format Run will not save at all becomes
        // ErrorNumChannel, and any other problem becomes ZeroSampleRate. The details travel in
        // fault.exact.
        CFault fault(RefusesSource() ? EFault::ErrorNumChannel : EFault::ZeroSampleRate, m_strPath);
        fault.exact = problem;
        return fault;
    }
    bool RefusesSource() const override { return ChooseSaveKind(m_wf, Target()) == ESaveKind::Unsupported; }
    std::optional<std::uint64_t> Count() override
    {
        // Refusal only builds the fault and does not report it, so a refused source yields nullopt
        // here with nothing reported.
        if (Refusal().eFault != EFault::None)
            return std::nullopt;
        return ExactRecordCount(m_wf, Target());
    }
    CCArrayFormat ArrayFormat(const std::string& name, const std::string& shownName) const override
    {
        CCArrayFormat format = CArrayFormatFor(m_wf, m_options.Rate(), name);
        // The name the user knows the input by (standard input is read from a spooled copy).
        if (!shownName.empty())
            format.strSource = BaseName(shownName);
        return format;
    }
    EExportResult Run(ISampleSink& sink, const ExportProgress& progress) override
    {
        return SaveSamples(m_wf, Target(), sink, progress);
    }
    bool ReadSource(const SourceBlockFn& block, std::string& /*error*/) override
    {
        // Only channel 0 is read, and error is never filled. An unopened file returns false
        // without reading.
        return m_bOpened && ReadWaveChannel(m_wf, 0, block);
    }
    const IByteSource* Reading() const override { return m_wf.m_hmmio.get(); }

private:
    // Only the target rate is set; every other TargetFormat field keeps its default.
    TargetFormat Target() const
    {
        TargetFormat target;
        target.m_nTargetRate = m_options.Rate();
        return target;
    }

    std::string m_strPath;
    CWaveFile m_wf;
    bool m_bOpened = false;
    CSourceFacts m_facts;
};

}  // namespace

std::unique_ptr<IConversion> OpenExactConversion(const std::string& path)
{
    return std::make_unique<CExactConversion>(path);
}

}  // namespace quavel
