#include "filtered/SoundSource.h"

#include "filtered/Mpg123Source.h"
#include "filtered/SndfileSource.h"

namespace quavel {
namespace {

// libsndfile's sniffing decides what a file is, MPEG audio as every other kind: what it opens as
// MPEG is decoded by libmpg123's generic decoder instead, and what it refuses stays refused in
// its words.
bool Mpeg(const CSndfileSource& source)
{
    return (source.Info().format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

}  // namespace

std::unique_ptr<ISoundSource> OpenSoundFile(const std::string& path, std::string& strError, CSourceProblem* problem)
{
    auto source = std::make_unique<CSndfileSource>();
    if (!source->OpenFile(path, strError)) {
        if (problem)
            *problem = source->Problem();
        return nullptr;
    }
    if (!Mpeg(*source))
        return source;
    const CSoundStamp sniffed = source->Stamp();
    source.reset();
    auto mp3 = std::make_unique<CMpg123Source>();
    if (!mp3->OpenFile(path, strError))
        return nullptr;
    // Opened again by its name: a file moved to it in between is not the one libsndfile sniffed.
    if (mp3->Stamp() != sniffed) {
        strError = "it was replaced while it was being opened";
        return nullptr;
    }
    return mp3;
}

std::unique_ptr<ISoundSource> OpenSoundMemory(const std::uint8_t* data, std::size_t size, std::string& strError)
{
    auto source = std::make_unique<CSndfileSource>();
    if (!source->OpenMemory(data, size, strError))
        return nullptr;
    if (!Mpeg(*source))
        return source;
    source.reset();
    auto mp3 = std::make_unique<CMpg123Source>();
    if (mp3->OpenMemory(data, size, strError))
        return mp3;
    return nullptr;
}

}  // namespace quavel
