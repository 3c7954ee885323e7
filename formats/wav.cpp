/*
 * Writes samples and header numbers low byte first through shared helpers, whatever the machine's
 * own order. wav_file puts the two together: header first, samples straight after it.
 */
#include "formats/wav.h"

#include <algorithm>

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

std::array<uint8_t, wav_header_bytes> wav_header(uint32_t sample_rate, uint32_t data_bytes, bool whole) {
    std::array<uint8_t, wav_header_bytes> h{};
    auto tag = [&h](std::size_t at, const char* four) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(four[i]);
    };
    tag(0, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 1000 samples
    // give 2000 data bytes and 2036 here.
    put32(&h[4], whole ? 36 + data_bytes : 0);
    tag(8, "WAVE");
    tag(12, "fmt ");
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], 1);  // mono
    put32(&h[24], sample_rate);
    // Bytes per second, 2 for each mono sample.
    put32(&h[28], sample_rate * 2);
    put16(&h[32], 2);
    put16(&h[34], 16);
    tag(36, "data");
    put32(&h[40], data_bytes);
    return h;
}

void wav_sample_bytes(const int16_t* samples, std::size_t count, uint8_t* out) {
    // The cast keeps the bit pattern: -2 is stored as FE FF.
    for (std::size_t i = 0; i < count; ++i) put16(out + 2 * i, static_cast<uint16_t>(samples[i]));
}

std::vector<uint8_t> wav_file(const int16_t* samples, std::size_t count, uint32_t sample_rate) {
    const auto header = wav_header(sample_rate, static_cast<uint32_t>(2 * count), true);
    std::vector<uint8_t> file(header.size() + 2 * count);
    std::copy(header.begin(), header.end(), file.begin());
    wav_sample_bytes(samples, count, file.data() + header.size());
    return file;
}
