#pragma once
// The lines the tools print on standard error, control characters shown escaped: "TOOL: message", and a
// fault at a place in a file "FILE:LINE:COLUMN: message" as compilers put it, where editors find it.
// The page shows the same lines for a file given to it, without the command line's parser.
#include <string>

namespace tool_cli {

std::string said(const char* tool, const std::string& message);
std::string said_at(const std::string& file, int line, int column, const std::string& message);
// said_at() where the message has a line (above 0), else said().
std::string said_where(const char* tool, const std::string& file, int line, int column, const std::string& message);

}  // namespace tool_cli
