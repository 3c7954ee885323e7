/*
 * Reads whole files up to a size limit and writes output in two stages. prepare_file finds the
 * real target and puts the complete new content in a temporary file beside it; put_in_place
 * renames that over the target, so a failure before the rename leaves the old file as it was.
 * Devices and pipes cannot be replaced like this, so their bytes are held and written in the
 * second stage. PendingFile carries the state between the stages and deletes a temporary file that
 * was not used.
 */
#include "tools/common/files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "base/data_files.h"

namespace tool_files {

std::string too_large(const std::string& path, std::size_t limit, const char* what) {
    return path + " is larger than " + std::to_string(limit >> 20) + " MiB, too large for " + what;
}

bool read_regular_file(const std::string& path, std::size_t limit, const char* what, std::string& content, FileId& id,
                       std::string& error) {
    std::string reason;
    std::FILE* in = open_data_file(path, reason);
    if (!in) {
        error = "cannot read " + path + ": " + reason;
        return false;
    }
    struct stat info {};
    // Taken from the open file and not from the path, so the identity belongs to the file whose
    // bytes are read. If fstat fails, `id` keeps its old value.
    if (::fstat(::fileno(in), &info) == 0) id = {info.st_dev, info.st_ino};
    content.clear();
    char chunk[65536];
    // Reading stops as soon as the content passes the limit, so at most one chunk too much is held
    // in memory. A file of exactly `limit` bytes is accepted.
    for (std::size_t n; content.size() <= limit && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        content.append(chunk, n);
    const bool failed = std::ferror(in) != 0;
    // Saved before fclose, which may change errno.
    const int read_error = errno;
    std::fclose(in);
    if (content.size() > limit) {
        error = too_large(path, limit, what);
        return false;
    }
    if (failed) {
        error = "cannot read " + path + ": " + std::strerror(read_error);
        return false;
    }
    return true;
}

namespace {

// A write may take only part of the bytes, so it goes on from where the last one stopped. Empty
// content succeeds without a write.
bool write_all(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, and the callers build their message from it.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Past a file-size limit the kernel would end the process with SIGXFSZ and leave the temporary file;
// ignored, the write fails with EFBIG and is reported like any other.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &old_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    // The handling is shared by the whole process; what was in force before is kept here for the
    // destructor to put back.
    struct sigaction old_ {};
};

std::string why(const std::string& what, const std::string& path, int error) {
    return "cannot " + what + " " + path + ": " + std::strerror(error);
}

bool write_into(const std::string& shown, const std::string& target, std::string_view bytes, std::string& error) {
    // Without O_CREAT: the device or pipe was there when the file was prepared, and if it has gone
    // since, this fails and does not leave an ordinary file in its place.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = why("open", shown, errno);
        return false;
    }
    const bool written = write_all(fd, bytes);
    const int write_error = errno;
    if (::close(fd) != 0 && written) {
        error = why("write", shown, errno);
        return false;
    }
    if (!written) error = why("write", shown, write_error);
    return written;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is durable only once the folder's entry is on disk too; a folder that cannot be opened or
// synced (some file systems refuse) leaves the file in place all the same.
void sync_folder(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

mode_t new_file_mode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The new file whole and on disk under a unique name beside the target, in the old one's mode and owner;
// only the rename is left.
bool write_beside(const std::string& shown, const std::string& target, const struct stat* old, std::string_view bytes,
                  std::string& temporary, std::string& error) {
    // mkostemp writes the name it chose over the X's in this string. Being in the target's folder
    // keeps the later rename within one file system, where it replaces the file in one step.
    temporary = target + ".partial-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        temporary.clear();
        error = why("create a file beside", shown, errno);
        return false;
    }
    const char* step = "write";
    bool ok = true;
    // The owner is set before the mode because a change of owner can clear the set-user-ID and
    // set-group-ID bits. A new file needs its mode set as well, since mkostemp creates it for its
    // owner alone.
    if (old) {
        // Root writing a user's file gives it back to the user; anyone else keeps what they may.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) ok = false, step = "keep the owner of";
        if (ok && ::fchmod(fd, old->st_mode & 07777) != 0) ok = false, step = "keep the mode of";
    } else if (::fchmod(fd, new_file_mode()) != 0) {
        ok = false;
    }
    // The content is synced before any rename, so the target's name never points to data still on
    // its way to disk. After a failed step nothing more runs here, and errno is still that step's.
    ok = ok && write_all(fd, bytes) && ::fsync(fd) == 0;
    int failure = errno;
    if (::close(fd) != 0 && ok) ok = false, failure = errno;
    if (!ok) {
        ::unlink(temporary.c_str());
        temporary.clear();
        error = why(step, shown, failure);
        return false;
    }
    return true;
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

}  // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        drop();
        shown_ = std::move(other.shown_);
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        bytes_ = std::move(other.bytes_);
        into_ = other.into_;
        // A moved-from string may still hold text; left in place, the other object's drop would
        // delete the file that now belongs to this one.
        other.temporary_.clear();
        other.into_ = false;
    }
    return *this;
}

PendingFile::~PendingFile() { drop(); }

void PendingFile::drop() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    into_ = false;
}

