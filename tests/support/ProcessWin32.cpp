/*
 * Starts a test's programs on Windows and waits for them. Spawn first sorts the program: a Windows
 * one gets a command line quoted the way the C runtime splits it back and inheritable file
 * handles, then runs through CreateProcessW. Under Wine, a program taken for a Linux one runs
 * through Wine's __wine_unix_spawnvp as a /bin/sh script. That script redirects the streams by the
 * files' Linux names, which come from wine_get_unix_file_name. Wine is recognised by that ntdll
 * export being present.
 */
#include "support/Process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace quavel::test {

namespace {

std::wstring Wide(const std::string& s)
{
    if (s.empty())
        return {};
    // The first call, with no buffer, returns the number of wide characters needed; the second
    // fills the string.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted where it holds a
// blank or a quote, backslashes doubled only before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& arg)
{
    // An empty argument still gets quotes, so "" survives as an argument of its own.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (std::size_t i = 0;; ++i) {
        std::size_t nSlashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++nSlashes;
            ++i;
        }
        if (i == arg.size()) {
            line.append(nSlashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            line.append(nSlashes * 2 + 1, L'\\');
        else
            line.append(nSlashes, L'\\');
        line += arg[i];
    }
    line += L'"';
}

// Wine's own entry points: a Linux program started and waited for, a Windows path's Linux name.
using SpawnUnix = long(__cdecl*)(char* const argv[], int wait);
using UnixName = char*(__cdecl*)(const wchar_t* dosName);

template <typename F>
F WineEntry(const wchar_t* module, const char* name)
{
    const HMODULE h = ::GetModuleHandleW(module);
    // GetModuleHandleW only finds a module that is already loaded and loads nothing. The cast goes
    // through void* to turn the FARPROC into F.
    return h ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(h, name))) : nullptr;
}

}  // namespace

bool UnderWine()
{
    // Only Wine's ntdll exports this name.
    return WineEntry<SpawnUnix>(L"ntdll.dll", "__wine_unix_spawnvp") != nullptr;
}

