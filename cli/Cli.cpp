#include "cli/Cli.h"

#include "cli/Commands.h"

#include "base/TempFiles.h"

#include <CLI/CLI.hpp>

#include <iostream>

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel::cli {

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    RemoveTempFilesOnSignals();
    CArgs a;
    std::vector<std::string> plain, afterDashes;
    Normalise(args, plain, a, afterDashes);
    auto app = MakeParser(a);
    try {
        std::vector<std::string> reversed(plain.rbegin(), plain.rend());
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        const auto chosen = app->get_subcommands();
        out << (chosen.empty() ? app->help("", CLI::AppFormatMode::All) : chosen.front()->help());
        return kExitOk;
    } catch (const CLI::CallForVersion&) {
        out << "quavel-cli " QUAVEL_VERSION "\n";
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::string problem = ParseProblem(e);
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

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run(args, std::cin, out, err);
}

}  // namespace quavel::cli
