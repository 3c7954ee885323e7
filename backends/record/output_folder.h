#pragma once
// Where a record is written. Everything goes into a fresh folder beside OUT, named as unfinished,
// which becomes OUT by one rename when the last file is whole. A folder under OUT's name is thus
// always a finished record, a killed run leaves only the unfinished folder, and a failed one
// nothing at all. Every file is created new (never following or reusing a name), so a link
// planted in the way cannot send a write elsewhere. Only an empty folder, or a record whose
// record.json lists exactly what it holds, is ever replaced, and it is judged again as it goes.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "backends/record/folder_tree.h"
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

// Test seams for --overwrite's last steps, which a race or a kill would reach only by chance: calls
// once the old record has left OUT, and once it is judged again and about to be removed (given OUT's
// folder and the old record's name there), and the one-step swap refused as a file system without
// it refuses it.
struct SwapSeams {
    std::function<void(int parent_fd, const std::string& old_name)> old_moved;
    std::function<void(int parent_fd, const std::string& old_name)> before_removing_old;
    bool refuse_exchange = false;
};
extern SwapSeams swap_seams;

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

    // Refuses an existing OUT unless overwrite (and even then anything but an empty folder or an
    // earlier record), and an OUT another run is recording into; says on stderr if an interrupted
    // run left an unfinished folder, and makes the fresh one. OUT's folder must exist.
    bool open(const std::string& out, bool overwrite, std::string& error);
    bool make_folder(const std::string& name, std::string& error);
    // A new file; `readable` also lets it be read back while it is written (a video's index move).
    bool create(const std::string& name, OutputFile& file, std::string& error, bool readable = false);
    // A whole file in one go: create, write, close.
    bool write_file(const std::string& name, const void* data, std::size_t size, std::string& error);
    // A file of the folder read back whole, for its size and digest.
    bool hash_file(const std::string& name, uint64_t& size, std::string& sha256, std::string& error) const;

    // Every file closed so far, in the order they were closed.
    std::vector<WrittenFile> files() const;
    // The folder becomes OUT. An earlier record there is swapped out in one step and judged again
    // (swapped back if it is no longer one), and then removed file by file, as listed.
    bool commit(std::string& error);
    // Removes the unfinished folder and all it holds.
    void discard();

    // The unfinished folder is made and not yet OUT nor discarded.
    bool is_open() const { return owns_work; }
    const std::string& out_path() const { return out; }
    const std::string& unfinished_path() const { return work; }
    // "OUT.unfinished-" : what every unfinished folder of OUT is named from. A long name is cut so
    // that the unfinished folder's own name stays within name_max.
    static std::string unfinished_prefix(const std::string& out_name, std::size_t name_max = 255);

private:
    friend class OutputFile;
    std::string path_of(const std::string& name) const { return work + "/" + name; }
    void closed(const std::string& name, uint64_t bytes, std::string sha256);
    bool judge(int fd, const std::string& shown, std::string& error) const;
    bool locate(const std::string& out_dir, std::string& error);
    bool judge_existing(bool overwrite, std::string& error);
    void tell_of_left_unfinished() const;
    std::string held_message(const std::string& holder) const;
    bool make_unfinished(std::string& error);
    bool another_run_holds(const std::string& except, std::string& holder) const;
    bool move_aside(std::string& aside, std::string& error);
    bool replace_old(std::string& error);

    std::string out;        // as given, without trailing slashes
    std::string shown_dir;  // OUT's folder as messages give it: "" or "dir/"
    std::string base;       // OUT's own name
    std::string work_name;  // the unfinished folder's, in OUT's folder
    std::string work;       // the unfinished folder, as messages give it
    std::size_t name_max = 255;
    bool replace = false;
    bool owns_work = false;  // the unfinished folder is ours and not yet OUT
    int parent_fd = -1;      // OUT's folder: every name is resolved from it, however long the path
    int dir_fd = -1;         // the unfinished folder, locked while this run records into it
    // Its subfolders as made, by name: a file in one is made from the folder itself, so that the name
    // swapped for a link meanwhile leads nowhere else.
    std::map<std::string, int> folder_fds;
    int folder_for(const std::string& name, std::string& leaf) const;
    void close_folders();
    mutable std::mutex files_mutex;
    std::vector<WrittenFile> written;
};
