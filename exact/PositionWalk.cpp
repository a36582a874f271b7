#include "exact/PositionWalk.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quavel {
namespace {

// 2^53: one past the largest significand of a double.
constexpr std::uint64_t kSignificandEnd = std::uint64_t{1} << 53;

}  // namespace

CPositionWalk::CPositionWalk(double step, std::uint64_t frames)
    : m_step(step), m_limit(static_cast<double>(frames)), m_bEnded(frames == 0)
{
}

// Between two powers of two, 2^(e-1) <= x < 2^e, the doubles are the multiples of one unit
// u = 2^(e-53), and the position is one of them. While the sum stays in that range, adding the
// step rounds to the multiple of u nearest to it: the position plus the step rounded to a
// multiple of u, the same amount every time. That fails only where the step is an odd number of
// half units (a tie, rounded to even, depends on the position) and where the sum leaves the
// range; there single additions are made. Everything else is whole numbers of u below 2^53,
// added exactly in 64-bit integers.
bool CPositionWalk::Run(double before, std::uint64_t most, CRun& run) const
{
    if (!(m_pos > 0.0))
        return false;
    int e = 0;
    std::frexp(m_pos, &e);
    const double u = std::ldexp(1.0, e - 53);
    const double s = m_step / u;  // exact: a power of two apart
    if (!(s < static_cast<double>(kSignificandEnd)))
        return false;
    const double whole = std::floor(s);
    const double fraction = s - whole;
    if (fraction == 0.5)
        return false;
    const std::uint64_t d = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (d == 0)
        return false;
    const auto p = static_cast<std::uint64_t>(m_pos / u);  // in [2^52, 2^53)

    // A bound in units of u: an integer q is below bound exactly when it is below this.
    auto units = [u](double bound) {
        const double b = std::ceil(bound / u);
        return b < static_cast<double>(kSignificandEnd) ? static_cast<std::uint64_t>(b) : kSignificandEnd;
    };
    // Positions 1..n stay in the range and below the limit (so the walk goes on); positions
    // 0..n-1 lie below `before`.
    const std::uint64_t stay = units(m_limit);
    const std::uint64_t below = units(before);
    if (stay <= p || below <= p)
        return false;
    const std::uint64_t n = std::min({(stay - p - 1) / d, (below - p - 1) / d + 1, most});
    if (n < 2)
        return false;
    // The whole part of q * u: q >> (53 - e), and 0 for any q below 2^53 where e <= 0.
    run = {p, d, n, std::min(53 - e, 63), u};
    return true;
}

double CPositionWalk::FrameBefore(std::uint64_t offset)
{
    // Offset() < offset exactly while the position is below this frame: the offset in frames,
    // rounded up, then up to an even frame. Positions never reach 2^32, so a bound beyond 2^33
    // changes nothing and stays exact as a double.
    std::uint64_t frame = offset / 4 + (offset % 4 != 0 ? 1 : 0);
    frame = std::min(frame + (frame & 1), std::uint64_t{1} << 33);
    return static_cast<double>(frame);
}

std::uint64_t CPositionWalk::SkipTo(std::uint64_t offset)
{
    const double frame = FrameBefore(offset);
    std::uint64_t passed = 0;
    while (!m_bEnded && Offset() < offset) {
        if (CRun run; Run(frame, std::numeric_limits<std::uint64_t>::max(), run)) {
            Land(run);
            passed += run.count;
            continue;
        }
        Advance();
        ++passed;
    }
    return passed;
}

}  // namespace quavel
