#include "ui/WaveformJobs.h"

#include "res/FaultText.h"
#include "output/MemorySink.h"
#include "base/Message.h"
#include "ui/Player.h"

#include <QMetaObject>

namespace quavel::ui {

bool ReadWaveformSource(const CWaveformRequest& request,
                        const std::function<bool(const float* samples, std::size_t count)>& block,
                        std::string& error)
{
    const std::unique_ptr<IConversion> conversion = OpenConversion(request.eMode, request.strPath, request.options);
    return conversion->Opened() && conversion->ReadSource(block, error);
}

namespace {

// The source's shape, and the bytes SAVE would write, decoded to what the board plays; from one
// open of the file. false when cancelled.
bool Work(const CWaveformRequest& request, const std::function<bool()>& current, CWaveformResult& result)
{
    const std::unique_ptr<IConversion> conversion = OpenConversion(request.eMode, request.strPath, request.options);
    if (!conversion->Opened())
        return current();
    result.nSourceRate = conversion->Facts().nRate;
    CEnvelopeBuilder source;
    std::string error;
    const bool read = conversion->ReadSource([&](const float* s, std::size_t n) {
        source.Add(s, n);
        return current();
    }, error);
    if (!current())
        return false;
    if (read)
        result.source = source.Finish();
    else if (!error.empty())
        result.strNote = error;

    CMemorySink sink;
    const EExportResult converted =
        conversion->Run(sink, [&current](std::uint64_t, std::uint64_t) { return current(); });
    if (!current())
        return false;
    if (converted == EExportResult::Written) {
        result.nOutputBytes = sink.Bytes().size();
        result.output = CEnvelope(DecodeSamples(sink.Bytes().data(), sink.Bytes().size(), conversion->Format()));
        result.nOutputRate = request.options.nRate;
        result.eOutputFormat = conversion->Format();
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
                    result->strNote = m.fault.eFault == EFault::SoundOpenFailed ? m.fault.strDetail : MessageText(m);
            });
            finished = Work(request, current, *result);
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
