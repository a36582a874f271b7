// Plays samples through the default audio output (Qt Multimedia). Where there is none (a machine
// without sound, the tests) it says so and plays nothing; nothing waits on a device.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

class QAudioSink;
class QBuffer;
class QTimer;

namespace quavel::ui {

// Samples from -1 to 1 as 16-bit little-endian PCM. A value of 8 or 16 bits stays that very value.
QByteArray SamplesToPcm16(const float* samples, std::size_t count);

class CAudioPlayer : public QObject {
    Q_OBJECT
public:
    explicit CAudioPlayer(QObject* parent = nullptr);
    ~CAudioPlayer() override;

    bool Available() const;
    // Why the buttons are off, for their tooltip; empty when playing is possible.
    QString UnavailableReason() const;

    // samples from -1 to 1, one channel. A value of 8 or 16 bits plays as that very value.
    void Play(const std::vector<float>& samples, std::int32_t rate);
    // One channel of 16-bit little-endian PCM.
    void PlayPcm(const QByteArray& pcm, std::int32_t rate);
    void Stop();
    bool Playing() const;

signals:
    void StateChanged();
    // While playing, a few dozen times a second: how far into the samples the sound heard is;
    // negative once it has stopped.
    void Position(double seconds);

private:
    void ShowPosition();

    std::unique_ptr<QAudioSink> m_pSink;
    QTimer* m_pClock = nullptr;
    std::int32_t m_nRate = 0;
    std::unique_ptr<QBuffer> m_pBuffer;
};

}  // namespace quavel::ui
