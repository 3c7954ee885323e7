#include "backends/record/record_manifest.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "formats/sha256.h"
#include "machine/moment.h"
#include "platform/run_phase.h"

namespace {

using json = nlohmann::ordered_json;

// Milliseconds are plenty, and a short number reads better than 17 digits.
double rounded(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

const char* status_name(ManifestDataFile::Status status) {
    switch (status) {
    case ManifestDataFile::Status::missing: return "missing";
    case ManifestDataFile::Status::short_file: return "short";
    case ManifestDataFile::Status::long_file: return "long";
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

bool outside_manifest(const std::string& name) { return name == manifest_file_name || name == checksums_file_name; }

std::string checksums_text(const std::vector<ManifestFile>& files) {
    std::string text;
    for (const ManifestFile& f : files) text += f.sha256 + "  " + f.name + "\n";
    return text;
}

bool parse_checksums(const std::string& text, std::vector<ManifestFile>& files, std::string& error) {
    files.clear();
    std::size_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
        ++line;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            error = "line " + std::to_string(line) + " has no line end";
            return false;
        }
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        // Two spaces (text mode) or a space and a star (binary), as sha256sum writes them.
        const bool hex = entry.size() > 66 && entry.find_first_not_of("0123456789abcdef") == 64;
        if (!hex || entry[64] != ' ' || (entry[65] != ' ' && entry[65] != '*')) {
            error = "line " + std::to_string(line) + " is not a SHA-256 and a file name";
            return false;
        }
        files.push_back({entry.substr(66), 0, entry.substr(0, 64)});
    }
    return true;
}

std::string manifest_json(const RecordManifest& m) {
    json options = {{"seed", m.seed},
                    {"fps", m.fps},
                    {"escape_at", m.escape_at ? json(*m.escape_at) : json(nullptr)},
                    {"frames", m.frames},
                    {"video", m.video}};
    if (m.start)
        options["start_at"] = {
            {"seconds", m.start->seconds}, {"first_present", m.start->present}, {"first_sample", m.start->sample}};
    if (m.stop)
        options["stop_at"] = {
            {"seconds", m.stop->seconds}, {"end_present", m.stop->present}, {"end_sample", m.stop->sample}};
    if (m.video) {
        options["video_size"] = std::to_string(m.video_width) + "x" + std::to_string(m.video_height);
        options["video_quality"] = m.video_lossless ? "lossless" : "standard";
        options["video_fps"] = m.video_fps > 0 ? m.video_fps : m.fps;
    }
    json data = json::array();
    for (const ManifestDataFile& file : m.data_files) data.push_back(data_file_json(file));
    json files = json::array();
    for (const ManifestFile& file : m.files)
        files.push_back({{"name", file.name}, {"size", file.size}, {"sha256", file.sha256}});
    json program = {{"name", "brindlex"}, {"version", m.program_version}};
    if (!m.program_commit.empty()) program["source_commit"] = m.program_commit;
    json doc = {
        {"manifest_version", current_manifest_version},
        {"program", program},
        {"options", options},
        {"data_files", data},
        {"chip",
         {{"emulator", m.chip_emulator},
          {"library", m.chip_library},
          {"library_version", m.chip_library_version},
          {"rate_hz", m.chip_rate_hz}}},
        {"font", {{"name", m.font_name}, {"sha256", m.font_sha256}}},
        {"counts",
         {{"presents",
           {{phase_key(RunPhase::intro), m.intro_presents}, {phase_key(RunPhase::main_scene), m.main_scene_presents}}},
          {"ticks", m.ticks},
          {"chip_writes", m.chip_writes},
          {"samples", m.samples},
          {"video_frames", m.video_frames},
          {"credits_frames", m.credits_frames}}},
        {"durations_seconds",
         {{"scenes", rounded(m.scenes_seconds)},
          {"credits_wait", rounded(m.credits_seconds)},
          {phase_key(RunPhase::release), rounded(m.release_seconds)},
          {"music", rounded(m.music_seconds)},
          {"video", rounded(m.video_seconds)}}},
    };
    if (m.video) doc["video_encoder"] = m.video_encoder;
    if (m.checksums) doc["checksums_file"] = checksums_file_name;
    doc["files"] = files;
    // Nothing in it should be other than UTF-8; if something ever is, the record is still written.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

ManifestDataFile describe_data_file(const std::string& name, const std::string& path, uint64_t expected) {
    ManifestDataFile file{name, ManifestDataFile::Status::missing, 0, expected, ""};
    std::string error;
    // What the demo reads is hashed, however long the file: a sparse one of many gigabytes costs
    // no more than the real one.
    std::error_code ec;
    const uintmax_t whole = std::filesystem::file_size(path, ec);
    if (ec || !sha256_file(path, file.size, file.sha256, error, expected)) {
        file.sha256.clear();
        file.size = 0;
        return file;
    }
    if (whole > file.size) file.size = whole;
    file.status = file.size < expected   ? ManifestDataFile::Status::short_file
                  : file.size > expected ? ManifestDataFile::Status::long_file
                                         : ManifestDataFile::Status::ok;
    return file;
}

namespace {

ManifestDataFile::Status status_of(const std::string& name) {
    if (name == "missing") return ManifestDataFile::Status::missing;
    if (name == "short") return ManifestDataFile::Status::short_file;
    if (name == "long") return ManifestDataFile::Status::long_file;
    if (name == "ok") return ManifestDataFile::Status::ok;
    throw std::invalid_argument("data file status '" + name + "' is none of ok, short, long, missing");
}

// The moment a record starts from or stops at, as written: a time in seconds past the run's start.
ManifestStart read_moment(const json& moment, const char* key, const char* present, const char* sample) {
    ManifestStart start;
    start.seconds = moment.at("seconds").get<std::string>();
    if (!parse_seconds_ns(start.seconds, start.ns) || start.ns == 0)
        throw std::invalid_argument(std::string(key) + " seconds '" + start.seconds +
                                    "' is not a moment after the start");
    start.present = moment.at(present).get<uint64_t>();
    start.sample = moment.at(sample).get<uint64_t>();
    return start;
}

void read_manifest(const json& doc, RecordManifest& m) {
    const int version = doc.at("manifest_version").get<int>();
    if (version < 1 || version > current_manifest_version)
        throw std::invalid_argument("manifest version " + doc.at("manifest_version").dump() + " is not 1 to " +
                                    std::to_string(current_manifest_version) + ", which this brindlex reads");
    m.program_version = doc.at("program").at("version").get<std::string>();
    if (doc.at("program").contains("source_commit"))
        m.program_commit = doc.at("program").at("source_commit").get<std::string>();
    if (doc.contains("checksums_file")) {
        if (doc.at("checksums_file").get<std::string>() != checksums_file_name)
            throw std::invalid_argument("checksums file " + doc.at("checksums_file").dump() + " is not " +
                                        checksums_file_name);
        m.checksums = true;
    }
    const json& options = doc.at("options");
    const json& seed = options.at("seed");
    if (!seed.is_number_unsigned() || seed.get<uint64_t>() > 0xFFFF)
        throw std::invalid_argument("seed " + seed.dump() + " is not a number from 0 to 65535");
    m.seed = seed.get<uint16_t>();
    m.fps = options.at("fps").get<uint64_t>();
    if (!options.at("escape_at").is_null()) m.escape_at = options.at("escape_at").get<int64_t>();
    if (options.contains("start_at"))
        m.start = read_moment(options.at("start_at"), "start_at", "first_present", "first_sample");
    if (options.contains("stop_at"))
        m.stop = read_moment(options.at("stop_at"), "stop_at", "end_present", "end_sample");
    m.frames = options.at("frames").get<bool>();
    m.video = options.at("video").get<bool>();
    if (m.video) {
        const std::string size = options.at("video_size").get<std::string>();
        const std::size_t x = size.find('x');
        if (x == std::string::npos) throw std::invalid_argument("video size '" + size + "' is not WxH");
        m.video_width = std::stoi(size.substr(0, x));
        m.video_height = std::stoi(size.substr(x + 1));
        const std::string quality = options.at("video_quality").get<std::string>();
        if (quality != "standard" && quality != "lossless")
            throw std::invalid_argument("video quality '" + quality + "' is neither standard nor lossless");
        m.video_lossless = quality == "lossless";
        if (options.contains("video_fps")) m.video_fps = options.at("video_fps").get<uint64_t>();
    }
    for (const json& d : doc.at("data_files")) {
        ManifestDataFile file;
        file.name = d.at("name").get<std::string>();
        file.status = status_of(d.at("status").get<std::string>());
        if (file.status != ManifestDataFile::Status::missing) {
            file.size = d.at("size").get<uint64_t>();
            file.expected = d.at("expected_size").get<uint64_t>();
            file.sha256 = d.at("sha256").get<std::string>();
        }
        m.data_files.push_back(file);
    }
    m.font_name = doc.at("font").at("name").get<std::string>();
    m.font_sha256 = doc.at("font").at("sha256").get<std::string>();
    const json& counts = doc.at("counts");
    m.intro_presents = counts.at("presents").at(phase_key(RunPhase::intro)).get<uint64_t>();
    m.main_scene_presents = counts.at("presents").at(phase_key(RunPhase::main_scene)).get<uint64_t>();
    m.ticks = counts.at("ticks").get<uint64_t>();
    m.chip_writes = counts.at("chip_writes").get<uint64_t>();
    m.samples = counts.at("samples").get<uint64_t>();
    m.video_frames = counts.at("video_frames").get<uint64_t>();
    m.credits_frames = counts.at("credits_frames").get<uint64_t>();
    for (const json& f : doc.at("files"))
        m.files.push_back(
            {f.at("name").get<std::string>(), f.at("size").get<uint64_t>(), f.at("sha256").get<std::string>()});
}

}  // namespace

bool parse_manifest(const std::string& text, RecordManifest& manifest, std::string& error) {
    try {
        RecordManifest m;
        read_manifest(json::parse(text), m);
        manifest = m;
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
