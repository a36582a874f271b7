// The file name of a path, as the outputs name their source and their temporary files.
#pragma once

#include <string>

namespace quavel {

// What follows the last '/'; the whole path when it has none.
inline std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quavel
