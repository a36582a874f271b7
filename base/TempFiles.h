// Temporary files a signal must not leave behind. A handler may only make async-signal-safe
// calls, so the paths wait in a fixed table the handler can walk without allocating or locking;
// any thread registers and releases its own.
#pragma once

namespace quavel {

// Puts path in the table: removed should SIGINT, SIGTERM, SIGHUP or SIGPIPE end the program.
// Returns the slot for ReleaseTempFile; -1 when the table is full or the path too long (the file
// then simply is not removed on a signal).
int RegisterTempFile(const char* path);
// Takes the slot's path out of the table: the file has been renamed or removed.
void ReleaseTempFile(int slot);

// Installs the handler that removes the registered files and then ends the program by the same
// signal, so that a shell sees the status it expects (128 + the signal). A signal that is
// ignored (nohup, a background job) stays ignored. Called more than once, installs once.
void RemoveTempFilesOnSignals();

}  // namespace quavel
