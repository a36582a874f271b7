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
    f.sf_readf_float = &::sf_readf_float;
    f.sf_close = &::sf_close;
    f.sf_strerror = &::sf_strerror;
    f.sf_error = &::sf_error;
    f.sf_command = &::sf_command;
    f.mpg123_new = &::mpg123_new;
    f.mpg123_delete = &::mpg123_delete;
    f.mpg123_close = &::mpg123_close;
    f.mpg123_param = &::mpg123_param;
    f.mpg123_replace_reader_handle = &::mpg123_replace_reader_handle;
    f.mpg123_open_handle = &::mpg123_open_handle;
    f.mpg123_getformat = &::mpg123_getformat;
    f.mpg123_format = &::mpg123_format;
    f.mpg123_length = &::mpg123_length;
    f.mpg123_read = &::mpg123_read;
    f.mpg123_current_decoder = &::mpg123_current_decoder;
    f.mpg123_plain_strerror = &::mpg123_plain_strerror;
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
