/*
 * Holds the sound conversion chain: decoding a file or memory buffer through libsndfile, picking
 * or mixing down to one channel, resampling and fixing the length, measuring peak and loud span,
 * applying gain with edge fades and a loop-seam crossfade, then quantising to 8- or 16-bit
 * integers with optional TPDF dither, or to 16-bit samples that an encoder turns into µ-law or
 * IMA. Streaming stages take a block plus a SampleBlockFn callback, forward what they produce to
 * it, and return false as soon as the callback or the library fails. Library entry points come
 * through SoundLibs(); the open and create methods call LoadSoundLibs before first using them.
 */
#include "pipeline/Stages.h"

#include "pipeline/SoundLibs.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace quavel {
namespace {

// A sample further than this past full scale (80 dB) is no sound a file means: bounded here, a
// hostile float file's 1e38 can overflow neither the mix nor the filter.
constexpr float kMaxLevel = 1e4f;

// These five functions are libsndfile's virtual I/O callbacks over a read-only CMemory; user is
// the source's own m_memory.
sf_count_t MemLength(void* user)
{
    return static_cast<CSoundSource::CMemory*>(user)->nSize;
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<CSoundSource::CMemory*>(user);
    sf_count_t base = whence == SEEK_CUR ? m->nPos : whence == SEEK_END ? m->nSize : 0;
    // Positions past the end or below zero are refused without overflow, the positive bound being
    // rearranged as base > size - offset. Example: size 100, position 90, SEEK_CUR +20 fails, and
    // -95 fails too. Any whence other than SEEK_CUR or SEEK_END counts from 0.
    if (offset > 0 ? base > m->nSize - offset : base + offset < 0)
        return -1;
    m->nPos = base + offset;
    return m->nPos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user)
{
    auto* m = static_cast<CSoundSource::CMemory*>(user);
    // Copies at most what remains and never a negative count; at or past the end it reads 0 bytes.
    const sf_count_t n = std::clamp<sf_count_t>(m->nSize - m->nPos, 0, std::max<sf_count_t>(count, 0));
    if (n > 0)
        std::memcpy(ptr, m->pData + m->nPos, static_cast<std::size_t>(n));
    m->nPos += n;
    return n;
}

// Writes are refused by reporting 0 bytes, since sources open only for reading.
sf_count_t MemWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t MemTell(void* user)
{
    return static_cast<CSoundSource::CMemory*>(user)->nPos;
}

// With a null file libsndfile reports the most recent open failure, which is how both open methods
// use it.
std::string Reason(SNDFILE* file)
{
    const char* s = SoundLibs().sf_strerror(file);
    return s && *s ? s : "unknown error";
}

// bitsOnly drops the word PCM, used for FLAC; float, companded and compressed names ignore it.
// Codes not listed fall back to libsndfile's own name lookup.
std::string SubtypeName(int subtype, bool bitsOnly)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return bitsOnly ? "8-bit" : "8-bit PCM";
    case SF_FORMAT_PCM_16: return bitsOnly ? "16-bit" : "16-bit PCM";
    case SF_FORMAT_PCM_24: return bitsOnly ? "24-bit" : "24-bit PCM";
    case SF_FORMAT_PCM_32: return bitsOnly ? "32-bit" : "32-bit PCM";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    case SF_FORMAT_ULAW: return "µ-law";
    case SF_FORMAT_ALAW: return "A-law";
    case SF_FORMAT_IMA_ADPCM: return "IMA ADPCM";
    case SF_FORMAT_MS_ADPCM: return "MS ADPCM";
    case SF_FORMAT_GSM610: return "GSM 6.10";
    case SF_FORMAT_VORBIS: return "Vorbis";
    case SF_FORMAT_OPUS: return "Opus";
    default: break;
    }
    SF_FORMAT_INFO fi{};
    fi.format = subtype;
    return SoundLibs().sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.name ? fi.name : "unknown encoding";
}

// Bits per stored sample for the description; 0 stands for unknown or variable, as for Vorbis,
// Opus and GSM.
std::int32_t SubtypeBits(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM: return 4;
    default: return 0;
    }
}

}  // namespace

// ---- decode ----

CSoundSource::~CSoundSource()
{
    Close();
}

void CSoundSource::Close()
{
    if (m_pFile)
        SoundLibs().sf_close(m_pFile);
    // Resetting to null lets Close run again, as the destructor does after an explicit Close.
    m_pFile = nullptr;
}

