// What the Win32 implementation shares: UTF-8 to UTF-16 at every call (never the ANSI calls),
// the prefix that lets a path pass 259 characters, and the system's errors as errno values.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace quavel::os::win32 {

std::wstring WideOf(const std::string& utf8);
std::string Utf8OfWide(const wchar_t* wide, std::size_t length);
// The wide path for a call: as it is while short; made absolute and given the \\?\ prefix once it
// passes what the calls take without one.
std::wstring PathForCall(const std::string& utf8);
// errno set from GetLastError(); returns -1 for the caller to return.
int FailWithLastError();
int ErrnoOf(DWORD error);

}  // namespace quavel::os::win32
