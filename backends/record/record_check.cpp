/*
 * Checks a record folder against its record.json, and the record against a second run of the demo.
 * read_record_manifest goes first, since the other checks take the parsed manifest.
 * check_record_files walks the folder once, gathering sizes, digests and problems in a
 * RecordFiles, then holds these against the recorded options, the manifest's entries and
 * SHA256SUMS in turn. compare_with_rerun takes that result and leaves out names already in
 * `faulty`, while compare_decoded works apart from it, on digests of decoded pictures and sound.
 * Findings come back as lines of text that begin with a path.
 */
#include "backends/record/record_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <set>

#include "backends/record/folder_tree.h"
#include "formats/sha256.h"
#include "platform/regular_file.h"

// Works in three steps: the size is tested, the bytes are read up to a bound, and the text is
// parsed. All three report through `error`, so one message at the end serves them. `manifest` is
// left as it was unless the result is true, because parse_manifest assigns it only once everything
// has been read.
bool read_record_manifest(const std::string& out, RecordManifest& manifest, std::string& problem, uint64_t most_bytes) {
    const std::string path = out + "/record.json";
    std::string reason;
    const int fd = open_regular_file(AT_FDCWD, path.c_str(), false, reason);
    if (fd < 0) {
        problem = path + ": " + (errno == ENOENT ? "missing" : reason) + ", so no file of the record can be checked";
        return false;
    }
    struct stat info {};
    ::fstat(fd, &info);
    std::string text, error;
    // A file too large by its own size is refused here before a byte of it is read.
    if (static_cast<uint64_t>(info.st_size) > most_bytes) {
        error = std::to_string(info.st_size) + " bytes, where a record's has at most " + std::to_string(most_bytes);
    } else {
        // Read to the size allowed and a byte past it, whatever the size said when it was opened.
        char chunk[1 << 16];
        // `error` is tested before the read, so a failure in the body ends the loop without
        // another read. A read of 0 is the end of the file. With 100000 bytes allowed, a first
        // chunk of 65536 is kept, and a second that brings the sum to 100001 sets the error and is
        // not appended.
        for (ssize_t n; error.empty() && (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
            // A signal can break into a read before it delivers anything; that is no fault of the
            // file, so the read is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                error = std::string("cannot read it: ") + std::strerror(errno);
            else if (text.size() + static_cast<uint64_t>(n) > most_bytes)
                error = "more than the " + std::to_string(most_bytes) + " bytes a record's has";
            else
                try {
                    text.append(chunk, static_cast<std::size_t>(n));
                } catch (const std::bad_alloc&) {
                    // Running out of memory becomes a problem line like any other, and the
                    // descriptor is still closed below.
                    error = "no memory to read it into";
                }
        }
    }
    ::close(fd);
    // The parser runs only if the read went well, and it leaves its reason in the same `error`.
    if (error.empty() && parse_manifest(text, manifest, error)) return true;
    problem = path + ": not a record's manifest (" + error + ")";
    return false;
}

namespace {

// One pass over the folder as it stands, by descriptors and never through a link: every entry named
// by its own path under OUT. Only a listed file of its listed size is read, and no more of it than that.
class FolderCheck {
public:
    // Prepares the two lookups the walk needs: which files to hash, and which folders to go into.
    // The object keeps references to `out_dir` and `files`, so both must outlive it.
    FolderCheck(const std::string& out_dir, const RecordManifest& manifest, RecordFiles& files)
        : out(out_dir), result(files) {
        for (const ManifestFile& f : manifest.files) {
            const RecordFileKind* kind = record_file_kind(f.name);
            // An entry the options do not make is kept out of `listed`, so its file is never
            // hashed; check_record_files reports it from the name alone.
            if (kind && kind->made(manifest)) listed[f.name] = &f;
            // The folder is kept with its slash: "frames/000012.png" gives "frames/", while
            // "music.wav" has none and adds nothing.
            const std::size_t slash = f.name.rfind('/');
            if (slash != std::string::npos) folders.insert(f.name.substr(0, slash + 1));
        }
        // A folder the options make is expected even if the manifest lists no file in it, so an
        // empty frames folder is not called a stray one.
        for (const RecordFileKind& kind : record_file_kinds()) {
            const std::string name = kind.name;
            if (name.back() == '/' && kind.made(manifest)) folders.insert(name);
        }
    }

    // Keeps the line and the name in step: the later checks look in `faulty` to avoid naming a
    // file a second time. A problem pushed without this method has to add its name there itself.
    void problem(const std::string& name, const std::string& what) {
        result.problems.push_back(out + "/" + name + ": " + what);
        result.faulty.insert(name);
    }

    // The files found, each by its name and size.
    std::map<std::string, uint64_t> present;

    // `fd` stays the caller's to close, and `prefix` is empty at the top or ends in a slash, so
    // "frames/" and "000012.png" join into the name the manifest uses. Entries that are not
    // regular files get their line here and never reach `present`.
    void walk(int fd, const std::string& prefix) {
        for (const std::string& name : names_in(fd)) {
            const std::string path = prefix + name;
            struct stat info {};
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                problem(path, std::string("cannot be looked at: ") + std::strerror(errno));
            } else if (S_ISLNK(info.st_mode)) {
                problem(path, "a link, where a record holds only its own files");
            } else if (S_ISDIR(info.st_mode)) {
                walk_folder(fd, name, path);
            } else if (!S_ISREG(info.st_mode)) {
                problem(path, std::string(file_kind(info.st_mode)) + ", where a record holds only its own files");
            } else if (path == manifest_file_name) {
                // record.json is not put in `present`, since it has no entry of its own to be
                // compared with.
                hash_manifest(fd, name, static_cast<uint64_t>(info.st_size));
            } else {
                // The size is noted before hashing, because hash() may replace it with a larger
                // one.
                present[path] = static_cast<uint64_t>(info.st_size);
                hash(fd, name, path, static_cast<uint64_t>(info.st_size));
            }
        }
    }

private:
    // Read already, so within the size a manifest may have: SHA256SUMS covers it too.
    void hash_manifest(int fd, const std::string& name, uint64_t size) {
        FileDigest digest;
        std::string error;
        // The limit of one byte past `size` lets a file that has grown show itself: `hashed` then
        // exceeds `size`, and no digest is kept.
        if (sha256_at(fd, name, false, out + "/" + name, digest, error, size + 1) && digest.hashed == size)
            result.manifest_sha256 = digest.hex;
    }

    void walk_folder(int fd, const std::string& name, const std::string& path) {
        // A folder that is not expected gets one line and is not entered, so its contents are not
        // reported one by one. This also bounds the recursion to the folders known beforehand.
        if (!folders.count(path + "/")) {
            problem(path + "/", "a folder, and no file in record.json is in it");
            return;
        }
        const int sub = open_folder_at(fd, name);
        if (sub < 0) {
            problem(path + "/", std::string("cannot be opened: ") + std::strerror(errno));
            return;
        }
        walk(sub, path + "/");
        ::close(sub);
    }

    // Ends in one of three ways: a digest in `sha256`, a corrected size in `present`, or a problem
    // with the name in `faulty`. check_record_files relies on this when it looks a digest up.
    void hash(int fd, const std::string& name, const std::string& path, uint64_t size) {
        const auto want = listed.find(path);
        // A file of another size than listed is left without a line here; the size in `present` is
        // enough for check_record_files to report it.
        if (want == listed.end() || want->second->size != size) return;
        FileDigest digest;
        std::string error;
        // A byte past the listed size tells a file that grew since it was looked at.
        if (!sha256_at(fd, name, false, out + "/" + path, digest, error, size + 1)) {
            // The path was handed to sha256_at for its message, so the line is pushed as it comes
            // and only the name is added to `faulty`.
            result.problems.push_back(error);
            result.faulty.insert(path);
        } else if (digest.hashed != size)
            present[path] = digest.hashed;  // said with the sizes
        else
            result.sha256[path] = digest.hex;
    }

    const std::string& out;
    RecordFiles& result;
    // The pointers go into the manifest's own `files`, so that list must not change or go away
    // while the check is in use.
    std::map<std::string, const ManifestFile*> listed;  // the files the options make, as listed
    std::set<std::string> folders;                      // "frames/": folders a file may be in
};

// The largest SHA256SUMS read: a line of 64 hex digits, two spaces and a name for every file of the
// longest record there can be is far less.
constexpr uint64_t checksums_most_bytes = uint64_t{64} << 20;

// SHA256SUMS as it stands in OUT, read as far as such a list can be; false with the reason.
bool read_checksums(const std::string& out, std::string& text, std::string& error) {
    // `text` and `error` must come in empty: the bytes are appended to the one, and anything left
    // in the other would end the loop after the first chunk.
    const std::string path = out + "/" + checksums_file_name;
    const int fd = open_regular_file(AT_FDCWD, path.c_str(), false, error);
    if (fd < 0) return false;
    char chunk[1 << 16];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = std::string("cannot read it: ") + std::strerror(errno);
        else if (text.size() + static_cast<uint64_t>(n) > checksums_most_bytes)
            error = "more than the " + std::to_string(checksums_most_bytes) + " bytes such a list can have";
        else
            text.append(chunk, static_cast<std::size_t>(n));
        // Leaves the loop rather than the function, so that the descriptor is closed after a
        // failure too.
        if (!error.empty()) break;
    }
    ::close(fd);
    return error.empty();
}

