/*
 * Builds and runs, for one conversion, the chain of sinks it writes into. Open opens the main
 * output (a file or the given stream) and puts the C header or hex text sink over it. It tees in a
 * preview WAV when asked, wraps a budget check around that, and puts a counting sink at the head.
 * Bytes therefore pass counting, then budget, then the tee or the single writer. Every sink and
 * both files live in CParts, held by pointer so their addresses stay fixed while they refer to one
 * another. RunConversion decides whether any output is opened at all.
 */
#include "convert/SinkChain.h"

#include "base/Message.h"
#include "output/Budget.h"
#include "output/CArray.h"

#include <optional>
#include <ostream>

namespace quavel {
namespace {

// Refuses, before the first byte, an output whose data would not fit the budget.
class CBudgetSink : public CForwardingSink {
public:
    CBudgetSink(ISampleSink& next, CBudgetCheck check) : CForwardingSink(next), m_check(std::move(check)) {}
    EExportResult Begin(const CStreamHeader& header) override
    {
        // A header with a layout gives its sample count; otherwise its byte count is taken as the
        // count. For example, 16000 samples at 8000 Hz gives 2.0 seconds.
        m_check.nSamples = header.layout ? header.layout->nSamples : header.nBytes;
        m_check.dSeconds = m_check.nRate > 0 ? static_cast<double>(m_check.nSamples) / m_check.nRate : 0.0;
        if (auto over = OverBudgetMessage(m_check)) {
            // The next sink is aborted before the fault is reported and Refused is returned, and
            // Begin is never passed on, so nothing of the output remains.
            m_next.Abort();
            ReportFault({EFault::OverBudget, {}, *over});
            return EExportResult::Refused;
        }
        return m_next.Begin(header);
    }

private:
    CBudgetCheck m_check;
};

// Takes the bytes of a source that is refused anyway, so that no output is made for it.
class CNoSink : public ISampleSink {
public:
    // Every call succeeds, so Run goes on to report its own refusal with no output made.
    EExportResult Begin(const CStreamHeader&) override { return EExportResult::Written; }
    bool Put(const std::uint8_t*, std::size_t) override { return true; }
    bool End() override { return true; }
    bool Commit() override { return true; }
    void Abort() override {}
};

}  // namespace

// Members are destroyed in reverse order, so each sink goes before the sinks and files it refers
// to, and the files go last.
struct CSinkChain::CParts {
    COutputFile text;
    COutputFile previewText;
    std::optional<CHexTextSink> hex;
    std::optional<CCArraySink> array;
    std::optional<CPreviewWavSink> preview;
    std::optional<CTeeSink> both;
    std::optional<CBudgetSink> budget;
    std::optional<CCountingSink> counting;
};

CSinkChain::CSinkChain() : m_parts(std::make_unique<CParts>()) {}
CSinkChain::~CSinkChain() = default;

bool CSinkChain::Open(const COutputSpec& spec, const IConversion& conversion, std::ostream* stream)
{
    CParts& p = *m_parts;
    // Sync and the commit group are set before either file is opened.
    p.text.SetSync(spec.bSync);
    p.previewText.SetSync(spec.bSync);
    p.text.CommitWith(spec.pGroup);
    p.previewText.CommitWith(spec.pGroup);
    const std::int32_t rate = conversion.Options().Rate();
    // "-" goes to the stream only when one is given; otherwise it is opened as a file named "-".
    if (spec.strPath == "-" && stream)
        p.text.OpenStream(*stream, "standard output");
    else if (!p.text.OpenFile(spec.strPath, conversion.Reading()))
        return false;

    ISampleSink* sink = nullptr;
    if (spec.bCArray) {
        CCArrayFormat format = conversion.ArrayFormat(spec.strArrayName, spec.strSourceName);
        // The spec's name, PROGMEM choice and values per line override whatever ArrayFormat
        // returned.
        format.strName = spec.strArrayName;
        format.bProgmem = spec.bProgmem;
        format.nPerLine = spec.nPerLine;
        sink = &p.array.emplace(p.text, format);
    } else {
        sink = &p.hex.emplace(p.text);
    }
    if (!spec.strPreview.empty()) {
        if (!p.previewText.OpenFile(spec.strPreview, conversion.Reading())) {
            // A preview that cannot be opened aborts the main sink, so the main output is not left
            // behind either.
            sink->Abort();
            return false;
        }
        sink = &p.both.emplace(*sink, p.preview.emplace(p.previewText, rate));
    }
    // The budget sink is only added when a budget is given. Its sample format comes from Format(),
    // which is u8 in exact mode whatever the options say.
    if (spec.nBudget) {
        CBudgetCheck check;
        check.nRate = rate;
        check.eFormat = conversion.Format();
        check.nBudget = *spec.nBudget;
        check.strBoard = spec.strBoard;
        sink = &p.budget.emplace(*sink, check);
    }
    // The counting sink goes at the head last, so it sees every byte the conversion hands over.
    p.counting.emplace(*sink);
    return true;
}

ISampleSink& CSinkChain::Head()
{
    // Only valid after Open returned true; otherwise counting is empty.
    return *m_parts->counting;
}

std::uint64_t CSinkChain::Bytes() const
{
    // Before a successful Open, both counts are 0.
    return m_parts->counting ? m_parts->counting->Bytes() : 0;
}

std::uint64_t CSinkChain::Samples() const
{
    return m_parts->counting ? m_parts->counting->Samples() : 0;
}

CRunOutcome RunConversion(IConversion& conversion, const COutputSpec& spec, std::ostream* stream,
                          const ExportProgress& progress)
{
    CRunOutcome outcome;
    // A refused source runs into CNoSink, so the conversion reports why and no file is opened; the
    // counts stay 0.
    if (conversion.RefusesSource()) {
        CNoSink none;
        outcome.eResult = conversion.Run(none, progress);
        return outcome;
    }
    CSinkChain chain;
    if (!chain.Open(spec, conversion, stream)) {
        // Open has already reported the fault and cleaned up after itself.
        outcome.eResult = EExportResult::OpenFailed;
        return outcome;
    }
    outcome.eResult = conversion.Run(chain.Head(), progress);
    outcome.nBytes = chain.Bytes();
    outcome.nSamples = chain.Samples();
    return outcome;
}

}  // namespace quavel
