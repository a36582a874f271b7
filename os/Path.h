// Paths as text: UTF-8 everywhere, the separators of the system ('/'; '/' and '\' on Windows).
#pragma once

#include <filesystem>
#include <string>

namespace quavel::os {

// The characters that separate the parts of a path.
const char* Separators();
inline bool IsSeparator(char c)
{
    for (const char* s = Separators(); *s; ++s)
        if (*s == c)
            return true;
    return false;
}
// Where the last separator of path is, or npos.
inline std::size_t LastSeparator(const std::string& path)
{
    return path.find_last_of(Separators());
}

// The folder part of path: "." when it has none, the root ("/", "C:\") kept.
std::string FolderOf(const std::string& path);
// name in folder, with one separator between.
std::string JoinPath(const std::string& folder, const std::string& name);

// A std::filesystem path from UTF-8 text, and back: never through the ANSI code page.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

}  // namespace quavel::os