// SHA256SUMS against record.json, and its line for record.json against that file: a file that
// differs from both is named once, for itself, by the check against the manifest.
void check_checksums(const std::string& out, const RecordManifest& manifest, FolderCheck& check, RecordFiles& result) {
    // Stops at the first mismatch, so SHA256SUMS gets one line at most, however many of its
    // entries are wrong.
    const std::string name = checksums_file_name;
    if (!check.present.count(name)) {
        // Something under this name that is no regular file, such as a link, is missing from
        // `present` but already in `faulty`, and needs no second line.
        if (!manifest.checksums || result.faulty.count(name)) return;  // a record of 1.0.0 had none
        ++result.checked;
        return check.problem(name, "missing, and record.json says the record has it");
    }
    ++result.checked;
    if (!manifest.checksums) return check.problem(name, "there, where record.json says the record has none");
    std::string text, error;
    std::vector<ManifestFile> sums;
    if (!read_checksums(out, text, error) || !parse_checksums(text, sums, error))
        return check.problem(name, "cannot be read as sha256sum's list (" + error + ")");
    // The list is held to the digests record.json gives, not to those found in the folder. If
    // music.wav alone was changed, both lists still agree, and only the check against the manifest
    // names it. record.json has no entry for itself, so its digest comes from the walk.
    std::map<std::string, std::string> want{{manifest_file_name, result.manifest_sha256}};
    for (const ManifestFile& f : manifest.files) want[f.name] = f.sha256;
    std::set<std::string> covered;
    // Each line is judged by itself: a name listed twice passes if both lines carry the wanted
    // digest.
    for (const ManifestFile& f : sums) {
        covered.insert(f.name);
        const auto it = want.find(f.name);
        if (it == want.end()) return check.problem(name, "lists " + f.name + ", which record.json does not");
        if (it->second != f.sha256)
            return check.problem(name, "has SHA-256 " + f.sha256 + " for " + f.name + ", where " +
                                           (f.name == manifest_file_name ? "the file has " : "record.json says ") +
                                           it->second);
    }
    // The other direction: a name record.json has and the list lacks. The map is sorted, so the
    // first in name order is the one reported.
    for (const auto& [file, hex] : want)
        if (!covered.count(file)) return check.problem(name, "leaves out " + file);
}

}  // namespace

