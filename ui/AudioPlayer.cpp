/*
 * Turns float samples into mono 16-bit PCM and plays it on the default audio output, reporting
 * progress through signals. PlayPcm stops any current sound, then has a QAudioSink read the PCM
 * from a QBuffer. An idle sink, a new PlayPcm, Stop or destruction ends playback through Stop,
 * which hands both objects to the event loop for deletion. While a sink exists, a 30 ms timer
 * drives ShowPosition.
 */
#include "ui/AudioPlayer.h"

#include "res/Strings.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quavel::ui {

QByteArray SamplesToPcm16(const float* samples, std::size_t count)
{
    // 8- and 16-bit values are exact multiples of 1/32768: the 16-bit stream holds them unchanged.
    QByteArray pcm(static_cast<qsizetype>(count * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < count; ++i) {
        // Clamping after scaling maps 1.0 to 32767 instead of overflowing, and -1.0 to -32768. For
        // example, 0.5 gives 16384, written as bytes 0x00, 0x40.
        const long v = std::clamp(std::lround(samples[i] * 32768.0f), -32768L, 32767L);
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        pcm[static_cast<qsizetype>(2 * i)] = static_cast<char>(u & 0xFF);
        pcm[static_cast<qsizetype>(2 * i + 1)] = static_cast<char>(u >> 8);
    }
    return pcm;
}

// How often the playhead moves: smooth enough to follow, cheap enough to ignore.
constexpr int kPositionMs = 30;

CAudioPlayer::CAudioPlayer(QObject* parent) : QObject(parent), m_pClock(new QTimer(this))
{
    m_pClock->setInterval(kPositionMs);
    connect(m_pClock, &QTimer::timeout, this, &CAudioPlayer::ShowPosition);
}

CAudioPlayer::~CAudioPlayer()
{
    Stop();
}

bool CAudioPlayer::Available() const
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

QString CAudioPlayer::UnavailableReason() const
{
    return Available() ? QString() : QString::fromUtf8(text::kNoAudioOutput);
}

void CAudioPlayer::Play(const std::vector<float>& samples, std::int32_t rate)
{
    PlayPcm(SamplesToPcm16(samples.data(), samples.size()), rate);
}

void CAudioPlayer::PlayPcm(const QByteArray& pcm, std::int32_t rate)
{
    Stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // These cases return after Stop, so any earlier sound still ends and nothing new starts.
    if (device.isNull() || rate <= 0 || pcm.isEmpty())
        return;
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_pBuffer = std::make_unique<QBuffer>();
    m_pBuffer->setData(pcm);
    m_pBuffer->open(QIODevice::ReadOnly);
    m_pSink = std::make_unique<QAudioSink>(device, format);
    // Idle means the sink has no more data to read, so playback is torn down; StateChanged follows
    // either way.
    connect(m_pSink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState)
            Stop();
        emit StateChanged();
    });
    m_pSink->start(m_pBuffer.get());
    m_nRate = rate;
    m_pClock->start();
    emit StateChanged();
}

void CAudioPlayer::Stop()
{
    if (!m_pSink)
        return;
    // The sink is let go after its own signal has returned.
    m_pClock->stop();
    QAudioSink* sink = m_pSink.release();
    QBuffer* buffer = m_pBuffer.release();
    // Disconnecting first keeps the sink's later state signals, such as any from stop(), from
    // reaching the lambda.
    sink->disconnect(this);
    sink->stop();
    // As the sink's child, the buffer is freed by the same deleteLater, so it lives as long as its
    // reader.
    buffer->setParent(sink);
    sink->deleteLater();
    emit Position(-1.0);
    emit StateChanged();
}

// What the device has taken, less what still waits in its buffer: the sound being heard now.
void CAudioPlayer::ShowPosition()
{
    if (!m_pSink || m_nRate <= 0)
        return;
    // Two bytes per mono sample: at 8000 Hz, 16000 bytes a second. 1.5 s processed with 4000 bytes
    // waiting gives 1.25 s.
    const double bytesPerSecond = 2.0 * m_nRate;
    const qsizetype waiting = std::max<qsizetype>(0, m_pSink->bufferSize() - m_pSink->bytesFree());
    const double heard = static_cast<double>(m_pSink->processedUSecs()) / 1e6 - static_cast<double>(waiting) / bytesPerSecond;
    emit Position(std::max(0.0, heard));
}

bool CAudioPlayer::Playing() const
{
    return m_pSink != nullptr;
}

}  // namespace quavel::ui
