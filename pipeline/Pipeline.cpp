#include "pipeline/Pipeline.h"

#include "wave/Message.h"

// Placeholder until the filtered pipeline lands: every call says it is not there yet.
namespace quavel {

bool ProbeSound(const std::string&, CSoundInfo&, std::string& strError)
{
    strError = "the filtered pipeline is not built yet";
    return false;
}

EExportResult ConvertHq(const std::string&, const CHqOptions&, ISampleSink&, const ExportProgress&)
{
    QuavelMessageBox("the filtered pipeline is not built yet", EMessageIcon::Stop);
    return EExportResult::Refused;
}

bool HqSampleCount(const std::string&, const CHqOptions&, std::uint64_t&, std::string& strError)
{
    strError = "the filtered pipeline is not built yet";
    return false;
}

bool ReadSourceMono(const std::string&, EChannelChoice, const std::function<bool(const float*, std::size_t)>&,
                    std::string& strError)
{
    strError = "the filtered pipeline is not built yet";
    return false;
}

}  // namespace quavel
