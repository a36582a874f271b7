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
    if (!function && error.empty())
        error = std::string("its function ") + name + " is missing";
    return function != nullptr;
}

CLoaded Load()
{
    CLoaded l;
    // The sonames of Debian's libsndfile1 and libsoxr0, the versions the headers are from.
    void* sndfile = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!sndfile) {
        l.strError = std::string("libsndfile cannot be loaded (") + ::dlerror() + "); install libsndfile1";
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
    Find(sndfile, "sf_open_fd", f.sf_open_fd, missing);
    Find(sndfile, "sf_readf_float", f.sf_readf_float, missing);
    Find(sndfile, "sf_close", f.sf_close, missing);
    Find(sndfile, "sf_strerror", f.sf_strerror, missing);
    Find(sndfile, "sf_error", f.sf_error, missing);
    Find(sndfile, "sf_command", f.sf_command, missing);
    Find(soxr, "soxr_create", f.soxr_create, missing);
    Find(soxr, "soxr_process", f.soxr_process, missing);
    Find(soxr, "soxr_delete", f.soxr_delete, missing);
    Find(soxr, "soxr_io_spec", f.soxr_io_spec, missing);
    Find(soxr, "soxr_quality_spec", f.soxr_quality_spec, missing);
    Find(soxr, "soxr_runtime_spec", f.soxr_runtime_spec, missing);
    if (!missing.empty())
        l.strError = "libsndfile or libsoxr is too old: " + missing;
    return l;
}

const CLoaded& Loaded()
{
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

const CSoundLibs& SoundLibs()
{
    return Loaded().libs;
}

}  // namespace quavel
