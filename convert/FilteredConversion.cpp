// The filtered conversion behind the common face: whatever libsndfile reads, through the pipeline.
#include "convert/Conversions.h"

#include "base/Message.h"
#include "convert/Readout.h"
#include "exact/Arithmetic.h"

#include <filesystem>
#include <system_error>

namespace quavel {
namespace {

class CFilteredConversion final : public IConversion {
public:
    // ProbeSound fills the info, the stamp and the source problem in one open. On failure the
    // fault is reported once, here, and the facts stay zero.
    explicit CFilteredConversion(const std::string& path) : m_strPath(path)
    {
        std::string error;
        m_bOpened = ProbeSound(path, m_info, error, &m_stamp, &m_source);
        if (!m_bOpened) {
            m_strProblem = error;
            ReportFault(OpenFault());
            return;
        }
        m_facts.nRate = m_info.nSampleRate;
        m_facts.nChannels = m_info.nChannels;
        m_facts.nBits = m_info.nBits;
        m_facts.nFrames = m_info.nFrames;
        m_facts.strFormat = m_info.strFormat;
        std::error_code ec;
        // The error_code overload does not throw; a size that cannot be read is shown as 0 bytes.
        const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
        m_facts.nBytes = ec ? 0 : bytes;
    }

    EMode Mode() const override { return EMode::Filtered; }
    bool Opened() const override { return m_bOpened; }
    const std::string& Path() const override { return m_strPath; }
    const CSourceFacts& Facts() const override { return m_facts; }
    CRateRange Rates() const override { return FilteredRateRange(); }
    CReadout Readout() const override
    {
        // An unopened source shows the read-out of an empty CSoundInfo, never partly filled info.
        return MakeSoundReadout(m_bOpened ? m_info : CSoundInfo{}, m_facts.nBytes, m_options.Rate());
    }
    // This only builds the open fault. Count, by contrast, reports it again each time it is
    // called.
    CFault Refusal() const override { return m_bOpened ? CFault{} : OpenFault(); }
    bool RefusesSource() const override { return !m_bOpened; }
    std::optional<std::uint64_t> Count() override
    {
        if (!m_bOpened) {
            ReportFault(OpenFault());
            return std::nullopt;
        }
        std::uint64_t count = 0;
        std::string error;
        // The count comes from opening the file again by path with the current filtered options. A
        // failure there is reported as SoundOpenFailed with the reader's text.
        if (!FilteredSampleCount(m_strPath, m_options.filtered, count, error)) {
            ReportFault({EFault::SoundOpenFailed, m_strPath, error});
            return std::nullopt;
        }
        return count;
    }
    CCArrayFormat ArrayFormat(const std::string& name, const std::string& shownName) const override
    {
        // With no shown name, the path as opened stands in for it.
        return FilteredArrayFormat(m_info, shownName.empty() ? m_strPath : shownName, m_options.filtered, name);
    }
    EExportResult Run(ISampleSink& sink, const ExportProgress& progress) override
    {
        // The file probed, or none: a file rewritten or replaced since would be converted
        // under the facts of the one probed.
        return ConvertFiltered(m_strPath, m_options.filtered, sink, progress, m_bOpened ? &m_stamp : nullptr);
    }
    bool ReadSource(const SourceBlockFn& block, std::string& error) override
    {
        // Reads by path whether or not the probe succeeded, taking the channel the options choose;
        // any failure text goes to error.
        return ReadSourceMono(m_strPath, m_options.filtered.eChannel, block, error);
    }
    const IByteSource* Reading() const override { return nullptr; }

private:
    // Used both by the constructor and later, so every report of the open failure carries the same
    // text and source problem.
    CFault OpenFault() const
    {
        CFault fault(EFault::SoundOpenFailed, m_strPath, m_strProblem);
        fault.source = m_source;
        return fault;
    }

    std::string m_strPath;
    CSoundInfo m_info;
    CSoundStamp m_stamp;
    bool m_bOpened = false;
    std::string m_strProblem;
    CSourceProblem m_source;
    CSourceFacts m_facts;
};

}  // namespace

std::unique_ptr<IConversion> OpenFilteredConversion(const std::string& path)
{
    return std::make_unique<CFilteredConversion>(path);
}

CRateRange RatesBeforeLoad(EMode mode)
{
    // With no file, the exact range comes from TargetRateRange with no wave file. The filtered
    // range is fixed either way.
    return mode == EMode::Exact ? TargetRateRange(nullptr) : FilteredRateRange();
}

std::unique_ptr<IConversion> OpenConversion(EMode mode, const std::string& path, const CConvertOptions& options)
{
    std::unique_ptr<IConversion> conversion =
        mode == EMode::Exact ? OpenExactConversion(path) : OpenFilteredConversion(path);
    // Options are set only after construction, so the open and probe never depend on them; every
    // later query uses them.
    conversion->SetOptions(options);
    return conversion;
}

}  // namespace quavel
