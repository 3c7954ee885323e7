/*
 * Streams 16-bit samples to a file through a memory buffer: open writes a provisional header,
 * append gathers bytes and writes them out in large batches, and close writes the rest, checks the
 * count and rewrites the header at offset 0. The calls must come in that order, since append and
 * close rely on the file, path and counters that open sets.
 */
#include "backends/record/wav_writer.h"

#include <array>

namespace {

constexpr std::size_t flush_bytes = 256 * 1024;

}  // namespace

bool WavWriter::open(OutputFolder& folder, const std::string& name, uint32_t sample_rate, std::string& error) {
    path = folder.unfinished_path() + "/" + name;
    rate = sample_rate;
    written = 0;
    pending.clear();
    const auto h = wav_header(rate, 0, false);
    return folder.create(name, file, error) && file.write(h.data(), h.size(), error);
}

bool WavWriter::append(const int16_t* samples, std::size_t count, std::string& error) {
    // Comparing with the room left keeps a huge count from wrapping the sum.
    if (count > max_samples - written) {
        error = path + ": " + std::to_string(written + count) + " samples do not fit in a WAV file";
        return false;
    }
    const std::size_t at = pending.size();
    pending.resize(at + 2 * count);
    wav_sample_bytes(samples, count, &pending[at]);
    written += count;
    if (pending.size() < flush_bytes) return true;
    const bool ok = file.write(pending.data(), pending.size(), error);
    pending.clear();
    return ok;
}

bool WavWriter::close(uint64_t expected_samples, std::string& error) {
    if (!pending.empty() && !file.write(pending.data(), pending.size(), error)) return false;
    pending.clear();
    if (written != expected_samples) {
        error = path + ": " + std::to_string(written) + " samples written of " + std::to_string(expected_samples);
        return false;
    }
    const auto h = wav_header(rate, static_cast<uint32_t>(written * 2), true);
    return file.write_at(0, h.data(), h.size(), error) && file.close(error);
}
