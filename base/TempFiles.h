// Temporary files a signal must not leave behind. A handler may only make async-signal-safe
// calls, so the paths wait in a fixed table the handler can walk without allocating or locking;
// any thread registers and releases its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quavel {

// Puts path in the table: removed should SIGINT, SIGTERM, SIGHUP or SIGPIPE end the program
// (on Windows Ctrl+C, Ctrl+Break or the console's closing).
// Returns the slot for ReleaseTempFile; -1 when the table is full or the path too long (the file
// then simply is not removed on a signal).
int RegisterTempFile(const char* path);
// Takes the slot's path out of the table: the file has been renamed or removed.
void ReleaseTempFile(int slot);

// Installs the handler that removes the registered files and then ends the program by the same
// signal, so that a shell sees the status it expects (128 + the signal). A signal that is
// ignored (nohup, a background job) stays ignored. Called more than once, installs once.
void RemoveTempFilesOnSignals();

// The folder temporary files go to (os::TempFolder: $TMPDIR, or /tmp when it is unset or empty;
// the system's on Windows). Not checked: a spool that cannot be made there says why.
std::string TempFolder();

// A temporary file in TempFolder() that goes with its owner however the program ends: unnamed
// where the system allows (os::OpenSpool: O_TMPFILE, opened again through /proc/self/fd),
// otherwise named and removed on a signal (on Windows, a console's Ctrl+C or closing) as the
// outputs' temporary files are. It holds at most nBound bytes.
class CTempSpool {
public:
    explicit CTempSpool(std::uint64_t nBound = UINT64_MAX) : m_nBound(nBound) {}
    ~CTempSpool();
    CTempSpool(const CTempSpool&) = delete;
    CTempSpool& operator=(const CTempSpool&) = delete;

    // false, with problem set ("cannot make a temporary file in DIR (why); ..."), when the
    // folder does not take it. prefix begins its name where it has one ("quavel-stdin").
    bool Open(const std::string& prefix, std::string& problem);
    // Appends size bytes. false when the disk takes no more (problem set) or when they would pass
    // the bound (Full(), nothing of them written).
    bool Write(const void* data, std::size_t size, std::string& problem);
    bool Full() const { return m_bFull; }
    std::uint64_t Size() const { return m_nSize; }
    // A path that opens the file again, for reading or writing.
    const std::string& Path() const { return m_strPath; }

private:
    std::uint64_t m_nBound;
    std::uint64_t m_nSize = 0;
    bool m_bFull = false;
    int m_fd = -1;
    std::string m_strPath;
    std::string m_strNamed;  // the name it has in the folder, when it has one
    int m_nSlot = -1;        // its place among the files a signal removes
};

}  // namespace quavel
