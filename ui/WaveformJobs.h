// The work that reads files, done away from the interface thread: opening a file on LOAD, the
// waveform's numbers (the source's shape and the output samples the chosen mode makes of them),
// and the samples to play. A newer request stops or supersedes an older one, so only the latest
// is ever finished and shown. Source and output are kept as bounded shapes only (a long file
// would otherwise take 4 bytes a sample); playing a long one reads or converts it again, up to
// kPlayMaxSamples.
#pragma once

#include "base/Message.h"
#include "convert/Conversion.h"
#include "output/Envelope.h"

#include <QByteArray>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quavel::ui {

struct CWaveformRequest {
    std::string strPath;
    EMode eMode = EMode::Exact;
    CConvertOptions options;
};

// The source as the request's conversion reads it (IConversion::ReadSource). false when it
// cannot be read (error says why where the decoder told) or when block stopped.
bool ReadWaveformSource(const CWaveformRequest& request,
                        const std::function<bool(const float* samples, std::size_t count)>& block,
                        std::string& error);

// The most a play reads or converts: 32 MiB of 16-bit samples (six minutes at 44.1 kHz, 35 at
// 8 kHz). A longer sound plays its beginning.
constexpr std::size_t kPlayMaxSamples = std::size_t{1} << 24;

struct CWaveformResult {
    std::uint64_t nId = 0;
    CWaveformRequest request;
    CEnvelope source;  // bounded: every sample only for a short sound
    std::int32_t nSourceRate = 0;
    CEnvelope output;  // what the board plays, bounded as the source is; empty when the mode writes nothing
    std::uint64_t nOutputBytes = 0;  // what SAVE writes: records
    std::int32_t nOutputRate = 0;
    ESampleFormat eOutputFormat = ESampleFormat::U8;
    // Where the output's first sample comes from in the source, in samples of the output's rate
    // (what trimming cut), and how many at each end of the output are faded.
    std::uint64_t nOutputOffset = 0;
    std::uint64_t nFadeSamples = 0;
    bool bTrimmed = false;  // the ends below the trim level were cut
    std::string strNote;  // why a part is missing, as the core said it
};

// A file opened for LOAD, with the messages the open gave (shown once the result is taken).
struct CLoadResult {
    std::uint64_t nId = 0;
    std::unique_ptr<IConversion> conversion;
    std::vector<CMessage> messages;
};

class CWaveformJobs : public QObject {
    Q_OBJECT
public:
    explicit CWaveformJobs(QObject* parent = nullptr);
    ~CWaveformJobs() override;

    // Starts the work for request and cancels any older one; returns its id.
    std::uint64_t Request(CWaveformRequest request);
    // Cancels whatever runs; nothing more is delivered until the next request.
    void Cancel();
    std::uint64_t Latest() const { return m_state->nLatest.load(); }
    // How many requests stopped before their end because a newer one came.
    int CancelledCount() const { return m_state->nCancelled.load(); }
    // Waits for the running work to end (tests, and the dialog's end).
    void Wait();
    // Reads the source of request (up to kPlayMaxSamples), as 16-bit samples to play, and cancels
    // an older read.
    void ReadToPlay(CWaveformRequest request, std::int32_t nRate);
    // The same for the output the request's conversion makes, at its rate.
    void ConvertToPlay(CWaveformRequest request);
    void CancelRead();

    // Opens path in mode, as LOAD does, and supersedes any older load; returns its id.
    std::uint64_t Load(const std::string& path, EMode mode, const CConvertOptions& options);
    void CancelLoad();
    std::uint64_t LatestLoad() const { return m_state->nLatestLoad.load(); }
    using OpenFn = std::function<std::unique_ptr<IConversion>(EMode, const std::string&, const CConvertOptions&)>;
    // How Load opens a file: OpenConversion, or a test's stand-in that takes its time.
    void SetOpener(OpenFn open) { m_pfnOpen = std::move(open); }

signals:
    // On the interface thread, for the latest request only.
    void Ready(std::shared_ptr<const quavel::ui::CWaveformResult> result);
    // On the interface thread, for the latest read only.
    void ReadyToPlay(QByteArray pcm, std::int32_t nRate);
    // On the interface thread, for the latest load only.
    void Loaded(std::shared_ptr<quavel::ui::CLoadResult> result);

private:
    // Blocks of 16-bit PCM; false once no more is wanted.
    using PcmFn = std::function<bool(const QByteArray& pcm)>;
    // Runs produce on the reading pool, which hands its PCM to the function it is given (false:
    // nothing to play), and plays what it gave unless a newer read came.
    void StartPlayRead(std::function<bool(const PcmFn&)> produce, std::int32_t nRate);

    struct CState {
        std::atomic<std::uint64_t> nLatest{0};
        std::atomic<int> nCancelled{0};
        std::atomic<std::uint64_t> nLatestRead{0};
        std::atomic<std::uint64_t> nLatestLoad{0};
    };
    std::shared_ptr<CState> m_state = std::make_shared<CState>();
    QThreadPool m_pool;
    QThreadPool m_poolRead;  // apart, so that playing never waits for a waveform
    QThreadPool m_poolLoad;  // apart again: a LOAD never waits for a waveform
    OpenFn m_pfnOpen = [](EMode mode, const std::string& path, const CConvertOptions& options) {
        return OpenConversion(mode, path, options);
    };
};

}  // namespace quavel::ui
