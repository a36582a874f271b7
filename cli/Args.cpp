/*
 * Builds quavel-cli's command-line parser and tidies the raw words before it sees them. Every
 * subcommand (info, convert, bank, sketch, capabilities) binds its options to one shared CArgs, so
 * whichever subcommand is parsed fills the same fields. The order is fixed: Normalise runs on the
 * raw words first, setting the --c-array, --loudness and --trim-silence fields itself and setting
 * aside everything after "--"; only its remaining words are meant for the parser from MakeParser.
 * A CLI11 ParseError is turned into one line by ParseProblem, and Usage prints that line and gives
 * the usage exit status.
 */
#include "cli/Args.h"

#include "convert/OptionLimits.h"
#include "output/BaseName.h"
#include "output/Budget.h"
#include "output/Sketch.h"

#include <CLI/CLI.hpp>

#include <map>

#ifndef QUAVEL_VERSION
// A build that does not define QUAVEL_VERSION still compiles; the value is joined to "quavel-cli "
// by literal concatenation in set_version_flag below, so it must stay a string literal.
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel::cli {
namespace {

// Printed by Usage after every problem line, so each usage error ends with this pointer to the
// help.
constexpr const char* kMore = "Run 'quavel-cli --help' for more.";

// The synopsis, with the boards a sketch is made for where SKETCH_BOARDS stands.
constexpr const char* kSynopsis =
    "Turns sound into hex byte constants (0x7f,0x80,...) or a C header for firmware: one channel\n"
    "of 8-bit samples at the target rate.\n"
    "\n"
    "  quavel-cli info INPUT [--rate HZ] [--json] [--exact] [--board NAME | --budget BYTES]\n"
    "  quavel-cli convert INPUT OUTPUT.txt [--rate HZ] [--preview PREVIEW.wav] [--force]\n"
    "  quavel-cli convert INPUT OUTPUT.h --c-array [NAME] [--progmem] [--per-line N]\n"
    "  quavel-cli convert INPUT... -o DIR [-j N] [--c-array]\n"
    "  quavel-cli convert INPUT OUTPUT [--channel C] [--dither D] [--sample-format F] ...\n"
    "  quavel-cli convert INPUT.wav OUTPUT.txt --exact [--rate HZ]\n"
    "  quavel-cli bank OUT.h INPUT... [--name BANK] [--progmem] [--exact | the filtered options]\n"
    "  quavel-cli sketch INPUT... --board SKETCH_BOARDS [-o DIR] [--rate HZ] [--sample-format F] ...\n"
    "  quavel-cli capabilities [--json]\n"
    "  quavel-cli --help | --version\n"
    "\n"
    "INPUT '-' reads standard input, OUTPUT '-' writes standard output.\n"
    "By default the conversion is the filtered one: it reads any file libsndfile reads (WAV of any\n"
    "coding, AIFF, FLAC, Ogg, Opus, MP3, ...), filters and resamples it with libsoxr, normalises\n"
    "and dithers. --exact is the exact conversion, the bytes the Quavel window's SAVE writes: a\n"
    "mono 8-bit WAV at the target rate byte for byte, a stereo 16-bit WAV normalised, stepped to\n"
    "the target rate, left channel; anything else is refused.";

// The top-level help's footer; its status 2 is the kExitUsage that Usage returns.
constexpr const char* kFooter =
    "Exit status: 0 done; 1 the work could not be done (the reason on standard error, no output\n"
    "file; in a batch: at least one file failed); 2 a usage error. man quavel-cli says it all.";

// An option's default as the help gives it: "-60", "mix".
std::string DefaultOf(const std::string& option)
{
    // Limits are looked up by the option's name without its dashes, as in "loudness" or
    // "per-line".
    const COptionLimit& limit = OptionLimit(option);
    // A choice option gives its default word as it stands; a numeric one is formatted by
    // LimitText, and one with no default shows as 0 (dflt is optional).
    return limit.eKind == EOptionKind::Choice ? limit.strDefaultChoice : LimitText(limit.dflt.value_or(0));
}

}  // namespace

// Returns kExitUsage so a caller can write return Usage(err, ...); for the problem "unknown option
// '--foo'" it prints "quavel-cli: unknown option '--foo'" followed by kMore.
int Usage(std::ostream& err, const std::string& problem)
{
    err << "quavel-cli: " << problem << "\n" << kMore << "\n";
    return kExitUsage;
}

// --c-array takes its NAME only when it follows as a word that cannot be a file (no '.' or '/'),
// and --trim-silence its level only after '=': both are made plain here, before the parser, so
// that neither ever swallows a file name. Everything after "--" is a file.
void Normalise(const std::vector<std::string>& in, std::vector<std::string>& out, CArgs& a,
               std::vector<std::string>& afterDashes)
{
    // A word consumed as an option's value is skipped by advancing i inside the loop, so it is
    // never pushed to out.
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string& s = in[i];
        // The first "--" ends the scan: it and every later word go only to afterDashes, never to
        // out, so the parser cannot read a later "-x" as an option.
        if (s == "--") {
            afterDashes.assign(in.begin() + static_cast<std::ptrdiff_t>(i) + 1, in.end());
            return;
        }
        if (s == "--c-array") {
            a.bCArray = true;
            // The next word is taken as NAME if it is empty, or if it neither starts with '-' nor
            // holds '.' or '/': "--c-array tune out.h" names the array tune, "--c-array out.h" and
            // "--c-array -v" take no name. At the end of the words no name is taken.
            if (i + 1 < in.size() && (in[i + 1].empty() || (in[i + 1][0] != '-' && in[i + 1].find_first_of("./") == std::string::npos)))
                a.arrayName = in[++i];
        } else if (s.rfind("--c-array=", 0) == 0) {
            a.bCArray = true;
            // "--c-array=" is 10 characters, so this is the text after '='; "--c-array=" alone
            // sets an empty name.
            a.arrayName = s.substr(10);
        } else if (s == "--loudness") {
            // A target is below full scale: a word that follows as a negative number is it, any
            // other is left to be a file.
            double lufs = 0;
            // Only a word longer than one character that starts with '-' and that ParseReal
            // accepts is taken: "--loudness -16" takes -16, while "--loudness -" leaves '-'
            // (standard input) as an operand. A positive number such as 16 is never taken this
            // way.
            const bool target = i + 1 < in.size() && in[i + 1].size() > 1 && in[i + 1][0] == '-' &&
                                ParseReal(in[i + 1], lufs);
            // The bare flag stands for the option's default target, written as DefaultOf gives it.
            a.loudness = target ? in[++i] : DefaultOf("loudness");
        } else if (s.rfind("--loudness=", 0) == 0) {
            // "--loudness=" is 11 characters; the text after '=' is stored as given, with no check
            // here.
            a.loudness = s.substr(11);
        } else if (s == "--trim-silence") {
            // The bare flag never takes the next word, so "--trim-silence in.wav" keeps in.wav as
            // an operand and uses the default level.
            a.trimDb = DefaultOf("trim-silence");
        } else if (s.rfind("--trim-silence=", 0) == 0) {
            // "--trim-silence=" is 15 characters; "--trim-silence=-50" stores "-50".
            a.trimDb = s.substr(15);
        } else {
            // Every other word, options and values alike, keeps its order for the parser.
            out.push_back(s);
        }
    }
}

