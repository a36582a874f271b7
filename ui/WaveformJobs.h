// The waveform's numbers, worked out away from the interface thread: the source's samples and
// the output samples the chosen mode makes of them. A newer request stops an older one at its
// next block, so only the latest is ever finished and shown.
#pragma once

#include "export/Arithmetic.h"
#include "output/Envelope.h"
#include "pipeline/Pipeline.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quavel::ui {

struct CWaveformRequest {
    std::string strPath;
    bool bHq = false;
    TargetFormat target;  // Exact
    CHqOptions hq;        // High quality
};

struct CWaveformResult {
    std::uint64_t nId = 0;
    CEnvelope source;
    std::int32_t nSourceRate = 0;
    CEnvelope output;  // empty when the mode writes nothing for this file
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

signals:
    // On the interface thread, for the latest request only.
    void Ready(std::shared_ptr<const quavel::ui::CWaveformResult> result);

private:
    struct CState {
        std::atomic<std::uint64_t> nLatest{0};
        std::atomic<int> nCancelled{0};
    };
    std::shared_ptr<CState> m_state = std::make_shared<CState>();
    QThreadPool m_pool;
};

}  // namespace quavel::ui
