/*
 * Writes 16-bit mono samples to a WAV file in three steps: open puts down a 44-byte placeholder
 * header, append gathers samples in pending and writes them out in large blocks, and close writes
 * the rest and goes back over the header. The count in written is of samples accepted, not bytes
 * on disk; the size limit and close's last check both rest on it.
 */
#include "backends/record/wav_writer.h"

#include <array>

namespace {

constexpr std::size_t flush_bytes = 256 * 1024;

// Low byte first whatever the host's own order, as WAV needs: 0x1234 becomes 34 12. Bits above the
// sixteenth are dropped.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Until the data is whole both sizes are 0: a player then sees no samples at all.
std::array<uint8_t, 44> header(uint32_t sample_rate, uint32_t data_bytes, bool whole) {
    std::array<uint8_t, 44> h{};
    auto tag = [&h](std::size_t at, const char* four) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(four[i]);
    };
    tag(0, "RIFF");
    // RIFF counts what follows its first 8 bytes, 36 of header and then the data: 1,000 samples
    // give 2,036.
    put32(&h[4], whole ? 36 + data_bytes : 0);
    tag(8, "WAVE");
    tag(12, "fmt ");
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], 1);  // mono
    put32(&h[24], sample_rate);
    put32(&h[28], sample_rate * 2);
    put16(&h[32], 2);
    put16(&h[34], 16);
    tag(36, "data");
    put32(&h[40], data_bytes);
    return h;
}

}  // namespace

bool WavWriter::open(OutputFolder& folder, const std::string& name, uint32_t sample_rate, std::string& error) {
    path = folder.unfinished_path() + "/" + name;
    rate = sample_rate;
    written = 0;
    pending.clear();
    const auto h = header(rate, 0, false);
    return folder.create(name, file, error) && file.write(h.data(), h.size(), error);
}

bool WavWriter::append(const int16_t* samples, std::size_t count, std::string& error) {
    // Subtracting, where written + count could wrap, holds for any count as long as written is not
    // already past max_samples.
    if (count > max_samples - written) {
        error = path + ": " + std::to_string(written + count) + " samples do not fit in a WAV file";
        return false;
    }
    const std::size_t at = pending.size();
    pending.resize(at + 2 * count);
    for (std::size_t i = 0; i < count; ++i) put16(&pending[at + 2 * i], static_cast<uint16_t>(samples[i]));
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
    // The default max_samples keeps the data and its 36 bytes of header within 32 bits, so the
    // cast loses nothing.
    const auto h = header(rate, static_cast<uint32_t>(written * 2), true);
    return file.write_at(0, h.data(), h.size(), error) && file.close(error);
}
