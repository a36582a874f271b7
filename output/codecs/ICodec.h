// What one sample format's file (output/codecs/) gives the rest of the program: its encoder of
// 16-bit samples, its decoder back to them, and its part of the headers' player. The format's row
// (output/SampleFormat.h) points to it; nothing outside the codec files asks which format it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quavel {

struct CImaSearch;

// What a decoder holds between samples that a header writes down: where it starts (the encoder
// may choose it) and where a loop's jump back takes it. The predictor and the step index in
// ima4; the formats whose bytes are their samples hold nothing and keep it 0.
struct CCodecState {
    std::int16_t nPredictor = 0;
    std::uint8_t nIndex = 0;
};

class ISampleEncoder {
public:
    virtual ~ISampleEncoder() = default;
    // Appends the bytes complete so far to out.
    virtual void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) = 0;
    // What is held back, and a last byte's padding; the encoder then starts over.
    virtual void Finish(std::vector<std::uint8_t>& out) { (void)out; }
    // Where the decoder starts, settled before the first byte is out.
    virtual CCodecState Start() const { return {}; }
};

class ISampleDecoder {
public:
    virtual ~ISampleDecoder() = default;
    // The samples of these bytes appended to out, at most left of them, left counted down; the
    // state stops at the last sample taken (a pad nibble past it is never decoded).
    virtual void Decode(const std::uint8_t* bytes, std::size_t count, std::uint64_t& left,
                        std::vector<std::int16_t>& out) = 0;
    virtual CCodecState State() const { return {}; }
};

class ICodec {
public:
    // search: how hard an encoder that searches (the row's bTakesSearch) looks; the others ignore it.
    virtual std::unique_ptr<ISampleEncoder> NewEncoder(const CImaSearch& search) const = 0;
    virtual std::unique_ptr<ISampleDecoder> NewDecoder(CCodecState start) const = 0;
    // Whether the decoder holds a state (CCodecState) that the header's player starts from and a
    // loop restores: then the encoder may choose the start, where the output writes it down.
    virtual bool HasState() const { return false; }

    // The player's parts (output/Player.h), NAME standing for the sound's name: once per
    // translation unit, the decoder's helpers behind a guard of their own;
    virtual std::string PlayerShared() const { return {}; }
    // the fields of NAME_state after pos, and NAME_begin's lines after pos = 0;
    virtual std::string PlayerState() const { return {}; }
    virtual std::string PlayerBegin() const { return {}; }
    // NAME_next_s16 and NAME_next_u8, READ(p) and READW(p) standing for the array's reads of a
    // byte and of a word (output/Player.cpp fills them in);
    virtual std::string PlayerNext() const = 0;
    // NAME_loop's lines that put the decoder's state back at the loop's start.
    virtual std::string PlayerLoop() const { return {}; }
    // The #defines after the array that the player's parts read: the start (state: where the
    // decoder starts) and, for a loop, the state at its start.
    virtual std::string StartDefines(const std::string& name, CCodecState state) const
    {
        (void)name, (void)state;
        return {};
    }
    virtual std::string LoopDefines(const std::string& name, CCodecState state) const
    {
        (void)name, (void)state;
        return {};
    }

protected:
    ~ICodec() = default;
};

}  // namespace quavel
