#include "app/verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "backends/record/record_backend.h"
#include "backends/record/record_check.h"
#include "backends/record/video_digest.h"
#include "backends/record/video_encoder.h"
#include "base/data_files.h"
#include "platform/printable.h"
#include "machine/moment.h"
#include "machine/vga_font.h"
#include "platform/regular_file.h"
#include "run/run.h"
#include "run/seek_engine.h"

namespace {

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The manifest's data files against the program's own: each of them once, by its name and the bytes the
// program reads of it. Any other name is not one a record of ours has, and is never opened. "" when all
// hold.
std::string data_files_problem(const RecordManifest& recorded) {
    const auto own = data_files_read();
    std::string names;
    for (const DataFileUse& file : own) names += std::string(names.empty() ? "" : ", ") + file.name;
    std::set<std::string> seen;
    for (const ManifestDataFile& file : recorded.data_files) {
        const DataFileUse* use = nullptr;
        for (const DataFileUse& o : own)
            if (file.name == o.name) use = &o;
        if (!use) return "data file '" + file.name + "' is none of " + names;
        if (!seen.insert(file.name).second) return "data file " + file.name + " is listed twice";
        if (file.status != ManifestDataFile::Status::missing && file.expected != use->bytes)
            return "data file " + file.name + ": the program reads " + std::to_string(use->bytes) +
                   " bytes of it, not " + std::to_string(file.expected);
    }
    if (seen.size() != own.size()) return "its data files are not all of " + names;
    return "";
}

// The data as the program finds it now, against what the record was made from; a line per difference.
std::vector<std::string> check_data(const RecordManifest& recorded) {
    std::vector<std::string> problems;
    for (const ManifestDataFile& want : recorded.data_files) {
        const std::string path = data_file_path(want.name.c_str());
        const ManifestDataFile have = describe_data_file(want.name, path, want.expected);
        const std::string lead = "data file " + want.name + " (" + path + "): ";
        if (want.status == ManifestDataFile::Status::missing && have.status != want.status)
            problems.push_back(lead + "there, where the record was made without it");
        else if (have.status == ManifestDataFile::Status::missing && want.status != have.status)
            problems.push_back(lead + "missing");
        else if (have.size != want.size)
            problems.push_back(lead + std::to_string(have.size) + " bytes, the record's had " +
                               std::to_string(want.size));
        else if (have.sha256 != want.sha256)
            problems.push_back(lead + "SHA-256 " + have.sha256 + ", the record's was " + want.sha256);
    }
    return problems;
}

// The most a manifest of ours can hold: every frame of the longest record, each entry well within its
// share, and the rest.
uint64_t manifest_most_bytes() {
    constexpr uint64_t entry_bytes = 512, rest_bytes = 1 << 16;
    return rest_bytes + 2 * expected_record_frames(max_fps, -1) * entry_bytes;
}

// Options the program would have refused on its command line, which no record of its has: a frame rate
// it cannot record at, a start past the run's end or after Esc was held. "" when there are none.
std::string options_problem(const std::string& out, const RecordManifest& recorded, const RunTiming& timing) {
    const std::string manifest = out + "/record.json: ";
    const std::string fps = std::to_string(recorded.fps) + " frames per second";
    if (recorded.fps < 1 || recorded.fps > max_fps)
        return manifest + fps + ", where a record has 1 to " + std::to_string(max_fps);
    const uint64_t video_fps = recorded.video_fps > 0 ? recorded.video_fps : recorded.fps;
    if (recorded.video && (video_fps < 1 || video_fps > max_video_fps))
        return manifest + "a video at " + std::to_string(video_fps) + " frames per second, where one has 1 to " +
               std::to_string(max_video_fps);
    const uint64_t end_sample =
        recorded.start || recorded.stop ? unbroken_run_end_sample(timing.fps, seeded_time_of_day(timing)) : 0;
    const Moment start = moment_at(recorded.start ? recorded.start->ns : 0, 1'000'000'000, timing.fps);
    if (recorded.start) {
        const std::string lead = manifest + "starts at " + recorded.start->seconds + " s";
        if (timing.escape_at >= 0 && static_cast<uint64_t>(timing.escape_at) < start.present)
            return lead + " (frame " + std::to_string(start.present) + "), after Esc is held from frame " +
                   std::to_string(timing.escape_at);
        std::string end;
        if (start_past_end(recorded.start->ns, timing.fps, end_sample, end)) return lead + ", past the end of the run";
    }
    if (recorded.stop) {
        const Moment stop = moment_at(recorded.stop->ns, 1'000'000'000, timing.fps);
        const std::string lead = manifest + "stops at " + recorded.stop->seconds + " s";
        if (stop.present <= start.present) return lead + ", which leaves no frame after its start";
        if (stop.sample > end_sample) return lead + ", past the end of the run";
    }
    return "";
}

// A folder of our own for the second run, gone when this is; `error` says why there is none.
struct ScratchFolder {
    std::string path, error;
    ScratchFolder() {
        std::error_code ec;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
        if (ec) {
            error = "no folder for temporary files: " + ec.message();
            return;
        }
        std::string base = temporary.string() + "/brindlex-verify-XXXXXX";
        if (::mkdtemp(base.data()))
            path = base;
        else
            error = "no folder for the second run in " + temporary.string() + ": " + std::strerror(errno);
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The lossless copy decoded, against the copy the second run made decoded: every picture and the sound.
std::vector<std::string> compare_lossless(const std::string& out, const std::string& again, const RecordFiles& files) {
    const std::string name = "brindlex.mkv";
    // Only a copy its entry vouches for is decoded: a file swapped in is said already, and never read.
    if (!files.sha256.count(name) || files.faulty.count(name)) return {};
    DecodedDigest have, want;
    std::string error;
    if (!digest_video(again + "/" + name, want, error)) return {"brindlex: the second run's video: " + error};
    // The decoder is given the file that is opened here and judged, never a path that could since have
    // become a FIFO or a link.
    const std::string path = out + "/" + name;
    std::string reason;
    const int fd = open_regular_file(AT_FDCWD, path.c_str(), false, reason);
    if (fd < 0) return {path + ": " + reason};
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    const bool decoded = digest_video(opened, have, error);
    ::close(fd);
    if (!decoded) {
        if (const std::size_t at = error.find(opened); at != std::string::npos) error.replace(at, opened.size(), path);
        return {error};
    }
    return compare_decoded(path, have, want);
}

RunTiming recorded_timing(const RecordManifest& recorded) {
    RunTiming timing;
    timing.has_seed = true;
    timing.seed = recorded.seed;
    timing.fps = static_cast<uint32_t>(recorded.fps);
    timing.escape_at = recorded.escape_at.value_or(-1);
    // A record from a moment is made again from the same moment: the run before it unseen.
    if (recorded.start) timing.start_at_ns = recorded.start->ns;
    return timing;
}

// The second run, into out_dir, on the data the first check found.
RecordOptions rerun_options(const RecordManifest& recorded, const RunTiming& timing, const std::string& out_dir) {
    RecordOptions again;
    again.out_dir = out_dir;
    again.timing = timing;
    again.frames = recorded.frames;
    // Only the lossless copy is made again, to be compared as it decodes.
    again.video = again.video_lossless = recorded.video && recorded.video_lossless;
    again.video_width = lossless_width;
    again.video_height = lossless_height;
    again.video_fps = static_cast<uint32_t>(recorded.video_fps);
    // A clip is made again to the same moment.
    if (recorded.stop) again.stop_at_ns = recorded.stop->ns;
    again.quiet = true;
    again.program_version = BRINDLEX_VERSION;
    again.program_commit = BRINDLEX_SOURCE_COMMIT;
    for (const DataFileUse& file : data_files_read())
        again.data_files.push_back({file.name, data_file_path(file.name), file.bytes});
    return again;
}

int report(const std::vector<std::string>& problems, uint64_t files, const std::string& ending) {
    // Names and text from the record go to the terminal escaped, never as its commands.
    for (const std::string& line : problems) std::printf("%s\n", printable(line).c_str());
    std::printf("brindlex: %llu files checked, %zu problem%s%s\n", static_cast<unsigned long long>(files),
                problems.size(), problems.size() == 1 ? "" : "s", printable(ending).c_str());
    std::fflush(stdout);
    return problems.empty() ? 0 : 1;
}

// The second run could not be made: what was found is said first, then why, and the status is 2 only
// when nothing was found.
int not_run_again(const std::vector<std::string>& problems, uint64_t files, const std::string& why) {
    std::fprintf(stderr, "brindlex: option --verify: %s\n", printable(why).c_str());
    const int status = report(problems, files, "; not run again: " + why);
    return problems.empty() ? 2 : status;
}

}  // namespace

int verify_record(const Options& options, int (*run_demo)()) {
    const std::string out = without_trailing_slashes(options.verify_dir);
    struct stat info {};
    if (::stat(out.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "brindlex: option --verify: %s is not a folder\n", printable(out).c_str());
        return 2;
    }
    RecordManifest recorded;
    std::string problem;
    if (!read_record_manifest(out, recorded, problem, manifest_most_bytes())) return report({problem}, 0, "");
    if (const std::string data = data_files_problem(recorded); !data.empty())
        return report({out + "/record.json: not a record's manifest (" + data + ")"}, 0, "");

    const RecordFiles files = check_record_files(out, recorded);
    std::vector<std::string> problems = files.problems;
    if (recorded.font_sha256 != vga_font_sha256())
        problems.push_back(out + "/record.json: drawn with the font " + recorded.font_sha256 + ", this program has " +
                           vga_font_sha256());
    const std::vector<std::string> data = check_data(recorded);
    if (!data.empty()) {
        problems.insert(problems.end(), data.begin(), data.end());
        return report(problems, files.checked, "; not run again: the data differ from the record's");
    }

    const RunTiming timing = recorded_timing(recorded);
    const std::string refused = options_problem(out, recorded, timing);
    if (!refused.empty()) {
        problems.push_back(refused);
        return report(problems, files.checked, "; not run again");
    }

    ScratchFolder scratch;
    if (scratch.path.empty()) return not_run_again(problems, files.checked, scratch.error);
    const RecordOptions again = rerun_options(recorded, timing, scratch.path + "/record");
    if (record_demo(again, run_demo) != 0)
        return not_run_again(problems, files.checked, "the demo could not be run again in " + scratch.path);
    RecordManifest made;
    if (!read_record_manifest(again.out_dir, made, problem, manifest_most_bytes()))
        return not_run_again(problems, files.checked, "the second run's " + problem);
    const std::vector<std::string> differences = compare_with_rerun(out, recorded, files, made);
    problems.insert(problems.end(), differences.begin(), differences.end());
    if (again.video_lossless) {
        const std::vector<std::string> video = compare_lossless(out, again.out_dir, files);
        problems.insert(problems.end(), video.begin(), video.end());
    }
    return report(problems, files.checked, "");
}
