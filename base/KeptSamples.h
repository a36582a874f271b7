// The samples a conversion keeps from its first pass for its second. Both conversions read their
// source twice: the first pass learns the peak (and where the sound starts and ends), the second
// writes. What the first pass makes of the source, kept, saves the second from reading and
// working it again; past the limit the second pass makes it again, in the same blocks, so to the
// same samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace quavel {

// Every sample of ten minutes at 8000 Hz, and a second more: 9.2 MiB of the exact conversion's
// 16-bit samples, 18 MiB of the filtered one's floats.
inline constexpr std::size_t kKeptSamples = 601 * 8000;

// The limit in force: kKeptSamples, unless a test set another.
std::size_t KeptSampleLimit();

namespace testing {
// How many samples a conversion keeps from its first pass (SIZE_MAX: as it ships).
void SetKeptSampleLimit(std::size_t samples);
}  // namespace testing

// The chunks are the size of a huge page. Asked for (bHuge), they are backed by one where the
// system has them: to the filtered conversion a page fault costs about as much as resampling the
// samples that fill a small page, while the exact conversion, which makes its samples for
// almost nothing, keeps to small pages and so to the memory it touches. nullptr when memory
// refuses one.
inline constexpr std::size_t kKeptChunkBytes = 2u << 20;
void* NewKeptChunk(bool bHuge);
void FreeKeptChunk(void* chunk);

enum class EKeptPages { Small, Huge };

// Up to a limit of samples, in chunks, so that a short sound takes little and nothing is ever
// copied to grow.
template <typename T>
class CKeptSamples {
public:
    CKeptSamples(std::size_t limit, EKeptPages pages) : m_nLimit(limit), m_ePages(pages) {}

    std::size_t Limit() const { return m_nLimit; }

    // Room for the first count samples had now, to be written by index (count <= the limit).
    // false when memory refused it: then nothing is kept.
    bool Reserve(std::size_t count)
    {
        while (m_chunks.size() * kChunk < count)
            if (!Grow())
                return false;
        return true;
    }

    // Appends count samples; false once the samples no longer fit within the limit (or memory
    // refused a chunk): then nothing is kept, now or later.
    bool Add(const T* in, std::size_t count)
    {
        if (!m_bKeeping)
            return false;
        if (count > m_nLimit - m_nCount) {
            Drop();
            return false;
        }
        while (count > 0) {
            const std::size_t at = m_nCount % kChunk;
            if (m_nCount / kChunk == m_chunks.size() && !Grow())
                return false;
            const std::size_t n = std::min(count, kChunk - at);
            std::copy(in, in + n, m_chunks[m_nCount / kChunk].get() + at);
            in += n;
            count -= n;
            m_nCount += n;
        }
        return true;
    }

    // Whether the samples added are all there.
    bool Kept() const { return m_bKeeping; }
    std::size_t Count() const { return m_nCount; }

    // Sample i within what Reserve made room for, and count cut to the samples that follow it in
    // the same chunk (it among them): a run to fill or read with a plain pointer.
    T* At(std::size_t i, std::size_t& count)
    {
        count = std::min(count, kChunk - i % kChunk);
        return m_chunks[i / kChunk].get() + i % kChunk;
    }
    const T* At(std::size_t i, std::size_t& count) const
    {
        count = std::min(count, kChunk - i % kChunk);
        return m_chunks[i / kChunk].get() + i % kChunk;
    }

    // The samples added, in order, a chunk at a time to put(samples, count); false from put
    // stops.
    template <typename Put>
    bool Replay(Put put) const
    {
        for (std::size_t c = 0; c < m_chunks.size() && c * kChunk < m_nCount; ++c)
            if (!put(static_cast<const T*>(m_chunks[c].get()), std::min(kChunk, m_nCount - c * kChunk)))
                return false;
        return true;
    }

private:
    static constexpr std::size_t kChunk = kKeptChunkBytes / sizeof(T);

    bool Grow()
    {
        T* chunk = static_cast<T*>(NewKeptChunk(m_ePages == EKeptPages::Huge));
        if (!chunk) {
            Drop();
            return false;
        }
        m_chunks.emplace_back(chunk);
        return true;
    }

    void Drop()
    {
        m_chunks.clear();
        m_chunks.shrink_to_fit();
        m_bKeeping = false;
    }

    struct CFree {
        void operator()(T* p) const { FreeKeptChunk(p); }
    };
    std::size_t m_nLimit;
    EKeptPages m_ePages;
    std::size_t m_nCount = 0;
    bool m_bKeeping = true;
    std::vector<std::unique_ptr<T[], CFree>> m_chunks;
};

}  // namespace quavel
