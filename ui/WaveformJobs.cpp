#include "ui/WaveformJobs.h"

#include "res/FaultText.h"
#include "output/Codec.h"
#include "base/Message.h"
#include "ui/AudioPlayer.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>

namespace quavel::ui {

bool ReadWaveformSource(const CWaveformRequest& request,
                        const std::function<bool(const float* samples, std::size_t count)>& block,
                        std::string& error)
{
    const std::unique_ptr<IConversion> conversion = OpenConversion(request.eMode, request.strPath, request.options);
    return conversion->Opened() && conversion->ReadSource(block, error);
}

namespace {

// The output's bytes decoded as they come to the 16-bit samples the board plays, handed on a
// block at a time: nothing holds the whole output.
class CDecodingSink : public ISampleSink {
public:
    using BlockFn = std::function<void(const std::int16_t* samples, std::size_t count)>;
    // Every byte decoded, as DecodeSamples does: the shape shows what the bytes hold.
    CDecodingSink(ESampleFormat format, BlockFn block)
        : m_decoder(format, std::numeric_limits<std::uint64_t>::max()), m_pfnBlock(std::move(block))
    {
    }
    EExportResult Begin(const CStreamHeader& header) override
    {
        if (header.layout)
            m_layout = *header.layout;
        return EExportResult::Written;
    }
    bool Put(const std::uint8_t* bytes, std::size_t count) override
    {
        m_nBytes += count;
        m_decoded.clear();
        m_decoder.Decode(bytes, count, m_decoded);
        m_pfnBlock(m_decoded.data(), m_decoded.size());
        return true;
    }
    bool End() override { return true; }
    bool Commit() override { return true; }
    void Abort() override {}
    std::uint64_t Bytes() const { return m_nBytes; }
    const CSoundLayout& Layout() const { return m_layout; }

private:
    CSampleDecoder m_decoder;
    BlockFn m_pfnBlock;
    std::vector<std::int16_t> m_decoded;
    std::uint64_t m_nBytes = 0;
    CSoundLayout m_layout;  // the filtered conversion's; the exact one announces none
};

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

    CEnvelopeBuilder output;
    std::vector<float> values;
    CDecodingSink sink(conversion->Format(), [&](const std::int16_t* v, std::size_t n) {
        values.resize(n);
        std::transform(v, v + n, values.begin(), [](std::int16_t x) { return static_cast<float>(x) / 32768.0f; });
        output.Add(values.data(), n);
    });
    const EExportResult converted =
        conversion->Run(sink, [&current](std::uint64_t, std::uint64_t) { return current(); });
    if (!current())
        return false;
    if (converted == EExportResult::Written) {
        result.nOutputBytes = sink.Bytes();
        result.output = output.Finish();
        result.nOutputRate = request.options.Rate();
        result.eOutputFormat = conversion->Format();
        result.nOutputOffset = sink.Layout().nCutStart;
        result.nFadeSamples = sink.Layout().nFadeSamples;
        result.bTrimmed = request.eMode == EMode::Filtered && request.options.filtered.bTrimSilence;
    }
    return true;
}

// Hands 16-bit PCM on to add until kPlayMaxSamples have gone; false from then on.
class CPcmLimit {
public:
    explicit CPcmLimit(const std::function<bool(const QByteArray&)>& add) : m_add(add) {}
    bool Add(QByteArray pcm)
    {
        const auto room = static_cast<qsizetype>(2 * (kPlayMaxSamples - m_nSamples));
        if (pcm.size() > room)
            pcm.truncate(room);
        m_nSamples += static_cast<std::size_t>(pcm.size() / 2);
        return m_add(pcm) && m_nSamples < kPlayMaxSamples;
    }
    bool Full() const { return m_nSamples >= kPlayMaxSamples; }

private:
    const std::function<bool(const QByteArray&)>& m_add;
    std::size_t m_nSamples = 0;
};

QByteArray Pcm16(const std::int16_t* samples, std::size_t count)
{
    QByteArray pcm(static_cast<qsizetype>(2 * count), Qt::Uninitialized);
    for (std::size_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        pcm[static_cast<qsizetype>(2 * i)] = static_cast<char>(u & 0xFF);
        pcm[static_cast<qsizetype>(2 * i + 1)] = static_cast<char>(u >> 8);
    }
    return pcm;
}

}  // namespace

