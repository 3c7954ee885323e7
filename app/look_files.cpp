/*
 * Writes the views of one moment of the run into a folder that did not exist before. The moment is
 * found from the options, its views are encoded into memory, and only then is the folder opened,
 * filled and committed, so an unusable moment or a failed encoding ends before the folder is
 * touched. Errors go to standard error and the result is the exit status.
 */
#include "app/look_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backends/record/output_folder.h"
#include "platform/printable.h"
#include "run/look.h"
#include "views/view_files.h"

namespace {

// Every view of the moment, encoded; false with the encoder's reason.
bool encode_views(const LookMoment& look, std::vector<ViewFile>& files, std::string& error) {
    // Past the scenes' last frame look.scenes is false and the scene's files are left out; the
    // chip and tracker files are made either way.
    if (look.scenes && !encode_scene_files(look.scene, files, error)) return false;
    files.push_back(chip_file(look.chip));
    files.push_back(tracker_file(look.song));
    return true;
}

}  // namespace

int write_look(const Options& options) {
    const std::string& out = options.look_dir;
    // lstat asks about the name itself, so a symbolic link counts as taken even when its target is
    // missing.
    struct stat info {};
    // Never a folder of the user's, not even an empty one: the views go only where nothing is.
    if (::lstat(out.c_str(), &info) == 0) {
        std::fprintf(stderr, "brindlex: option --look: %s already exists; give a name that is free\n",
                     printable(out).c_str());
        return 2;
    }
    const uint64_t fps = options.timing.fps;
    const Moment moment = moment_at(options.look_at_ns, 1'000'000'000, fps);
    const LookMoment look = look_at(moment, fps, options.timing.escape_at, seeded_time_of_day(options.timing));
    if (look.past_end) {
        std::fprintf(stderr, "brindlex: %s\n", past_the_end("--look", options.look_at, look.end_sample, fps).c_str());
        return 2;
    }
    std::vector<ViewFile> files;
    std::string error;
    if (!encode_views(look, files, error)) {
        std::fprintf(stderr, "brindlex: cannot encode the views: %s\n", error.c_str());
        return 1;
    }
    OutputFolder folder;
    if (!folder.open(out, false, error)) {
        std::fprintf(stderr, "brindlex: %s\n", printable(error).c_str());
        return 2;
    }
    for (const ViewFile& file : files)
        if (!folder.write_file(file.name, file.bytes.data(), file.bytes.size(), error)) {
            std::fprintf(stderr, "brindlex: %s\n", printable(error).c_str());
            return 1;
        }
    // Comes after the last file: a failed write returns above without committing.
    if (!folder.commit(error)) {
        std::fprintf(stderr, "brindlex: %s\n", printable(error).c_str());
        return 1;
    }
    if (!look.scenes)
        std::fprintf(stderr,
                     "brindlex: %s s comes after the scenes' last frame: %s holds chip.txt and tracker.txt alone\n",
                     printable(options.look_at).c_str(), printable(out).c_str());
    return 0;
}
