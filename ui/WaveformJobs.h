// The waveform's numbers, worked out away from the interface thread: the source's shape and the
// output samples the chosen mode makes of them. A newer request stops an older one at its next
// block, so only the latest is ever finished and shown. The source is kept as a bounded shape
// only (a long file would otherwise take 4 bytes a sample); playing it reads it again.
#pragma once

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

struct CWaveformResult {
    std::uint64_t nId = 0;
    CWaveformRequest request;
    CEnvelope source;  // bounded: every sample only for a short sound
    std::int32_t nSourceRate = 0;
    CEnvelope output;  // every sample (what the board plays); empty when the mode writes nothing
    std::uint64_t nOutputBytes = 0;  // what SAVE writes: records
    std::int32_t nOutputRate = 0;
    ESampleFormat eOutputFormat = ESampleFormat::U8;
    std::string strNote;  // why a part is missing, as the core said it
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
    // Reads the source of request whole, as 16-bit samples to play, and cancels an older read.
    void ReadToPlay(CWaveformRequest request, std::int32_t nRate);
    void CancelRead();

signals:
    // On the interface thread, for the latest request only.
    void Ready(std::shared_ptr<const quavel::ui::CWaveformResult> result);
    // On the interface thread, for the latest read only.
    void ReadyToPlay(QByteArray pcm, std::int32_t nRate);

private:
    struct CState {
        std::atomic<std::uint64_t> nLatest{0};
        std::atomic<int> nCancelled{0};
        std::atomic<std::uint64_t> nLatestRead{0};
    };
    std::shared_ptr<CState> m_state = std::make_shared<CState>();
    QThreadPool m_pool;
    QThreadPool m_poolRead;  // apart, so that playing never waits for a waveform
};

}  // namespace quavel::ui
