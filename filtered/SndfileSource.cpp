#include "filtered/SndfileSource.h"

#include "filtered/Mp3Length.h"
#include "filtered/SoundLibs.h"
#include "filtered/Stage.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

namespace quavel {
namespace {

// The smallest block a short sound is decoded in.
constexpr std::size_t kMinBlockSamples = 1024;

sf_count_t MemLength(void* user)
{
    return static_cast<CSndfileSource::CMemory*>(user)->nSize;
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<CSndfileSource::CMemory*>(user);
    sf_count_t base = whence == SEEK_CUR ? m->nPos : whence == SEEK_END ? m->nSize : 0;
    if (offset > 0 ? base > m->nSize - offset : base + offset < 0)
        return -1;
    m->nPos = base + offset;
    return m->nPos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user)
{
    auto* m = static_cast<CSndfileSource::CMemory*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(m->nSize - m->nPos, 0, std::max<sf_count_t>(count, 0));
    if (n > 0)
        std::memcpy(ptr, m->pData + m->nPos, static_cast<std::size_t>(n));
    m->nPos += n;
    return n;
}

sf_count_t MemWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t MemTell(void* user)
{
    return static_cast<CSndfileSource::CMemory*>(user)->nPos;
}

sf_count_t FileLength(void* user)
{
    return static_cast<CSourceFile*>(user)->Length();
}

sf_count_t FileSeek(sf_count_t offset, int whence, void* user)
{
    return static_cast<CSourceFile*>(user)->Seek(offset, whence);
}

sf_count_t FileRead(void* ptr, sf_count_t count, void* user)
{
    return static_cast<CSourceFile*>(user)->Read(ptr, count);
}

sf_count_t FileTell(void* user)
{
    return static_cast<CSourceFile*>(user)->Tell();
}

std::string Reason(SNDFILE* file)
{
    const char* s = SoundLibs().sf_strerror(file);
    return s && *s ? s : "unknown error";
}

// A failed open leaves no handle, only libsndfile's one global error, which any thread's open
// sets: the open and the reading of its error share one lock, so that a batch's workers each
// read their own (else "No Error." for a file that could not be read). An open file's errors
// are its handle's.
SNDFILE* OpenLocked(const std::function<SNDFILE*()>& open, std::string& strReason, int& nError)
{
    static std::mutex lock;
    const std::scoped_lock held(lock);
    SNDFILE* file = open();
    if (!file) {
        nError = SoundLibs().sf_error(nullptr);
        strReason = Reason(nullptr);
    }
    return file;
}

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

// Whether the file stores its samples as they are (PCM, float, µ-law or A-law, in a container
// that does not compress them as FLAC, Ogg and MP3 do). Reading such a file past its declared
// frames reads bytes and decodes nothing, so a read that asks for more than is left gives the
// frames left and never an error. A decoder of coded samples goes on decoding past the declared
// frames to fill what a read asked for, and may fail on what it meets there: for such a file the
// size of the blocks asked for decides whether the conversion fails, so they stay whole.
bool StoredAsIs(const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG: return false;
    default: break;
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return true;
    default: return false;
    }
}

std::uint32_t LittleEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The sizes a WAV written to a pipe leaves in its RIFF and data chunks, its length unknown when
// they were written; sox puts 0x7ffff000 in the data chunk and that plus 36 in the RIFF chunk.
bool StreamedSize(std::uint32_t size)
{
    return size == 0 || size == 0xffffffffu || size == 0x7ffff000u || size == 0x7ffff000u + 36;
}

}  // namespace

CSndfileSource::~CSndfileSource()
{
    Close();
}

void CSndfileSource::Close()
{
    if (m_pFile)
        SoundLibs().sf_close(m_pFile);
    m_pFile = nullptr;
}

