// The rate of the filtered conversion: libsoxr's resampler, and the length it must come to.
#pragma once

#include "filtered/Stage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct soxr;

namespace quavel {

// How far apart the two rates may be, either way: 1 Hz to 384000 Hz, the widest the filtered
// conversion's rates make, is the largest ratio libsoxr was run at here, fed as Flow feeds it,
// at every length tried (7,000 frames at 1 Hz to 384000 Hz, 100,000 at 1 Hz to 100000 Hz: ten
// billion samples). Past it libsoxr is not asked.
inline constexpr double kMaxResampleRatio = 384000;

// libsoxr at its high quality recipe, one thread (its output must not depend on the machine).
// A source already at the target rate passes through untouched.
class CResampleStage final : public IStage<float> {
public:
    CResampleStage() = default;
    ~CResampleStage() override;
    CResampleStage(const CResampleStage&) = delete;
    CResampleStage& operator=(const CResampleStage&) = delete;

    bool Create(double inRate, double outRate, std::string& strError);
    bool Flow(const float* in, std::size_t count, IBlockSink<float>& next) override;
    bool Drain(IBlockSink<float>& next) override;
    // Whether libsoxr itself failed (not a stage after it stopping the chain).
    bool Failed() const { return m_bFailed; }

private:
    void MakeRoom(std::size_t count);

    soxr* m_pSoxr = nullptr;
    double m_dRatio = 1;  // output samples an input sample
    std::vector<float> m_out;
    bool m_bFailed = false;
};

// The resampled stream cut or padded with silence to exactly count samples: the length that
// frames * target / source rounds to, known before any work, whatever the filter's edges do.
class CLengthStage final : public IStage<float> {
public:
    explicit CLengthStage(std::uint64_t count) : m_nCount(count) {}
    bool Flow(const float* in, std::size_t count, IBlockSink<float>& next) override;
    bool Drain(IBlockSink<float>& next) override;

private:
    std::uint64_t m_nCount;
    std::uint64_t m_nPassed = 0;
};

// The samples a source of frames frames at inRate makes at outRate.
std::uint64_t ResampledCount(std::uint64_t frames, std::int32_t inRate, std::int32_t outRate);

}  // namespace quavel
