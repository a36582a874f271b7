// Where an output goes, whichever it is: the hex text, a C header, a preview WAV, a sketch's
// files. A file is written to a temporary file in the target's folder and put in the target's
// place only when complete, so a failed or cancelled save leaves no half-written file and loses
// no file it would have replaced. The temporary file is one the system removes where it can
// (os/File.h: O_TMPFILE, delete-on-close): a program killed outright leaves nothing behind. A named one is removed by the
// signal handler of base/TempFiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace quavel {

class IByteSource;
class COutputGroup;

// Shows the message for an output file that cannot be opened: "GENE01000007 <text> [<path>]".
void ShowFileOpenError(const std::string& path);

// Whether head, the first bytes of a file (32 are enough), starts as a sound file does: RIFF/WAVE,
// RF64, BW64, W64, AIFF or AIFF-C, 8SVX, FLAC, Ogg, MP3 (an ID3 tag or a frame sync), CAF, Sun/NeXT
// .snd either way round, and the rarer kinds libsndfile reads by a magic number (VOC, NIST, AVR,
// PAF, XI, IRCAM, MAT5, PVF).
bool StartsAsSound(const unsigned char* head, std::size_t size);
// Whether path is an existing regular file that starts as a sound file: a text output would
// replace a sound there, most likely by a slip (a batch without its folder). false for anything
// that cannot be read.
bool HoldsSound(const std::string& path);

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();  // abandons an output that was never committed
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    COutputFile(COutputFile&& other) noexcept;

    // false, with the open-failure message shown, when the file cannot be created. reading is
    // the input the text is made from: it is never cut open to be written in place.
    bool OpenFile(const std::string& path, const IByteSource* reading = nullptr);
    // Writes to a stream (standard output); name stands for it in messages.
    void OpenStream(std::ostream& stream, const std::string& name);
    // Whether Commit waits for the file and its folder entry to reach the disk (the default), so
    // that a power cut leaves the old file or the whole new one. Many small files save much
    // faster without.
    void SetSync(bool sync) { m_bSync = sync; }
    // Commit then only completes the file and hands it to group, which puts it in place with the
    // others of its command. A file written where it is (a FIFO, a device, standard output by its
    // name) has no old one to keep: its Commit is the one it always has.
    void CommitWith(COutputGroup* group) { m_pGroup = group; }

    // Says how many bytes the whole output will hold, when that is known beforehand: a new file
    // then takes its room on the disk in one go, cheaper than growing block by block. A hint
    // only: where the room cannot be had now, the writes find out as they would have.
    void Reserve(std::uint64_t totalBytes);
    // false, with a message shown (disk full, or the cause and the path), when the write fails;
    // every later call then fails silently.
    bool Write(const void* data, std::size_t count);
    // Completes the output: the temporary file is put in the target's place.
    bool Commit();
    // Throws the output away: the temporary file is removed, the target is left as it was.
    void Abort();

    std::uint64_t BytesWritten() const { return m_nWritten; }
    // The output as messages name it.
    const std::string& Name() const { return m_strPath; }

private:
    bool OpenInherited(int inherited);
    int Place(int fd);
    int RenameTemp();
    int Complete();
    bool Settle(int err);
    void DropTemp();
    void ShowWriteError(int err);

    std::string m_strPath;     // as the user named it, for messages
    std::string m_strTarget;   // the file the output replaces (links followed)
    std::string m_strTemp;     // the named temporary file; empty for none
    int m_nTempSlot = -1;      // m_strTemp's place among the files a signal removes
    std::ostream* m_pStream = nullptr;
    int m_fd = -1;
    bool m_bFailed = false;
    bool m_bUnnamed = false;   // m_fd is the system's unnamed temporary file, named on Commit
    bool m_bSync = true;
    // A regular file written in place (standard output sent to a file): what it held before,
    // kept when the save fails.
    bool m_bInPlace = false;
    std::uint64_t m_nKeep = 0;
    std::int64_t m_nStart = -1;  // where writing began; -1 when appending
    std::uint64_t m_nWritten = 0;
    std::uint64_t m_nReserved = 0;  // room taken on the disk beforehand
    COutputGroup* m_pGroup = nullptr;

    friend class COutputGroup;
};

// The files of one command that replace what was there only together: a sketch's header and
// program. Each file's Commit completes it (its data on the disk); CommitAll then gives each its
// name. A group that ends without CommitAll throws every file away and leaves every target as it
// was. Only a rename that fails in CommitAll itself, once every file is complete, can leave the
// files before it placed.
class COutputGroup {
public:
    COutputGroup() = default;
    COutputGroup(const COutputGroup&) = delete;
    COutputGroup& operator=(const COutputGroup&) = delete;

    // false, with the failure shown, when a file could not be put in place; the files not yet
    // placed are thrown away.
    bool CommitAll();
    void AbortAll() { m_files.clear(); }

private:
    friend class COutputFile;
    std::vector<COutputFile> m_files;  // completed, waiting for their names
};

}  // namespace quavel
