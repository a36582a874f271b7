#include "filtered/Resample.h"

#include "filtered/SoundLibs.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

namespace quavel {
namespace {

// Output room past what a block's samples make at the ratio: libsoxr's rounding, and the samples
// a flush gives a few calls at a time.
constexpr std::size_t kRoomSlack = 1024;

}  // namespace

CResampleStage::~CResampleStage()
{
    if (m_pSoxr)
        SoundLibs().soxr_delete(m_pSoxr);
}

bool CResampleStage::Create(double inRate, double outRate, std::string& strError)
{
    if (inRate == outRate)
        return true;
    if (!(inRate > 0 && outRate > 0 && outRate <= inRate * kMaxResampleRatio && inRate <= outRate * kMaxResampleRatio)) {
        strError = "libsoxr takes rates at most " + std::to_string(static_cast<long>(kMaxResampleRatio)) + " times apart";
        return false;
    }
    if (!LoadSoundLibs(strError))
        return false;
    const soxr_io_spec_t io = SoundLibs().soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = SoundLibs().soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = SoundLibs().soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_pSoxr = SoundLibs().soxr_create(inRate, outRate, 1, &error, &io, &quality, &runtime);
    if (!m_pSoxr || error) {
        strError = error ? error : "libsoxr could not be set up";
        return false;
    }
    m_dRatio = outRate / inRate;
    return true;
}

// The output room grows with the blocks given, to what they make and a little more, up to a
// whole block's: a short sound needs a few KiB of the 256 KiB, and under AddressSanitizer
// allocating and clearing those cost more than converting it. A block whose samples make less
// than a whole block is still taken in one call. libsoxr's output does not depend on how its
// input or output is split (the tests hold it to that), so the samples are the same whatever
// the room.
void CResampleStage::MakeRoom(std::size_t count)
{
    const double made = std::ceil(static_cast<double>(count) * m_dRatio) + kRoomSlack;
    const auto room = static_cast<std::size_t>(std::min(made, static_cast<double>(kBlockSamples)));
    if (room > m_out.size())
        m_out.resize(room);
}

bool CResampleStage::Flow(const float* in, std::size_t count, IBlockSink<float>& next)
{
    if (!m_pSoxr)
        return count == 0 || next.Put(in, count);
    MakeRoom(count);
    // libsoxr is given no more input than fills the output room, and what that input makes is
    // taken before more is given. Given all of it at once, it buffers what it has not yet made,
    // and its drain fails (a memcpy of a negative size, a crash) once that passes a few billion
    // samples, the point varying with the ratio: 6,750 frames at 1 Hz to 384000 Hz did, 6,500
    // did not; 20,000 at 1 Hz to 200000 Hz did, 13,440 did not; 100,000 at 1 Hz to 100000 Hz did,
    // 40,000 did not. Fed this way it holds at most a room's worth and a piece's, whatever the length.
    const double fits = std::floor(static_cast<double>(m_out.size()) / m_dRatio);
    const std::size_t piece = fits >= static_cast<double>(count) ? count : std::max<std::size_t>(static_cast<std::size_t>(fits), 1);
    while (count > 0) {
        std::size_t used = 0, made = 0;
        if (SoundLibs().soxr_process(m_pSoxr, in, std::min(count, piece), &used, m_out.data(), m_out.size(), &made) != nullptr) {
            m_bFailed = true;
            return false;
        }
        if (made > 0 && !next.Put(m_out.data(), made))
            return false;
        in += used;
        count -= used;
        // What the input given makes, before any more is given (no input is not the end here:
        // libsoxr drains only for a null input).
        while (made > 0) {
            made = 0;
            if (SoundLibs().soxr_process(m_pSoxr, in, 0, nullptr, m_out.data(), m_out.size(), &made) != nullptr) {
                m_bFailed = true;
                return false;
            }
            if (made > 0 && !next.Put(m_out.data(), made))
                return false;
        }
    }
    return true;
}

bool CResampleStage::Drain(IBlockSink<float>& next)
{
    if (!m_pSoxr)
        return true;
    MakeRoom(0);
    for (;;) {
        std::size_t made = 0;
        if (SoundLibs().soxr_process(m_pSoxr, nullptr, 0, nullptr, m_out.data(), m_out.size(), &made) != nullptr) {
            m_bFailed = true;
            return false;
        }
        if (made == 0)
            return true;
        if (!next.Put(m_out.data(), made))
            return false;
    }
}

bool CLengthStage::Flow(const float* in, std::size_t count, IBlockSink<float>& next)
{
    const std::uint64_t room = m_nCount - m_nPassed;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    m_nPassed += n;
    return n == 0 || next.Put(in, n);
}

bool CLengthStage::Drain(IBlockSink<float>& next)
{
    static const float silence[1024] = {};
    while (m_nPassed < m_nCount) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(std::size(silence), m_nCount - m_nPassed));
        m_nPassed += n;
        if (!next.Put(silence, n))
            return false;
    }
    return true;
}

std::uint64_t ResampledCount(std::uint64_t frames, std::int32_t inRate, std::int32_t outRate)
{
    if (inRate == outRate || inRate < 1 || outRate < 1)
        return frames;
    const auto in = static_cast<std::uint64_t>(inRate);
    const auto out = static_cast<std::uint64_t>(outRate);
    // frames * out / in, rounded, without the product overflowing: the remainder times out stays
    // under 2^51.
    const std::uint64_t whole = frames / in;
    if (whole > std::numeric_limits<std::uint64_t>::max() / 2 / out)
        return std::numeric_limits<std::uint64_t>::max() / 2;
    return whole * out + ((frames % in) * out + in / 2) / in;
}

}  // namespace quavel
