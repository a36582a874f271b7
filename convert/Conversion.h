// One conversion of one source, whichever it is: the exact conversion (the dialog's SAVE, byte
// for byte) or the filtered one. A front end opens a source in the mode it chose, asks for its
// facts, its rates and its count, runs it into the sink chain its output spec makes
// (convert/SinkChain.h) and reads the source for its waveform. What a conversion refuses comes
// back as a value (Refusal, CRateRange::eBasis, faults through the message channel,
// base/Message.h) that each front end words itself. The front ends still choose the mode and
// decide from it what they offer for it: the command line's --exact and its hints, the window's
// panel, its title and its SAVE (convert/ has no dialog policy).
#pragma once

#include "base/ByteSource.h"
#include "base/Fault.h"
#include "base/Readout.h"
#include "output/CArray.h"
#include "output/SampleFormat.h"
#include "output/SampleSink.h"
#include "filtered/Pipeline.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quavel {

enum class EMode { Exact, Filtered };

// The one sample format the exact conversion writes: its bytes are the window's SAVE's.
inline constexpr ESampleFormat kExactFormat = ESampleFormat::U8;

// What the conversion is asked to make: the filtered conversion's choices, whose nTargetRate is
// the target rate of either conversion (the exact conversion takes none of the others).
struct CConvertOptions {
    CFilteredOptions filtered;
    std::int32_t Rate() const { return filtered.nTargetRate; }
};

// What a source is, from one open, whichever reader read it.
struct CSourceFacts {
    std::int32_t nRate = 0;
    std::int32_t nChannels = 0;
    std::int32_t nBits = 0;      // where the coding has a width; else 0
    std::uint64_t nFrames = 0;   // per channel
    std::uint64_t nBytes = 0;    // the exact reader: the data chunk's; libsndfile: the file's
    std::string strFormat;       // libsndfile's description ("WAV, 16-bit PCM"), where it reads the file
};

using SourceBlockFn = std::function<bool(const float* samples, std::size_t count)>;

class IConversion {
public:
    virtual ~IConversion() = default;

    virtual EMode Mode() const = 0;
    // false when the source could not be opened: the fault has been reported.
    virtual bool Opened() const = 0;
    // The file as opened.
    virtual const std::string& Path() const = 0;
    virtual const CSourceFacts& Facts() const = 0;
    // The target rates this source allows in this mode, and why (eBasis).
    virtual CRateRange Rates() const = 0;
    // The read-out the window shows, at the options' rate.
    virtual CReadout Readout() const = 0;

    void SetOptions(const CConvertOptions& options) { m_options = options; }
    const CConvertOptions& Options() const { return m_options; }
    // The format the output's bytes are in.
    ESampleFormat Format() const { return Mode() == EMode::Exact ? kExactFormat : m_options.filtered.eFormat; }

    // Why the conversion foretells no output for this source with these options (Count then
    // gives nullopt); eFault None when it writes it. The exact conversion: ErrorNumChannel
    // where Run refuses the format, ZeroSampleRate where only the source's rate (0, or past the
    // largest) is wrong, the particulars in exact (res/FaultText.h words them). The filtered
    // one: the open's SoundOpenFailed (Run, opening the file again, reports SoundCannotRead).
    virtual CFault Refusal() const = 0;
    // Whether Run refuses this source with these options whatever the output: it then reports why
    // without an output being made.
    virtual bool RefusesSource() const = 0;
    // The samples Run writes; nullopt where it refuses or cannot tell (a fault was reported
    // where there is one). It may read the whole source.
    virtual std::optional<std::uint64_t> Count() = 0;
    // The C header's facts; shownName is the file's name as the comment gives it.
    virtual CCArrayFormat ArrayFormat(const std::string& name, const std::string& shownName) const = 0;
    virtual EExportResult Run(ISampleSink& sink, const ExportProgress& progress = {}) = 0;
    // The source as one channel of values from -1 to 1, block by block (block returns false to
    // stop): the channel the conversion takes. false when it cannot be read (error: the reason,
    // where there is one) or when block stopped.
    virtual bool ReadSource(const SourceBlockFn& block, std::string& error) = 0;
    // The input as it is open, so that no output is ever written over it; nullptr where the
    // conversion reads the file by name.
    virtual const IByteSource* Reading() const = 0;

protected:
    CConvertOptions m_options;
};

// The target rates offered before any file is loaded.
CRateRange RatesBeforeLoad(EMode mode);

// Opens path for a conversion in mode; the options can change afterwards (SetOptions).
std::unique_ptr<IConversion> OpenConversion(EMode mode, const std::string& path, const CConvertOptions& options = {});

}  // namespace quavel