// The options both commands take: the rate and the pipeline's choices.
namespace {

// The sample formats' names in a list ("u8, s8, ... or ima4"), each with its help words if asked.
std::string FormatNames(const char* comma, const char* last, bool withHelp)
{
    // Names follow the order of the SampleFormats table; Listed joins them with comma between and
    // last before the final one.
    std::vector<std::string> names;
    for (const CSampleFormatInfo& f : SampleFormats())
        names.push_back(withHelp ? std::string(f.pszName) + " (" + f.pszHelp + ")" : std::string(f.pszName));
    return Listed(names, comma, last);
}

// Applied to info, convert, bank and sketch alike; all write into the same CArgs fields.
void AddRateAndPipeline(CLI::App& cmd, CArgs& a)
{
    cmd.add_option("--rate", a.strRate,
                   "target sample rate in Hz: " + Range("rate") + "; with --exact 1 up to the file's own rate, or " + DefaultOf("rate") +
                       " (a mono 8-bit file: only its own)")
        ->type_name("HZ")
        ->default_str(DefaultOf("rate"));
    // --exact and the filtered options are separate flags here; nothing in the parser itself
    // rejects giving both.
    cmd.add_flag("--exact", a.bExact,
                 "the exact conversion, the bytes the window's SAVE writes: a stereo 16-bit or mono 8-bit WAV only");
    const auto* group = "Filtered conversion (the default; none of these goes with --exact)";
    // The filtered conversion is already the default, so this flag only sets bFiltered.
    cmd.add_flag("--hq", a.bFiltered, "the filtered conversion: the default; kept for scripts")->group(group);
    cmd.add_option("--channel", a.strChannel, "which channel: left (channel 1), right, or mix (their average)")
        ->type_name(ChoiceWords("channel", "|", "|"))
        ->default_str(DefaultOf("channel"))
        ->group(group);
    cmd.add_option("--dither", a.strDither, "tpdf (triangular dither) or none (plain rounding)")
        ->type_name(ChoiceWords("dither", "|", "|"))
        ->default_str(DefaultOf("dither"))
        ->group(group);
    cmd.add_flag("--no-normalize", a.bNoNormalize, "keep the level (a peak above full scale is still scaled down)")
        ->group(group);
    // Taken out of the arguments before the parser (Normalise); here for the help.
    cmd.add_option("--trim-silence", a.trimDb, "cut the leading and trailing parts quieter than DB dBFS")
        ->type_name("[=DB]")
        ->default_str(DefaultOf("trim-silence"))
        ->group(group);
    cmd.add_option("--fade", a.strFade, "fade in and out over MS milliseconds")->type_name("MS")->default_str(DefaultOf("fade"))->group(group);
    // Taken out of the arguments before the parser (Normalise); here for the help.
    cmd.add_option("--loudness", a.loudness,
                   "raise or lower the sound to this integrated loudness (ITU-R BS.1770), a look-ahead limiter "
                   "keeping its peaks in range")
        ->type_name("[LUFS]")
        ->default_str(DefaultOf("loudness"))
        ->group(group);
    // No default_str, so the help gives no default for --limit.
    cmd.add_option("--limit", a.strLimit, "raise the sound DB dB over its normalised level, through the limiter")
        ->type_name("DB")
        ->group(group);
    cmd.add_option("--limit-release", a.strRelease, "with --loudness or --limit: how fast the limiter lets go")
        ->type_name("MS")
        ->default_str(DefaultOf("limit-release"))
        ->group(group);
    cmd.add_option("--sample-format", a.strSampleFormat, FormatNames(", ", " or ", true))
        ->type_name(FormatNames("|", "|", false))
        ->default_str(DefaultOf("sample-format"))
        ->group(group);
    // The upper bound in the help text is read from the option limits when the parser is built.
    cmd.add_option("--ima-trellis", a.strImaTrellis,
                   "with --sample-format ima4: the encoder keeps the N likeliest decoder states a sample, 1 to " +
                       LimitText(*OptionLimit("ima-trellis").highest) + "; 0: the older look-ahead search")
        ->type_name("N")
        ->default_str(DefaultOf("ima-trellis"))
        ->group(group);
    cmd.add_option("--loop", a.strLoop,
                   "the C header's loop, in seconds of the sound written (0.25:1.5); wins over the file's own loop")
        ->type_name("START:END")
        ->group(group);
}

// quavel-cli sketch: the header and the program that plays it, in a folder of their own.
void AddSketchCommand(CLI::App& app, CArgs& a)
{
    // SketchWrites supplies the names of what the folder will hold, appended to the description.
    CLI::App* sketch = app.add_subcommand(
        "sketch", "write a folder with the C header (the filtered conversion) and a program that plays it on the board: " +
                      SketchWrites());
    sketch->add_option("INPUT", a.operands, "the sound; several: a bank, the next sound at each press of a button on pin 2")
        ->type_name("INPUT...");
    sketch->add_option("--board", a.strBoard, "the board: " + SketchBoardNames() + " (its budget applies)")
        ->type_name("NAME");
    sketch->add_option("--reserve", a.strReserve, "the flash --board keeps for the program (K = 1024)")->type_name("BYTES");
    sketch->add_option("-o,--output-dir", a.strOutputDir, "the sketch's folder (made; its name is the sketch's)")
        ->type_name("DIR")
        ->default_str("made from the first INPUT's name");
    sketch->add_option("--name", a.strBankName, "with several inputs: the bank's name")->type_name("BANK")->default_str("sounds");
    sketch->add_option("--per-line", a.strPerLine, "values on a line, " + Range("per-line"))->type_name("N")->default_str(DefaultOf("per-line"));
    sketch->add_option("--preview", a.strPreview, "also write a WAV of what the board will play (one INPUT)")->type_name("FILE");
    sketch->add_flag("--force", a.bForce, "write into a folder that already holds files, replacing the sketch's own");
    sketch->add_flag("-v,--verbose", a.bVerbose, "say what was written");
    // Sketch gets the rate and pipeline options; its --board and --reserve are declared above
    // rather than by the budget loop in MakeParser.
    AddRateAndPipeline(*sketch, a);
    sketch->set_help_flag("-h,--help", "show this help");
}

}  // namespace

