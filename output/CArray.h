// The output as a self-contained C header for firmware: the samples in a `static const uint8_t`
// array (the bytes of the hex text's records), or an int8_t or int16_t one for the signed
// formats, with its length and rate beside it.
#pragma once

#include "output/Codec.h"
#include "output/SampleFormat.h"
#include "output/SampleSink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quavel {

// What the header says about itself besides the bytes.
struct CCArrayFormat {
    std::string strName;          // the array; NAME_RATE and NAME_LENGTH are derived from it
    bool bProgmem = false;        // put the array in flash on AVR (PROGMEM, avr/pgmspace.h)
    std::size_t nPerLine = 16;    // samples per line
    ESampleFormat eFormat = ESampleFormat::U8;  // the array's type; the bytes come in this format
    std::string strSource;        // the source's file name, for the comment
    std::int32_t nSourceRate = 0;
    std::int32_t nSourceChannels = 0;
    std::int32_t nSourceBits = 0;
    std::uint64_t nSourceSamples = 0;  // per channel
    std::int32_t nTargetRate = 0;
    // The filtered conversion's header: the array is the bytes (uint8_t NAME[NAME_BYTES]) in any
    // sample format, with NAME_BYTES, the loop's constants where there is one, and the player
    // (output/Player.h) after it. The exact conversion's header carries none of it. Data of more
    // than 32,767 bytes, which no AVR object holds, is written in parts (NAME_0, NAME_1, ... with
    // NAME_PART and NAME_PARTS) that the player reads through.
    bool bPlayer = false;
    // Parts however few the bytes: on an AVR with more than 64 KiB of flash they go above the code,
    // so that the sounds of a bank together never push the core's tables out of a near read's reach.
    bool bAllInParts = false;
};

class CCArraySink : public COutputSink {
public:
    CCArraySink(COutputFile& out, CCArrayFormat format) : COutputSink(out), m_format(std::move(format)) {}
    // The player starts a decoder with a state where the encoder chose (ima4: NAME_IMA_INDEX).
    bool TakesCodecStart() const override;
    EExportResult Begin(const CStreamHeader& header) override;
    bool Put(const std::uint8_t* bytes, std::size_t count) override;
    bool End() override;

private:
    std::uint64_t Parts() const;
    std::string PartOpening(std::uint64_t part) const;  // the declaration of the array's part, up to its '{'
    void FollowLoopState(const std::uint8_t* bytes, std::size_t count);

    CCArrayFormat m_format;
    CSoundLayout m_layout;
    CCodecState m_start;  // where the decoder starts at the first sample
    // A decoder with a state, in a loop: the bytes up to the loop's start go through it, so that
    // the header can say the state a jump back to the start restores.
    std::unique_ptr<CSampleDecoder> m_pLoopDecoder;
    std::vector<std::int16_t> m_loopSamples;  // what it decodes, not kept
    std::unique_ptr<char[]> m_text;
    std::uint64_t m_nCount = 0;  // bytes
    std::uint64_t m_nPut = 0;    // bytes
    std::uint8_t m_low = 0;      // of a 16-bit sample whose high byte is still to come
    // A sound of more than one AVR object's bytes is written as the arrays NAME_0, NAME_1, ... of
    // this many elements each (the last shorter); 0: one array, NAME.
    std::uint64_t m_nPartElements = 0;
    std::uint64_t m_nElements = 0;
};

}  // namespace quavel
