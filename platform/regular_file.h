#pragma once
// Opening a file to read only once it is known to be a regular file: a FIFO would block the open or
// the first read for ever, and a device or a folder is no file's content.
#include <sys/types.h>

#include <string>

// Opens `name` (resolved from the folder `at`, as openat does) without blocking, judges what was opened
// and returns its descriptor, blocking again; a link is followed only with `follow_links`. Otherwise -1,
// and `reason` says what it is ("it is a FIFO, not a regular file") or why it did not open.
int open_regular_file(int at, const char* name, bool follow_links, std::string& reason);

// What a file of this mode is, for messages: "a FIFO", "a directory", "a link", ...
const char* file_kind(mode_t mode);
