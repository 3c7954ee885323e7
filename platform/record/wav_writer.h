#pragma once
// PCM 16-bit mono WAV, streamed to disk: the length is fixed before the first sample.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

// RIFF sizes are 32-bit: about 12 hours at the chip's rate.
constexpr uint64_t wav_max_samples = (0xFFFFFFFFull - 36) / 2;

struct WavWriter {
    // False with a message naming the file if it cannot be created or samples is too many.
    bool open(const std::string& path, uint32_t sample_rate, uint64_t samples, std::string& error);
    void append(const int16_t* samples, std::size_t count);
    // False with a message if anything failed to reach the disk or the count was not met.
    bool close(std::string& error);

    std::string path;
    std::ofstream file;
    uint64_t expected = 0;
    uint64_t written = 0;
};
