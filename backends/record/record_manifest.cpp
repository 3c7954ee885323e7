#include "backends/record/record_manifest.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "formats/sha256.h"

namespace {

using json = nlohmann::ordered_json;

// Milliseconds are plenty, and a short number reads better than 17 digits.
double rounded(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

const char* status_name(ManifestDataFile::Status status) {
    switch (status) {
    case ManifestDataFile::Status::missing: return "missing";
    case ManifestDataFile::Status::short_file: return "short";
    case ManifestDataFile::Status::ok: break;
    }
    return "ok";
}

json data_file_json(const ManifestDataFile& file) {
    json entry = {{"name", file.name}, {"status", status_name(file.status)}};
    if (file.status != ManifestDataFile::Status::missing) {
        entry["size"] = file.size;
        entry["expected_size"] = file.expected;
        entry["sha256"] = file.sha256;
    }
    return entry;
}

}  // namespace

std::string manifest_json(const RecordManifest& m) {
    json options = {{"seed", m.seed},
                    {"fps", m.fps},
                    {"escape_at", m.escape_at ? json(*m.escape_at) : json(nullptr)},
                    {"frames", m.frames},
                    {"video", m.video}};
    if (m.video) options["video_size"] = std::to_string(m.video_width) + "x" + std::to_string(m.video_height);
    json data = json::array();
    for (const ManifestDataFile& file : m.data_files) data.push_back(data_file_json(file));
    json files = json::array();
    for (const ManifestFile& file : m.files)
        files.push_back({{"name", file.name}, {"size", file.size}, {"sha256", file.sha256}});
    json doc = {
        {"manifest_version", 1},
        {"program", {{"name", "brindlex"}, {"version", m.program_version}}},
        {"options", options},
        {"data_files", data},
        {"chip",
         {{"emulator", m.chip_emulator},
          {"library", m.chip_library},
          {"library_version", m.chip_library_version},
          {"rate_hz", m.chip_rate_hz}}},
        {"font", {{"name", m.font_name}, {"sha256", m.font_sha256}}},
        {"counts",
         {{"presents", {{"intro", m.intro_presents}, {"main_scene", m.main_scene_presents}}},
          {"ticks", m.ticks},
          {"chip_writes", m.chip_writes},
          {"samples", m.samples},
          {"video_frames", m.video_frames},
          {"credits_frames", m.credits_frames}}},
        {"durations_seconds",
         {{"scenes", rounded(m.scenes_seconds)},
          {"credits_wait", rounded(m.credits_seconds)},
          {"release", rounded(m.release_seconds)},
          {"music", rounded(m.music_seconds)},
          {"video", rounded(m.video_seconds)}}},
    };
    if (m.video) doc["video_encoder"] = m.video_encoder;
    doc["files"] = files;
    // Nothing in it should be other than UTF-8; if something ever is, the record is still written.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

ManifestDataFile describe_data_file(const std::string& name, const std::string& path, uint64_t expected) {
    ManifestDataFile file{name, ManifestDataFile::Status::missing, 0, expected, ""};
    std::string error;
    if (!sha256_file(path, file.size, file.sha256, error)) {
        file.sha256.clear();
        file.size = 0;
        return file;
    }
    file.status = file.size < expected ? ManifestDataFile::Status::short_file : ManifestDataFile::Status::ok;
    return file;
}
