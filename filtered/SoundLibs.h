// libsndfile, libmpg123 and libsoxr, loaded the first time the filtered conversion needs them. The exact
// conversion never does, and a program linked against them would pay on every run for their
// start-up and for the memory of the codecs libsndfile brings (some 2 MiB of a run's peak).
#pragma once

#include <mpg123.h>
#include <sndfile.h>
#include <soxr.h>

#include <string>

namespace quavel {

// The functions the pipeline calls, under their own names (libmpg123's header renames some to
// the variants its library exports: mpg123_param2, mpg123_length_64 where off_t is asked for).
struct CSoundLibs {
    decltype(&::sf_open) sf_open = nullptr;
    decltype(&::sf_open_virtual) sf_open_virtual = nullptr;
    decltype(&::sf_readf_float) sf_readf_float = nullptr;
    decltype(&::sf_close) sf_close = nullptr;
    decltype(&::sf_strerror) sf_strerror = nullptr;
    decltype(&::sf_error) sf_error = nullptr;
    decltype(&::sf_command) sf_command = nullptr;
    decltype(&::mpg123_new) mpg123_new = nullptr;
    decltype(&::mpg123_delete) mpg123_delete = nullptr;
    decltype(&::mpg123_close) mpg123_close = nullptr;
    decltype(&::mpg123_param) mpg123_param = nullptr;
    decltype(&::mpg123_replace_reader_handle) mpg123_replace_reader_handle = nullptr;
    decltype(&::mpg123_open_handle) mpg123_open_handle = nullptr;
    decltype(&::mpg123_getformat) mpg123_getformat = nullptr;
    decltype(&::mpg123_format) mpg123_format = nullptr;
    decltype(&::mpg123_length) mpg123_length = nullptr;
    decltype(&::mpg123_read) mpg123_read = nullptr;
    decltype(&::mpg123_current_decoder) mpg123_current_decoder = nullptr;
    decltype(&::mpg123_plain_strerror) mpg123_plain_strerror = nullptr;
    decltype(&::soxr_create) soxr_create = nullptr;
    decltype(&::soxr_process) soxr_process = nullptr;
    decltype(&::soxr_delete) soxr_delete = nullptr;
    decltype(&::soxr_io_spec) soxr_io_spec = nullptr;
    decltype(&::soxr_quality_spec) soxr_quality_spec = nullptr;
    decltype(&::soxr_runtime_spec) soxr_runtime_spec = nullptr;
};

// The libraries, loaded once; nullptr with strError saying which one is missing and how to get it.
const CSoundLibs* LoadSoundLibs(std::string& strError);

// The loaded libraries, where LoadSoundLibs has succeeded.
const CSoundLibs& SoundLibs();

}  // namespace quavel
