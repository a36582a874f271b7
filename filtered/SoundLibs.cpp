/*
 * Loads libsndfile, libmpg123 and libsoxr with dlopen on first use and fills the shared function
 * table from their symbols. Load runs once, inside Loaded's function-local static, so every later
 * call gets the same outcome, success or failure. A library that will not open ends the load at
 * once with an error naming the package. A missing function does not stop the other lookups, but
 * the first missing name becomes the error. LoadSoundLibs reports that error, while SoundLibs
 * hands back the table without checking it.
 */
#include "filtered/SoundLibs.h"

#include <dlfcn.h>

namespace quavel {
namespace {

struct CLoaded {
    CSoundLibs libs;
    std::string strError;  // empty when every function was found
};

template <typename F>
bool Find(void* library, const char* name, F& function, std::string& error)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    // Only the first missing name is kept, so later lookups still fill their slots and the message
    // names the first gap.
    if (!function && error.empty())
        error = std::string("its function ") + name + " is missing";
    return function != nullptr;
}

// A function's exported name as the header spells it after its renaming.
#define QUAVEL_EXPORTED_NAME(function) QUAVEL_NAME_TEXT(function)
// Two levels so that the argument is macro-expanded before # makes it text: where mpg123.h renames
// mpg123_param to mpg123_param2, the string looked up is "mpg123_param2".
#define QUAVEL_NAME_TEXT(function) #function

CLoaded Load()
{
    CLoaded l;
    // The sonames of Debian's libsndfile1, libmpg123-0 and libsoxr0, the versions the headers are from.
    void* sndfile = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    // A failed open returns with every function pointer still null, and the later libraries are
    // not tried.
    if (!sndfile) {
        l.strError = std::string("libsndfile cannot be loaded (") + ::dlerror() + "); install libsndfile1";
        return l;
    }
    void* mpg123 = ::dlopen("libmpg123.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!mpg123) {
        l.strError = std::string("libmpg123 cannot be loaded (") + ::dlerror() + "); install libmpg123-0";
        return l;
    }
    void* soxr = ::dlopen("libsoxr.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!soxr) {
        l.strError = std::string("libsoxr cannot be loaded (") + ::dlerror() + "); install libsoxr0";
        return l;
    }
    CSoundLibs& f = l.libs;
    std::string missing;
    Find(sndfile, "sf_open", f.sf_open, missing);
    Find(sndfile, "sf_open_virtual", f.sf_open_virtual, missing);
    Find(sndfile, "sf_readf_float", f.sf_readf_float, missing);
    Find(sndfile, "sf_close", f.sf_close, missing);
    Find(sndfile, "sf_strerror", f.sf_strerror, missing);
    Find(sndfile, "sf_error", f.sf_error, missing);
    Find(sndfile, "sf_command", f.sf_command, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_new), f.mpg123_new, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_delete), f.mpg123_delete, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_close), f.mpg123_close, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_param), f.mpg123_param, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_replace_reader_handle), f.mpg123_replace_reader_handle, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_open_handle), f.mpg123_open_handle, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_getformat), f.mpg123_getformat, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_format), f.mpg123_format, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_length), f.mpg123_length, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_read), f.mpg123_read, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_current_decoder), f.mpg123_current_decoder, missing);
    Find(mpg123, QUAVEL_EXPORTED_NAME(mpg123_plain_strerror), f.mpg123_plain_strerror, missing);
    Find(soxr, "soxr_create", f.soxr_create, missing);
    Find(soxr, "soxr_process", f.soxr_process, missing);
    Find(soxr, "soxr_delete", f.soxr_delete, missing);
    Find(soxr, "soxr_io_spec", f.soxr_io_spec, missing);
    Find(soxr, "soxr_quality_spec", f.soxr_quality_spec, missing);
    Find(soxr, "soxr_runtime_spec", f.soxr_runtime_spec, missing);
    if (!missing.empty())
        l.strError = "libsndfile, libmpg123 or libsoxr is too old: " + missing;
    return l;
}

const CLoaded& Loaded()
{
    // Initialised once, thread-safely as a function-local static; a failure is kept too, so a
    // missing library is never retried.
    static const CLoaded loaded = Load();
    return loaded;
}

}  // namespace

const CSoundLibs* LoadSoundLibs(std::string& strError)
{
    const CLoaded& l = Loaded();
    if (!l.strError.empty()) {
        strError = l.strError;
        return nullptr;
    }
    return &l.libs;
}

// No error check: before a successful LoadSoundLibs the table may hold null pointers.
const CSoundLibs& SoundLibs()
{
    return Loaded().libs;
}

}  // namespace quavel
