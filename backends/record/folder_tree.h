#pragma once
// A folder's tree worked on through descriptors, from a folder already open: every name resolved
// from there, links never followed, so that nothing outside what was judged is read or removed.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// What a folder holds, every file by its name under the folder and its size.
struct FolderListing {
    std::map<std::string, uint64_t> files;
    std::set<std::string> folders;
    std::string other;  // the first entry that is neither (a link, a device), if any
};

// A shell's quoting of a path, for a command a message suggests.
std::string quoted(const std::string& path);
// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> names_in(int fd);
int open_folder_at(int at, const std::string& name);
// A record is a few levels deep at most; anything deeper is not one.
void list_tree(int fd, const std::string& prefix, FolderListing& listing, int depth);
// A regular file of a manifest's size at most, read whole; false for anything else.
bool read_small_file(int at, const char* name, std::string& text);
// A rename that never replaces what is at `to`.
int rename_no_replace(int at, const std::string& from, const std::string& to);
// Removes what was judged and nothing else: the files listed, then the folders they were in, each
// only if it is empty by then, every name reached one folder at a time without following a link.
// False if anything was left (something new appeared, or a folder became a link).
bool remove_listed(int parent, const std::string& name, const FolderListing& listing);
// Swaps two names in one step, so that neither is ever missing; EINVAL where the file system cannot.
int exchange_names(int at, const std::string& a, const std::string& b);
// All a folder holds and the folder itself, links removed and never followed.
void remove_tree(int at, const std::string& name, int depth);
// Held by the run that records into the folder, for as long as the folder is open.
bool held_by_a_run(int parent, const std::string& name);