CWaveformJobs::CWaveformJobs(QObject* parent) : QObject(parent)
{
    // One at a time: a cancelled job gives up at its next block, and the newer one follows it.
    m_pool.setMaxThreadCount(1);
    m_poolRead.setMaxThreadCount(1);
    // A load cannot be stopped half-way: a newer one starts beside a slow one instead of behind it.
    m_poolLoad.setMaxThreadCount(4);
}

CWaveformJobs::~CWaveformJobs()
{
    Cancel();
    CancelRead();
    CancelLoad();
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
    m_poolLoad.waitForDone();
}

void CWaveformJobs::StartPlayRead(std::function<bool(const PcmFn&)> produce, std::int32_t nRate)
{
    const std::uint64_t id = m_state->nLatestRead.fetch_add(1) + 1;
    std::shared_ptr<CState> state = m_state;
    m_poolRead.start([this, id, state, nRate, produce = std::move(produce)] {
        auto current = [&] { return state->nLatestRead.load() == id; };
        QByteArray pcm;
        const CMessageScope quiet([](const CMessage&) {});  // LOAD has said what is wrong already
        const bool made = produce([&](const QByteArray& block) {
            pcm.append(block);
            return current();
        });
        if (!made || !current())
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

void CWaveformJobs::ReadToPlay(CWaveformRequest request, std::int32_t nRate)
{
    StartPlayRead([request = std::move(request)](const PcmFn& add) {
        // 16-bit at once: half the memory of floats, and what the audio output takes.
        CPcmLimit limit(add);
        std::string error;
        const bool read = ReadWaveformSource(request, [&](const float* s, std::size_t n) {
            return limit.Add(SamplesToPcm16(s, n));
        }, error);
        return read || limit.Full();
    }, nRate);
}

void CWaveformJobs::ConvertToPlay(CWaveformRequest request)
{
    const std::int32_t rate = request.options.Rate();
    StartPlayRead([request = std::move(request)](const PcmFn& add) {
        const std::unique_ptr<IConversion> conversion = OpenConversion(request.eMode, request.strPath, request.options);
        CPcmLimit limit(add);
        bool wanted = true;
        CDecodingSink sink(conversion->Format(), [&](const std::int16_t* v, std::size_t n) {
            if (wanted)
                wanted = limit.Add(Pcm16(v, n));
        });
        const EExportResult converted = conversion->Run(sink, [&wanted](std::uint64_t, std::uint64_t) { return wanted; });
        return converted == EExportResult::Written || limit.Full();
    }, rate);
}

void CWaveformJobs::CancelRead()
{
    m_state->nLatestRead.fetch_add(1);
}

std::uint64_t CWaveformJobs::Load(const std::string& path, EMode mode, const CConvertOptions& options)
{
    const std::uint64_t id = m_state->nLatestLoad.fetch_add(1) + 1;
    std::shared_ptr<CState> state = m_state;
    m_poolLoad.start([this, id, state, path, mode, options, open = m_pfnOpen] {
        if (state->nLatestLoad.load() != id)
            return;
        auto result = std::make_shared<CLoadResult>();
        result->nId = id;
        {
            // The open's messages are the dialog's to show, when it takes the result.
            const CMessageScope scope([&result](const CMessage& m) { result->messages.push_back(m); });
            result->conversion = open(mode, path, options);
        }
        QMetaObject::invokeMethod(
            this,
            [this, state, result] {
                if (state->nLatestLoad.load() == result->nId)
                    emit Loaded(result);
            },
            Qt::QueuedConnection);
    });
    return id;
}

void CWaveformJobs::CancelLoad()
{
    m_state->nLatestLoad.fetch_add(1);
}

}  // namespace quavel::ui