bool CSndfileSource::OpenFile(const std::string& path, std::string& strError)
{
    Close();
    m_file.Close();
    m_strPath = path;
    m_bMemory = false;
    m_info = SF_INFO{};
    m_problem = {};
    if (!LoadSoundLibs(strError))
        return false;
    // Opened here and held, so that every pass reads the same file and its size and time can be
    // compared after each.
    // Non-blocking, so that a FIFO (which the command line reads as a stream before it comes
    // here) or a device is refused instead of waited on; a regular file reads the same.
    os::CFileStat st;
    if (m_file.Open(path) && m_file.Stat(st) && st.eKind != os::EKind::Regular && st.eKind != os::EKind::Folder) {
        m_file.Close();
        m_problem = {ESourceProblem::CannotOpen, 0, {}};
        strError = "it is not a regular file";
        return false;
    }
    if (!m_file.IsOpen() || !m_file.Stat(st)) {
        m_problem = {ESourceProblem::CannotOpen, errno, {}};
        // libsndfile's own words for a file it cannot open.
        int error = 0;
        SNDFILE* file = OpenLocked([&] { return SoundLibs().sf_open(path.c_str(), SFM_READ, &m_info); }, strError, error);
        if (file)
            strError = "it cannot be opened";
        if (file)
            SoundLibs().sf_close(file);
        return false;
    }
    m_stamp = SoundStampOf(st);
    if (OpenHeld(strError))
        return true;
    // libsndfile's words stay in strError; what can be told of the file without them, here.
    if (st.eKind == os::EKind::Folder) {
        m_problem.eProblem = ESourceProblem::Folder;
    } else if (st.nSize == 0) {
        m_problem.eProblem = ESourceProblem::Empty;
    } else if (m_nOpenError == SF_ERR_UNRECOGNISED_FORMAT) {
        std::uint8_t head[12];
        m_problem.eProblem = ESourceProblem::UnknownFormat;
        m_problem.strHead.assign(reinterpret_cast<const char*>(head), Peek(0, head, sizeof head));
    }
    return false;
}

bool CSndfileSource::OpenHeld(std::string& strError)
{
    // libsndfile reads the file through the callbacks, from its start: the file stays ours to
    // read its first bytes and to open again (where it cannot open the sound, libsndfile closes
    // a descriptor it was given, whatever it was told: libsndfile issue 949).
    static SF_VIRTUAL_IO io{FileLength, FileSeek, FileRead, MemWrite, FileTell};
    if (m_file.Seek(0, SEEK_SET) != 0) {
        strError = std::strerror(EBADF);
        return false;
    }
    m_pFile = OpenLocked([&] { return SoundLibs().sf_open_virtual(&io, SFM_READ, &m_info, &m_file); }, strError, m_nOpenError);
    return m_pFile != nullptr;
}

std::size_t CSndfileSource::Peek(std::uint64_t offset, std::uint8_t* out, std::size_t size) const
{
    if (m_bMemory) {
        const auto total = static_cast<std::uint64_t>(m_memory.nSize);
        const std::size_t n =
            offset < total ? static_cast<std::size_t>(std::min<std::uint64_t>(size, total - offset)) : 0;
        if (n > 0)
            std::memcpy(out, m_memory.pData + offset, n);
        return n;
    }
    return m_file.Peek(offset, out, size);
}

// libsndfile counts the frames a WAV's data chunk holds, however many more its size declares:
// the declared size, read from the chunk itself, is what tells a cut file.
std::int64_t CSndfileSource::StatedFrames() const
{
    const int major = m_info.format & SF_FORMAT_TYPEMASK;
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || !StoredAsIs(m_info) || m_info.channels < 1)
        return -1;
    std::uint8_t head[12];
    if (Peek(0, head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 || StreamedSize(LittleEndian32(head + 4)))
        return -1;
    std::uint32_t blockAlign = 0;
    // Each step moves on by at least the 8 bytes of a chunk's header: the walk ends at the file's end.
    for (std::uint64_t at = 12; Peek(at, head, 8) == 8; at += 8 + std::uint64_t{LittleEndian32(head + 4)} + (head[4] & 1)) {
        const std::uint32_t size = LittleEndian32(head + 4);
        std::uint8_t align[2];
        if (std::memcmp(head, "fmt ", 4) == 0 && Peek(at + 20, align, 2) == 2) {
            blockAlign = std::uint32_t(align[0]) | std::uint32_t(align[1]) << 8;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (StreamedSize(size) || blockAlign == 0)
                return -1;
            return size / blockAlign;
        }
    }
    return -1;
}