bool CSoundSource::OpenFile(const std::string& path, std::string& strError)
{
    Close();
    m_strPath = path;
    m_bMemory = false;
    // m_info is zeroed before sf_open fills it in for reading.
    m_info = SF_INFO{};
    if (!LoadSoundLibs(strError))
        return false;
    m_pFile = SoundLibs().sf_open(path.c_str(), SFM_READ, &m_info);
    if (!m_pFile) {
        strError = Reason(nullptr);
        return false;
    }
    return true;
}

bool CSoundSource::OpenMemory(const std::uint8_t* data, std::size_t size, std::string& strError)
{
    Close();
    m_bMemory = true;
    // Only the pointer is kept: the bytes must stay valid while the source is open, and Reopen
    // uses the same pointer again.
    m_memory = CMemory{data, static_cast<sf_count_t>(size), 0};
    m_info = SF_INFO{};
    // One static callback table serves every source; the per-source state is the m_memory pointer
    // passed as user data.
    static SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    if (!LoadSoundLibs(strError))
        return false;
    m_pFile = SoundLibs().sf_open_virtual(&io, SFM_READ, &m_info, &m_memory);
    if (!m_pFile) {
        strError = Reason(nullptr);
        return false;
    }
    return true;
}

// Decoding starts over by opening the same path or buffer afresh, a memory read position going
// back to 0.
bool CSoundSource::Reopen(std::string& strError)
{
    return m_bMemory ? OpenMemory(m_memory.pData, static_cast<std::size_t>(m_memory.nSize), strError)
                     : OpenFile(m_strPath, strError);
}

