// quavel-cli's outputs against what POSIX makes happen around them: a real process stopped by a
// signal in the middle of a save, one file named two ways through links, outputs that are no
// regular file, a pipe that stays open, FIFOs as input.
#include "support/CliOutputs.h"
#include "support/CliRun.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quavel::test {
namespace {

using namespace std::string_literals;

const std::string kKeep = "keep";

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// quavel-cli as a process of its own. stdinFd and stdoutFd (-1: the test's own) become its
// standard input and output; hold names the file it makes once it has written the first bytes
// of an output, and waits there to be stopped; tmp is its TMPDIR.
pid_t Start(const std::vector<std::string>& args, const std::string& hold, const std::string& tmp, int stdinFd = -1,
            int stdoutFd = -1, int closeInChild = -1)
{
    std::vector<char*> argv{const_cast<char*>(QUAVEL_CLI)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A signal the test process ignores would stay ignored across exec.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(sig, SIG_DFL);
        if (stdinFd >= 0)
            ::dup2(stdinFd, 0);
        if (stdoutFd >= 0)
            ::dup2(stdoutFd, 1);
        if (closeInChild >= 0)
            ::close(closeInChild);
        if (!hold.empty())
            ::setenv("QUAVEL_TEST_HOLD", hold.c_str(), 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::execv(QUAVEL_CLI, argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for path to appear while pid runs; false when pid ended first or a minute passed.
bool WaitFor(const std::string& path, pid_t pid)
{
    for (int i = 0; i < 6000; ++i) {
        if (std::filesystem::exists(path))
            return true;
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int Finish(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}


// ---- a process stopped in the middle of a save ----

enum class EWork { Single, Batch, Bank, BankToStandardOutput, StandardInput };

struct CStopCase {
    const char* name;
    EWork eWork;
    int nSignal;
};

void PrintTo(const CStopCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoppedSave : public ::testing::TestWithParam<CStopCase> {};

// Whatever stops it, the process leaves its folders as it found them: the old output whole, no
// temporary file beside it, no copy of standard input in TMPDIR. A signal it can catch still ends
// it by that signal, which a shell reports as 128 + the signal.
TEST_P(StoppedSave, LeavesNoTemporaryFileAndTheOldOutputWhole)
{
    const CStopCase& c = GetParam();
    CScratchDir dir, tmp, flags;
    const std::string a = dir.Write("a.wav", MonoWav());
    const std::string b = dir.Write("b.wav", TenSecondStereo());
    const std::string out = dir.Path("out");
    std::filesystem::create_directory(out);
    const std::string old = c.eWork == EWork::Batch ? "out/a.txt" : c.eWork == EWork::Bank ? "out/bank.h" : "out/x.txt";
    dir.Write(old, Bytes(kKeep.begin(), kKeep.end()));
    std::vector<std::string> args;
    switch (c.eWork) {
    case EWork::Single: args = {"convert", b, dir.Path("out/x.txt")}; break;
    case EWork::Batch: args = {"convert", a, b, "-o", out, "-j", "1"}; break;
    case EWork::Bank: args = {"bank", dir.Path("out/bank.h"), a, b}; break;
    // The bank is kept in TMPDIR until it is whole: the old output is the one in out/.
    case EWork::BankToStandardOutput: args = {"bank", "-", a, b}; break;
    case EWork::StandardInput: args = {"convert", "-", dir.Path("out/x.txt")}; break;
    }

    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string ready = flags.Path("ready");
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = Start(args, ready, tmp.Root().string(), pipeFds[0], c.eWork == EWork::BankToStandardOutput ? devNull : -1,
                            pipeFds[1]);
    ::close(devNull);
    ::close(pipeFds[0]);
    if (c.eWork == EWork::StandardInput) {
        const std::string wav = ReadFile(b);
        ASSERT_EQ(::write(pipeFds[1], wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
    }
    ::close(pipeFds[1]);
    ASSERT_TRUE(WaitFor(ready, pid)) << "the save never began";
    ::kill(pid, c.nSignal);
    const int status = Finish(pid);

    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.nSignal);
    EXPECT_EQ(ReadFile(dir.Path(old)), kKeep);
    EXPECT_EQ(Sorted(EntriesOf(out)), std::vector<std::string>{std::filesystem::path(old).filename().string()});
    EXPECT_EQ(Sorted(dir.Entries()), (std::vector<std::string>{"a.wav", "b.wav", "out"}));
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{});
}

std::vector<CStopCase> StopCases()
{
    const std::pair<const char*, EWork> works[] = {
        {"single", EWork::Single}, {"batch", EWork::Batch}, {"bank", EWork::Bank}, {"bank_stdout", EWork::BankToStandardOutput},
        {"stdin", EWork::StandardInput}};
    const std::pair<const char*, int> signals[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"KILL", SIGKILL}};
    static std::vector<std::string> names;
    names.reserve(20);
    std::vector<CStopCase> cases;
    for (const auto& [work, eWork] : works)
        for (const auto& [sig, nSignal] : signals) {
            names.push_back(std::string(work) + "_" + sig);
            cases.push_back({names.back().c_str(), eWork, nSignal});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachSignal, StoppedSave, ::testing::ValuesIn(StopCases()),
                         NameOf<CStopCase>);

// ---- one file named two ways ----

struct CSameCase {
    const char* name;
    std::vector<std::string> args;  // in the scratch folder: "@" stands for its path
    int nCode;
    const char* said;               // what the message holds
};

void PrintTo(const CSameCase& c, std::ostream* os)
{
    *os << c.name;
}

class SameOutput : public ::testing::TestWithParam<CSameCase> {};

// An output the conversion would write twice is refused, also before it exists, also when one
// of the names is a link to the other.
TEST_P(SameOutput, IsRefusedWithoutWritingEither)
{
    const CSameCase& c = GetParam();
    CScratchDir dir;
    dir.Write("a.wav", MonoWav());
    dir.Write("b.wav", MonoWav());
    std::filesystem::create_directory(dir.Path("d"));
    std::filesystem::create_symlink("out.txt", dir.Path("link.txt"));
    std::filesystem::create_symlink("b.txt", dir.Path("d/a.txt"));
    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (const auto at = a.find('@'); at != std::string::npos)
            a.replace(at, 1, dir.Root().string());
        args.push_back(a);
    }
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.Root());
    const CRun r = RunCli(args);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(r.code, c.nCode) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.h")));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SameOutput,
    ::testing::Values(
        CSameCase{"dot_slash", {"convert", "a.wav", "out.txt", "--preview", "./out.txt"}, 2, "--preview needs a file of its own"},
        CSameCase{"absolute", {"convert", "a.wav", "out.txt", "--preview", "@/out.txt"}, 2, "--preview needs a file of its own"},
        CSameCase{"c_array", {"convert", "a.wav", "out.h", "--c-array", "--preview", "./out.h"}, 2, "--preview needs a file of its own"},
        CSameCase{"through_a_folder", {"convert", "a.wav", "d/../out.txt", "--preview", "out.txt"}, 2, "--preview needs a file of its own"},
        CSameCase{"dangling_link", {"convert", "a.wav", "out.txt", "--preview", "link.txt"}, 2, "--preview needs a file of its own"},
        // d/a.txt is a link to d/b.txt: the second would overwrite the first.
        CSameCase{"batch_outputs", {"convert", "a.wav", "b.wav", "-o", "d"}, 1, "is already the output of"}),
    NameOf<CSameCase>);

// ---- outputs that are no regular file ----

struct CStreamCase {
    const char* name;
    const char* target;  // "fifo", or what standard output is named by
    bool bFails;         // the conversion fails once the output is open
};

void PrintTo(const CStreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamOutput : public ::testing::TestWithParam<CStreamCase> {};

// Standard output named as a file is the shell's descriptor: a log opened for appending is
// appended to, and a failed conversion takes nothing of it. A FIFO is written as it is.
TEST_P(StreamOutput, IsWrittenInPlaceAndNeverCut)
{
    const CStreamCase& c = GetParam();
    CScratchDir dir;
    const std::string in = c.bFails ? dir.Write("empty.wav", CWavBuilder().Fmt(1, 8000, 8).Data({}).Build())
                                    : dir.Write("a.wav", MonoWav());
    const std::string log = dir.Write("log.txt", Bytes{'l', 'o', 'g', '\n'});
    const std::string text = c.bFails ? "" : "0x00,0x7f,0x80,0xff,"s + '\0';
    int status = 0;
    if (std::string(c.target) == "fifo") {
        const std::string fifo = dir.Path("fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        std::vector<std::string> withFifo = {"convert", in, fifo, "--exact"};
        if (c.bFails)
            withFifo.insert(withFifo.begin() + 1, "--c-array");
        status = Finish(Start(withFifo, {}, dir.Root().string()));
        std::string got(1024, '\0');
        const ssize_t n = ::read(reader, got.data(), got.size());
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        ::close(reader);
        EXPECT_EQ(got, text);
    } else {
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        std::vector<std::string> toStdout = {"convert", in, c.target, "--exact"};
        if (c.bFails)
            toStdout.insert(toStdout.begin() + 1, "--c-array");
        status = Finish(Start(toStdout, {}, dir.Root().string(), -1, fd));
        ::close(fd);
        EXPECT_EQ(ReadFile(log), "log\n" + text);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.bFails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, StreamOutput,
                         ::testing::Values(CStreamCase{"dev_stdout", "/dev/stdout", false},
                                           CStreamCase{"dev_stdout_failed", "/dev/stdout", true},
                                           CStreamCase{"dev_fd_1", "/dev/fd/1", false},
                                           CStreamCase{"proc_self_fd_1_failed", "/proc/self/fd/1", true},
                                           CStreamCase{"fifo", "fifo", false},
                                           CStreamCase{"fifo_failed", "fifo", true}),
                         NameOf<CStreamCase>);


// Standard input that stays open is judged from its first bytes, not at its end.
TEST(StreamInput, NoSoundOnAPipeThatStaysOpenIsRefusedAtOnce)
{
    CScratchDir dir, tmp;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = Start({"convert", "-", dir.Path("o.txt")}, "", tmp.Root().string(), fds[0], -1, fds[1]);
    ::close(fds[0]);
    const std::string zeros(65536, '\0');
    ASSERT_EQ(::write(fds[1], zeros.data(), zeros.size()), static_cast<ssize_t>(zeros.size()));
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(fds[1]);
    const bool ended = ::waitpid(pid, &status, WNOHANG) == 0 ? false : true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << (ended ? "" : ", still running");
    if (!ended)
        Finish(pid);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{});
}

// A FIFO is read as a stream: its writer may come late (the line says it is awaited, once), and
// what it wrote converts as the file does; info reads it too.
TEST(FifoInput, WaitsForItsWriterOnceAndConvertsAsTheFile)
{
    CScratchDir dir;
    const std::string wav = dir.Write("a.wav", MonoWav()), fifo = dir.Path("f");
    ASSERT_EQ(RunCli({"convert", wav, dir.Path("file.txt")}).code, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", fifo, dir.Path("fifo.txt")}, std::vector<std::string>{"info", fifo}}) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            std::ofstream(fifo, std::ios::binary) << kWav;
        });
        const CRun r = RunCli(args);
        writer.join();
        std::filesystem::remove(fifo);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "quavel-cli: " + fifo + ": waiting for a program to write to this FIFO (Ctrl-C stops)\n");
    }
    EXPECT_EQ(ReadFile(dir.Path("fifo.txt")), ReadFile(dir.Path("file.txt")));
}

// Ctrl-C while a FIFO waits for its writer ends the program by the signal and leaves nothing.
TEST(FifoInput, InterruptedWhileWaitingLeavesNothing)
{
    CScratchDir dir, tmp;
    const std::string fifo = dir.Path("f");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = Start({"convert", fifo, dir.Path("o.txt")}, "", tmp.Root().string());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(pid, SIGINT);
    const int status = Finish(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"f"});
    EXPECT_EQ(tmp.Entries(), std::vector<std::string>{});
}

// What is neither a file nor a stream is refused by name; a bank, which reads each sound more
// than once, takes files only.
TEST(FifoInput, SocketsDevicesAndABanksStreamsAreRefused)
{
    CScratchDir dir;
    const std::string wav = dir.Write("a.wav", MonoWav()), fifo = dir.Path("f"), sock = dir.Path("s");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"convert", sock, dir.Path("o.txt")}, sock + ": is a socket, not a sound file; give a file, a FIFO or - for standard input"},
        {{"info", "/dev/null"}, "/dev/null: is a device, not a sound file; give a file, a FIFO or - for standard input"},
        {{"bank", dir.Path("o.h"), wav, fifo}, "a bank reads its sounds from files: " + fifo + " is no regular file; save it to one first"},
    };
    for (const auto& [args, said] : cases) {
        const CRun r = RunCli(args);
        EXPECT_EQ(r.code, args[0] == "bank" ? 2 : 1) << r.err;
        EXPECT_EQ(r.err.rfind("quavel-cli: " + said + "\n", 0), 0u) << r.err;
    }
    ::close(s);
    EXPECT_EQ(Sorted(dir.Entries()), (std::vector<std::string>{"a.wav", "f", "s"}));
}

}  // namespace
}  // namespace quavel::test
