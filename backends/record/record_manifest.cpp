/*
 * Writes a RecordManifest as the text of record.json and reads it back, does the same for the list
 * in SHA256SUMS, and holds the table of files a record may have. parse_manifest tests the raw
 * text, then read_manifest and its helpers take the JSON tree apart; the first bad value throws,
 * and parse_manifest turns that into false and a reason. Writer and reader must agree on keys and
 * on which of them are optional. The table behind record_file_kinds serves both the reader, which
 * refuses names that fit no kind, and the checks of a record's folder.
 */
#include "backends/record/record_manifest.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "backends/record/video_encoder.h"
#include "formats/sha256.h"
#include "machine/moment.h"
#include "platform/run_phase.h"

namespace {

using json = nlohmann::ordered_json;

// Milliseconds are plenty, and a short number reads better than 17 digits.
double rounded(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// The words are part of the file format: status_of reads the same four back, so a change here
// needs one there.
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
    // A missing file has no size or digest to give, and read_data_file stops after the status in
    // the same case.
    if (file.status != ManifestDataFile::Status::missing) {
        entry["size"] = file.size;
        entry["expected_size"] = file.expected;
        entry["sha256"] = file.sha256;
    }
    return entry;
}

}  // namespace

// Neither can have an entry in the manifest: record.json cannot hold its own digest, and
// SHA256SUMS holds record.json's, so each would have to be written before the other.
bool outside_manifest(const std::string& name) { return name == manifest_file_name || name == checksums_file_name; }

// The digest's 64 digits, two spaces and the name, each line ended: the form parse_checksums
// takes. Sizes are not written.
std::string checksums_text(const std::vector<ManifestFile>& files) {
    std::string text;
    for (const ManifestFile& f : files) text += f.sha256 + "  " + f.name + "\n";
    return text;
}

// Clears `files` first; after a failure it holds the lines read before the bad one, so only a true
// result makes it usable. An empty text is a valid list of no files.
bool parse_checksums(const std::string& text, std::vector<ManifestFile>& files, std::string& error) {
    files.clear();
    std::size_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
        ++line;
        const std::size_t end = text.find('\n', at);
        // The last line needs its line end too, so a list cut off in the middle of a name is
        // refused rather than read with a shortened name.
        if (end == std::string::npos) {
            error = "line " + std::to_string(line) + " has no line end";
            return false;
        }
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        // Two spaces (text mode) or a space and a star (binary), as sha256sum writes them.
        const bool hex = entry.size() > 66 && entry.find_first_not_of("0123456789abcdef") == 64;
        // `hex` already says that the entry is longer than 66 characters, so positions 64 and 65
        // exist and at least one character of a name follows. It also says that exactly the first
        // 64 characters are hex digits before something else comes.
        if (!hex || entry[64] != ' ' || (entry[65] != ' ' && entry[65] != '*')) {
            error = "line " + std::to_string(line) + " is not a SHA-256 and a file name";
            return false;
        }
        // The list gives no size, so 0 is put in its place; whoever uses these entries should go
        // by name and digest only.
        files.push_back({entry.substr(66), 0, entry.substr(0, 64)});
    }
    return true;
}

