#pragma once
// The record's audio finished into a new record folder at out, as the backend would finish it.
#include <filesystem>
#include <string>

#include "backends/record/output_folder.h"
#include "backends/record/record_audio.h"

inline bool finish_audio(RecordAudio& audio, const std::filesystem::path& out, uint64_t end_time, std::string& error) {
    OutputFolder folder;
    return folder.open(out.string(), false, error) && audio.finish(folder, end_time, error) && folder.commit(error);
}
