#pragma once
// Where the program finds its two data files. The file system is the platform's, not the core's.
#include <cstdio>
#include <string>

// Empty means the current directory, then the shipped data.
extern std::string data_directory;
std::string data_file_path(const char* name);

// Opens a data file for reading if it is a regular file or a link to one. Anything else is not data,
// and a FIFO would block the open or the first read for ever: then null, and `reason` says what the path
// is ("a directory", "a FIFO", ...) or why it did not open.
std::FILE* open_data_file(const std::string& path, std::string& reason);
