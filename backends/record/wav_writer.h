#pragma once
// PCM 16-bit mono WAV, streamed into the record. The header's sizes stay 0 until every sample is
// on disk, so a file cut short never claims a length it does not have.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/record/output_folder.h"
#include "formats/wav.h"

struct WavWriter {
    // False with a message naming the file if it cannot be created.
    bool open(OutputFolder& folder, const std::string& name, uint32_t sample_rate, std::string& error);
    // Refused whole, before any of it is written, if the file would grow past max_samples.
    bool append(const int16_t* samples, std::size_t count, std::string& error);
    // The sizes go in last. False with a message if anything failed to reach the disk or
    // expected_samples were not all written.
    bool close(uint64_t expected_samples, std::string& error);

    uint64_t max_samples = wav_max_samples;
    OutputFile file;
    std::string path;
    uint32_t rate = 0;
    uint64_t written = 0;
    std::vector<uint8_t> pending;
};