bool CSndfileSource::LengthStated() const
{
    if ((m_info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG)
        return false;
    return Mp3LengthStated([this](std::uint64_t offset, std::uint8_t* out, std::size_t size) { return Peek(offset, out, size); });
}

bool CSndfileSource::Changed() const
{
    os::CFileStat st;
    if (m_bMemory || !m_file.IsOpen())
        return false;
    return !m_file.Stat(st) || SoundStampOf(st) != m_stamp;
}

bool CSndfileSource::OpenMemory(const std::uint8_t* data, std::size_t size, std::string& strError)
{
    Close();
    m_stamp = {};
    m_bMemory = true;
    m_memory = CMemory{data, static_cast<sf_count_t>(size), 0};
    m_info = SF_INFO{};
    static SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    if (!LoadSoundLibs(strError))
        return false;
    m_pFile = OpenLocked([&] { return SoundLibs().sf_open_virtual(&io, SFM_READ, &m_info, &m_memory); }, strError, m_nOpenError);
    return m_pFile != nullptr;
}

bool CSndfileSource::Reopen(std::string& strError)
{
    if (m_bMemory)
        return OpenMemory(m_memory.pData, static_cast<std::size_t>(m_memory.nSize), strError);
    Close();
    m_info = SF_INFO{};
    return m_file.IsOpen() && OpenHeld(strError);
}

bool CSndfileSource::FramesExact() const
{
    return (m_info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
}

std::size_t CSndfileSource::BlockFrames() const
{
    const auto channels = static_cast<std::size_t>(std::max(m_info.channels, 1));
    const std::size_t whole = std::max<std::size_t>(kBlockSamples / channels, 1);
    if (!StoredAsIs(m_info) || m_info.frames < 0 || static_cast<std::uint64_t>(m_info.frames) >= whole)
        return whole;
    // A short sound's block is just large enough for all its frames (to a power of two of
    // samples), so that they still come in one block: the blocks are allocated on every pass, and
    // a whole block's 1.25 MB cost a short sound more than the rest of its conversion under
    // AddressSanitizer. Banks of short sounds and the window's waveform take less memory too.
    const std::size_t samples = static_cast<std::size_t>(m_info.frames) * channels;
    return std::min(whole, std::bit_ceil(std::max(samples, kMinBlockSamples)) / channels);
}

bool CSndfileSource::FirstLoop(std::uint64_t& start, std::uint64_t& end) const
{
    SF_INSTRUMENT instrument{};
    if (!m_pFile || SoundLibs().sf_command(m_pFile, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE ||
        instrument.loop_count < 1)
        return false;
    start = instrument.loops[0].start;
    end = instrument.loops[0].end;
    return start < end;
}

bool CSndfileSource::IntegerSamples() const
{
    switch (m_info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return false;
    default: return (m_info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    }
}

CSoundInfo CSndfileSource::Describe() const
{
    CSoundInfo info;
    const int major = m_info.format & SF_FORMAT_TYPEMASK;
    const int subtype = m_info.format & SF_FORMAT_SUBMASK;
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
    info.nFrames = m_info.frames > 0 ? static_cast<std::uint64_t>(m_info.frames) : 0;
    return info;
}

std::int64_t CSndfileSource::Read(float* out, std::int64_t frames, std::string& strError)
{
    const sf_count_t n = SoundLibs().sf_readf_float(m_pFile, out, frames);
    if (n < frames && SoundLibs().sf_error(m_pFile) != SF_ERR_NO_ERROR) {
        strError = Reason(m_pFile);
        return -1;
    }
    return n;
}

}  // namespace quavel
