#pragma once
// A record read back and held against its manifest and against a second run of the demo: what an
// archivist or the receiver of a shared record checks with --verify.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backends/record/record_manifest.h"

// The record's files as they stand: each one's actual digest, and a line per problem naming the file.
struct RecordFiles {
    std::map<std::string, std::string> sha256;  // every regular file under OUT, by name relative to OUT
    std::string manifest_sha256;                // record.json's, which SHA256SUMS covers
    std::vector<std::string> problems;
    std::set<std::string> faulty;  // the files the problems name, each named once
    uint64_t checked = 0;
};

// Reads OUT/record.json; false with a line naming it if it is missing or not a manifest.
bool read_record_manifest(const std::string& out, RecordManifest& manifest, std::string& problem);

// Every file of OUT against the manifest: missing, extra, another size or digest; and SHA256SUMS
// against them all, record.json too.
RecordFiles check_record_files(const std::string& out, const RecordManifest& manifest);

// The files a second run of the demo makes byte for byte: frames (when the record has them), music and
// credits. The video is the encoder's, whose bytes may change with the FFmpeg libraries: only its
// manifest entry vouches for it.
bool rerun_checks(const std::string& name, bool frames);

// `made` (the manifest of a second run with the record's options) against the record: a line for each
// file that differs, that the run made and the record lacks, or the other way round, and for counts
// that differ. A file already found wrong against the manifest is not named again.
std::vector<std::string> compare_with_rerun(const std::string& out, const RecordManifest& recorded,
                                            const RecordFiles& files, const RecordManifest& made);
