#include "filtered/SoundSource.h"

#include "filtered/SndfileSource.h"

namespace quavel {

// libsndfile decodes every file today; a decoder of its own for a kind of file (MP3 through
// libmpg123, where libsndfile has no MP3) is chosen here, before libsndfile is asked.
std::unique_ptr<ISoundSource> OpenSoundFile(const std::string& path, std::string& strError, CSourceProblem* problem)
{
    auto source = std::make_unique<CSndfileSource>();
    if (source->OpenFile(path, strError))
        return source;
    if (problem)
        *problem = source->Problem();
    return nullptr;
}

std::unique_ptr<ISoundSource> OpenSoundMemory(const std::uint8_t* data, std::size_t size, std::string& strError)
{
    auto source = std::make_unique<CSndfileSource>();
    if (source->OpenMemory(data, size, strError))
        return source;
    return nullptr;
}

}  // namespace quavel
