// The output bytes kept in memory: for the window's waveform and playback, and for tests.
#pragma once

#include "output/SampleSink.h"

#include <vector>

namespace quavel {

class CMemorySink : public ISampleSink {
public:
    EExportResult Begin(const CStreamHeader& header) override
    {
        m_bytes.clear();
        m_bytes.reserve(static_cast<std::size_t>(header.nBytes));
        return EExportResult::Written;
    }
    bool Put(const std::uint8_t* bytes, std::size_t count) override
    {
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        return true;
    }
    bool End() override { return true; }
    bool Commit() override { return true; }
    void Abort() override { m_bytes.clear(); }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace quavel