// Only MPEG's frame count is treated as possibly inexact.
bool CSoundSource::FramesExact() const
{
    return (m_info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
}

// Takes the first loop of the instrument data; false with no open file, no instrument data, no
// loops, or a loop whose end is not after its start.
bool CSoundSource::FirstLoop(std::uint64_t& start, std::uint64_t& end) const
{
    SF_INSTRUMENT instrument{};
    if (!m_pFile || SoundLibs().sf_command(m_pFile, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE ||
        instrument.loop_count < 1)
        return false;
    start = instrument.loops[0].start;
    end = instrument.loops[0].end;
    return start < end;
}

bool CSoundSource::IntegerSamples() const
{
    switch (m_info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return false;
    // Any other subtype is integer unless the container is MPEG.
    default: return (m_info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    }
}

CSoundInfo CSoundSource::Describe() const
{
    CSoundInfo info;
    const int major = m_info.format & SF_FORMAT_TYPEMASK;
    const int subtype = m_info.format & SF_FORMAT_SUBMASK;
    // Example: a 24-bit WAV reads "WAV, 24-bit PCM", a 24-bit FLAC "FLAC, 24-bit", an Ogg Vorbis
    // "Ogg Vorbis".
    switch (major) {
    case SF_FORMAT_WAV: info.strFormat = "WAV, " + SubtypeName(subtype, false); break;
    case SF_FORMAT_WAVEX: info.strFormat = "WAV extensible, " + SubtypeName(subtype, false); break;
    case SF_FORMAT_RF64: info.strFormat = "RF64, " + SubtypeName(subtype, false); break;
    case SF_FORMAT_W64: info.strFormat = "W64, " + SubtypeName(subtype, false); break;
    case SF_FORMAT_AIFF: info.strFormat = "AIFF, " + SubtypeName(subtype, false); break;
    case SF_FORMAT_FLAC: info.strFormat = "FLAC, " + SubtypeName(subtype, true); break;
    case SF_FORMAT_OGG: info.strFormat = "Ogg " + SubtypeName(subtype, false); break;
    case SF_FORMAT_MPEG: info.strFormat = "MP3"; break;
    default: {
        SF_FORMAT_INFO fi{};
        fi.format = major;
        const std::string name =
            SoundLibs().sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.name ? fi.name : "unknown container";
        info.strFormat = name + ", " + SubtypeName(subtype, false);
    }
    }
    info.nSampleRate = m_info.samplerate;
    info.nChannels = m_info.channels;
    info.nBits = SubtypeBits(subtype);
    // A non-positive frame count is reported as 0.
    info.nFrames = m_info.frames > 0 ? static_cast<std::uint64_t>(m_info.frames) : 0;
    return info;
}

std::int64_t CSoundSource::Read(float* out, std::int64_t frames, std::string& strError)
{
    const sf_count_t n = SoundLibs().sf_readf_float(m_pFile, out, frames);
    // A short read with no library error is the end of the data and returns the frames read; -1
    // only when libsndfile reports an error.
    if (n < frames && SoundLibs().sf_error(m_pFile) != SF_ERR_NO_ERROR) {
        strError = Reason(m_pFile);
        return -1;
    }
    return n;
}

// ---- channel ----

void CChannelStage::Run(const float* in, std::size_t frames, float* out)
{
    // in holds frames interleaved groups of m_nChannels samples; out gets one sample per frame.
    const auto channels = static_cast<std::size_t>(m_nChannels);
    if (m_bSanitize) {
        // Only a float file's samples come here: made finite and bounded in a copy of their own.
        m_clean.assign(in, in + frames * channels);
        for (float& v : m_clean)
            v = std::isfinite(v) ? std::clamp(v, -kMaxLevel, kMaxLevel) : 0.0f;
        in = m_clean.data();
    }
    // Two channels are averaged, more are averaged all together; otherwise channel 0 is taken, or
    // channel 1 for Right when there is one. Example: 5 channels mix with scale 0.2.
    if (m_eChoice == EChannelChoice::Mix && channels == 2) {
        for (std::size_t f = 0; f < frames; ++f)
            out[f] = (in[2 * f] + in[2 * f + 1]) * 0.5f;
    } else if (m_eChoice == EChannelChoice::Mix && channels > 2) {
        const float scale = 1.0f / static_cast<float>(channels);
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += in[f * channels + c];
            out[f] = sum * scale;
        }
    } else {
        const std::size_t pick = m_eChoice == EChannelChoice::Right && channels > 1 ? 1 : 0;
        for (std::size_t f = 0; f < frames; ++f)
            out[f] = in[f * channels + pick];
    }
    // m_fPeak keeps the largest absolute output over every call, with no reset here.
    float peak = m_fPeak;
    for (std::size_t f = 0; f < frames; ++f)
        peak = std::max(peak, std::fabs(out[f]));
    m_fPeak = peak;
}

// ---- resample ----

CResampleStage::~CResampleStage()
{
    if (m_pSoxr)
        SoundLibs().soxr_delete(m_pSoxr);
}

bool CResampleStage::Create(double inRate, double outRate, std::string& strError)
{
    if (inRate == outRate)
        return true;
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
    // Each libsoxr call is offered at most kBlockSamples of output room.
    m_out.resize(kBlockSamples);
    return true;
}

bool CResampleStage::Flow(const float* in, std::size_t count, const SampleBlockFn& next)
{
    if (!m_pSoxr)
        return count == 0 || next(in, count);
    // libsoxr takes what its output room allows; the rest is offered again.
    while (count > 0) {
        std::size_t used = 0, made = 0;
        // A libsoxr error returns false in the same way as a refused block.
        if (SoundLibs().soxr_process(m_pSoxr, in, count, &used, m_out.data(), m_out.size(), &made) != nullptr)
            return false;
        if (made > 0 && !next(m_out.data(), made))
            return false;
        in += used;
        count -= used;
    }
    return true;
}

bool CResampleStage::Drain(const SampleBlockFn& next)
{
    if (!m_pSoxr)
        return true;
    for (;;) {
        std::size_t made = 0;
        // An empty flush result means the tail is exhausted.
        if (SoundLibs().soxr_process(m_pSoxr, nullptr, 0, nullptr, m_out.data(), m_out.size(), &made) != nullptr)
            return false;
        if (made == 0)
            return true;
        if (!next(m_out.data(), made))
            return false;
    }
}

bool CLengthStage::Flow(const float* in, std::size_t count, const SampleBlockFn& next)
{
    const std::uint64_t room = m_nCount - m_nPassed;
    // room never goes below zero, as neither Flow nor Drain passes more than m_nCount.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    m_nPassed += n;
    return n == 0 || next(in, n);
}

bool CLengthStage::Drain(const SampleBlockFn& next)
{
    static const float silence[1024] = {};
    // A short stream is padded with zeros, up to 1024 per call, until exactly m_nCount samples
    // have passed.
    while (m_nPassed < m_nCount) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(std::size(silence), m_nCount - m_nPassed));
        m_nPassed += n;
        if (!next(silence, n))
            return false;
    }
    return true;
}

