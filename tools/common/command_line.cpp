/*
 * Gives the tools one wording and one set of exit statuses: 2 for a usage error, 1 for a failure,
 * 0 when the text was written. configure sets up the parser, reworded and unexpected turn a parse
 * error or a leftover argument into a message, and usage_error prints it with the hint. Errors go
 * to standard error, results to standard output.
 */
#include "tools/common/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/printable.h"
#include "base/suggest.h"
#include "tools/common/files.h"

namespace tool_cli {

void configure(CLI::App& app) {
    app.set_help_flag();
    app.allow_extras();
    // CLI11 copies these defaults into an option when it is added, so configure has to run before
    // the tool adds its own.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

CLI::Option* flag(CLI::App& app, const std::string& names, bool& target) {
    return app.add_flag(names, target)->disable_flag_override();
}

std::string reworded(const CLI::ParseError& error, const std::string& needs) {
    const std::string message = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // "force was given a disallowed flag override"
        if (message.find("disallowed flag override") != std::string::npos)
            return "option --" + message.substr(0, message.find(' ')) + " takes no value";
        // "--output: 1 required TEXT missing"
        return "option " + message.substr(0, message.find(':')) + " needs " + needs;
    }
    return message;
}

std::string unexpected(const std::string& arg, const std::vector<std::string>& options,
                       const std::vector<std::string>& commands) {
    const bool option = arg.size() >= 2 && arg[0] == '-';
    if (!option && commands.empty()) return "unexpected argument " + arg;
    // The value is cut off before the search: "--ouput=x" is looked up and reported as "--ouput".
    // A lone "-" is too short to count as an option.
    const std::string name = option ? arg.substr(0, arg.find('=')) : arg;
    const std::string meant = nearest_option(name, option ? options : commands);
    return std::string(option ? "unknown option " : "unknown command ") + name +
           (meant.empty() ? "" : "; did you mean " + meant + "?");
}

int usage_error(const char* tool, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", tool, printable(message).c_str(), tool);
    return 2;
}

int failure(const char* tool, const std::string& message) {
    std::fprintf(stderr, "%s\n", said(tool, message).c_str());
    return 1;
}

int failure_at(const std::string& file, int line, int column, const std::string& message) {
    std::fprintf(stderr, "%s\n", said_at(file, line, column, message).c_str());
    return 1;
}

int print_text(const char* tool, const std::string& text) {
    // Output is buffered, so a full disk may show only at the flush; without it the tool would
    // return 0 for text that was lost.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", tool, std::strerror(errno));
        return 1;
    }
    return 0;
}

int report(const char* tool, const std::string& line) {
    return print_text(tool, std::string(tool) + ": " + printable(line) + "\n");
}

}  // namespace tool_cli
