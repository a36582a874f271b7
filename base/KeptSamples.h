// The samples a conversion keeps from its first pass for its second. Both conversions read their
// source twice: the first pass learns the peak (and where the sound starts and ends), the second
// writes. What the first pass makes of the source, kept, saves the second from reading and
// working it again; past the limit the second pass makes it again, in the same blocks, so to the
// same samples.
#pragma once

#include <algorithm>
#include <bit>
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

// Whole chunks are the size of a huge page. Asked for (bHuge), they are backed by one where the
// system has them: to the filtered conversion a page fault costs about as much as resampling the
// samples that fill a small page, while the exact conversion, which makes its samples for
// almost nothing, keeps to small pages and so to the memory it touches. A short sound's first
// chunk is smaller (kKeptFirstBytes up), on small pages. nullptr when memory refuses one.
inline constexpr std::size_t kKeptChunkBytes = 2u << 20;
inline constexpr std::size_t kKeptFirstBytes = 16u << 10;
void* NewKeptChunk(std::size_t bytes, bool bHuge);
void FreeKeptChunk(void* chunk);

enum class EKeptPages { Small, Huge };

// Up to a limit of samples, in chunks, so that a short sound takes little and a long one whose
// length is known beforehand is never copied to grow.
template <typename T>
class CKeptSamples {
public:
    CKeptSamples(std::size_t limit, EKeptPages pages) : m_nLimit(limit), m_ePages(pages) {}

    std::size_t Limit() const { return m_nLimit; }

    // The count the samples are expected to come to, where it is known beforehand: the first
    // chunk is made that large (up to a whole chunk), so that they are not copied to grow.
    void Expect(std::size_t count) { m_nExpected = std::min(count, m_nLimit); }

    // Room for the first count samples had now, to be written by index (count <= the limit), in
    // a store that holds nothing yet. false when memory refused it: then nothing is kept.
    bool Reserve(std::size_t count)
    {
        while (Capacity() < count)
            if (!Grow(count))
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
            if (m_nCount == Capacity() && !Grow(m_nCount + count))
                return false;
            std::size_t n = count;
            T* to = At(m_nCount, n);
            std::copy(in, in + n, to);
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
        count = std::min(count, ChunkSize(i / kChunk) - i % kChunk);
        return m_chunks[i / kChunk].get() + i % kChunk;
    }
    const T* At(std::size_t i, std::size_t& count) const
    {
        count = std::min(count, ChunkSize(i / kChunk) - i % kChunk);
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
    static constexpr std::size_t kFirst = kKeptFirstBytes / sizeof(T);

    // Only the first chunk, while it is the only one, may be smaller than a whole one.
    std::size_t ChunkSize(std::size_t c) const { return c == 0 ? m_nFirst : kChunk; }
    std::size_t Capacity() const { return m_chunks.empty() ? 0 : m_nFirst + (m_chunks.size() - 1) * kChunk; }

    // Room for at least need samples, or a chunk more. The first chunk is as large as the count
    // expected, or starts small, and doubles, its samples copied, until it is whole: a short
    // sound's conversion then allocates and touches kilobytes, not the megabytes of a whole chunk
    // (under AddressSanitizer, those cost more than the rest of the conversion), and one whose
    // count was not known copies less than a chunk's worth once. Whole chunks after it are added
    // and never copied.
    bool Grow(std::size_t need)
    {
        const bool first = m_nFirst < kChunk;
        const std::size_t wanted = std::min(std::max(need, m_nExpected), kChunk);
        const std::size_t size = first ? std::max(kFirst, std::bit_ceil(wanted)) : kChunk;
        T* chunk = static_cast<T*>(NewKeptChunk(size * sizeof(T), m_ePages == EKeptPages::Huge));
        if (!chunk) {
            Drop();
            return false;
        }
        if (first && !m_chunks.empty()) {
            std::copy(m_chunks[0].get(), m_chunks[0].get() + m_nCount, chunk);
            m_chunks[0].reset(chunk);
        } else {
            m_chunks.emplace_back(chunk);
        }
        if (first)
            m_nFirst = size;
        return true;
    }

    void Drop()
    {
        m_chunks.clear();
        m_chunks.shrink_to_fit();
        m_nFirst = 0;
        m_bKeeping = false;
    }

    struct CFree {
        void operator()(T* p) const { FreeKeptChunk(p); }
    };
    std::size_t m_nLimit;
    EKeptPages m_ePages;
    std::size_t m_nCount = 0;
    std::size_t m_nExpected = 0;
    std::size_t m_nFirst = 0;  // the first chunk's samples
    bool m_bKeeping = true;
    std::vector<std::unique_ptr<T[], CFree>> m_chunks;
};

}  // namespace quavel
