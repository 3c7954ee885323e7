#pragma once
// Files as the tools read and write them. In: regular files only, as the demo reads its data. Out: a
// file is replaced whole or not at all, and what stands at the name is kept what it was (a device, a
// link, a mode, an owner).
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tool_files {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};

// A regular file or a link to one, of at most `limit` bytes (`what` says what it should hold); anything
// else is refused without waiting on it, as a FIFO would block for ever. False with one line naming the
// path and the reason.
bool read_regular_file(const std::string& path, std::size_t limit, const char* what, std::string& content, FileId& id,
                       std::string& error);

// What read_regular_file says of a file past its limit, and the page of one given to it.
std::string too_large(const std::string& path, std::size_t limit, const char* what);

// Puts `bytes` at `path`:
//  - a regular file, or a name not taken, gets a new file written by a unique name beside it and renamed
//    over the old one only once whole and on disk, so a failed write leaves the old file as it was; an
//    existing file keeps its mode and, where the user may keep it, its owner;
//  - a device or a FIFO is written into, as a shell's `>` would;
//  - a symbolic link is written through to the file it names, as cp does: the link stays a link. A link
//    to nothing is refused (cp refuses it too) rather than making a file the user may not expect there;
//  - the file `input` is refused (`tool X X` would otherwise destroy X), by any name or link.
// False with one line naming the path and the reason.
bool replace_file(const std::string& path, std::string_view bytes, const FileId* input, std::string& error);

// replace_file in two steps, so that a tool with several outputs writes all of them before it puts any
// in place: prepare_file checks the name and writes the new file whole beside it, put_in_place renames it
// over the old one (or writes into the device). A file prepared and never put in place is removed.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    ~PendingFile();

private:
    friend bool prepare_file(const std::string&, std::string_view, const FileId*, PendingFile&, std::string&);
    friend bool put_in_place(PendingFile&, std::string&);
    void drop();

    std::string shown_, target_, temporary_;
    std::string bytes_;  // for a device or a FIFO, written into at the end
    bool into_ = false;
};
bool prepare_file(const std::string& path, std::string_view bytes, const FileId* input, PendingFile& pending,
                  std::string& error);
bool put_in_place(PendingFile& pending, std::string& error);

// Whether two names are one file: the same file by any name or link, or, where one is not there yet,
// the same name once the links to it are followed. Checked before writing, so that neither write
// replaces the other.
bool same_file(const std::string& a, const std::string& b);

}  // namespace tool_files
