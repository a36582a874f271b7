// The commands of quavel-cli, over the conversion layer (convert/).
#pragma once

#include "base/TempFiles.h"
#include "cli/Args.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

namespace quavel {
class COutputGroup;
}

namespace quavel::cli {

int Info(const CArgs& a, const CChoices& c, std::istream& in, std::ostream& out, std::ostream& err);
// With group, the files they write wait for the group's CommitAll (a sketch's other files).
int Convert(const CArgs& a, const CChoices& c, std::istream& in, std::ostream& out, std::ostream& err,
            COutputGroup* group = nullptr);
int Bank(const CArgs& a, const CChoices& c, std::ostream& out, std::ostream& err, COutputGroup* group = nullptr);
// A folder ready for the board's IDE or avr-gcc: the header (as convert --c-array or bank writes
// it) and the program that plays it (output/Sketch.h).
int Sketch(const CArgs& a, const CChoices& c, std::istream& in, std::ostream& out, std::ostream& err);
// The boards, sample formats and option limits the core's tables hold, as text or (--json) as
// the JSON object the page reads.
int Capabilities(const CArgs& a, std::ostream& out, std::ostream& err);

// Whether two paths name one file, also one that does not exist yet: links and other spellings
// count ("out.txt", "./out.txt", "$PWD/out.txt").
bool SameFile(const std::string& a, const std::string& b);
// A key that two paths share when they name one file.
std::string FileIdentity(const std::string& path);

// Flushes what was written to out: a full disk or a closed standard output shows only here, and
// the command has then not done its work. False when it failed, told on err as "quavel-cli: WHAT
// to standard output failed (the reason)AFTER". The caller clears errno before it writes, so that
// the reason given is the write's.
bool Delivered(std::ostream& out, std::ostream& err, const std::string& what, const std::string& after = {});

// The same for the list of files a command wrote, which are there even when the list is lost.
bool ListingDelivered(std::ostream& out, std::ostream& err);

// The name a message gives a file.
std::string Shown(const std::string& path);

// The target rate the choices ask of an opened conversion, or why the source does not allow it
// (a failure of this file, not a usage error: another file may take the rate).
std::string TargetRate(const IConversion& conversion, const CChoices& c, std::int32_t& rate);

// The most of a stream (standard input, a FIFO) that is kept: the largest WAV, 4 GiB, and room
// for its headers. QUAVEL_TEST_SPOOL_BOUND, a number of bytes, sets a smaller one for the tests.
std::uint64_t StreamBound();

// A stream as a file of its own while the work lasts: both conversions read their input more than
// once. Standard input ("-") and a FIFO are kept in a CTempSpool, at most StreamBound() bytes,
// and refused from their first bytes when these are no sound's; a regular file is read where it
// is; a socket or a device is refused.
class CSpooledInput {
public:
    CSpooledInput() : m_spool(StreamBound()) {}
    // The path to read, or empty with problem set. waiting is called once, before the wait, when
    // a FIFO has no writer yet.
    std::string Take(const std::string& path, std::istream& in, std::string& problem,
                     const std::function<void()>& waiting = {});

private:
    CTempSpool m_spool;
};

// What Take calls for a FIFO: a line on err that input waits for a writer, under lock when several
// conversions share err.
std::function<void()> SayWaiting(const std::string& input, std::ostream& err, std::mutex* lock = nullptr);

}  // namespace quavel::cli