std::uint64_t ResampledCount(std::uint64_t frames, std::int32_t inRate, std::int32_t outRate)
{
    // Non-positive rates leave the count as it is.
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

// ---- shape ----

void CAnalyser::Run(const float* in, std::size_t count)
{
    // Peak, total count and the absolute indices of the first and last samples reaching
    // m_fTrimLevel build up across calls; nFirstLoud is set once, nLastLoud on every loud sample.
    // Example: after 1000 samples, a loud sample at i 5 records 1005.
    float peak = m_facts.fPeak;
    for (std::size_t i = 0; i < count; ++i) {
        const float a = std::fabs(in[i]);
        peak = std::max(peak, a);
        if (a >= m_fTrimLevel) {
            const std::uint64_t at = m_facts.nCount + i;
            if (!m_bLoudSeen)
                m_facts.nFirstLoud = at;
            m_bLoudSeen = true;
            m_facts.nLastLoud = at;
        }
    }
    m_facts.fPeak = peak;
    m_facts.nCount += count;
}

// index must lie in [nBegin, nEnd); the distance to the nearer edge sets the gain, 1 once it is
// nFadeSamples or more. The +0.5 centres each sample so both ends are symmetric and none is
// exactly 0. Example: fade 4, nearest 0 gives x 0.125 and gain about 0.038.
float CShapeStage::FadeGain(std::uint64_t index) const
{
    const std::uint64_t fromStart = index - m_params.nBegin;
    const std::uint64_t fromEnd = m_params.nEnd - 1 - index;
    const std::uint64_t nearest = std::min(fromStart, fromEnd);
    if (nearest >= m_params.nFadeSamples)
        return 1.0f;
    // A raised cosine: no corner where the fade starts or ends.
    const double x = (static_cast<double>(nearest) + 0.5) / static_cast<double>(m_params.nFadeSamples);
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
}

// m_nIndex is the absolute input position; only samples in [nBegin, nEnd) are scaled and passed
// on, the rest dropped. Example: nBegin 100 and a 256-sample block at index 0 send samples 100 to
// 255, read from in + 100.
bool CShapeStage::Flow(const float* in, std::size_t count, const SampleBlockFn& next)
{
    const std::uint64_t first = std::max(m_nIndex, m_params.nBegin);
    const std::uint64_t last = std::min(m_nIndex + count, m_params.nEnd);
    const std::uint64_t start = m_nIndex;
    m_nIndex += count;
    // A block wholly outside the window forwards nothing and still succeeds, the index having
    // already advanced.
    if (first >= last)
        return true;
    const auto n = static_cast<std::size_t>(last - first);
    // m_out only grows, so later blocks reuse its storage.
    m_out.resize(std::max(m_out.size(), n));
    const float* src = in + (first - start);
    const float gain = m_params.fGain;
    // The per-sample fade is computed only for blocks that reach into a fade zone at either end.
    const bool fading = m_params.nFadeSamples > 0 && (first < m_params.nBegin + m_params.nFadeSamples ||
                                                      last + m_params.nFadeSamples > m_params.nEnd);
    if (fading)
        for (std::size_t i = 0; i < n; ++i)
            m_out[i] = src[i] * gain * FadeGain(first + i);
    else
        for (std::size_t i = 0; i < n; ++i)
            m_out[i] = src[i] * gain;
    if (m_params.nSeamSamples > 0)
        Seam(first, m_out.data(), n);
    return next(m_out.data(), n);
}

// The nSeamSamples just before nSeamEnd are crossfaded with the stretch nSeamShift earlier, saved
// into m_seam as it passes; this needs that stretch to arrive first and nSeamEnd to be at least
// nSeamSamples + nSeamShift. Example: f 4, nSeamEnd 1000, shift 500 saves samples 496 to 499 and
// blends 996 to 999.
void CShapeStage::Seam(std::uint64_t first, float* out, std::size_t count)
{
    const std::uint64_t f = m_params.nSeamSamples;
    const std::uint64_t endFrom = m_params.nSeamEnd - f;
    const std::uint64_t startFrom = endFrom - m_params.nSeamShift;
    m_seam.resize(static_cast<std::size_t>(f));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = first + i;
        if (at >= startFrom && at < startFrom + f) {
            m_seam[static_cast<std::size_t>(at - startFrom)] = out[i];
        } else if (at >= endFrom && at < endFrom + f) {
            // From all the loop's own end to all what comes before its start, on a raised cosine.
            const std::uint64_t k = at - endFrom;
            // k + 1 makes the weight reach 1 on the last sample, so the final output equals the
            // saved earlier sample.
            const double x = (static_cast<double>(k) + 1.0) / static_cast<double>(f);
            const auto w = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
            out[i] = out[i] * (1.0f - w) + m_seam[static_cast<std::size_t>(k)] * w;
        }
    }
}

// ---- quantise and encode ----

