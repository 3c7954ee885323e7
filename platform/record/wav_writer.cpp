/*
 * Streams 16-bit mono PCM into a WAV file whose header goes out complete before the first sample.
 * open takes the promised sample count and derives the header's sizes from it, append turns
 * samples into little-endian bytes and counts them, and close compares that count with the
 * promise. The calls belong in that order, and a failed write shows up only in close, because
 * append reports nothing.
 */
#include "platform/record/wav_writer.h"

#include <array>

namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

}  // namespace

bool WavWriter::open(const std::string& file_path, uint32_t sample_rate, uint64_t samples, std::string& error) {
    path = file_path;
    // Keeps samples * 2 + 36 within 32 bits, so neither size field below can wrap.
    if (samples > wav_max_samples) {
        error = path + ": " + std::to_string(samples) + " samples do not fit in a WAV file";
        return false;
    }
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = path + ": cannot create";
        return false;
    }
    expected = samples;
    written = 0;
    const uint32_t data_bytes = static_cast<uint32_t>(samples * 2);
    std::array<uint8_t, 44> h{};
    auto tag = [&h](std::size_t at, const char* four) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(four[i]);
    };
    tag(0, "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
    put32(&h[4], 36 + data_bytes);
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
    file.write(reinterpret_cast<const char*>(h.data()), h.size());
    return true;
}

void WavWriter::append(const int16_t* samples, std::size_t count) {
    std::array<uint8_t, 8192> bytes;
    while (count > 0) {
        const std::size_t n = count < bytes.size() / 2 ? count : bytes.size() / 2;
        for (std::size_t i = 0; i < n; ++i) put16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(2 * n));
        written += n;
        samples += n;
        count -= n;
    }
}

bool WavWriter::close(std::string& error) {
    file.close();
    // Stream errors stick, so this one test covers the header, the appends and the last flush.
    if (!file) {
        error = path + ": cannot write";
        return false;
    }
    if (written != expected) {
        error = path + ": " + std::to_string(written) + " samples written of " + std::to_string(expected);
        return false;
    }
    return true;
}