std::unique_ptr<CLI::App> MakeParser(CArgs& a)
{
    // PutTokens puts the board names, joined by "|", where SKETCH_BOARDS stands in the synopsis.
    auto app = std::make_unique<CLI::App>(PutTokens(kSynopsis, {{"SKETCH_BOARDS", BoardNames("|", "|", true)}}), "quavel-cli");
    app->footer(kFooter);
    // A path such as /tmp/x.wav is an operand on every system, never a Windows-style option; the
    // subcommands made below take the setting from here.
    app->allow_windows_style_options(false);
    app->set_help_flag("-h,--help", "show this help (also after a command: quavel-cli convert --help)");
    app->set_version_flag("--version", "quavel-cli " QUAVEL_VERSION, "show the version");
    // At most one subcommand and none required, so --help and --version work alone.
    app->require_subcommand(0, 1);

    CLI::App* info = app->add_subcommand("info", "show the file's format and what the output will hold");
    info->add_option("INPUT", a.operands, "the sound file ('-': standard input)");
    info->add_flag("--json", a.bJson, "the read-out as a JSON object");
    AddRateAndPipeline(*info, a);

    CLI::App* convert = app->add_subcommand("convert", "write the hex text, or a C header");
    // All words land in operands; telling inputs from the output or a folder is left to the code
    // that reads CArgs.
    convert->add_option("FILES", a.operands, "INPUT OUTPUT, or INPUT... and a folder")->type_name("INPUT... OUTPUT");
    // Taken out of the arguments before the parser (Normalise); here for the help.
    convert->add_option("--c-array", a.arrayName,
                        "write a C header (an OUTPUT ending in .h is one without it): NAME_RATE, NAME_LENGTH and the "
                        "array NAME; without NAME the name is made from OUTPUT.h's name, else from the input's")
        ->type_name("[NAME]");
    convert->add_flag("--progmem", a.bProgmem, "with --c-array: keep the array in flash on AVR (PROGMEM)");
    convert->add_option("--per-line", a.strPerLine, "with --c-array: values on a line, " + Range("per-line"))
        ->type_name("N")
        ->default_str(DefaultOf("per-line"));
    convert->add_option("--preview", a.strPreview, "also write a WAV of what the board will play")->type_name("FILE");
    convert->add_option("-o,--output-dir", a.strOutputDir, "convert every input into DIR (made if missing)")
        ->type_name("DIR");
    convert->add_option("-j,--jobs", a.strJobs, "files converted at the same time")
        ->type_name("N")
        ->default_str("the number of cores");
    // Without --force, an OUTPUT that is a sound file is a usage error, which catches a batch
    // written without -o DIR.
    convert->add_flag("--force", a.bForce, "replace an OUTPUT that is a sound file (without it: a usage error, most often a batch missing -o DIR)");
    convert->add_flag("-v,--verbose", a.bVerbose, "say what was written");
    convert->add_flag("--progress", a.bProgress,
                      "say on standard error how far each conversion has come, a line at each tenth "
                      "(INPUT: 40 % converted)");
    convert->add_flag("--progress-json", a.bProgressJson,
                      "--progress as one JSON object a line, for a program to read ({\"progress\":40,\"file\":\"INPUT\"})");
    convert->add_flag("--no-sync", a.bNoSync,
                      "do not wait for each file to reach the disk (much faster for many small files; a power cut "
                      "may then leave a file empty)");
    AddRateAndPipeline(*convert, a);

    CLI::App* bank = app->add_subcommand(
        "bank", "write one C header with several sounds (as convert converts them) and a table to pick them by number");
    bank->add_option("FILES", a.operands, "the header, then the sounds")->type_name("OUT.h INPUT...");
    bank->add_option("--name", a.strBankName, "the bank's name: BANK_COUNT, BANK_sounds, BANK_begin ...")
        ->type_name("BANK")
        ->default_str("made from OUT.h");
    bank->add_flag("--progmem", a.bProgmem, "keep the arrays in flash on AVR (PROGMEM)");
    bank->add_option("--per-line", a.strPerLine, "values on a line, " + Range("per-line"))->type_name("N")->default_str(DefaultOf("per-line"));
    bank->add_flag("-v,--verbose", a.bVerbose, "say what was written");
    AddRateAndPipeline(*bank, a);

    // The budget group is added to info, convert and bank; only the --budget help differs, info
    // asking whether the sound fits and the other two refusing a larger output.
    for (CLI::App* cmd : {info, convert, bank}) {
        const auto* group = "Flash budget";
        cmd->add_option("--budget", a.strBudget,
                        std::string(cmd == info ? "say whether the sound's data bytes fit this many"
                                                : "refuse an output of more data bytes than this") +
                            " (K = 1024, M = 1048576)")
            ->type_name("BYTES")
            ->group(group);
        std::string boards;
        // Each board appears as its option name and its budget with thousands separators, joined
        // by ", ", computed once when the parser is built.
        for (const CBoard& b : Boards())
            boards += std::string(boards.empty() ? "" : ", ") + b.pszOption + " " + WithThousands(BoardBudget(b));
        cmd->add_option("--board", a.strBoard, "the budget of a board's flash less the program's reserve: " + boards)
            ->type_name("NAME")
            ->group(group);
        cmd->add_option("--reserve", a.strReserve,
                        "the flash --board keeps for the program (K = 1024): by default " + ReserveWords())
            ->type_name("BYTES")
            ->group(group);
    }
    // Each of these subcommands gets its own -h,--help, so "quavel-cli convert --help" shows that
    // command's options.
    for (CLI::App* cmd : {info, convert, bank})
        cmd->set_help_flag("-h,--help", "show this help");
    AddSketchCommand(*app, a);
    CLI::App* capabilities =
        app->add_subcommand("capabilities", "list the boards, sample formats and option limits this build knows");
    capabilities->add_flag("--json", a.bJson, "as one JSON object (its \"version\" says which)");
    capabilities->set_help_flag("-h,--help", "show this help");
    return app;
}

