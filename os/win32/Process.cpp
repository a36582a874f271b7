#include "os/Process.h"
#include "os/win32/Wide.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace quavel::os {
namespace {

void (*g_pfnRemove)() = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (g_pfnRemove)
            g_pfnRemove();
        break;
    default: break;
    }
    // The next handler, the system's, ends the program as it would have.
    return FALSE;
}

}  // namespace

std::vector<std::string> StartProcess(int argc, char** argv)
{
    // The sound libraries and anything they load come from the program's folder or the system's,
    // never from the current folder or PATH.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    ::SetDllDirectoryW(L"");
    // Text mode would turn every 0x0A written into 0x0D 0x0A and end reading at the first 0x1A.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // argv is in the ANSI code page, which cannot hold every name: the wide command line can.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (!wide) {
        args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
        return args;
    }
    for (int i = 1; i < count; ++i)
        args.push_back(win32::Utf8OfWide(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return args;
}

std::string TempFolder()
{
    wchar_t folder[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, folder);
    if (n == 0 || n > MAX_PATH + 1)
        return ".";
    std::string utf8 = win32::Utf8OfWide(folder, n);
    // "C:\Temp\" less its last separator, as TMPDIR is written; "C:\" stays a root.
    if (utf8.size() > 3 && (utf8.back() == '\\' || utf8.back() == '/'))
        utf8.pop_back();
    return utf8;
}

const char* TempFolderSetting()
{
    return "TMP";
}

void OnInterrupt(void (*remove)())
{
    static const bool installed = [remove] {
        g_pfnRemove = remove;
        return ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    }();
    (void)installed;
}

void RemoveNow(const char* path)
{
    // The console's handler runs on a thread of its own: the conversion may allocate.
    ::DeleteFileW(win32::PathForCall(path).c_str());
}

void IgnoreFileSizeLimit()
{
    // No signal stands for a file-size limit on Windows: a write that fails says so.
}

void WaitForever()
{
    for (;;)
        ::Sleep(INFINITE);
}

void QuietCStderr()
{
    // msvcrt's stderr cannot be pointed elsewhere without moving descriptor 2, which std::cerr
    // writes through: the decoders' notes stay on standard error.
}

}  // namespace quavel::os