// The order of the steps matters. The walk fills `present`, `sha256` and `faulty`; the options,
// the manifest's entries and the extra files are then checked in turn, each step passing over
// names that an earlier one put in `faulty`.
RecordFiles check_record_files(const std::string& out, const RecordManifest& manifest) {
    RecordFiles result;
    FolderCheck check(out, manifest, result);
    const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Without the folder there is nothing to compare, so this is the only line and `checked`
        // stays 0.
        result.problems.push_back(out + ": cannot be read: " + std::strerror(errno));
        return result;
    }
    check.walk(fd, "");
    ::close(fd);

    // A file the recorded options do not make is wrong whatever its entry says: a forger who also
    // turned the option off is caught here. The frames are told as one folder.
    std::set<std::string> named;
    // `named` joins the manifest's names and the folder's, so a file the options rule out is found
    // whether it is listed, there, or both.
    for (const ManifestFile& f : manifest.files) named.insert(f.name);
    for (const auto& [name, size] : check.present) named.insert(name);
    std::map<const RecordFileKind*, uint64_t> unmade;
    for (const std::string& name : named) {
        const RecordFileKind* kind = record_file_kind(name);
        // A name of no known kind is left for the loop over extra files further down.
        if (!kind || kind->made(manifest) || result.faulty.count(name)) continue;
        // Frames share one kind, so they share one count: 300 of them, where the options have no
        // frames, give a single line with "300 files". Each name still goes into `faulty`, which
        // keeps the later loops from repeating them.
        ++unmade[kind];
        result.faulty.insert(name);
    }
    for (const auto& [kind, count] : unmade) {
        const std::string name = kind->name;
        const std::string what = name.back() == '/'          ? std::to_string(count) + " files"
                                 : check.present.count(name) ? std::string("there")
                                                             : std::string("in record.json");
        result.problems.push_back(out + "/" + name + ": " + what + ", where the record's options make no such file");
    }
    // Catches a file deleted together with its manifest entry, which comparing the two would not
    // show. Folder kinds are passed over, as their options do not tell here how many files to
    // expect.
    for (const RecordFileKind& kind : record_file_kinds()) {
        const std::string name = kind.name;
        if (name.back() != '/' && kind.made(manifest) && !named.count(name) && !result.faulty.count(name))
            check.problem(name, "missing from the record and from record.json, and its options make it");
    }

    std::set<std::string> listed;
    for (const ManifestFile& f : manifest.files) {
        listed.insert(f.name);
        ++result.checked;
        if (result.faulty.count(f.name)) continue;
        // By the last branch the name is not faulty and its size agrees, so hash() has stored a
        // digest and at() finds it. A file that grew has its new size in `present` and stops at
        // the branch before.
        const auto have = check.present.find(f.name);
        if (have == check.present.end())
            check.problem(f.name, "missing");
        else if (have->second != f.size)
            check.problem(f.name, std::to_string(have->second) + " bytes, record.json says " + std::to_string(f.size));
        else if (result.sha256.at(f.name) != f.sha256)
            check.problem(f.name, "SHA-256 " + result.sha256.at(f.name) + ", record.json says " + f.sha256);
    }
    for (const auto& [name, size] : check.present)
        if (!listed.count(name) && !outside_manifest(name)) {
            // An extra file counts as checked even if its problem was told before.
            ++result.checked;
            if (!result.faulty.count(name)) check.problem(name, "not in record.json");
        }
    // Comes last because it needs the walk's digest of record.json and the names already found
    // faulty.
    check_checksums(out, manifest, check, result);
    return result;
}

