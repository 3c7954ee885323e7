/*
 * Lists, reads, renames and removes folder entries relative to descriptors the caller holds open.
 * Listing and removal go together: list_tree fills a FolderListing, and remove_listed later
 * deletes just those names, while remove_tree takes whatever it finds. Most failures come back as
 * a return value with errno left for the caller's message, so errno must be read before another
 * call changes it.
 */
#include "backends/record/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

// A quote inside closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& path) {
    std::string q = "'";
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// closedir closes the descriptor it was given, so a copy is read and the caller's fd stays open. A
// folder that cannot be read gives an empty list, just as an empty one does.
std::vector<std::string> names_in(int fd) {
    std::vector<std::string> names;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0) close(copy);
        return names;
    }
    // The copy shares the original's place in the listing, which an earlier read left at its end.
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int open_folder_at(int at, const std::string& name) {
    return openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Started at depth 0, it lists a/b/c/d as folders, but a folder e inside d is met at depth 4 and
// goes to `other`.
void list_tree(int fd, const std::string& prefix, FolderListing& listing, int depth) {
    for (const std::string& name : names_in(fd)) {
        const std::string path = prefix + name;
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (listing.other.empty()) listing.other = path;
        } else if (S_ISREG(st.st_mode)) {
            listing.files[path] = static_cast<uint64_t>(st.st_size);
        } else if (S_ISDIR(st.st_mode) && depth < 4) {
            listing.folders.insert(path);
            const int sub = open_folder_at(fd, name);
            if (sub < 0) {
                if (listing.other.empty()) listing.other = path;
                continue;
            }
            list_tree(sub, path + "/", listing, depth + 1);
            close(sub);
        } else if (listing.other.empty()) {
            listing.other = path;
        }
    }
}

bool read_small_file(int at, const char* name, std::string& text) {
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer; fstat then turns the pipe
    // down.
    const int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // A manifest of the longest record is well under a megabyte for every thousand frames.
    constexpr off_t most = off_t{256} << 20;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= most;
    text.clear();
    char chunk[65536];
    for (ssize_t n; ok && (n = read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        // The size is tested again because the file can grow after fstat.
        ok = n > 0 && text.size() <= static_cast<std::size_t>(most);
        if (ok) text.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok;
}

int rename_no_replace(int at, const std::string& from, const std::string& to) {
    if (renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: the check and the rename are then two steps.
    struct stat st;
    if (fstatat(at, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(at, from.c_str(), at, to.c_str());
}

namespace {

// The folder a listed name is in, opened one name at a time: a folder swapped for a link since the
// listing stops the walk instead of leading out of the tree.
int open_folder_of(int top, const std::string& path, std::string& leaf) {
    // A copy of top, since the loop closes each folder it leaves. For "a/b" it opens a and sets
    // leaf to "b"; the caller closes the result.
    int fd = fcntl(top, F_DUPFD_CLOEXEC, 0);
    std::size_t from = 0;
    for (std::size_t slash; fd >= 0 && (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
        const int sub = open_folder_at(fd, path.substr(from, slash - from));
        close(fd);
        fd = sub;
    }
    leaf = path.substr(from);
    return fd;
}

bool remove_one(int top, const std::string& path, int flags) {
    std::string leaf;
    const int fd = open_folder_of(top, path, leaf);
    if (fd < 0) return false;
    const bool removed = unlinkat(fd, leaf.c_str(), flags) == 0;
    close(fd);
    return removed;
}

}  // namespace

bool remove_listed(int parent, const std::string& name, const FolderListing& listing) {
    const int fd = open_folder_at(parent, name);
    if (fd < 0) return false;
    bool all = true;
    // remove_one stands before `all`, so one failure does not stop the rest from being removed.
    for (const auto& [file, size] : listing.files) all = remove_one(fd, file, 0) && all;
    // The set sorts "a" before "a/b", so going backwards empties inner folders first.
    for (auto it = listing.folders.rbegin(); it != listing.folders.rend(); ++it)
        all = remove_one(fd, *it, AT_REMOVEDIR) && all;
    close(fd);
    return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && all;
}

int exchange_names(int at, const std::string& a, const std::string& b) {
    return renameat2(at, a.c_str(), at, b.c_str(), RENAME_EXCHANGE);
}

void remove_tree(int at, const std::string& name, int depth) {
    const int fd = open_folder_at(at, name);
    if (fd >= 0) {
        // The names are collected before anything is unlinked. Unlinking a folder fails with
        // EISDIR, which sends it down the recursion.
        for (const std::string& entry : names_in(fd))
            if (unlinkat(fd, entry.c_str(), 0) != 0 && errno == EISDIR && depth < 8) remove_tree(fd, entry, depth + 1);
        close(fd);
    }
    unlinkat(at, name.c_str(), AT_REMOVEDIR);
}

bool held_by_a_run(int parent, const std::string& name) {
    const int fd = open_folder_at(parent, name);
    if (fd < 0) return false;
    // flock conflicts between separate opens, so this fresh one meets the exclusive lock
    // make_unfinished holds. A shared lock lets several probes coexist, and close drops it.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}
