/*
 * Decodes MP3 through libmpg123 with a fixed decoder, feeding it bytes from either a held-open
 * file descriptor or a memory buffer through the ReadBytes and SeekBytes callbacks. Both callbacks
 * work on a CBytes that tracks its own position and the errno of a failed read. OpenFile or
 * OpenMemory fills that CBytes and calls Start, which builds a fresh handle, asks for float,
 * gapless output and records the rate, channels and length libmpg123 reports. Read then hands out
 * float frames up to that length, counting them in m_nRead. Reopen reruns Start from byte 0 over
 * the same bytes; Close drops only the handle, while the descriptor lives until the next OpenFile
 * or the destructor.
 */
#include "filtered/Mpg123Source.h"

#include "filtered/Mp3Length.h"
#include "filtered/SoundLibs.h"
#include "filtered/Stage.h"
#include "filtered/SourceFile.h"
#include "os/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>


namespace quavel {
namespace {

// libsndfile's words for what its MP3 reader meets, so that a file fails as it did there.
constexpr const char* kMalformed = "Supported file format but file is malformed.";
constexpr const char* kInternal = "Unspecified internal error.";

mpg123_ssize_t ReadBytes(void* user, void* out, std::size_t size)
{
    auto* bytes = static_cast<CMpg123Source::CBytes*>(user);
    // Reads at the CBytes' own position and advances it only by what came, so this and SeekBytes
    // stay in step; a negative count keeps errno, or EIO where errno is 0, so Read can give the
    // system's reason rather than a generic text.
    const std::int64_t n = bytes->ReadAt(bytes->nPos, out, size);
    if (n > 0)
        bytes->nPos += static_cast<std::uint64_t>(n);
    if (n < 0)
        bytes->nError = errno != 0 ? errno : EIO;
    return static_cast<mpg123_ssize_t>(n);
}

// As lseek: any position from 0 on, past the end too (a read there gives nothing).
off_t SeekBytes(void* user, off_t offset, int whence)
{
    auto* bytes = static_cast<CMpg123Source::CBytes*>(user);
    // The base for whence is the position, the size or 0: e.g. SEEK_END with offset -100 on 5000
    // bytes lands at 4900.
    const auto base = static_cast<std::int64_t>(whence == SEEK_CUR ? bytes->nPos : whence == SEEK_END ? bytes->nSize : 0);
    const auto delta = static_cast<std::int64_t>(offset);
    // Rejects a result before 0, or a sum past INT64_MAX, before adding, so base + delta cannot
    // overflow; an unknown whence fails too, with EINVAL as lseek gives.
    if (delta < -base || delta > INT64_MAX - base || (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)) {
        errno = EINVAL;
        return -1;
    }
    bytes->nPos = static_cast<std::uint64_t>(base + delta);
    return static_cast<off_t>(bytes->nPos);
}

std::string Mpg123Reason(int error)
{
    const char* s = SoundLibs().mpg123_plain_strerror(error);
    // A null or empty text from libmpg123 still yields a readable reason.
    return s && *s ? s : "unknown error";
}

}  // namespace

std::int64_t CMpg123Source::CBytes::ReadAt(std::uint64_t offset, void* out, std::size_t size) const
{
    if (!pData && nFd < 0)
        return -1;
    if (pData) {
        // Memory is copied clamped to what lies past offset: size 4096 at offset 1000 of 3000
        // bytes gives 2000, and an offset at or past the end gives 0, an end rather than an error.
        const std::size_t n = offset < nSize ? static_cast<std::size_t>(std::min<std::uint64_t>(size, nSize - offset)) : 0;
        if (n > 0)
            std::memcpy(out, pData + offset, n);
        return static_cast<std::int64_t>(n);
    }
    // A read error is one, not an early end: libmpg123 then fails the read, which says so.
    std::size_t done = 0;
    // A positional read may return fewer bytes than asked, so it loops; 0 stops early at the
    // file's end and the total so far is returned.
    while (done < size) {
        const std::int64_t n = os::ReadAt(nFd, static_cast<char*>(out) + done, size - done, offset + done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

CMpg123Source::~CMpg123Source()
{
    // Close frees only the libmpg123 handle; the descriptor OpenFile kept is closed here, as Close
    // leaves it for Reopen.
    Close();
    if (m_bytes.nFd >= 0)
        os::Close(m_bytes.nFd);
}

void CMpg123Source::Close()
{
    if (m_pHandle) {
        SoundLibs().mpg123_close(m_pHandle);
        SoundLibs().mpg123_delete(m_pHandle);
    }
    m_pHandle = nullptr;
}

bool CMpg123Source::OpenFile(const std::string& path, std::string& strError)
{
    Close();
    if (m_bytes.nFd >= 0)
        os::Close(m_bytes.nFd);
    // Reset after the old descriptor is closed, so a failed open leaves no stale size, position or
    // data behind.
    m_bytes = CBytes{};
    m_stamp = {};
    if (!LoadSoundLibs(strError))
        return false;
    // Held open to the end, as libsndfile's source holds its file: every pass reads the same file.
    const int fd = os::OpenRead(path, true);
    os::CFileStat st;
    // errno from the failed open or stat is turned into text before os::Close can change it.
    if (fd < 0 || !os::StatOf(fd, st)) {
        strError = std::strerror(errno);
        if (fd >= 0)
            os::Close(fd);
        return false;
    }
    // Kept from here even if the kind check below fails, so the destructor or the next open closes
    // it.
    m_bytes.nFd = fd;
    if (st.eKind != os::EKind::Regular) {
        strError = "it is not a regular file";
        return false;
    }
    m_bytes.nSize = st.nSize;
    // The stamp comes from the same stat as the size, so Changed compares against the file as it
    // was opened.
    m_stamp = SoundStampOf(st);
    return Start(strError);
}

bool CMpg123Source::OpenMemory(const std::uint8_t* data, std::size_t size, std::string& strError)
{
    Close();
    m_stamp = {};
    // No descriptor and no stamp: the pointer is stored, not copied, so data must outlive this
    // source, and Changed reports false.
    m_bytes = CBytes{-1, data, size, 0, 0};
    return LoadSoundLibs(strError) && Start(strError);
}

// libmpg123 set as libsndfile's MP3 reader sets it (src/mpeg_decode.c), but for the decoder.
bool CMpg123Source::Start(std::string& strError)
{
    const CSoundLibs& f = SoundLibs();
    // Closing first lets a Reopen drop the previous handle; position, error and frames handed out
    // restart at 0, so each pass decodes from the first byte.
    Close();
    m_bytes.nPos = 0;
    m_bytes.nError = 0;
    m_nRead = 0;
    int error = MPG123_OK;
    m_pHandle = f.mpg123_new(kMp3Decoder, &error);
    if (!m_pHandle) {
        strError = std::string("libmpg123 has no ") + kMp3Decoder + " decoder (" + Mpg123Reason(error) +
                   "), which MP3 is decoded with so that every processor gives the same samples";
        return false;
    }
    // libmpg123 reads through m_bytes, handed over as the handle at open; no cleanup callback, as
    // this object owns it.
    f.mpg123_replace_reader_handle(m_pHandle, ReadBytes, SeekBytes, nullptr);
    // Resampling is off so the rate is the stream's own; float output, gapless trimming, quiet and
    // NO_FRANKENSTEIN are then added.
    f.mpg123_param(m_pHandle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 1.0);
    f.mpg123_param(m_pHandle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_QUIET, 1.0);
    f.mpg123_param(m_pHandle, MPG123_ADD_FLAGS, MPG123_NO_FRANKENSTEIN, 1.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    // A failed open or format query, a rate or channel count under 1, or an encoding that cannot
    // be forced to 32-bit float fails with libsndfile's malformed text, and the half-made handle
    // is closed.
    if (f.mpg123_open_handle(m_pHandle, &m_bytes) != MPG123_OK ||
        f.mpg123_getformat(m_pHandle, &rate, &channels, &encoding) != MPG123_OK || rate < 1 || channels < 1 ||
        (encoding != MPG123_ENC_FLOAT_32 && f.mpg123_format(m_pHandle, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)) {
        strError = kMalformed;
        Close();
        return false;
    }
    m_nRate = static_cast<std::int32_t>(rate);
    m_nChannels = channels;
    // libmpg123's count where a Xing, Info or VBRI header states it, else its estimate from the
    // file's size: either is where libsndfile ends the sound.
    const off_t length = f.mpg123_length(m_pHandle);
    // A negative length, unknown to libmpg123, becomes INT64_MAX, so Read never cuts the stream
    // short and Describe reports that as the frame count.
    m_nFrames = length >= 0 ? static_cast<std::int64_t>(length) : INT64_MAX;
    return true;
}

bool CMpg123Source::Reopen(std::string& strError)
{
    // Nothing was opened, or OpenFile failed before it kept a descriptor.
    if (!m_bytes.pData && m_bytes.nFd < 0)
        return false;
    return Start(strError);
}

bool CMpg123Source::Changed() const
{
    os::CFileStat st;
    if (m_bytes.nFd < 0)
        return false;
    // A stat that fails counts as a change; memory has no file and never changes.
    return !os::StatOf(m_bytes.nFd, st) || SoundStampOf(st) != m_stamp;
}

std::string CMpg123Source::Decoder() const
{
    const char* name = m_pHandle ? SoundLibs().mpg123_current_decoder(m_pHandle) : nullptr;
    return name ? name : "";
}

CSoundInfo CMpg123Source::Describe() const
{
    CSoundInfo info;
    info.strFormat = "MP3";
    info.nSampleRate = m_nRate;
    info.nChannels = m_nChannels;
    info.nFrames = m_nFrames > 0 ? static_cast<std::uint64_t>(m_nFrames) : 0;
    return info;
}

bool CMpg123Source::LengthStated() const
{
    return Mp3LengthStated([this](std::uint64_t offset, std::uint8_t* out, std::size_t size) {
        // Peeks at any offset without moving nPos, so the check can run between reads; a read
        // error becomes 0 bytes, which reads as no stated length.
        return static_cast<std::size_t>(std::max<std::int64_t>(m_bytes.ReadAt(offset, out, size), 0));
    });
}

std::size_t CMpg123Source::BlockFrames() const
{
    // Frames per block such that all channels together stay within kBlockSamples, at least 1; a
    // channel count under 1 counts as 1.
    return std::max<std::size_t>(kBlockSamples / static_cast<std::size_t>(std::max(m_nChannels, 1)), 1);
}

std::int64_t CMpg123Source::Read(float* out, std::int64_t frames, std::string& strError)
{
    const auto channels = static_cast<std::size_t>(m_nChannels);
    const std::size_t samples = static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)) * channels;
    // No handle, no frames asked, or the length reached: the whole block is silence and 0 ends the
    // sound.
    if (!m_pHandle || frames <= 0 || m_nRead >= m_nFrames) {
        std::fill_n(out, samples, 0.0f);
        return 0;
    }
    std::size_t done = 0;
    // The buffer size is given in bytes and done comes back in bytes.
    const int error = SoundLibs().mpg123_read(m_pHandle, out, samples * sizeof(float), &done);
    if (error != MPG123_OK && error != MPG123_DONE) {
        // A failed read callback wins with its errno; a new format mid-stream counts as malformed,
        // as Start fixed the format; anything else is internal.
        strError = m_bytes.nError != 0 ? std::strerror(m_bytes.nError) : error == MPG123_NEW_FORMAT ? kMalformed : kInternal;
        return -1;
    }
    // Frames past the length declared are not handed out, and the rest of the block is silence.
    const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(done / sizeof(float) / channels), m_nFrames - m_nRead);
    std::fill(out + static_cast<std::size_t>(n) * channels, out + samples, 0.0f);
    m_nRead += n;
    return n;
}

}  // namespace quavel
