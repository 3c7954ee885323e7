#include "backends/record/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "backends/record/folder_tree.h"
#include "backends/record/positioned_io.h"
#include "backends/record/record_manifest.h"
#include "platform/printable.h"

FileFaults file_faults;
SwapSeams swap_seams;

namespace {

// Counts one operation; true if the seam makes this one fail (errno then says why).
bool injected_fault() {
    // fetch_add gives the count before this operation, so the first one is number 1 and a fail_at
    // of 0 never matches. With fail_at 3 only the third operation fails; a later try is number 4
    // and goes through.
    const uint64_t n = file_faults.count.fetch_add(1) + 1;
    if (n != file_faults.fail_at.load()) return false;
    errno = file_faults.error;
    return true;
}

// A close the seam fails is a real close that fails (of a descriptor already closed), so that
// what handles a close the disk refuses is what the faults try.
int close_through_seam(int fd) {
    const bool fault = injected_fault();
    // The real descriptor is released first, so an injected failure leaks nothing. The second
    // close, of -1, then fails, and its errno is replaced by the one the test chose.
    if (fault) ::close(fd);
    const int result = ::close(fault ? -1 : fd);
    if (fault) errno = file_faults.error;
    return result;
}

// Reads errno, so it must be called before any other call that could change it.
std::string failure(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// Cut at a character's start, so that a shortened name is still whole UTF-8 where it was.
std::string cut(const std::string& name, std::size_t bytes) {
    // A longer name has a byte at index `bytes`, so looking at it is in range. For "aé" (61 C3 A9)
    // cut at 2, that byte is A9, a continuation, so the cut steps back to 1 and leaves "a".
    if (name.size() <= bytes) return name;
    while (bytes > 0 && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) --bytes;
    return name.substr(0, bytes);
}

// The longest ending an unfinished folder's name takes: ".unfinished-" PID "." attempt.
constexpr std::size_t unfinished_tail = 12 + 10 + 4;

// The names a record of any version makes at its top.
bool record_named(const std::string& name) {
    for (const char* ours : {"frames", "music.wav", "music.dro", "credits.txt", "credits.png", "brindlex.mp4",
                             readme_file_name, checksums_file_name})
        if (name == ours) return true;
    return false;
}

}  // namespace

// The members take their defaults first, so fd is -1 and the assignment finds nothing to close.
OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // A file still open here is dropped, not finished: it never reaches the folder's list of
        // written files.
        if (fd >= 0) ::close(fd);
        folder = other.folder;
        name = std::move(other.name);
        fd = other.fd;
        size = other.size;
        digest = std::move(other.digest);
        // Only one object may own the descriptor, or the moved-from one would close it again in
        // its destructor.
        other.fd = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (fd >= 0) ::close(fd);
}

bool OutputFile::write(const void* data, std::size_t bytes, std::string& error) {
    // Appends at the highest offset written so far. The digest takes the bytes only after they
    // were written, so a failed write never enters it.
    if (!put(size, data, bytes, error)) return false;
    if (digest) digest->update(data, bytes);
    return true;
}

bool OutputFile::write_at(uint64_t offset, const void* data, std::size_t bytes, std::string& error) {
    // Dropped before the write, and for good: the hash runs front to back and cannot take back
    // bytes it has seen. The file is then listed with an empty digest, and hash_file is the way to
    // get one.
    digest.reset();
    return put(offset, data, bytes, error);
}

std::string OutputFile::path() const { return folder ? folder->path_of(name) : name; }

bool OutputFile::read_at(uint64_t offset, void* data, std::size_t bytes, std::size_t& got, std::string& error) {
    if (read_up_to_at(fd, offset, data, bytes, got)) return true;
    error = failure(path(), "cannot read back");
    return false;
}

bool OutputFile::put(uint64_t offset, const void* data, std::size_t bytes, std::string& error) {
    if (injected_fault() || !write_all_at(fd, offset, data, bytes)) {
        error = failure(folder->path_of(name), "cannot write");
        return false;
    }
    // Only a write past the end makes the file longer: 4 bytes at offset 40 of a 1000-byte file
    // leave 1000, 10 bytes at 995 make 1005.
    size = std::max<uint64_t>(size, offset + bytes);
    return true;
}

