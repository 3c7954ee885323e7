#pragma once
// Text from a file, a record or a command line made safe for a terminal: the program's and the tools'
// messages pass what they did not write themselves through it.
#include <string>
#include <string_view>

// The text with control characters and bytes that are not UTF-8 shown as \xHH (tab and newline as \t and
// \n), so that nothing a file holds reaches the terminal as a command.
std::string printable(std::string_view text);
