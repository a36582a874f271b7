// Other programs a test runs, each as a list of arguments (never a line for a shell to split):
// posix_spawnp on Linux, CreateProcessW on Windows, where under Wine the tools that are Linux
// programs (sox, ffmpeg, gcc and what gcc built) are started on the Linux side.
#pragma once

#include <string>
#include <vector>

namespace quavel::test {

// Where a program's standard streams go: a file's path each, empty for the test's own. strErr
// equal to strOut sends both into that one file.
struct CStreams {
    std::string strIn = {}, strOut = {}, strErr = {};
};

// Starts argv[0] (a path, or a name looked up in PATH) and waits for it. Its exit code; 127 when
// it could not be started, 255 when it did not exit normally.
int Spawn(const std::vector<std::string>& argv, const CStreams& streams);

// Whether a program of this name is found in PATH (under Wine: a Windows one, or a Linux one).
bool FoundInPath(const std::string& name);

// Whether this is a Windows program that Wine runs.
bool UnderWine();

// The file that swallows what is written to it.
const char* NullDevice();

// The folder a test's scratch folders go in: one every program the test runs sees by the same
// path (under Wine /tmp, which a Windows program reaches through the drive Z:).
std::string ScratchRoot();

// Sets an environment variable of this process, or removes it (value null).
void SetEnv(const char* name, const char* value);

}  // namespace quavel::test