// Keys come out in the order they are put in, as ordered_json keeps it. Nothing is validated on
// the way out; the rules are applied by read_manifest when the text is read back.
std::string manifest_json(const RecordManifest& m) {
    // escape_at is always written, as null when unset, while start_at and stop_at appear only when
    // there is one. read_options expects just that: it requires the first and looks for the other
    // two.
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
    // These keys go with a video only; read_options refuses them in a record without one.
    if (m.video) {
        options["video_size"] = std::to_string(m.video_width) + "x" + std::to_string(m.video_height);
        options["video_quality"] = m.video_lossless ? "lossless" : "standard";
        // A video_fps of 0 stands for the record's own rate and is written out as such: with fps
        // 70 and video_fps 0 the file says 70, and reading it back gives 70, not 0.
        options["video_fps"] = m.video_fps > 0 ? m.video_fps : m.fps;
    }
    json data = json::array();
    for (const ManifestDataFile& file : m.data_files) data.push_back(data_file_json(file));
    // Made as an array from the start, so that a record without entries gets [] and not null,
    // which read_files would refuse as no list.
    json files = json::array();
    for (const ManifestFile& file : m.files)
        files.push_back({{"name", file.name}, {"size", file.size}, {"sha256", file.sha256}});
    json program = {{"name", "brindlex"}, {"version", m.program_version}};
    if (!m.program_commit.empty()) program["source_commit"] = m.program_commit;
    // A braced list whose items are all pairs beginning with a string becomes a JSON object, so an
    // item added in another form would turn the whole level into an array.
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
    // The key's presence is the flag: without checksums it is left out rather than written as
    // false, and read_manifest sets `checksums` only when it finds it.
    if (m.checksums) doc["checksums_file"] = checksums_file_name;
    doc["files"] = files;
    // Nothing in it should be other than UTF-8; if something ever is, the record is still written.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

ManifestDataFile describe_data_file(const std::string& name, const std::string& path, uint64_t expected) {
    ManifestDataFile file{name, ManifestDataFile::Status::missing, 0, expected, ""};
    // What the demo reads is hashed, however long the file: a sparse one of many gigabytes costs
    // no more than the real one. Its whole size is the opened file's, so nothing swapped in after a
    // look is measured in its place.
    FileDigest digest;
    std::string error;
    // Any failure to open or read the file leaves the entry as it was set up, with the status
    // missing and no digest.
    if (!sha256_at(AT_FDCWD, path, true, path, digest, error, expected)) return file;
    // At most `expected` bytes are hashed, so the whole size is needed to tell a long file: with
    // 1000 expected and 5000 there, `hashed` is 1000, the size becomes 5000 and the status long,
    // while the digest covers the first 1000. The larger of the two is taken, so a file that grew
    // while it was read is not given fewer bytes than were hashed.
    file.size = std::max(digest.hashed, digest.whole);
    file.sha256 = digest.hex;
    file.status = file.size < expected   ? ManifestDataFile::Status::short_file
                  : file.size > expected ? ManifestDataFile::Status::long_file
                                         : ManifestDataFile::Status::ok;
    return file;
}

namespace {

// A clip that stops before the credits has none; whether it reached them, the second run tells.
bool credits_made(const RecordManifest& m) {
    // A record that runs to the end always has credits. For a clip, one of the two files in the
    // manifest is enough to expect both, so losing only the other is still noticed. With neither
    // listed, the folder check has nothing to miss, and the comparison with the second run has to
    // find it.
    if (!m.stop) return true;
    for (const ManifestFile& f : m.files)
        if (f.name == "credits.txt" || f.name == "credits.png") return true;
    return false;
}

}  // namespace

// Each row has a name, a test of whether the options make the file, and whether a second run must
// give the same bytes. A name ending in a slash stands for a folder of frames. The list is built
// once and lives on, so pointers to its rows stay good and can serve as keys, as
// check_record_files uses them.
const std::vector<RecordFileKind>& record_file_kinds() {
    static const std::vector<RecordFileKind> kinds = {
        {"frames/", [](const RecordManifest& m) { return m.frames; }, true},
        {"music.wav", [](const RecordManifest&) { return true; }, true},
        {"music.dro", [](const RecordManifest&) { return true; }, true},
        {"credits.txt", credits_made, true},
        {"credits.png", credits_made, true},
        {"brindlex.mp4", [](const RecordManifest& m) { return m.video && !m.video_lossless; }, false},
        {"brindlex.mkv", [](const RecordManifest& m) { return m.video && m.video_lossless; }, false},
        // It names the program's version, which a second run by a later one would not.
        {readme_file_name, [](const RecordManifest& m) { return m.checksums; }, false},
    };
    return kinds;
}

namespace {

// A frame's name as the record writes it: its number in at least six digits, no sign, no other zeros.
bool is_frame_name(const std::string& rest) {
    // The length without ".png", held at 0 for shorter names so that the subtraction cannot wrap:
    // "000123.png" gives 6, "a" gives 0 and is refused by the next line.
    const std::size_t digits = rest.size() - std::min<std::size_t>(rest.size(), 4);
    if (digits < 6 || digits > 20 || rest.compare(digits, 4, ".png") != 0) return false;
    for (std::size_t i = 0; i < digits; ++i)
        if (rest[i] < '0' || rest[i] > '9') return false;
    // Gives every number a single spelling: "000012" and "1000000" pass, "0000012" does not, so
    // one frame cannot be listed under two names.
    return digits == 6 || rest[0] != '0';
}

}  // namespace

// Returns null for a name that no record file has. The row found belongs to the table and is not
// the caller's to free.
const RecordFileKind* record_file_kind(const std::string& name) {
    for (const RecordFileKind& kind : record_file_kinds()) {
        const std::string own = kind.name;
        // rfind from position 0 tests only the beginning of the name. "frames/000123.png" leaves
        // "000123.png" for is_frame_name, while "frames/" alone leaves nothing and fits no kind.
        if (own.back() != '/' ? name == own : name.rfind(own, 0) == 0 && is_frame_name(name.substr(own.size())))
            return &kind;
    }
    return nullptr;
}

namespace {

// The one way the readers below reject a value. Being marked as never returning, it can end
// status_of without a return value. It may be called only beneath parse_manifest's try block,
// where the exception is caught.
[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

ManifestDataFile::Status status_of(const std::string& name) {
    if (name == "missing") return ManifestDataFile::Status::missing;
    if (name == "short") return ManifestDataFile::Status::short_file;
    if (name == "long") return ManifestDataFile::Status::long_file;
    if (name == "ok") return ManifestDataFile::Status::ok;
    refuse("data file status '" + name + "' is none of ok, short, long, missing");
}

// A whole number from 0 to `most`: JSON's -1, 1.5 and 1e3 are all refused, not converted.
uint64_t count_at(const json& parent, const char* key, uint64_t most = UINT64_MAX) {
    // at() throws if the key is absent or the parent is no object, and parse_manifest catches that
    // like a refusal, so no reader tests for a missing key itself.
    const json& value = parent.at(key);
    // The parser keeps an integer without a minus sign as unsigned, and one too large for 64 bits
    // as a floating-point number, so the type test refuses an overflow as well. For a seed,
    // limited to 65535, the value 70000 passes the type test and fails the second one.
    if (!value.is_number_unsigned() || value.get<uint64_t>() > most)
        refuse(std::string(key) + " " + value.dump() + " is not a whole number from 0 to " + std::to_string(most));
    return value.get<uint64_t>();
}

std::string text_at(const json& parent, const char* key) {
    const json& value = parent.at(key);
    // Tested before the conversion, so that the message names the key and shows the value.
    if (!value.is_string()) refuse(std::string(key) + " " + value.dump() + " is not text");
    return value.get<std::string>();
}

bool flag_at(const json& parent, const char* key) {
    const json& value = parent.at(key);
    if (!value.is_boolean()) refuse(std::string(key) + " " + value.dump() + " is neither true nor false");
    return value.get<bool>();
}

std::string digest_at(const json& parent) {
    const std::string hex = text_at(parent, "sha256");
    // Capital digits are refused because digests are later compared as text, where "AB" and "ab"
    // would count as different.
    if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        refuse("sha256 '" + hex + "' is not 64 lower-case hex digits");
    return hex;
}

// The moment a record starts from or stops at, as written: a time in seconds past the run's start.
ManifestStart read_moment(const json& moment, const char* key, const char* present, const char* sample) {
    // Serves start_at and stop_at, whose keys for the present and the sample differ and so are
    // passed in. The text of the seconds is kept beside the nanoseconds parsed from it, so the
    // manifest can be written again with the same wording.
    ManifestStart start;
    start.seconds = text_at(moment, "seconds");
    if (!parse_seconds_ns(start.seconds, start.ns) || start.ns == 0)
        refuse(std::string(key) + " seconds '" + start.seconds + "' is not a moment after the start");
    start.present = count_at(moment, present);
    start.sample = count_at(moment, sample);
    return start;
}

// "WxH" in plain digits, of a size a video can have.
void read_video_size(const std::string& size, RecordManifest& m) {
    // Splits at the first "x". In "640x400x2" the second part is "400x2" and is refused for its
    // letter; with nothing before or after the "x" a part is empty and is refused too.
    const std::size_t x = size.find('x');
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 5 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (x == std::string::npos || !digits(size.substr(0, x)) || !digits(size.substr(x + 1)))
        refuse("video size '" + size + "' is not WxH");
    // Five digits at most have been let through, so the number is no larger than 99999 and stoi
    // can neither overflow nor throw.
    m.video_width = std::stoi(size.substr(0, x));
    m.video_height = std::stoi(size.substr(x + 1));
    if (const std::string problem = video_size_problem(m.video_width, m.video_height); !problem.empty())
        refuse("video size '" + size + "': " + problem);
    // Depends on video_lossless, which read_options therefore sets before it calls this.
    if (m.video_lossless && (m.video_width != lossless_width || m.video_height != lossless_height))
        refuse("video size '" + size + "': the lossless copy has one size, " + std::to_string(lossless_width) + "x" +
               std::to_string(lossless_height));
}

void read_options(const json& options, RecordManifest& m) {
    // The limit given to count_at keeps the value within 16 bits, so the cast loses nothing. The
    // limit on escape_at below does the same for a signed 64-bit number.
    m.seed = static_cast<uint16_t>(count_at(options, "seed", 0xFFFF));
    m.fps = count_at(options, "fps");
    if (!options.at("escape_at").is_null())
        m.escape_at = static_cast<int64_t>(count_at(options, "escape_at", static_cast<uint64_t>(INT64_MAX)));
    if (options.contains("start_at"))
        m.start = read_moment(options.at("start_at"), "start_at", "first_present", "first_sample");
    if (options.contains("stop_at"))
        m.stop = read_moment(options.at("stop_at"), "stop_at", "end_present", "end_sample");
    m.frames = flag_at(options, "frames");
    m.video = flag_at(options, "video");
    if (m.video) {
        // The quality is read before the size, because a lossless copy is allowed one size only.
        const std::string quality = text_at(options, "video_quality");
        if (quality != "standard" && quality != "lossless")
            refuse("video quality '" + quality + "' is neither standard nor lossless");
        m.video_lossless = quality == "lossless";
        read_video_size(text_at(options, "video_size"), m);
        // May be absent, even with a video; the field then keeps its initial value.
        if (options.contains("video_fps")) m.video_fps = count_at(options, "video_fps");
    } else if (options.contains("video_size") || options.contains("video_quality") || options.contains("video_fps")) {
        refuse("a video's size, quality or rate, where the record has no video");
    }
}

// Returns early for a missing file, for which data_file_json writes no sizes or digest.
ManifestDataFile read_data_file(const json& d) {
    ManifestDataFile file;
    file.name = text_at(d, "name");
    file.status = status_of(text_at(d, "status"));
    if (file.status == ManifestDataFile::Status::missing) return file;
    file.size = count_at(d, "size");
    file.expected = count_at(d, "expected_size");
    file.sha256 = digest_at(d);
    // The status is worked out again from the two sizes and must agree with the word written: 900
    // bytes where 1000 are expected must say short, and "ok" is refused.
    const ManifestDataFile::Status status = file.size < file.expected   ? ManifestDataFile::Status::short_file
                                            : file.size > file.expected ? ManifestDataFile::Status::long_file
                                                                        : ManifestDataFile::Status::ok;
    if (status != file.status)
        refuse("data file " + file.name + " of " + std::to_string(file.size) + " bytes where " +
               std::to_string(file.expected) + " are read is not '" + status_name(file.status) + "'");
    return file;
}

// Entries keep the order of the file. An empty list is accepted here; what the options call for is
// checked against the folder later.
void read_files(const json& files, RecordManifest& m) {
    if (!files.is_array()) refuse("files is not a list");
    std::set<std::string> names;
    for (const json& f : files) {
        ManifestFile file{text_at(f, "name"), count_at(f, "size"), digest_at(f)};
        // Only names from the table get through, so a path such as "../music.wav" never reaches
        // the code that joins these names to the record's folder.
        if (!record_file_kind(file.name)) refuse("files: '" + file.name + "' is no file a record has");
        // The folder check looks entries up by name and counts on there being one for each.
        if (!names.insert(file.name).second) refuse("files: '" + file.name + "' is listed twice");
        m.files.push_back(file);
    }
}

// Must run after read_options, because the test on the video's frames below needs m.video.
void read_counts(const json& counts, RecordManifest& m) {
    m.intro_presents = count_at(counts.at("presents"), phase_key(RunPhase::intro));
    m.main_scene_presents = count_at(counts.at("presents"), phase_key(RunPhase::main_scene));
    m.ticks = count_at(counts, "ticks");
    m.chip_writes = count_at(counts, "chip_writes");
    m.samples = count_at(counts, "samples");
    m.video_frames = count_at(counts, "video_frames");
    m.credits_frames = count_at(counts, "credits_frames");
    // A record without a video has no frames of one.
    if (!m.video && (m.video_frames || m.credits_frames)) refuse("video frames counted, where the record has no video");
    // The credits' frames are counted among the video's, so they can equal that number but not
    // exceed it.
    if (m.credits_frames > m.video_frames) refuse("more credits frames than video frames");
}

// Fills `m` step by step and throws at the first fault, so it may be left half filled. The chip,
// the durations and the encoder are not read back, and their fields keep their initial values.
void read_manifest(const json& doc, RecordManifest& m) {
    if (!doc.is_object()) refuse("it is not a JSON object");
    // The version is read before the other keys, so a manifest of a later version is refused for
    // that and not for some key that differs.
    const uint64_t version = count_at(doc, "manifest_version");
    if (version < 1 || version > current_manifest_version)
        refuse("manifest version " + doc.at("manifest_version").dump() + " is not 1 to " +
               std::to_string(current_manifest_version) + ", which this brindlex reads");
    m.program_version = text_at(doc.at("program"), "version");
    if (doc.at("program").contains("source_commit")) m.program_commit = text_at(doc.at("program"), "source_commit");
    if (doc.contains("checksums_file")) {
        if (text_at(doc, "checksums_file") != checksums_file_name)
            refuse("checksums file " + doc.at("checksums_file").dump() + " is not " + checksums_file_name);
        m.checksums = true;
    }
    // Comes before the counts, which are judged by whether the options have a video.
    read_options(doc.at("options"), m);
    const json& data = doc.at("data_files");
    if (!data.is_array()) refuse("data_files is not a list");
    for (const json& d : data) m.data_files.push_back(read_data_file(d));
    m.font_name = text_at(doc.at("font"), "name");
    m.font_sha256 = digest_at(doc.at("font"));
    read_counts(doc.at("counts"), m);
    read_files(doc.at("files"), m);
}

// How deep the text's arrays and objects nest, strings skipped; stops counting past `most`.
int nesting(const std::string& text, int most) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size() && deepest <= most; ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so that the quote in \" does not end the string and
            // brackets after it are not counted as structure.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

// Both tests on the raw text must come before json::parse, as they cover what it would not report
// itself. `manifest` changes only when the result is true.
bool parse_manifest(const std::string& text, RecordManifest& manifest, std::string& error) {
    // The parser and the tree it builds go down one call per level: a forged file nested thousands
    // deep would end the program on its stack.
    // The parser takes a NUL byte for the end of the text, so that anything after one would pass unseen.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        error = "a NUL byte at offset " + std::to_string(nul);
        return false;
    }
    if (nesting(text, manifest_max_depth) > manifest_max_depth) {
        error = "nested deeper than " + std::to_string(manifest_max_depth) + " levels";
        return false;
    }
    try {
        // Read into a local manifest and copied at the end, so that a fault halfway does not leave
        // the caller with a mixture of old and new values.
        RecordManifest m;
        read_manifest(json::parse(text), m);
        manifest = m;
        return true;
    } catch (const std::exception& e) {
        // Takes in the parser's own errors, absent keys and everything thrown by refuse, as all of
        // them derive from std::exception.
        error = e.what();
        return false;
    }
}