namespace {

// A program given by path is a Windows one when it starts as one ("MZ"); a name, when PATH holds
// NAME.exe. Under Wine anything else is taken for a Linux program.
bool IsWindowsProgram(const std::string& program)
{
    if (program.find_first_of("/\\") != std::string::npos) {
        const HANDLE h = ::CreateFileW(Wide(program).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        // A file that cannot be opened counts as a Windows program outside Wine, so CreateProcessW
        // fails and Spawn gives 127; under Wine it counts as a Linux program.
        if (h == INVALID_HANDLE_VALUE)
            return !UnderWine();
        char magic[2] = {};
        DWORD nRead = 0;
        const bool bPe = ::ReadFile(h, magic, 2, &nRead, nullptr) && nRead == 2 && magic[0] == 'M' && magic[1] == 'Z';
        ::CloseHandle(h);
        return bPe;
    }
    wchar_t found[MAX_PATH];
    // SearchPathW adds ".exe" to a name that has no extension.
    return ::SearchPathW(nullptr, Wide(program).c_str(), L".exe", MAX_PATH, found, nullptr) != 0 || !UnderWine();
}

std::string LinuxName(const std::string& path)
{
    if (path.empty())
        return path;
    // The Linux side has no NUL device, so NullDevice's name is mapped to /dev/null.
    if (path == NullDevice())
        return "/dev/null";
    const auto convert = WineEntry<UnixName>(L"kernel32.dll", "wine_get_unix_file_name");
    // Wine's converter returns a name the caller frees from the process heap. When it is missing
    // or fails, the path is passed on unchanged.
    char* name = convert ? convert(Wide(path).c_str()) : nullptr;
    if (!name)
        return path;
    std::string s = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return s;
}

// A Linux program under Wine: sh sets its streams up from the files' Linux names and execs it,
// every argument passed through as it is.
int SpawnLinux(const std::vector<std::string>& argv, const CStreams& streams)
{
    // "sh" becomes $0 and the three names become $1..$3; after shift 3, "$@" is argv. An empty
    // name leaves that stream as it is. When err equals out, the same Linux name goes in both
    // places, so the script's comparison chooses 2>&1.
    std::vector<std::string> all = {
        "/bin/sh", "-c",
        "in=$1 out=$2 err=$3; shift 3; "
        "if [ -n \"$in\" ]; then exec <\"$in\"; fi; "
        "if [ -n \"$out\" ]; then exec >\"$out\"; fi; "
        "if [ -n \"$err\" ] && [ \"$err\" = \"$out\" ]; then exec 2>&1; elif [ -n \"$err\" ]; then exec 2>\"$err\"; fi; "
        "exec \"$@\"",
        "sh", LinuxName(streams.strIn), LinuxName(streams.strOut),
        streams.strErr == streams.strOut ? LinuxName(streams.strOut) : LinuxName(streams.strErr)};
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& a : all)
        args.push_back(a.data());
    args.push_back(nullptr);
    // With wait set to 1, the call returns once the program has finished; any status outside
    // 0..255 becomes 255.
    const long status = WineEntry<SpawnUnix>(L"ntdll.dll", "__wine_unix_spawnvp")(args.data(), 1);
    return status >= 0 && status <= 255 ? static_cast<int>(status) : 255;
}

HANDLE OpenStream(const std::string& path, bool bWrite)
{
    // bInheritHandle is TRUE so that CreateProcessW, whose bInheritHandles is TRUE, can hand the
    // handle to the child.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    // Writing uses CREATE_ALWAYS, which truncates. The share flags let other processes read, write
    // or delete the file while it is open.
    return ::CreateFileW(Wide(path).c_str(), bWrite ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                         bWrite ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int Spawn(const std::vector<std::string>& argv, const CStreams& streams)
{
    if (argv.empty())
        return 127;
    if (!IsWindowsProgram(argv[0]))
        return SpawnLinux(argv, streams);

    std::wstring line;
    for (const std::string& a : argv) {
        if (!line.empty())
            line += L' ';
        AppendQuoted(line, Wide(a));
    }
    std::vector<HANDLE> opened;
    // An empty path gives this process's own handle; every file opened here is recorded so it can
    // be closed afterwards.
    const auto stream = [&](const std::string& path, bool bWrite, DWORD own) {
        if (path.empty())
            return ::GetStdHandle(own);
        opened.push_back(OpenStream(path, bWrite));
        return opened.back();
    };
    const HANDLE in = stream(streams.strIn, false, STD_INPUT_HANDLE);
    const HANDLE out = stream(streams.strOut, true, STD_OUTPUT_HANDLE);
    // When err equals out, the one handle serves both streams, so both write into the same file at
    // the same position.
    const HANDLE err = !streams.strErr.empty() && streams.strErr == streams.strOut ? out
                                                                                   : stream(streams.strErr, true, STD_ERROR_HANDLE);
    int code = 127;
    // If any file fails to open, nothing is started and the result stays 127.
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = out;
        si.hStdError = err;
        PROCESS_INFORMATION pi = {};
        // The command-line buffer must be writable because CreateProcessW may change it. With no
        // application name given, the first token of the line names the program to look for.
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            ::WaitForSingleObject(pi.hProcess, INFINITE);
            DWORD dwCode = 255;
            ::GetExitCodeProcess(pi.hProcess, &dwCode);
            // Exit codes above 255, such as exception statuses, become 255.
            code = dwCode <= 255 ? static_cast<int>(dwCode) : 255;
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
    }
    // The handles are closed only after the child has exited.
    for (HANDLE h : opened)
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    return code;
}

bool FoundInPath(const std::string& name)
{
    wchar_t found[MAX_PATH];
    if (::SearchPathW(nullptr, Wide(name).c_str(), L".exe", MAX_PATH, found, nullptr) != 0)
        return true;
    // Under Wine, a program that is not a Windows one is looked for on the Linux side by the
    // shell's command -v.
    return UnderWine() && SpawnLinux({"/bin/sh", "-c", "command -v \"$1\" >/dev/null", "sh", name}, {}) == 0;
}

const char* NullDevice()
{
    return "NUL";
}

std::string ScratchRoot()
{
    // "/tmp" is the Linux /tmp only while the current drive is Z:, which it is when the test runs
    // in a folder of the Linux side (as ctest runs it).
    wchar_t full[MAX_PATH];
    if (UnderWine() && ::GetFullPathNameW(L"/tmp", MAX_PATH, full, nullptr) != 0 && (full[0] == L'Z' || full[0] == L'z'))
        return "/tmp";
    return std::filesystem::temp_directory_path().string();
}

// An empty value removes the variable from the C runtime's environment.
void SetEnv(const char* name, const char* value)
{
    ::_putenv_s(name, value ? value : "");
}

}  // namespace quavel::test