bool OutputFile::close(std::string& error) {
    // Given up before the close, whether or not that succeeds, so the destructor cannot close the
    // number again after it has been reused for another file.
    const int f = fd;
    fd = -1;
    // A close can report a write the disk refused late.
    if (close_through_seam(f) != 0) {
        error = failure(folder->path_of(name), "cannot write");
        return false;
    }
    folder->closed(name, size, digest ? digest->hex() : std::string());
    return true;
}

OutputFolder::~OutputFolder() {
    // Must come before the parent is closed, since the removal resolves the folder's name from
    // parent_fd.
    discard();
    if (parent_fd >= 0) ::close(parent_fd);
}

std::string OutputFolder::unfinished_prefix(const std::string& out_name, std::size_t limit) {
    // With a limit of 255 the name is cut to 229 bytes. The 12 of ".unfinished-", up to 10 digits
    // of PID and up to 4 for "." and the attempt then make 255 at most.
    return cut(out_name, limit > unfinished_tail ? limit - unfinished_tail : 1) + ".unfinished-";
}

// Empty, or a record whose record.json lists every file it holds, each at the size it was written.
bool OutputFolder::judge(int fd, const std::string& shown, std::string& error) const {
    FolderListing listing;
    list_tree(fd, "", listing, 0);
    auto refuse = [&](const std::string& why) {
        error = shown + ": not an earlier record (" + why + "), so --overwrite leaves it alone";
        return false;
    };
    if (!listing.other.empty()) return refuse("it holds " + listing.other + ", which no record makes");
    if (listing.files.empty() && listing.folders.empty()) return true;
    std::string manifest;
    if (listing.files.count("record.json") == 0 || !read_small_file(fd, "record.json", manifest)) {
        for (const std::string& name : names_in(fd))
            if (!record_named(name)) return refuse("it holds other files: " + name);
        error = shown +
                ": has no record.json, so it cannot be told from files of your own; if it is a record of "
                "an older brindlex, remove it by hand (rm -r -- " +
                quoted(shown) + ")";
        return false;
    }
    RecordManifest record;
    std::string unread;
    if (!parse_manifest(manifest, record, unread)) {
        error = shown + ": its record.json is not one this brindlex can read (" + unread +
                "); if it is a record of an older brindlex, remove it by hand (rm -r -- " + quoted(shown) + ")";
        return false;
    }
    std::map<std::string, uint64_t> listed;
    for (const ManifestFile& file : record.files) listed[file.name] = file.size;
    for (const auto& [name, size] : listing.files) {
        if (outside_manifest(name)) continue;
        const auto it = listed.find(name);
        if (it == listed.end()) return refuse("it holds other files: " + name);
        if (it->second != size) return refuse(name + " is not as its record.json has it");
    }
    for (const auto& [name, size] : listed)
        if (outside_manifest(name) || listing.files.count(name) == 0) return refuse(name + " is missing");
    for (const std::string& folder : listing.folders) {
        const auto it = listed.lower_bound(folder + "/");
        if (it == listed.end() || it->first.rfind(folder + "/", 0) != 0)
            return refuse("it holds other files: " + folder);
    }
    return true;
}

// With `except` empty, as before this run has a folder, any held one counts. Otherwise the names
// are compared as text: of held folders ending in 100 and 200, the run with 100 skips the other
// and goes on, while the run with 200 finds 100 and stops.
bool OutputFolder::another_run_holds(const std::string& except, std::string& holder) const {
    const std::string prefix = unfinished_prefix(base, name_max);
    for (const std::string& name : names_in(parent_fd))
        if (name.rfind(prefix, 0) == 0 && name != except && held_by_a_run(parent_fd, name)) {
            // Of two runs that start at once, the later name gives way.
            if (!except.empty() && name > except) continue;
            holder = shown_dir + name;
            return true;
        }
    return false;
}

