/*
 * Builds one-line messages as strings with no newline added, passing file names and messages
 * through printable() but the tool's name as given.
 */
#include "tools/common/said.h"

#include "platform/printable.h"

namespace tool_cli {

std::string said(const char* tool, const std::string& message) { return std::string(tool) + ": " + printable(message); }

std::string said_at(const std::string& file, int line, int column, const std::string& message) {
    return printable(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + printable(message);
}

std::string said_where(const char* tool, const std::string& file, int line, int column, const std::string& message) {
    return line > 0 ? said_at(file, line, column, message) : said(tool, message);
}

}  // namespace tool_cli
