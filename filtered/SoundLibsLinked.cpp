// The sound libraries linked into the program, for a build that cannot load them when first
// needed (the WebAssembly module links them statically): the same table, filled at once.
#include "filtered/SoundLibs.h"

namespace quavel {
namespace {

CSoundLibs Linked()
{
    CSoundLibs f;
    f.sf_open = &::sf_open;
    f.sf_open_virtual = &::sf_open_virtual;
    f.sf_open_fd = &::sf_open_fd;
    f.sf_readf_float = &::sf_readf_float;
    f.sf_close = &::sf_close;
    f.sf_strerror = &::sf_strerror;
    f.sf_error = &::sf_error;
    f.sf_command = &::sf_command;
    f.soxr_create = &::soxr_create;
    f.soxr_process = &::soxr_process;
    f.soxr_delete = &::soxr_delete;
    f.soxr_io_spec = &::soxr_io_spec;
    f.soxr_quality_spec = &::soxr_quality_spec;
    f.soxr_runtime_spec = &::soxr_runtime_spec;
    return f;
}

}  // namespace

const CSoundLibs* LoadSoundLibs(std::string&)
{
    return &SoundLibs();
}

const CSoundLibs& SoundLibs()
{
    static const CSoundLibs libs = Linked();
    return libs;
}

}  // namespace quavel
