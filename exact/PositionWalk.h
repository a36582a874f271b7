// The conversion's positions. A position starts at 0 and advances by repeated double-precision
// addition of the rate ratio while it stays below the number of whole frames; the frame read at
// a position is the position rounded down, then down to an even number. This loop, not the
// predicted output size, decides how many records there are, so every shortcut through it must
// land on the very positions the additions reach.
#pragma once

#include <cstdint>

namespace quavel {

class CPositionWalk {
public:
    CPositionWalk(double step, std::uint64_t frames);

    bool Ended() const { return m_bEnded; }
    double Step() const { return m_step; }
    double Position() const { return m_pos; }
    // The byte offset of the frame read at the current position.
    std::uint64_t Offset() const { return 4 * (static_cast<std::uint64_t>(m_pos) & ~std::uint64_t{1}); }
    void Advance()
    {
        const double next = m_pos + m_step;
        // A step too small to move on: there is no further position.
        m_bEnded = next == m_pos || !(next < m_limit);
        m_pos = next;
    }
    // Advances to the first position whose frame lies at offset or beyond, or to the end.
    // Returns how many positions were passed (each of them a record). It lands where Advance()
    // would, without making every addition: see the source for why that is exact.
    std::uint64_t SkipTo(std::uint64_t offset);
    // Calls visit(offset of the frame read) for each position from here whose frame lies below
    // offset `before`, at most `most` of them, and stops at the first position not visited.
    // Returns how many were visited.
    template <typename Visitor>
    std::uint64_t Visit(std::uint64_t before, std::uint64_t most, Visitor visit)
    {
        const double frame = FrameBefore(before);
        std::uint64_t visited = 0;
        while (visited < most && !m_bEnded && Offset() < before) {
            if (CRun run; Run(frame, most - visited, run)) {
                std::uint64_t p = run.first;
                for (std::uint64_t i = 0; i < run.count; ++i, p += run.step)
                    visit(4 * ((p >> run.shift) & ~std::uint64_t{1}));
                Land(run);
                visited += run.count;
                continue;
            }
            visit(Offset());
            Advance();
            ++visited;
        }
        return visited;
    }

private:
    // A stretch of positions that one addition after another would reach, as whole numbers of
    // one unit: first, first + step, ... count of them; the frame of q is q >> shift.
    struct CRun {
        std::uint64_t first, step, count;
        int shift;
        double unit;
    };
    // The positions from here on that lie below frame `before`, at most `most` of them, that
    // can be walked as a run: false where fewer than two can.
    bool Run(double before, std::uint64_t most, CRun& run) const;
    // Moves to the position after the run.
    void Land(const CRun& run) { m_pos = static_cast<double>(run.first + run.count * run.step) * run.unit; }
    // The frame below which Offset() < offset.
    static double FrameBefore(std::uint64_t offset);

    double m_step;
    double m_limit;
    double m_pos = 0.0;
    bool m_bEnded;
};

}  // namespace quavel