bool prepare_file(const std::string& path, std::string_view bytes, const FileId* input, PendingFile& pending,
                  std::string& error) {
    pending = PendingFile();
    std::string target = path;
    struct stat info {};
    // lstat looks at a link itself, so the link can be followed below and its target replaced
    // while the link stays. ENOENT only means that the file is new.
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        error = why("write", path, errno);
        return false;
    }
    if (exists && S_ISLNK(info.st_mode)) {
        char real[PATH_MAX];
        if (!::realpath(path.c_str(), real) || ::stat(real, &info) != 0) {
            error = "cannot write " + path + ": it is a link to nothing; not writing through it";
            return false;
        }
        target = real;
    }
    // Device and inode also match when the input is reached through a hard link or another
    // spelling of its path.
    if (exists && input && info.st_dev == input->device && info.st_ino == input->inode) {
        error = "cannot write " + path + ": it is the input file";
        return false;
    }
    pending.shown_ = path;
    pending.target_ = target;
    if (exists && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode))) {
        // Nothing to write beside: the bytes go in when the file is put in place.
        pending.bytes_ = bytes;
        pending.into_ = true;
        return true;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        error = "cannot write " + path + ": it is " + kind_of(info.st_mode);
        return false;
    }
    const FileSizeSignalIgnored no_signal;
    return write_beside(path, target, exists ? &info : nullptr, bytes, pending.temporary_, error);
}

bool put_in_place(PendingFile& pending, std::string& error) {
    if (pending.into_) {
        const FileSizeSignalIgnored no_signal;
        const bool written = write_into(pending.shown_, pending.target_, pending.bytes_, error);
        pending.drop();
        return written;
    }
    // Empty when prepare_file failed or the file was already put in place, so a second call is
    // refused.
    if (pending.temporary_.empty()) {
        error = "cannot write " + pending.shown_ + ": nothing was prepared";
        return false;
    }
    if (::rename(pending.temporary_.c_str(), pending.target_.c_str()) != 0) {
        error = why("replace", pending.shown_, errno);
        pending.drop();
        return false;
    }
    // The name no longer exists after the rename; forgetting it leaves drop nothing to delete.
    pending.temporary_.clear();
    sync_folder(pending.target_);
    return true;
}

bool replace_file(const std::string& path, std::string_view bytes, const FileId* input, std::string& error) {
    PendingFile pending;
    // If either stage fails, `pending` goes out of scope here and takes its temporary file with
    // it.
    return prepare_file(path, bytes, input, pending, error) && put_in_place(pending, error);
}

namespace {

// The name a path will be written at: its links followed, also one to a file not there yet.
std::filesystem::path written_at(const std::string& path) {
    std::error_code ec;
    std::filesystem::path at = path;
    // The limit of 40 ends a circle of links.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(at, ec); ++hops) {
        const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
        if (ec) break;
        // A relative link counts from the link's own folder: /a/link pointing to b.txt means
        // /a/b.txt.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    const std::filesystem::path whole = std::filesystem::weakly_canonical(at, ec);
    return ec ? std::filesystem::absolute(at, ec).lexically_normal() : whole;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // When both files exist their identity decides, which also catches hard links. Otherwise the
    // places they would be written at are compared.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return written_at(a) == written_at(b);
}

}  // namespace tool_files
