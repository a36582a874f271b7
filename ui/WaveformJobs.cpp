#include "ui/WaveformJobs.h"

#include "export/Export.h"
#include "res/FaultText.h"
#include "output/MemorySink.h"
#include "base/Message.h"
#include "ui/Player.h"
#include "wave/WaveChannel.h"
#include "wave/WaveFile.h"

#include <QMetaObject>

namespace quavel::ui {

bool ReadWaveformSource(const CWaveformRequest& request,
                        const std::function<bool(const float* samples, std::size_t count)>& block,
                        std::string& error)
{
    if (request.bHq)
        return ReadSourceMono(request.strPath, request.hq.eChannel, block, error);
    CWaveFile wf;
    if (wf.Open(request.strPath) != 0)
        return false;
    return ReadWaveChannel(wf, 0, block);
}

namespace {

// Exact mode: the first channel as the reader reads it, and the bytes SAVE would write. false
// when cancelled.
bool WorkExact(const CWaveformRequest& request, const std::function<bool()>& current, CWaveformResult& result)
{
    CWaveFile wf;
    if (wf.Open(request.strPath) != 0)
        return true;
    result.nSourceRate = wf.m_nSamplesPerSec;
    CEnvelopeBuilder source;
    const bool read = ReadWaveChannel(wf, 0, [&](const float* s, std::size_t n) {
        source.Add(s, n);
        return current();
    });
    if (!current())
        return false;
    if (read)
        result.source = source.Finish();

    CMemorySink sink;
    const EExportResult saved =
        SaveSamples(wf, request.target, sink, [&current](std::uint64_t, std::uint64_t) { return current(); });
    if (!current())
        return false;
    if (saved == EExportResult::Written) {
        result.nOutputBytes = sink.Bytes().size();
        result.output = CEnvelope(DecodeSamples(sink.Bytes().data(), sink.Bytes().size(), ESampleFormat::U8));
        result.nOutputRate = request.target.m_nTargetRate;
    }
    return true;
}

bool WorkHq(const CWaveformRequest& request, const std::function<bool()>& current, CWaveformResult& result)
{
    CSoundInfo info;
    std::string error;
    if (!ProbeSound(request.strPath, info, error)) {
        result.strNote = error;
        return current();
    }
    result.nSourceRate = info.nSampleRate;
    CEnvelopeBuilder source;
    const bool read = ReadSourceMono(request.strPath, request.hq.eChannel, [&](const float* s, std::size_t n) {
        source.Add(s, n);
        return current();
    }, error);
    if (!current())
        return false;
    if (read)
        result.source = source.Finish();
    else
        result.strNote = error;
    CMemorySink sink;
    const EExportResult converted =
        ConvertHq(request.strPath, request.hq, sink, [&current](std::uint64_t, std::uint64_t) { return current(); });
    if (!current())
        return false;
    if (converted == EExportResult::Written) {
        result.nOutputBytes = sink.Bytes().size();
        result.output = CEnvelope(DecodeSamples(sink.Bytes().data(), sink.Bytes().size(), request.hq.eFormat));
        result.nOutputRate = request.hq.nTargetRate;
        result.eOutputFormat = request.hq.eFormat;
    }
    return true;
}

}  // namespace

CWaveformJobs::CWaveformJobs(QObject* parent) : QObject(parent)
{
    // One at a time: a cancelled job gives up at its next block, and the newer one follows it.
    m_pool.setMaxThreadCount(1);
    m_poolRead.setMaxThreadCount(1);
}

CWaveformJobs::~CWaveformJobs()
{
    Cancel();
    CancelRead();
    Wait();
}

std::uint64_t CWaveformJobs::Request(CWaveformRequest request)
{
    const std::uint64_t id = m_state->nLatest.fetch_add(1) + 1;
    std::shared_ptr<CState> state = m_state;
    // this outlives every job: the destructor cancels and waits for the pool.
    m_pool.start([this, id, state, request = std::move(request)] {
        auto current = [&] { return state->nLatest.load() == id; };
        if (!current()) {
            state->nCancelled.fetch_add(1);  // a newer request came before this one started
            return;
        }
        auto result = std::make_shared<CWaveformResult>();
        result->nId = id;
        result->request = request;
        bool finished = false;
        {
            // The core's messages (a file that cannot be read, "Error num channel") belong in the
            // waveform's note here: a box from this thread would come at the wrong time.
            CMessageScope scope([&result](const CMessage& m) {
                if (result->strNote.empty())
                    result->strNote = MessageText(m);
            });
            finished = request.bHq ? WorkHq(request, current, *result) : WorkExact(request, current, *result);
        }
        if (!finished || !current()) {
            state->nCancelled.fetch_add(1);
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, state, result] {
                if (state->nLatest.load() == result->nId)
                    emit Ready(result);
            },
            Qt::QueuedConnection);
    });
    return id;
}

void CWaveformJobs::Cancel()
{
    m_state->nLatest.fetch_add(1);
}

void CWaveformJobs::Wait()
{
    m_pool.waitForDone();
    m_poolRead.waitForDone();
}

void CWaveformJobs::ReadToPlay(CWaveformRequest request, std::int32_t nRate)
{
    const std::uint64_t id = m_state->nLatestRead.fetch_add(1) + 1;
    std::shared_ptr<CState> state = m_state;
    m_poolRead.start([this, id, state, nRate, request = std::move(request)] {
        auto current = [&] { return state->nLatestRead.load() == id; };
        // 16-bit at once: half the memory of floats, and what the audio output takes.
        QByteArray pcm;
        std::string error;
        const CMessageScope quiet([](const CMessage&) {});  // LOAD has said what is wrong already
        const bool read = ReadWaveformSource(request, [&](const float* s, std::size_t n) {
            pcm.append(SamplesToPcm16(s, n));
            return current();
        }, error);
        if (!read || !current())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, state, id, pcm = std::move(pcm), nRate] {
                if (state->nLatestRead.load() == id)
                    emit ReadyToPlay(pcm, nRate);
            },
            Qt::QueuedConnection);
    });
}

void CWaveformJobs::CancelRead()
{
    m_state->nLatestRead.fetch_add(1);
}

}  // namespace quavel::ui
