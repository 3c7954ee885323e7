#include "backends/record/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "backends/record/positioned_io.h"

FileFaults file_faults;

namespace fs = std::filesystem;

namespace {

// Counts one operation; true if the seam makes this one fail (errno then says why).
bool injected_fault() {
    const uint64_t n = file_faults.count.fetch_add(1) + 1;
    if (n != file_faults.fail_at.load()) return false;
    errno = file_faults.error;
    return true;
}

std::string failure(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// An earlier record, or an empty folder: anything else under OUT is not ours to replace.
bool looks_like_record(const std::string& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return false;
    if (it == fs::directory_iterator()) return true;
    for (const char* name :
         {"frames", "music.wav", "music.dro", "credits.txt", "credits.png", "brindlex.mp4", "record.json"})
        if (fs::exists(fs::symlink_status(fs::path(path) / name, ec))) return true;
    return false;
}

bool rename_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: the check and the rename are then two steps.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// OUT replaced by the new record. One step swaps the two, so OUT never holds a mix of them;
// without that, the old one is moved aside first.
bool swap_in(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        fs::remove_all(from, ec);  // now the old record
        return true;
    }
    if (errno == ENOENT) return rename_no_replace(from, to);
    if (errno != EINVAL && errno != ENOSYS) return false;
    const std::string aside = from + ".old";
    if (std::rename(to.c_str(), aside.c_str()) != 0) return false;
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        const int reason = errno;
        std::rename(aside.c_str(), to.c_str());
        errno = reason;
        return false;
    }
    fs::remove_all(aside, ec);
    return true;
}

void note_unfinished(const std::string& parent, const std::string& shown_dir, const std::string& prefix) {
    std::error_code ec;
    std::string first;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        if (count++ == 0) first = name;
    }
    if (count == 0) return;
    const std::string more = count > 1 ? " (and " + std::to_string(count - 1) + " more)" : "";
    std::fprintf(stderr, "brindlex: found %s%s, an unfinished record an interrupted run left; it is not used\n",
                 (shown_dir + first).c_str(), more.c_str());
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        folder = other.folder;
        name = std::move(other.name);
        fd = other.fd;
        size = other.size;
        digest = std::move(other.digest);
        other.fd = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (fd >= 0) ::close(fd);
}

bool OutputFile::write(const void* data, std::size_t bytes, std::string& error) {
    if (!put(size, data, bytes, error)) return false;
    if (digest) digest->update(data, bytes);
    return true;
}

bool OutputFile::write_at(uint64_t offset, const void* data, std::size_t bytes, std::string& error) {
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
    size = std::max<uint64_t>(size, offset + bytes);
    return true;
}

bool OutputFile::close(std::string& error) {
    const int f = fd;
    fd = -1;
    // A close can report a write the disk refused late.
    const bool failed = injected_fault() ? (::close(f), true) : ::close(f) != 0;
    if (failed) {
        error = failure(folder->path_of(name), "cannot write");
        return false;
    }
    folder->closed(name, size, digest ? digest->hex() : std::string());
    return true;
}

OutputFolder::~OutputFolder() { discard(); }

std::string OutputFolder::unfinished_prefix(const std::string& out_name) { return out_name + ".unfinished-"; }

bool OutputFolder::open(const std::string& out_dir, bool overwrite, std::string& error) {
    out = out_dir;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    const std::size_t slash = out.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
    base = slash == std::string::npos ? out : out.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        error = out_dir + ": names no folder to create";
        return false;
    }

    struct stat st;
    if (stat(parent.c_str(), &st) != 0) {
        error = parent + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = parent + ": not a folder";
        return false;
    }
    if (lstat(out.c_str(), &st) == 0) {
        if (!overwrite) {
            error = out + ": already exists (--overwrite replaces an earlier record)";
            return false;
        }
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || !looks_like_record(out)) {
            error = out + ": not an earlier record (" +
                    (S_ISLNK(st.st_mode)    ? "a symbolic link"
                     : !S_ISDIR(st.st_mode) ? "not a folder"
                                            : "it holds other files") +
                    "), so --overwrite leaves it alone";
            return false;
        }
        replace = true;
    }

    const std::string prefix = unfinished_prefix(base);
    const std::string dir = slash == std::string::npos ? "" : parent == "/" ? "/" : parent + "/";
    note_unfinished(parent, dir, prefix);
    const std::string stem = dir + prefix + std::to_string(getpid());
    for (int attempt = 1;; ++attempt) {
        // mkdir makes the folder itself or fails: a link planted under the name is never followed.
        work = attempt == 1 ? stem : stem + "." + std::to_string(attempt);
        if (injected_fault()) break;
        if (mkdir(work.c_str(), 0777) == 0) {
            owns_work = true;
            dir_fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dir_fd >= 0) return true;
            break;
        }
        if (errno != EEXIST || attempt == 100) break;
    }
    error = failure(work, "cannot create");
    discard();
    return false;
}

bool OutputFolder::make_folder(const std::string& name, std::string& error) {
    if (injected_fault() || mkdirat(dir_fd, name.c_str(), 0777) != 0) {
        error = failure(path_of(name), "cannot create");
        return false;
    }
    return true;
}

bool OutputFolder::create(const std::string& name, OutputFile& file, std::string& error, bool readable) {
    const int mode = readable ? O_RDWR : O_WRONLY;
    const int fd =
        injected_fault() ? -1 : openat(dir_fd, name.c_str(), mode | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    return create(name, file, error) && file.write(data, size, error) && file.close(error);
}

void OutputFolder::closed(const std::string& name, uint64_t bytes, std::string sha256) {
    const std::lock_guard lock(files_mutex);
    written.push_back({name, bytes, std::move(sha256)});
}

std::vector<WrittenFile> OutputFolder::files() const {
    const std::lock_guard lock(files_mutex);
    return written;
}

bool OutputFolder::commit(std::string& error) {
    if (dir_fd >= 0) ::close(dir_fd);
    dir_fd = -1;
    const bool done = !injected_fault() && (replace ? swap_in(work, out) : rename_no_replace(work, out));
    if (!done) {
        error = "cannot rename " + work + " to " + out + ": " + std::strerror(errno);
        discard();
        return false;
    }
    owns_work = false;
    return true;
}

void OutputFolder::discard() {
    if (dir_fd >= 0) ::close(dir_fd);
    dir_fd = -1;
    if (!owns_work) return;
    std::error_code ec;
    fs::remove_all(work, ec);
    owns_work = false;
}
