#pragma once
// Where the program finds its two data files. The file system is the platform's, not the core's.
#include <string>

// Empty means the current directory, then the shipped data.
extern std::string data_directory;
std::string data_file_path(const char* name);