// Goes by the recorded options: music.wav is always compared, a frame only if frames were
// recorded, and the video not at all, its kind not being marked as remade.
bool rerun_checks(const std::string& name, const RecordManifest& recorded) {
    const RecordFileKind* kind = record_file_kind(name);
    return kind && kind->remade && kind->made(recorded);
}

namespace {

void compare_count(const char* what, uint64_t recorded, uint64_t made, const std::string& manifest,
                   std::vector<std::string>& problems) {
    if (recorded != made)
        problems.push_back(manifest + ": " + what + " " + std::to_string(recorded) + ", the demo run again makes " +
                           std::to_string(made));
}

}  // namespace

// Files are compared both ways round and then the counts. `files` must be what check_record_files
// returned for the same record, since its digests and faulty names are used as they are.
std::vector<std::string> compare_with_rerun(const std::string& out, const RecordManifest& recorded,
                                            const RecordFiles& files, const RecordManifest& made) {
    std::vector<std::string> problems;
    std::map<std::string, std::string> made_sha256;
    for (const ManifestFile& f : made.files)
        if (rerun_checks(f.name, recorded)) made_sha256[f.name] = f.sha256;
    for (const auto& [name, hex] : made_sha256) {
        // A file with the wrong size has no digest but is faulty, so it stops here and is not
        // called missing below.
        if (files.faulty.count(name)) continue;
        const auto have = files.sha256.find(name);
        if (have == files.sha256.end())
            problems.push_back(out + "/" + name + ": missing, and the demo run again makes it");
        else if (have->second != hex)
            problems.push_back(out + "/" + name + ": differs from what the demo makes with the recorded options");
    }
    // The other direction: for example, a clip that holds credits although the second run, stopped
    // at the same moment, never reached them.
    for (const auto& [name, hex] : files.sha256)
        if (rerun_checks(name, recorded) && !made_sha256.count(name) && !files.faulty.count(name))
            problems.push_back(out + "/" + name + ": the demo run again makes no such file");
    const std::string manifest = out + "/record.json";
    compare_count("intro presents", recorded.intro_presents, made.intro_presents, manifest, problems);
    compare_count("main scene presents", recorded.main_scene_presents, made.main_scene_presents, manifest, problems);
    compare_count("timer ticks", recorded.ticks, made.ticks, manifest, problems);
    compare_count("chip writes", recorded.chip_writes, made.chip_writes, manifest, problems);
    compare_count("samples", recorded.samples, made.samples, manifest, problems);
    // The second run makes only a lossless copy; a standard one's frames are the encoder's to count.
    if (made.video) {
        compare_count("video frames", recorded.video_frames, made.video_frames, manifest, problems);
        compare_count("credits frames", recorded.credits_frames, made.credits_frames, manifest, problems);
    }
    // A moment is compared only where both manifests have one, as there is nothing to set it
    // against otherwise.
    if (recorded.start && made.start) {
        compare_count("first present", recorded.start->present, made.start->present, manifest, problems);
        compare_count("first sample", recorded.start->sample, made.start->sample, manifest, problems);
    }
    if (recorded.stop && made.stop) {
        compare_count("end present", recorded.stop->present, made.stop->present, manifest, problems);
        compare_count("end sample", recorded.stop->sample, made.stop->sample, manifest, problems);
    }
    return problems;
}

