/*
 * Checks a finished record in stages and gathers what fails into one list of problems. The
 * manifest is read first, since the later stages work from it; the record's files, the font and
 * the data files are then held against it. Data that differ, or options out of range, end the
 * check there. Otherwise the manifest is turned back into timing and options, the demo is recorded
 * again into a scratch folder, and the two records are compared, the lossless video by its decoded
 * content. The scratch folder has to outlive those comparisons.
 */
#include "run/verify.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/record/record_backend.h"
#include "backends/record/record_check.h"
#include "backends/record/video_digest.h"
#include "backends/record/video_encoder.h"
#include "base/data_files.h"
#include "machine/moment.h"
#include "machine/vga_font.h"
#include "run/run.h"
#include "run/seek_engine.h"

namespace {

// The size test keeps the root folder: "out//" becomes "out", but "///" stops at "/". An empty
// path passes through unchanged.
std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The data as the program finds it now, against what the record was made from; a line per difference.
std::vector<std::string> check_data(const RecordManifest& recorded) {
    // The tests form one chain, so a file gives at most one line: a wrong size hides the hash, and
    // a file absent on one side is never measured.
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

// Options the program would have refused on its command line, which no record of its has: a frame rate
// it cannot record at, a start past the run's end or after Esc was held. "" when there are none.
std::string options_problem(const std::string& out, const RecordManifest& recorded, const RunTiming& timing) {
    const std::string manifest = out + "/record.json: ";
    const std::string fps = std::to_string(recorded.fps) + " frames per second";
    // Tested before timing.fps is used below: recorded_timing has already cast this number to
    // unsigned, so a negative one would have wrapped there.
    if (recorded.fps < 1 || recorded.fps > max_fps)
        return manifest + fps + ", where a record has 1 to " + std::to_string(max_fps);
    if (recorded.video && recorded.fps > max_video_fps)
        return manifest + "a video at " + fps + ", where one has at most " + std::to_string(max_video_fps);
    if (!recorded.start) return "";
    const Moment start = moment_at(recorded.start->ns, 1'000'000'000, timing.fps);
    const std::string lead = manifest + "starts at " + recorded.start->seconds + " s";
    // A start on the Esc frame itself still passes: with Esc at frame 100, a start at frame 100 is
    // accepted and one at 101 refused. A negative escape_at means no Esc, and is ruled out before
    // the cast to unsigned.
    if (timing.escape_at >= 0 && static_cast<uint64_t>(timing.escape_at) < start.present)
        return lead + " (frame " + std::to_string(start.present) + "), after Esc is held from frame " +
               std::to_string(timing.escape_at);
    // The end sample is exclusive, so a start exactly on it is refused too.
    if (start.sample >= unbroken_run_end_sample(timing.fps, seeded_time_of_day(timing)))
        return lead + ", past the end of the run";
    return "";
}

// A folder of our own for the second run, gone when this is.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string base = std::filesystem::temp_directory_path().string() + "/brindlex-verify-XXXXXX";
        // mkdtemp fills in the X's in place, so base holds the real name only after success. On
        // failure path stays empty, which verify_record tests and the destructor skips.
        if (::mkdtemp(base.data())) path = base;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The overload with an error code reports a failed removal through ec instead of throwing
        // out of a destructor.
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The lossless copy decoded, against the copy the second run made decoded: every picture and the sound.
std::vector<std::string> compare_lossless(const std::string& out, const std::string& again, const RecordFiles& files) {
    const std::string name = "brindlex.mkv";
    if (files.faulty.count(name) && !files.sha256.count(name)) return {};  // missing: said already
    DecodedDigest have, want;
    std::string error;
    // The second run's copy is decoded first, so a failure there is reported as the program's own
    // and not blamed on the record.
    if (!digest_video(again + "/" + name, want, error)) return {"brindlex: the second run's video: " + error};
    if (!digest_video(out + "/" + name, have, error)) return {error};
    std::vector<std::string> problems;
    const std::string path = out + "/" + name;
    if (have.width != want.width || have.height != want.height)
        problems.push_back(path + ": " + std::to_string(have.width) + "x" + std::to_string(have.height) +
                           ", the demo's copy is " + std::to_string(want.width) + "x" + std::to_string(want.height));
    else if (have.frames.size() != want.frames.size())
        problems.push_back(path + ": " + std::to_string(have.frames.size()) + " frames, the demo makes " +
                           std::to_string(want.frames.size()));
    else {
        std::size_t differ = 0, first = 0;
        // Counted downward so that first ends on the lowest differing frame: if frames 7 and 9
        // differ, it is set to 9, then to 7, with differ at 2.
        for (std::size_t i = have.frames.size(); i-- > 0;)
            if (have.frames[i] != want.frames[i]) {
                ++differ;
                first = i;
            }
        if (differ)
            problems.push_back(path + ": " + std::to_string(differ) +
                               " decoded frames differ from the demo's, from frame " + std::to_string(first));
    }
    // Outside the chain above, so the sound is compared even when the pictures already differ.
    if (have.samples != want.samples || have.audio_sha256 != want.audio_sha256)
        problems.push_back(path + ": its decoded sound differs from the demo's music");
    return problems;
}

// Runs before options_problem, which needs the timing to place the start and the end of the run;
// nothing here is range-checked.
RunTiming recorded_timing(const RecordManifest& recorded) {
    RunTiming timing;
    timing.has_seed = true;
    timing.seed = recorded.seed;
    timing.fps = static_cast<uint32_t>(recorded.fps);
    // No recorded Esc becomes -1, which options_problem reads as never held.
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
    again.quiet = true;
    again.program_version = BRINDLEX_VERSION;
    // Paths come from the same lookup check_data used, so the second run's options name the files
    // that were just compared.
    for (const DataFileUse& file : data_files_read())
        again.data_files.push_back({file.name, data_file_path(file.name), file.bytes});
    return again;
}

// Gives the exit status for a check that could be made: 0 with no problems, otherwise 1. The
// status 2 is returned by verify_record itself.
int report(const std::vector<std::string>& problems, uint64_t files, const char* ending) {
    for (const std::string& line : problems) std::printf("%s\n", line.c_str());
    std::printf("brindlex: %llu files checked, %zu problem%s%s\n", static_cast<unsigned long long>(files),
                problems.size(), problems.size() == 1 ? "" : "s", ending);
    std::fflush(stdout);
    return problems.empty() ? 0 : 1;
}

}  // namespace

int verify_record(const Options& options, int (*run_demo)()) {
    const std::string out = without_trailing_slashes(options.verify_dir);
    struct stat info {};
    // info is read only once stat has succeeded. stat follows links, so a link to a folder is
    // accepted.
    if (::stat(out.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "brindlex: option --verify: %s is not a folder\n", out.c_str());
        return 2;
    }
    RecordManifest recorded;
    std::string problem;
    // An unreadable manifest counts as a problem of the record, hence status 1 with no files
    // checked; the second run's manifest failing below gives 2.
    if (!read_record_manifest(out, recorded, problem)) return report({problem}, 0, "");

    const RecordFiles files = check_record_files(out, recorded);
    std::vector<std::string> problems = files.problems;
    // A different font is noted but does not stop the second run, unlike differing data.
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
    if (scratch.path.empty()) {
        std::fprintf(stderr, "brindlex: option --verify: no folder for the second run in %s\n",
                     std::filesystem::temp_directory_path().c_str());
        return 2;
    }
    // The record goes into a subfolder of the scratch folder, so it is removed with it on
    // whichever return follows.
    const RecordOptions again = rerun_options(recorded, timing, scratch.path + "/record");
    if (record_demo(again, run_demo) != 0) {
        std::fprintf(stderr, "brindlex: option --verify: the demo could not be run again\n");
        return 2;
    }
    RecordManifest made;
    if (!read_record_manifest(again.out_dir, made, problem)) {
        std::fprintf(stderr, "brindlex: option --verify: %s\n", problem.c_str());
        return 2;
    }
    const std::vector<std::string> differences = compare_with_rerun(out, recorded, files, made);
    problems.insert(problems.end(), differences.begin(), differences.end());
    // True only if the record had both a video and its lossless copy, as rerun_options combines
    // the two flags.
    if (again.video_lossless) {
        const std::vector<std::string> video = compare_lossless(out, again.out_dir, files);
        problems.insert(problems.end(), video.begin(), video.end());
    }
    return report(problems, files.checked, "");
}
