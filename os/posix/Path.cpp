/*
 * On POSIX '/' is the only separator, and UTF-8 text passes to std::filesystem and back byte for
 * byte.
 */
#include "os/Path.h"

namespace quavel::os {

const char* Separators()
{
    return "/";
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // A folder already ending in '/', such as the root, gets no second one; an empty folder gives
    // "/name".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(utf8);
}

std::string Utf8Of(const std::filesystem::path& path)
{
    return path.string();
}

}  // namespace quavel::os
