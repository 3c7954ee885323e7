#pragma once
// Where a record is written. Everything goes into a fresh folder beside OUT, named as unfinished,
// which becomes OUT by one rename when the last file is whole. A folder under OUT's name is thus
// always a finished record, a killed run leaves only the unfinished folder, and a failed one
// nothing at all. Every file is created new (never following or reusing a name), so a link
// planted in the way cannot send a write elsewhere.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/sha256.h"

// Test seam: the fail_at-th file operation of the process (a folder or file created, a write, a
// close, a rename) fails with `error`, as a full disk would. Operations are counted even when
// fail_at is 0, so a test can learn how many a whole record makes.
struct FileFaults {
    std::atomic<uint64_t> fail_at{0};
    std::atomic<uint64_t> count{0};
    int error = ENOSPC;
};
extern FileFaults file_faults;

// What the record holds, for its manifest: names relative to OUT ("frames/000000.png").
struct WrittenFile {
    std::string name;
    uint64_t bytes = 0;
    std::string sha256;  // of what was written, when written front to back in one go; else empty
};

class OutputFolder;

// One file created inside the folder; it counts as written only once close() succeeded.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();

    bool is_open() const { return fd >= 0; }
    bool write(const void* data, std::size_t size, std::string& error);
    // Overwrites bytes already written (a header whose sizes are known only at the end), or
    // writes past the end.
    bool write_at(uint64_t offset, const void* data, std::size_t size, std::string& error);
    // Reads back what was written, for a file created readable; `got` is short only at the end.
    bool read_at(uint64_t offset, void* data, std::size_t size, std::size_t& got, std::string& error);
    uint64_t bytes() const { return size; }
    // Where the file is, for messages.
    std::string path() const;
    bool close(std::string& error);

private:
    friend class OutputFolder;
    bool put(uint64_t offset, const void* data, std::size_t size, std::string& error);

    OutputFolder* folder = nullptr;
    std::string name;
    int fd = -1;
    uint64_t size = 0;
    // Hashed as written, so that a manifest need not read the file back; a rewrite ends that.
    std::unique_ptr<Sha256> digest = std::make_unique<Sha256>();
};

class OutputFolder {
public:
    OutputFolder() = default;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    // An unfinished folder is removed unless it was committed.
    ~OutputFolder();

    // Refuses an existing OUT unless overwrite (and even then anything but an earlier record),
    // says on stderr if an interrupted run left an unfinished folder, and makes the fresh one.
    bool open(const std::string& out, bool overwrite, std::string& error);
    bool make_folder(const std::string& name, std::string& error);
    // A new file; `readable` also lets it be read back while it is written (a video's index move).
    bool create(const std::string& name, OutputFile& file, std::string& error, bool readable = false);
    // A whole file in one go: create, write, close.
    bool write_file(const std::string& name, const void* data, std::size_t size, std::string& error);

    // Every file closed so far, in the order they were closed.
    std::vector<WrittenFile> files() const;
    // The folder becomes OUT; an old record under that name is swapped out and removed.
    bool commit(std::string& error);
    // Removes the unfinished folder and all it holds.
    void discard();

    const std::string& out_path() const { return out; }
    const std::string& unfinished_path() const { return work; }
    // "OUT.unfinished-" : what every unfinished folder of OUT is named from.
    static std::string unfinished_prefix(const std::string& out_name);

private:
    friend class OutputFile;
    std::string path_of(const std::string& name) const { return work + "/" + name; }
    void closed(const std::string& name, uint64_t bytes, std::string sha256);

    std::string out;     // as given, without trailing slashes
    std::string parent;  // the folder OUT is in
    std::string base;    // OUT's own name
    std::string work;    // the unfinished folder
    bool replace = false;
    bool owns_work = false;  // the unfinished folder is ours and not yet OUT
    int dir_fd = -1;
    mutable std::mutex files_mutex;
    std::vector<WrittenFile> written;
};
