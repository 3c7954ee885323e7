#include "backends/record/record_check.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "formats/sha256.h"

namespace fs = std::filesystem;

bool read_record_manifest(const std::string& out, RecordManifest& manifest, std::string& problem) {
    const std::string path = out + "/record.json";
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        problem = path + ": missing, so no file of the record can be checked";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    if (!in.good() && !in.eof()) error = "cannot read it";
    if (error.empty() && parse_manifest(text, manifest, error)) return true;
    problem = path + ": not a record's manifest (" + error + ")";
    return false;
}

namespace {

// SHA256SUMS against record.json, and its line for record.json against that file: a file that
// differs from both is named once, for itself, by the check against the manifest.
template <typename Problem>
void check_checksums(const std::string& out, const RecordManifest& manifest, const std::set<std::string>& present,
                     RecordFiles& result, Problem&& problem) {
    const std::string name = checksums_file_name;
    if (!present.count(name)) {
        if (!manifest.checksums) return;  // a record of 1.0.0, which had none
        ++result.checked;
        return problem(name, "missing, and record.json says the record has it");
    }
    ++result.checked;
    std::ifstream in(out + "/" + name, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<ManifestFile> sums;
    std::string error;
    if ((!in.good() && !in.eof()) || !parse_checksums(text, sums, error)) {
        problem(name, "cannot be read as sha256sum's list (" + (error.empty() ? "cannot read it" : error) + ")");
        return;
    }
    std::map<std::string, std::string> want{{manifest_file_name, result.manifest_sha256}};
    for (const ManifestFile& f : manifest.files) want[f.name] = f.sha256;
    std::set<std::string> covered;
    for (const ManifestFile& f : sums) {
        covered.insert(f.name);
        const auto it = want.find(f.name);
        if (it == want.end()) return problem(name, "lists " + f.name + ", which record.json does not");
        if (it->second != f.sha256)
            return problem(name, "has SHA-256 " + f.sha256 + " for " + f.name + ", where " +
                                     (f.name == manifest_file_name ? "the file has " : "record.json says ") +
                                     it->second);
    }
    for (const auto& [file, hex] : want)
        if (!covered.count(file)) return problem(name, "leaves out " + file);
}

}  // namespace

RecordFiles check_record_files(const std::string& out, const RecordManifest& manifest) {
    RecordFiles result;
    std::set<std::string> present;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = fs::relative(it->path(), out, ec).generic_string();
        if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
        if (name == manifest_file_name) {
            std::string error;
            uint64_t size = 0;
            if (it->is_regular_file(ec) && !it->is_symlink(ec))
                sha256_file(it->path().string(), size, result.manifest_sha256, error);
            continue;
        }
        present.insert(name);
        std::string error;
        uint64_t size = 0;
        std::string hex;
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && sha256_file(it->path().string(), size, hex, error))
            result.sha256[name] = hex;
    }
    if (ec) result.problems.push_back(out + ": cannot be read whole: " + ec.message());

    std::set<std::string> listed;
    auto problem = [&](const std::string& name, const std::string& what) {
        result.problems.push_back(out + "/" + name + ": " + what);
        result.faulty.insert(name);
    };
    for (const ManifestFile& f : manifest.files) {
        listed.insert(f.name);
        ++result.checked;
        const std::string path = out + "/" + f.name;
        if (!present.count(f.name)) {
            problem(f.name, "missing");
            continue;
        }
        if (!result.sha256.count(f.name)) {
            problem(f.name, "not a regular file that can be read");
            continue;
        }
        const uintmax_t size = fs::file_size(path, ec);
        if (ec || size != f.size)
            problem(f.name, std::to_string(size) + " bytes, record.json says " + std::to_string(f.size));
        else if (result.sha256[f.name] != f.sha256)
            problem(f.name, "SHA-256 " + result.sha256[f.name] + ", record.json says " + f.sha256);
    }
    for (const std::string& name : present)
        if (!listed.count(name) && !outside_manifest(name)) {
            ++result.checked;
            problem(name, "not in record.json");
        }
    check_checksums(out, manifest, present, result, problem);
    return result;
}

bool rerun_checks(const std::string& name, bool frames) {
    static const std::set<std::string> own = {"music.wav", "music.dro", "credits.txt", "credits.png"};
    return own.count(name) || (frames && name.rfind("frames/", 0) == 0);
}

namespace {

void compare_count(const char* what, uint64_t recorded, uint64_t made, const std::string& manifest,
                   std::vector<std::string>& problems) {
    if (recorded != made)
        problems.push_back(manifest + ": " + what + " " + std::to_string(recorded) + ", the demo run again makes " +
                           std::to_string(made));
}

}  // namespace

std::vector<std::string> compare_with_rerun(const std::string& out, const RecordManifest& recorded,
                                            const RecordFiles& files, const RecordManifest& made) {
    std::vector<std::string> problems;
    std::map<std::string, std::string> made_sha256;
    for (const ManifestFile& f : made.files)
        if (rerun_checks(f.name, recorded.frames)) made_sha256[f.name] = f.sha256;
    for (const auto& [name, hex] : made_sha256) {
        if (files.faulty.count(name)) continue;
        const auto have = files.sha256.find(name);
        if (have == files.sha256.end())
            problems.push_back(out + "/" + name + ": missing, and the demo run again makes it");
        else if (have->second != hex)
            problems.push_back(out + "/" + name + ": differs from what the demo makes with the recorded options");
    }
    for (const auto& [name, hex] : files.sha256)
        if (rerun_checks(name, recorded.frames) && !made_sha256.count(name) && !files.faulty.count(name))
            problems.push_back(out + "/" + name + ": the demo run again makes no such file");
    const std::string manifest = out + "/record.json";
    compare_count("intro presents", recorded.intro_presents, made.intro_presents, manifest, problems);
    compare_count("main scene presents", recorded.main_scene_presents, made.main_scene_presents, manifest, problems);
    compare_count("timer ticks", recorded.ticks, made.ticks, manifest, problems);
    compare_count("chip writes", recorded.chip_writes, made.chip_writes, manifest, problems);
    compare_count("samples", recorded.samples, made.samples, manifest, problems);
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
