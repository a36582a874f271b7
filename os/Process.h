// What a program does once for its process, and what it asks of the system about itself: the
// arguments as UTF-8, the standard streams, the temporary folder, what ends it.
#pragma once

#include <string>
#include <vector>

namespace quavel::os {

// Called first by each main: the standard streams made binary (Windows would turn 0x0A into two
// bytes and stop reading at 0x1A), libraries loaded only from the program's own folder and the
// system's, and the arguments (without the program's name) as UTF-8 whatever the code page.
std::vector<std::string> StartProcess(int argc, char** argv);

// The folder temporary files go to: $TMPDIR, or /tmp when it is unset or empty (Windows: the
// system's, TMP or TEMP). Not checked.
std::string TempFolder();
// The setting a user changes to choose another one ("TMPDIR"), for messages.
const char* TempFolderSetting();

// Installs, once, what runs remove when the program is told to end (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE; on Windows Ctrl+C, Ctrl+Break and the console's closing) before it ends as it would
// have. remove may only make calls that are safe there: RemoveNow. A signal that is ignored
// (nohup, a background job) stays ignored.
void OnInterrupt(void (*remove)());
// Removes a file from within remove.
void RemoveNow(const char* path);
// The longest path RemoveNow is given, in bytes with its terminating zero.
constexpr std::size_t kMaxPathBytes = 4096;

// A file-size limit ends in a failed write, told, not in a signal that kills the program.
void IgnoreFileSizeLimit();
// Waits until a signal ends the program (a test's stop in the middle of a save).
[[noreturn]] void WaitForever();

// The C library's stderr sent to the null device, held above the standard descriptors: the notes
// decoders print go nowhere while std::cerr keeps descriptor 2.
void QuietCStderr();

}  // namespace quavel::os