double FullScaleSteps(ESampleFormat format)
{
    // Steps from zero to full negative scale: 32768 for anything quantised as 16-bit, 128 for the
    // 8-bit formats.
    return CQuantiseStage::QuantisedAs(format) == ESampleFormat::S16 ? 32768.0 : 128.0;
}

ESampleFormat CQuantiseStage::QuantisedAs(ESampleFormat format)
{
    // µ-law and IMA start from 16-bit samples that the encoder then compresses.
    return format == ESampleFormat::Ulaw || format == ESampleFormat::Ima4 ? ESampleFormat::S16 : format;
}

double QuantiseHeadroom(ESampleFormat format, EDither dither)
{
    // The positive side is one step shorter (127, 32767); the dither reaches one step further.
    return FullScaleSteps(format) - 1.0 - (dither == EDither::Tpdf ? 1.0 : 0.0);
}

// A permuted congruential step: the 64-bit state advances by multiply and add, and the output
// xor-shifts the old state down to 32 bits and rotates it by the state's top 5 bits. The & 31
// keeps the left shift under 32 when rot is 0.
std::uint32_t CQuantiseStage::NextRandom()
{
    const std::uint64_t old = m_nState;
    m_nState = old * 6364136223846793005ull + 1442695040888963407ull;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<std::uint32_t>(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

void CQuantiseStage::Run(const float* in, std::size_t count, std::uint8_t* out)
{
    const bool wide = m_eFormat == ESampleFormat::S16;
    const float top = wide ? 32767.0f : 127.0f;
    const float bottom = wide ? -32768.0f : -128.0f;
    constexpr float kUnit = 1.0f / 16777216.0f;  // 24 random bits to [0, 1)
    for (std::size_t i = 0; i < count; ++i) {
        // The difference of two uniform values is triangular dither in (-1, 1) step; both draws
        // happen on every sample, so the sequence advances the same with or without dither.
        const float d = static_cast<float>(NextRandom() >> 8) * kUnit - static_cast<float>(NextRandom() >> 8) * kUnit;
        float v = in[i];
        // in is already in integer steps: anything within half a step of zero becomes exact
        // silence and gets no dither.
        if (std::fabs(v) < 0.5f)
            v = 0.0f;
        else if (m_eDither == EDither::Tpdf)
            v += d;
        // The headroom keeps v inside the range; the clamp only guards the conversion to int.
        // Adding and taking away 1.5 * 2^23 rounds to nearest (ties to even) in the default
        // rounding mode, the same everywhere, without a call into libm.
        constexpr float kRound = 12582912.0f;
        // Example: 2.5 + 12582912 rounds to 12582914, giving 2.
        const float rounded = (std::clamp(v, bottom, top) + kRound) - kRound;
        const auto q = static_cast<std::int32_t>(rounded);
        switch (m_eFormat) {
        // U8 is offset binary (-128 to 0, 0 to 128); S8 keeps the two's complement low byte.
        case ESampleFormat::U8: out[i] = static_cast<std::uint8_t>(q + 128); break;
        case ESampleFormat::S8: out[i] = static_cast<std::uint8_t>(q & 0xFF); break;
        case ESampleFormat::S16:
        case ESampleFormat::Ulaw:  // quantised as S16
        case ESampleFormat::Ima4:
            // 16-bit values go out little-endian, low byte first.
            out[2 * i] = static_cast<std::uint8_t>(q & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>((q >> 8) & 0xFF);
            break;
        }
    }
}

void CEncodeStage::Run(const float* in, std::size_t count, std::vector<std::uint8_t>& out)
{
    // Integer PCM quantises straight onto the end of out; µ-law and IMA go through a 16-bit
    // scratch buffer that is rebuilt into int16 for m_encoder.
    if (CQuantiseStage::QuantisedAs(m_eFormat) == m_eFormat) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(BytesForSamples(m_eFormat, count)));
        m_quantise.Run(in, count, out.data() + at);
        return;
    }
    m_wide.resize(2 * count);
    m_quantise.Run(in, count, m_wide.data());
    m_samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(m_wide[2 * i] | m_wide[2 * i + 1] << 8));
    m_encoder.Encode(m_samples.data(), count, out);
}

void CEncodeStage::Finish(std::vector<std::uint8_t>& out)
{
    // Only the encoded formats call into the encoder here; PCM output is complete after each Run.
    if (CQuantiseStage::QuantisedAs(m_eFormat) != m_eFormat)
        m_encoder.Finish(out);
}

}  // namespace quavel
