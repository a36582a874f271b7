#include "output/SampleFormat.h"

namespace quavel {

const char* SampleFormatName(ESampleFormat format)
{
    switch (format) {
    case ESampleFormat::U8: return "u8";
    case ESampleFormat::S8: return "s8";
    case ESampleFormat::S16: return "s16";
    case ESampleFormat::Ulaw: return "ulaw";
    case ESampleFormat::Ima4: return "ima4";
    }
    return "u8";
}

std::optional<ESampleFormat> SampleFormatFromName(const std::string& name)
{
    for (ESampleFormat f : {ESampleFormat::U8, ESampleFormat::S8, ESampleFormat::S16, ESampleFormat::Ulaw, ESampleFormat::Ima4})
        if (name == SampleFormatName(f))
            return f;
    return std::nullopt;
}

std::uint64_t BytesForSamples(ESampleFormat format, std::uint64_t samples)
{
    switch (format) {
    case ESampleFormat::S16: return 2 * samples;
    case ESampleFormat::Ima4: return samples / 2 + samples % 2;
    default: return samples;
    }
}

}  // namespace quavel
