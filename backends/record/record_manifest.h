#pragma once
// OUT/record.json: what a record was made from and of, so that it can be checked and shared.
// Written last: a record is complete only once its manifest is there.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ManifestFile {
    std::string name;  // relative to OUT
    uint64_t size = 0;
    std::string sha256;
};

// A data file by what it is, never by where it was: a record made from another folder is the same.
struct ManifestDataFile {
    std::string name;
    // long: longer than the demo reads; the digest is then of what it reads.
    enum class Status { ok, missing, short_file, long_file } status = Status::ok;
    uint64_t size = 0;      // what was there, also when short or long
    uint64_t expected = 0;  // the bytes the demo reads
    std::string sha256;     // empty when missing
};

// A record from a moment on, or to one: the moment as given, and where the record's files start
// in the run (its first present and sample), or end (the first present and sample past them).
struct ManifestStart {
    std::string seconds;
    uint64_t present = 0, sample = 0;
    uint64_t ns = 0;  // the seconds, exactly
};

// The files of a record beside the ones record.json lists: record.json itself, and SHA256SUMS,
// written after it, which covers it and every other file, as sha256sum -c reads it.
constexpr const char* manifest_file_name = "record.json";
constexpr const char* checksums_file_name = "SHA256SUMS";
// What each file of the record is, for whoever finds the folder; record.json lists it.
constexpr const char* readme_file_name = "README.txt";
bool outside_manifest(const std::string& name);

struct RecordManifest {
    std::string program_version;
    std::string program_commit;  // the source the program was built from; empty if the build did not know
    bool checksums = false;      // SHA256SUMS beside record.json
    // Options. The seed is all the demo takes of the time of day, so the clock's other bits are left out.
    uint16_t seed = 0;
    uint64_t fps = 70;
    std::optional<int64_t> escape_at;
    std::optional<ManifestStart> start;
    std::optional<ManifestStart> stop;
    bool frames = true;
    bool video = false;
    bool video_lossless = false;
    int video_width = 0, video_height = 0;
    uint64_t video_fps = 0;  // 0: the run's fps, as records made before it could differ
    std::vector<ManifestDataFile> data_files;
    // The sound chip.
    std::string chip_emulator;
    std::string chip_library;
    std::string chip_library_version;
    int chip_rate_hz = 0;
    // The text screen's font, built into the program.
    std::string font_name;
    std::string font_sha256;
    // Counts.
    uint64_t intro_presents = 0, main_scene_presents = 0;
    uint64_t ticks = 0, chip_writes = 0, samples = 0;
    uint64_t video_frames = 0, credits_frames = 0;
    // Durations on the virtual clock, in seconds.
    double scenes_seconds = 0, credits_seconds = 0, release_seconds = 0, music_seconds = 0, video_seconds = 0;
    std::string video_encoder;  // the settings, as text
    std::vector<ManifestFile> files;
};

// What this program writes as manifest_version: 2 since records hold SHA256SUMS beside record.json
// (and may end at a moment, or have a video at a rate of its own), which a brindlex reading only
// version 1 would take for a file of someone else's. It reads both.
constexpr int current_manifest_version = 2;

// The files a record holds beside record.json, each with the options that make it: a new kind of file
// is one row of record_file_kinds(). A row whose name ends in '/' is a folder of numbered PNG frames
// ("frames/000018.png").
struct RecordFileKind {
    const char* name;
    bool (*made)(const RecordManifest&);
    bool remade;  // a second run with the record's options makes it byte for byte
};
const std::vector<RecordFileKind>& record_file_kinds();
// The row a name is of, for the name as a record writes it; null for any other name.
const RecordFileKind* record_file_kind(const std::string& name);

// A manifest nests this deep at most; anything deeper is refused before it is parsed.
constexpr int manifest_max_depth = 8;

// The manifest as JSON text, keys in a fixed order, ending in a line end.
std::string manifest_json(const RecordManifest& manifest);

// SHA256SUMS's text: a line "<SHA-256>  <name>" per file, in order, as sha256sum writes it.
std::string checksums_text(const std::vector<ManifestFile>& files);
// Its lines read back as name and digest; false with a message naming the line that is not one.
bool parse_checksums(const std::string& text, std::vector<ManifestFile>& files, std::string& error);

// A manifest read back: the options, the data files, the font, the counts and the files, as far as a
// record can be run again and checked from them, each field of its type and within what a record can
// hold. False with a message if the text is not one.
bool parse_manifest(const std::string& text, RecordManifest& manifest, std::string& error);

// The data file as the manifest describes it: missing, short or whole, with its digest when it exists.
ManifestDataFile describe_data_file(const std::string& name, const std::string& path, uint64_t expected);