// Pictures and sound are judged apart, so a copy can get a line for each. Within each, a
// difference in size, shape or length is told first and ends that part, for digests would then
// differ as a matter of course.
std::vector<std::string> compare_decoded(const std::string& path, const DecodedDigest& have,
                                         const DecodedDigest& want) {
    std::vector<std::string> problems;
    const auto size = [](const DecodedDigest& d) { return std::to_string(d.width) + "x" + std::to_string(d.height); };
    // The pixel shapes in the next branch are compared by cross products, so equal ratios pass
    // however they are written: 12:10 and 6:5 both give 60.
    if (have.width != want.width || have.height != want.height)
        problems.push_back(path + ": " + size(have) + ", the demo's copy is " + size(want));
    else if (have.aspect_num * want.aspect_den != want.aspect_num * have.aspect_den)
        problems.push_back(path + ": its pixels' shape is " + std::to_string(have.aspect_num) + ":" +
                           std::to_string(have.aspect_den) + ", the demo's copy's " + std::to_string(want.aspect_num) +
                           ":" + std::to_string(want.aspect_den));
    else if (have.frames.size() != want.frames.size())
        problems.push_back(path + ": " + std::to_string(have.frames.size()) + " frames, the demo makes " +
                           std::to_string(want.frames.size()));
    else {
        std::size_t differ = 0, first = 0;
        // Goes from the last frame to the first, so `first` ends as the lowest that differs: with
        // frames 3 and 7 wrong it is set to 7, then to 3, and `differ` is 2. The index is tested
        // before it is lowered, so an empty list does no pass.
        for (std::size_t i = have.frames.size(); i-- > 0;)
            if (have.frames[i] != want.frames[i]) {
                ++differ;
                first = i;
            }
        if (differ)
            problems.push_back(path + ": " + std::to_string(differ) +
                               " decoded frames differ from the demo's, from frame " + std::to_string(first));
    }
    if (have.samples != want.samples)
        problems.push_back(path + ": " + std::to_string(have.samples) +
                           " samples of decoded sound, the demo's music has " + std::to_string(want.samples));
    else if (have.audio_sha256 != want.audio_sha256)
        problems.push_back(path + ": its decoded sound differs from the demo's music");
    return problems;
}