// CLI11's account of a usage error, as one line naming the option and what it takes.
std::string ParseProblem(const CLI::ParseError& e)
{
    const std::string what = e.what();
    // CLI11 names the first unexpected word after ": "; only that word is kept. "...not expected:
    // --foo x" gives "unknown option '--foo'", "x.wav" gives "unexpected argument 'x.wav'", and a
    // lone "-" counts as an argument.
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        // "The following argument was not expected: X" or "... arguments were not expected: X Y"
        const auto colon = what.find(": ");
        std::string first = colon == std::string::npos ? what : what.substr(colon + 2);
        first = first.substr(0, first.find(' '));
        if (!first.empty() && first[0] == '-' && first != "-")
            return "unknown option '" + first + "'";
        return "unexpected argument '" + first + "'";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // The option's name is the text before the first ':' of CLI11's message.
        const std::string option = what.substr(0, what.find(':'));
        // Built once, on the first mismatch; an option missing from the table gets "needs a value"
        // with no description.
        static const std::map<std::string, std::string> kTakes = {
            {"--rate", "a whole number of hertz"}, {"--channel", ChoiceWords("channel")}, {"--dither", ChoiceWords("dither")},
            {"--fade", "milliseconds"}, {"--limit", "a gain in dB"}, {"--limit-release", "milliseconds"},
            {"--sample-format", ChoiceWords("sample-format")}, {"--loop", "START:END in seconds"},
            {"--ima-trellis", "a number of states " + Bounds("ima-trellis")},
            {"--per-line", "a whole number " + Bounds("per-line")}, {"--preview", "a file name"}, {"--output-dir", "a folder"},
            {"--jobs", "a whole number from 1 up"}, {"--budget", "a number of bytes (32256, 32K, 2M)"},
            {"--board", "a board's name"}, {"--name", "a C name"}};
        const auto it = kTakes.find(option);
        return option + " needs a value" + (it == kTakes.end() ? std::string() : ": " + it->second);
    }
    // Every other error keeps CLI11's own text.
    return what;
}

}  // namespace quavel::cli
