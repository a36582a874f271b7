// The file name of a path, as the outputs name their source and their temporary files, and
// whether it names a C header.
#pragma once

#include "os/Path.h"

#include <string>

namespace quavel {

// What follows the last separator ('/', and '\' on Windows); the whole path when it has none.
inline std::string BaseName(const std::string& path)
{
    const auto slash = os::LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the file name ends in ".h" after something: the window's file types and the command
// line both take such a file for a C header.
inline bool IsHeaderFileName(const std::string& path)
{
    const std::string name = BaseName(path);
    return name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0;
}

}  // namespace quavel
