/*
 * Carries out the sketch command by checking the board, the inputs and the target folder, then
 * writing a header and a small program into that folder. The header comes from Convert or Bank run
 * with derived arguments, and the program's files are written by WriteFiles. All of these outputs
 * join one COutputGroup. Only after all of them succeed does CommitAll settle them; any failure
 * calls AbortAll and removes the folder if this run made it. FolderProblem and FilesProblem run
 * before anything is created, so usage errors leave the disk untouched.
 */
#include "cli/Commands.h"

#include "cli/Explain.h"
#include "output/CName.h"
#include "output/HeaderNames.h"
#include "output/Sketch.h"
#include "output/OutputFile.h"
#include "os/File.h"
#include "os/Path.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>


namespace quavel::cli {
namespace {

namespace fs = std::filesystem;

// The program's files, each complete in group (told on err when one fails).
bool WriteFiles(const std::vector<CSketchFile>& files, const fs::path& dir, COutputGroup& group, std::ostream& err)
{
    // Every message raised during the loop is gathered, so the failing file's report also carries
    // whatever earlier writes said.
    std::vector<CMessage> said;
    const CMessageScope scope([&said](const CMessage& m) { said.push_back(m); });
    for (const CSketchFile& f : files) {
        const fs::path path = dir / os::PathOf(f.strName);
        COutputFile text;
        // Joining the group lets Sketch's CommitAll or AbortAll settle this file together with the
        // header.
        text.CommitWith(&group);
        if (text.OpenFile(os::Utf8Of(path)) && text.Write(f.strText.data(), f.strText.size()) && text.Commit())
            continue;
        text.Abort();
        CExplainContext context;
        context.strOutput = os::Utf8Of(path);
        for (const CMessage& m : said)
            err << "quavel-cli: " << os::Utf8Of(path) << ": " << Explain(m, context) << "\n";
        return false;
    }
    return true;
}

// The usage problem of the files the sketch writes into its folder (the header first): each one
// a file of its own, none an input or the preview, none there as a link, a folder or a device.
std::string FilesProblem(const std::vector<fs::path>& files, const std::vector<std::string>& inputs,
                         const std::string& preview)
{
    // Keys are FileIdentity values, so two spellings of one file, such as "x.h" and "./x.h",
    // collide.
    std::map<std::string, std::string> taken;  // FileIdentity -> what is written or read there
    for (const std::string& input : inputs)
        taken.emplace(FileIdentity(input), "the input " + input);
    for (const fs::path& file : files) {
        const std::string path = os::Utf8Of(file);
        if (const auto it = taken.find(FileIdentity(path)); it != taken.end())
            return path + " is " + it->second + ": the sketch would write over it; choose another folder with -o DIR";
        // Each sketch file is also entered in the map, which catches two sketch files landing on
        // one file and a preview aimed at any of them.
        taken.emplace(FileIdentity(path), "the sketch's own " + os::Utf8Of(file.filename()));
        os::CFileStat st;
        // Not following links means a link sitting at the path is reported as a link; a path that
        // does not exist yet is acceptable.
        if (!os::StatPath(path, st, false) || st.eKind == os::EKind::Regular)
            continue;
        const char* kind = st.eKind == os::EKind::Link     ? "a link"
                           : st.eKind == os::EKind::Folder ? "a folder"
                                                           : "no regular file";
        return path + " is " + kind + " where the sketch writes its " + os::Utf8Of(file.filename()) +
               "; remove it or choose another folder with -o DIR";
    }
    // The preview is matched only against the sketch's own files, never against the inputs.
    if (const auto it = preview.empty() ? taken.end() : taken.find(FileIdentity(preview));
        it != taken.end() && it->second.rfind("the sketch's own ", 0) == 0)
        return "--preview " + preview + " is " + it->second + ": give the preview a name of its own";
    return {};
}

// The usage problem of the sketch's folder: a name the Arduino IDE opens, and no files of the
// user's that the sketch would write over (unless --force).
std::string FolderProblem(const CArgs& a, const std::string& dir, const std::vector<std::string>& inputs)
{
    const std::string folder = os::Utf8Of(os::PathOf(dir).filename());
    if (!SketchFolderName(folder))
        return "the sketch's folder '" + folder + "' is no name the Arduino IDE opens: a letter or digit, then letters, "
               "digits, '_', '-' or '.' (63 at most); choose another with -o DIR";
    std::error_code ec;
    // A folder that does not exist, not even as a dangling link, needs no more checks, because
    // Sketch creates it later.
    if (!fs::exists(fs::symlink_status(os::PathOf(dir), ec)))
        return {};
    // is_directory follows links, so a link to a folder is accepted as the folder.
    if (!fs::is_directory(os::PathOf(dir), ec))
        return dir + " is a file, not a folder for the sketch; choose another with -o DIR";
    if (!a.bForce && !fs::is_empty(dir, ec))
        return "the folder " + dir + " already holds files: a sketch there would replace its own (--force writes it "
               "there all the same)";
    // An input given without a folder part lives in ".", so it is compared as "." against the
    // sketch folder.
    for (const std::string& input : inputs)
        if (FileIdentity(os::PathOf(input).parent_path().empty() ? "." : os::Utf8Of(os::PathOf(input).parent_path())) ==
            FileIdentity(dir))
            return "the input " + input + " is in the sketch's folder " + dir + ": give the sketch a folder of its own";
    return {};
}

}  // namespace

int Sketch(const CArgs& a, const CChoices& c, std::istream& in, std::ostream& out, std::ostream& err)
{
    const std::vector<std::string>& inputs = a.operands;
    if (inputs.empty())
        return Usage(err, "sketch takes one or more INPUT files and --board " + SketchBoardNames());
    if (!SketchBoard(a.strBoard))
        return Usage(err, "sketch writes a program for --board " + SketchBoardNames() +
                              (a.strBoard.empty() ? std::string() : ", not '" + a.strBoard + "'"));
    // "-" anywhere among the inputs is refused, not only when it is the sole input.
    if (std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
        return Usage(err, "a sketch reads its sounds from files, not from standard input");
    // More than one input makes a bank, whose header is named by --name or else "sounds".
    const bool bank = inputs.size() > 1;
    if (!a.strBankName.empty() && !bank)
        return Usage(err, "--name names a bank: it goes with several INPUT files");
    if (!a.strPreview.empty() && bank)
        return Usage(err, "--preview writes one sound: it takes one INPUT");

    std::string dir = a.strOutputDir.empty() ? CNameFromFileName(inputs.front()) : a.strOutputDir;
    // Trailing separators are trimmed so filename() gives the folder's name ("out//" becomes
    // "out"), while a lone "/" is kept.
    while (dir.size() > 1 && os::IsSeparator(dir.back()))
        dir.pop_back();
    if (std::string problem = FolderProblem(a, dir, inputs); !problem.empty())
        return Usage(err, problem);
    const std::string name = bank ? (a.strBankName.empty() ? std::string("sounds") : a.strBankName)
                                  : SketchSoundName(inputs.front());
    // Only a bank's name is checked here, because a single sound's name comes from
    // SketchSoundName.
    if (std::string problem = bank ? HeaderFileProblem(name) : std::string(); !problem.empty())
        return Usage(err, "--name " + name + ": " + problem + "; choose another name with --name");
    const fs::path header = os::PathOf(dir) / os::PathOf(name + ".h");
    const std::string first = bank ? CNamesFromFileNames(inputs).front() : name;
    const std::vector<CSketchFile> program = SketchFiles(a.strBoard, os::Utf8Of(os::PathOf(dir).filename()), name, bank, first);
    // The header goes first so FilesProblem checks it before the program's files.
    std::vector<fs::path> files = {header};
    for (const CSketchFile& f : program)
        files.push_back(os::PathOf(dir) / os::PathOf(f.strName));
    if (std::string problem = FilesProblem(files, inputs, a.strPreview); !problem.empty())
        return Usage(err, problem);

    const fs::path parent = os::PathOf(dir).parent_path();
    std::error_code ec;
    // Only the last level of the folder is ever created, so its parent must already exist.
    if (!parent.empty() && !fs::is_directory(parent, ec))
        return Usage(err, "the sketch's folder '" + dir + "' cannot be made: '" + os::Utf8Of(parent) + "' does not exist");
    // made stays false when the folder was already there, so the cleanup below removes only a
    // folder this run created.
    const bool made = fs::create_directory(os::PathOf(dir), ec);
    if (ec) {
        err << "quavel-cli: " << dir << ": cannot make the sketch's folder (" << ec.message() << ")\n";
        return kExitFailed;
    }

    // The header as convert --c-array or bank writes it, with their checks and messages; it
    // replaces an old one only together with the program's files.
    COutputGroup group;
    // The header is produced by the convert or bank path itself: no output folder, PROGMEM arrays
    // and the sketch's name. A single sound passes its input and then the header path; a bank
    // passes the header path first and then every input.
    CArgs sub = a;
    sub.strOutputDir.clear();
    sub.bProgmem = true;
    sub.strBankName = name;
    sub.operands = bank ? std::vector<std::string>{os::Utf8Of(header)} : std::vector<std::string>{inputs.front(), os::Utf8Of(header)};
    if (bank)
        sub.operands.insert(sub.operands.end(), inputs.begin(), inputs.end());
    else
        sub.arrayName = name;
    CChoices subChoices = c;
    subChoices.bCArray = !bank;
    // Passing the group makes the header's commit wait for the program's files.
    int code = bank ? Bank(sub, subChoices, out, err, &group) : Convert(sub, subChoices, in, out, err, &group);
    // The program's files are written only after the header has succeeded.
    if (code == kExitOk && !WriteFiles(program, dir, group, err))
        code = kExitFailed;
    if (code == kExitOk) {
        std::vector<CMessage> said;
        const CMessageScope scope([&said](const CMessage& m) { said.push_back(m); });
        // Each failure report names its own path, taken from the fault.
        if (!group.CommitAll()) {
            CExplainContext context;
            for (const CMessage& m : said) {
                context.strOutput = m.fault.strPath;
                err << "quavel-cli: " << m.fault.strPath << ": " << Explain(m, context) << "\n";
            }
            code = kExitFailed;
        }
    }
    if (code != kExitOk) {
        // Aborting the whole group keeps the header and the program files from being left behind
        // in part.
        group.AbortAll();
        if (made)
            fs::remove(os::PathOf(dir), ec);  // only once empty: nothing of anyone else's goes
        return code;
    }
    // On success one line lists the folder and then the name of every file written.
    out << dir << ":";
    for (const fs::path& path : files)
        out << " " << os::Utf8Of(path.filename());
    out << "\n";
    return kExitOk;
}

}  // namespace quavel::cli
