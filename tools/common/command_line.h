#pragma once
// The tools' command lines, parsed by CLI11 as the program's is and answered in the same words: one
// line saying what is wrong, the hint to --help under it, exit status 2.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tools/common/said.h"

namespace tool_cli {

// Our own help and version flags; unknown arguments come back to us for a message that can suggest what
// was meant; an option given twice takes its last value.
void configure(CLI::App& app);

// A flag that takes no value: "--force=3" is refused rather than taken for true.
CLI::Option* flag(CLI::App& app, const std::string& names, bool& target);

// CLI11's own error said as ours; `needs` says what the options that take a value want ("a file name").
std::string reworded(const CLI::ParseError& error, const std::string& needs = "a value");

// An argument nothing took: an option, or (where `commands` are known) a command, with the nearest
// known name when it is a slip away.
std::string unexpected(const std::string& arg, const std::vector<std::string>& options,
                       const std::vector<std::string>& commands = {});

// "TOOL: message" and the hint on standard error, control characters shown escaped; returns 2.
int usage_error(const char* tool, const std::string& message);
// said() on standard error; returns 1.
int failure(const char* tool, const std::string& message);
// said_at() on standard error; returns 1.
int failure_at(const std::string& file, int line, int column, const std::string& message);
// The help or the version on standard output, as it is; 1 with a message when it cannot be written.
int print_text(const char* tool, const std::string& text);
// "TOOL: line" on standard output, escaped: what a run wrote.
int report(const char* tool, const std::string& line);

}  // namespace tool_cli
