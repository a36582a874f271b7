/*
 * Runs one invocation of quavel-cli. Dispatch parses the arguments with CLI11 and answers help,
 * version and parse errors itself. It then checks which options go with which command and hands
 * the chosen command its arguments and choices. run first has temporary files removed on signals,
 * then calls Dispatch; after a successful command it flushes standard output once, so a lost
 * listing still fails the run. Delivered checks a flush and reports the write's errno, which is
 * why callers clear errno before they write.
 */
#include "cli/Cli.h"

#include "cli/Commands.h"

#include "base/TempFiles.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <iostream>

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel::cli {
namespace {

// The command the arguments choose, run; what it wrote to out may still sit in a buffer.
int Dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    CArgs a;
    std::vector<std::string> plain, afterDashes;
    Normalise(args, plain, a, afterDashes);
    auto app = MakeParser(a);
    try {
        // The vector overload of CLI11's parse takes the arguments last first, so plain is
        // reversed; what Normalise set apart in afterDashes never reaches the parser and joins the
        // operands afterwards.
        std::vector<std::string> reversed(plain.rbegin(), plain.rend());
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        const auto chosen = app->get_subcommands();
        // Cleared so that Delivered gives the reason of this write and not an older one.
        errno = 0;
        out << (chosen.empty() ? app->help("", CLI::AppFormatMode::All) : chosen.front()->help());
        return Delivered(out, err, "writing the help") ? kExitOk : kExitFailed;
    } catch (const CLI::CallForVersion&) {
        errno = 0;
        out << "quavel-cli " QUAVEL_VERSION "\n";
        return Delivered(out, err, "writing the version") ? kExitOk : kExitFailed;
    } catch (const CLI::ParseError& e) {
        std::string problem = ParseProblem(e);
        // An ExtrasError with no subcommand chosen and a first word that is no option means that
        // word named no command, so "quavel-cli frob" is told "unknown command 'frob' (…)".
        if (app->get_subcommands().empty() && !plain.empty() && plain.front()[0] != '-' &&
            dynamic_cast<const CLI::ExtrasError*>(&e))
            problem = "unknown command '" + plain.front() + "' (info, convert, bank or sketch)";
        return Usage(err, problem);
    }
    const auto chosen = app->get_subcommands();
    if (chosen.empty())
        return Usage(err, "no command given: info, convert, bank or sketch");
    a.strCommand = chosen.front()->get_name();
    a.operands.insert(a.operands.end(), afterDashes.begin(), afterDashes.end());
    // Answered before the option checks and CheckChoices, so capabilities needs no choices.
    if (a.strCommand == "capabilities")
        return Capabilities(a, out, err);
    if (a.strCommand != "convert" && (a.bCArray))
        return Usage(err, "--c-array goes with convert");
    if (a.strCommand == "sketch" && a.bExact)
        return Usage(err, "--exact writes a header without a player, and a sketch plays the filtered conversion's: drop --exact");

    CChoices c;
    if (std::string problem = CheckChoices(a, c); !problem.empty())
        return Usage(err, problem);
    if (a.strCommand == "info")
        return Info(a, c, in, out, err);
    if (a.strCommand == "bank")
        return Bank(a, c, out, err);
    if (a.strCommand == "sketch")
        return Sketch(a, c, in, out, err);
    return Convert(a, c, in, out, err);
}

}  // namespace

bool Delivered(std::ostream& out, std::ostream& err, const std::string& what, const std::string& after)
{
    out.flush();
    if (out)
        return true;
    // Read before anything is written to err, since that write may set errno again.
    const int code = errno;
    err << "quavel-cli: " << what << " to standard output failed"
        << (code != 0 ? std::string(" (") + std::strerror(code) + ")" : std::string()) << after << "\n";
    return false;
}

bool ListingDelivered(std::ostream& out, std::ostream& err)
{
    return Delivered(out, err, "writing the list of files", "; the files themselves are written");
}

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    RemoveTempFilesOnSignals();
    const int code = Dispatch(args, in, out, err);
    if (code != kExitOk)
        return code;  // it has said why, the output's failure too where it wrote any
    // What a command lists (a sketch's files) is flushed here, once. A stream that failed before
    // this flush gives no reason: errno has moved on since.
    errno = 0;
    return ListingDelivered(out, err) ? kExitOk : kExitFailed;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run(args, std::cin, out, err);
}

}  // namespace quavel::cli
