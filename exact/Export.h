// The exports behind SAVE: the raw export (the data bytes as they are), the stereo 16-bit to
// mono 8-bit conversion, and the one decision of which of them SAVE runs. Both stream: the data
// is read in blocks and the text written block by block, so memory stays a few MiB whatever the
// size of the file.
#pragma once

#include "base/Fault.h"
#include "exact/Arithmetic.h"
#include "output/CArray.h"
#include "output/SampleSink.h"
#include "output/OutputFile.h"
#include "wave/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quavel {

// The exports over any sink: the bytes are decided here, the sink writes them down in its format.
EExportResult ExportRaw(CWaveFile& wf, ISampleSink& sink, const ExportProgress& progress = {});
EExportResult ExportConverted(CWaveFile& wf, std::int32_t targetRate, ISampleSink& sink,
                              const ExportProgress& progress = {});

// The same as hex text.
EExportResult ExportRawHex(CWaveFile& wf, COutputFile& out, const ExportProgress& progress = {});

EExportResult ExportConverted(CWaveFile& wf, std::int32_t targetRate, COutputFile& out,
                              const ExportProgress& progress = {});

// The C header's facts of a WAV converted to targetRate.
CCArrayFormat CArrayFormatFor(const CWaveFile& wf, std::int32_t targetRate, const std::string& name);

// What SAVE writes for a source and a target.
enum class ESaveKind {
    Raw,         // a mono 8-bit source at exactly the target rate: copied byte for byte
    Converted,   // a stereo 16-bit source: normalised, stepped to the target rate, left channel
    Unsupported, // anything else: "Error num channel", nothing written
};
ESaveKind ChooseSaveKind(const CWaveFile& wf, const TargetFormat& target);

// True when the data holds PCM samples: format tag 1, or an extensible format whose sub-format
// says PCM. Nothing else is copied or converted.
bool HoldsPcm(const CWaveFile& wf);

// Why SAVE refuses this source for this target, or counts nothing of it (a rate of 0 or past the
// largest, where the raw copy is still written); None when it writes it.
CExactProblem ExactProblem(const CWaveFile& wf, const TargetFormat& target);

// Why SAVE takes the target rates it takes from this source (TargetRateRange gives them): the
// rates a stereo 16-bit source steps down to, a mono 8-bit source's own alone, or none where the
// source is refused whatever the rate.
ERateBasis ExactRateBasis(const CWaveFile& wf);

// The number of records SAVE writes for this source and target (0 where it refuses).
std::uint64_t ExactRecordCount(const CWaveFile& wf, const TargetFormat& target);

// SAVE after the output name is chosen: the decision, then the export it names, into any sink.
EExportResult SaveSamples(CWaveFile& wf, const TargetFormat& target, ISampleSink& sink,
                          const ExportProgress& progress = {});

// SAVE as hex text.
EExportResult SaveHexText(CWaveFile& wf, const TargetFormat& target, const std::string& path,
                          const ExportProgress& progress = {});
EExportResult SaveHexText(CWaveFile& wf, const TargetFormat& target, COutputFile& out,
                          const ExportProgress& progress = {});

// The peak of a 16-bit recording: the largest |s|, where |-32768| counts as -32768 and so never
// raises the peak. Over count samples.
std::int16_t PeakOf(const std::int16_t* samples, std::size_t count);

// The byte the conversion writes for every 16-bit sample value, given the recording's peak:
// scaled to full scale by trunc(s * 32767.0 / peak) (saturated to the 16-bit range), then
// trunc(s / 256) + 128. A peak of 0 leaves the samples as they are.
struct CSampleToByte {
    std::uint8_t m_byte[65536];
    explicit CSampleToByte(std::int16_t peak) { Build(peak); }
    void Build(std::int16_t peak);
    std::uint8_t operator()(std::int16_t s) const { return m_byte[static_cast<std::uint16_t>(s)]; }
};

// The number of records the conversion's position loop makes (R, Tr, whole frames).
std::uint64_t ConvertedRecordCount(std::int32_t sourceRate, std::int32_t targetRate, std::uint32_t frames);

}  // namespace quavel