// OUT's folder opened and OUT's own name taken apart; false if it names no folder to make.
bool OutputFolder::locate(const std::string& out_dir, std::string& error) {
    out = out_dir;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    const std::size_t slash = out.rfind('/');
    // "rec/a/" gives parent "rec", base "a" and shown_dir "rec/"; "a" gives ".", "a" and ""; "/a"
    // gives "/", "a" and "/". For "/" alone the base is empty, which is refused below.
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
    base = slash == std::string::npos ? out : out.substr(slash + 1);
    shown_dir = slash == std::string::npos ? "" : parent == "/" ? "/" : parent + "/";
    if (base.empty() || base == "." || base == "..") {
        error = out_dir + ": names no folder to create";
        return false;
    }
    parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0) {
        error = errno == ENOTDIR ? parent + ": not a folder" : parent + ": " + std::strerror(errno);
        return false;
    }
    const long limit = fpathconf(parent_fd, _PC_NAME_MAX);
    // fpathconf gives -1 when there is no limit or it cannot tell; 255 then stands in.
    name_max = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    if (base.size() > name_max) {
        // No system call failed here, so errno is set by hand for failure() to put into words.
        errno = ENAMETOOLONG;
        error = failure(out, "cannot create");
        return false;
    }
    return true;
}

// Something at OUT already: only an earlier record (or an empty folder) may be replaced, and only
// when asked to.
bool OutputFolder::judge_existing(bool overwrite, std::string& error) {
    struct stat st;
    // Looks at a link itself, not its target. When nothing is found `replace` stays false, and
    // commit then renames only to a free name.
    if (fstatat(parent_fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (!overwrite) {
        error = out + ": already exists (--overwrite replaces an earlier record)";
        return false;
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        error = out + ": not an earlier record (" + (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder") +
                "), so --overwrite leaves it alone";
        return false;
    }
    const int fd = open_folder_at(parent_fd, base);
    const bool ours = fd >= 0 && judge(fd, out, error);
    if (fd >= 0) ::close(fd);
    // The close is skipped when the open failed, so errno is still that of the open.
    if (fd < 0) error = failure(out, "cannot read");
    // Decides how commit goes about it: move an old record aside first, or rename straight in.
    replace = ours;
    return ours;
}

// Unfinished folders an interrupted run left are named, never used.
void OutputFolder::tell_of_left_unfinished() const {
    const std::string prefix = unfinished_prefix(base, name_max);
    std::vector<std::string> left;
    for (const std::string& name : names_in(parent_fd))
        if (name.rfind(prefix, 0) == 0) left.push_back(name);
    if (left.empty()) return;
    // Every one by name, so that none is left unknown; a long list is cut.
    constexpr std::size_t most = 8;
    std::string names;
    for (std::size_t i = 0; i < left.size() && i < most; ++i) names += (i > 0 ? ", " : "") + shown_dir + left[i];
    if (left.size() > most) names += " and " + std::to_string(left.size() - most) + " more";
    std::fprintf(stderr,
                 "brindlex: found %s, left by an interrupted run (an unfinished record, or the one it was "
                 "replacing); not used\n",
                 printable(names).c_str());
}

std::string OutputFolder::held_message(const std::string& holder) const {
    return out + ": another run is recording into it (" + holder + "); let it end, or choose another name";
}

// The unfinished folder, made afresh under a name of this run's and held for as long as it runs.
bool OutputFolder::make_unfinished(std::string& error) {
    const std::string stem = unfinished_prefix(base, name_max) + std::to_string(getpid());
    std::string holder;
    for (int attempt = 1;; ++attempt) {
        // mkdir makes the folder itself or fails: a link planted under the name is never followed.
        work_name = attempt == 1 ? stem : stem + "." + std::to_string(attempt);
        work = shown_dir + work_name;
        if (injected_fault()) break;
        if (mkdirat(parent_fd, work_name.c_str(), 0777) == 0) {
            // Set as soon as the folder exists, so that the discard after a failed open or lock
            // removes it.
            owns_work = true;
            dir_fd = open_folder_at(parent_fd, work_name);
            if (dir_fd < 0 || flock(dir_fd, LOCK_EX | LOCK_NB) != 0) break;
            // Looked for only once our own lock is held: of two runs starting together, each locks
            // before it looks, so they cannot both miss the other.
            if (!another_run_holds(work_name, holder)) return true;
            discard();
            error = held_message(holder);
            return false;
        }
        // Only a name already taken is worth another try. The last attempt is 100, which keeps the
        // ending within the 4 bytes unfinished_tail allows for it.
        if (errno != EEXIST || attempt == 100) break;
    }
    // Worded before discard, whose own calls may change errno.
    error = failure(work, "cannot create");
    discard();
    return false;
}

bool OutputFolder::open(const std::string& out_dir, bool overwrite, std::string& error) {
    if (!locate(out_dir, error) || !judge_existing(overwrite, error)) return false;
    std::string holder;
    if (another_run_holds("", holder)) {
        error = held_message(holder);
        return false;
    }
    // Comes after the check for a holder and before our own folder is made, so neither a running
    // record nor this one is reported as left over.
    tell_of_left_unfinished();
    return make_unfinished(error);
}

bool OutputFolder::make_folder(const std::string& name, std::string& error) {
    if (injected_fault() || mkdirat(dir_fd, name.c_str(), 0777) != 0) {
        error = failure(path_of(name), "cannot create");
        return false;
    }
    const int fd = open_folder_at(dir_fd, name);
    if (fd < 0) {
        error = failure(path_of(name), "cannot open");
        return false;
    }
    folder_fds[name] = fd;
    return true;
}

int OutputFolder::folder_for(const std::string& name, std::string& leaf) const {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        leaf = name;
        return dir_fd;
    }
    leaf = name.substr(slash + 1);
    const auto it = folder_fds.find(name.substr(0, slash));
    if (it != folder_fds.end()) return it->second;
    errno = ENOENT;
    return -1;
}

void OutputFolder::close_folders() {
    for (const auto& [name, fd] : folder_fds) ::close(fd);
    folder_fds.clear();
}

bool OutputFolder::create(const std::string& name, OutputFile& file, std::string& error, bool readable) {
    const int mode = readable ? O_RDWR : O_WRONLY;
    std::string leaf;
    const int at = folder_for(name, leaf);
    const int fd = injected_fault() || at < 0
                       ? -1
                       : openat(at, leaf.c_str(), mode | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = failure(path_of(name), "cannot create");
        return false;
    }
    file = OutputFile();
    file.folder = this;
    file.name = name;
    file.fd = fd;
    return true;
}

bool OutputFolder::write_file(const std::string& name, const void* data, std::size_t size, std::string& error) {
    OutputFile file;
    // Stops at the first failure. The destructor then closes the descriptor, and the partial file
    // stays in the unfinished folder until that is discarded.
    return create(name, file, error) && file.write(data, size, error) && file.close(error);
}

bool OutputFolder::hash_file(const std::string& name, uint64_t& size, std::string& sha256, std::string& error) const {
    std::string leaf;
    const int at = folder_for(name, leaf);
    const int fd = at < 0 ? -1 : openat(at, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = failure(path_of(name), "cannot read back");
        return false;
    }
    Sha256 hash;
    std::vector<uint8_t> block(1 << 16);
    size = 0;
    bool ok = true;
    for (ssize_t n; ok && (n = read(fd, block.data(), block.size())) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) hash.update(block.data(), static_cast<std::size_t>(n));
        if (ok) size += static_cast<uint64_t>(n);
    }
    if (!ok) error = failure(path_of(name), "cannot read back");
    ::close(fd);
    sha256 = hash.hex();
    return ok;
}

// Takes the same lock as files(), which hands out a copy, so a file may be closed on one thread
// while another asks for the list.
void OutputFolder::closed(const std::string& name, uint64_t bytes, std::string sha256) {
    const std::lock_guard lock(files_mutex);
    written.push_back({name, bytes, std::move(sha256)});
}

std::vector<WrittenFile> OutputFolder::files() const {
    const std::lock_guard lock(files_mutex);
    return written;
}

// A name for the old record beside OUT while the new one is put in, on a file system that cannot swap
// them in one step: a fresh one of this run's unfinished names, so that a later run names it if this
// one is killed, and one left by an earlier run is never in the way.
bool OutputFolder::move_aside(std::string& aside, std::string& error) {
    std::fprintf(stderr,
                 "brindlex: the file system of %s cannot swap two folders in one step, so %s is missing for a "
                 "moment while it is replaced\n",
                 printable(out).c_str(), printable(out).c_str());
    const std::string stem = unfinished_prefix(base, name_max) + std::to_string(getpid());
    for (int attempt = 2; attempt <= 100; ++attempt) {
        aside = stem + "." + std::to_string(attempt);
        if (aside == work_name) continue;
        if (rename_no_replace(parent_fd, base, aside) == 0) return true;
        if (errno != EEXIST) break;
    }
    if (errno != ENOENT) error = "cannot rename " + out + " aside: " + std::strerror(errno);
    return false;
}

// The new record swapped in for the old one in one step, so that OUT always names a whole record and
// the old one is under this run's unfinished name until it is gone. What came out is judged again (it
// may have changed since the start, or be another folder put in its place), and swapped back if it is
// no record of ours; only then is it removed, file by file as listed.
bool OutputFolder::replace_old(std::string& error) {
    std::string aside = work_name;
    const int swap = swap_seams.refuse_exchange ? (errno = EINVAL, -1) : exchange_names(parent_fd, work_name, base);
    const bool swapped = swap == 0;
    if (!swapped && errno == ENOENT) return rename_no_replace(parent_fd, work_name, base) == 0;
    if (!swapped && errno != EINVAL && errno != ENOSYS) return false;
    if (!swapped && !move_aside(aside, error))
        // Gone meanwhile: nothing to replace.
        return error.empty() && rename_no_replace(parent_fd, work_name, base) == 0;
    if (swap_seams.old_moved) swap_seams.old_moved(parent_fd, aside);
    auto put_back = [&](const std::string& why) {
        const int reason = errno;
        const bool back =
            swapped ? exchange_names(parent_fd, work_name, base) == 0 : rename_no_replace(parent_fd, aside, base) == 0;
        error = why + (back ? "" : "; what was there is now " + shown_dir + aside);
        errno = reason;
        return false;
    };
    const int fd = open_folder_at(parent_fd, aside);
    std::string verdict;
    const bool ours = fd >= 0 && judge(fd, out, verdict);
    FolderListing listing;
    if (ours) list_tree(fd, "", listing, 0);
    if (fd >= 0) ::close(fd);
    if (!ours)
        return put_back(verdict.empty() ? failure(out, "cannot read") : out + " changed while recording: " + verdict);
    if (!swapped && rename_no_replace(parent_fd, work_name, base) != 0)
        return put_back("cannot rename " + work + " to " + out + ": " + std::strerror(errno));
    if (swap_seams.before_removing_old) swap_seams.before_removing_old(parent_fd, aside);
    if (!remove_listed(parent_fd, aside, listing))
        std::fprintf(stderr, "brindlex: %s%s, the record replaced, is left in place: it changed while it was removed\n",
                     printable(shown_dir).c_str(), printable(aside).c_str());
    return true;
}

bool OutputFolder::commit(std::string& error) {
    error.clear();
    bool done = false;
    if (!injected_fault()) {
        done = replace ? replace_old(error) : rename_no_replace(parent_fd, work_name, base) == 0;
        if (!done && errno == EEXIST && error.empty())
            error =
                out + ": made by something else while this run recorded (another run, or by hand); it is left as it is";
    }
    close_folders();
    if (dir_fd >= 0) ::close(dir_fd);
    dir_fd = -1;
    if (!done) {
        if (error.empty()) error = "cannot rename " + work + " to " + out + ": " + std::strerror(errno);
        discard();
        return false;
    }
    owns_work = false;
    return true;
}

void OutputFolder::discard() {
    close_folders();
    if (dir_fd >= 0) ::close(dir_fd);
    dir_fd = -1;
    if (owns_work && parent_fd >= 0) remove_tree(parent_fd, work_name, 0);
    owns_work = false;
}
