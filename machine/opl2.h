#pragma once
// The emulated YM3812, as both the record and the live backend hear it: register writes in,
// mono 16-bit samples out at the chip's own rate.
//
// The core is the Nuked OPL3 of libadplug, driven one sample at a time at its native rate, so a
// write lands exactly between two samples and nothing is resampled. An OPL3 differs from the
// YM3812 in ways this layer hides: waveform selects are honoured only while bit 5 of register
// 0x01 is set, only the four OPL2 waveforms exist, and only the left output (which is the
// current sample; the OPL3's right output lags one sample) is used.
//
// Each instance owns all of its state: two chips may run side by side, on different threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound_chip.h"

// One operator as the emulated chip has it, for a view of the chip; reading it changes nothing.
// In the emulator's own order: off is the envelope at rest, silent.
enum class Opl2Stage : uint8_t { off, attack, decay, sustain, release };
struct Opl2Operator {
    bool key_on = false;
    uint8_t total_level = 0;  // the register's 6 bits: 0 loudest, 0.75 dB a step
    uint16_t envelope = 0;    // the envelope's attenuation, 0 (loudest) to 511
    Opl2Stage stage = Opl2Stage::off;
    bool operator==(const Opl2Operator&) const = default;
};
struct Opl2Voice {
    uint8_t block = 0;
    uint16_t fnumber = 0;
    Opl2Operator modulator, carrier;
    bool operator==(const Opl2Voice&) const = default;
};
constexpr int opl2_channels = 9;

struct Opl2 {
    static constexpr int sample_rate = opl2_sample_rate_hz;

    Opl2();
    ~Opl2();
    // A copy renders from there exactly as the original would: a seek's chip is one.
    Opl2(const Opl2& other);
    Opl2& operator=(const Opl2& other);

    // Takes effect from the next sample rendered.
    void write(uint8_t reg, uint8_t value);
    // Any block size, one sample included; consecutive calls continue one stream.
    void render(int16_t* out, std::size_t samples);

    // A fresh chip made to start part way through a stream: what runs on the sample count alone
    // (the tremolo and vibrato positions, the noise generator) set as after `samples` samples.
    void set_sample_clock(uint64_t samples);
    // Everything the chip's future output depends on besides the writes to come: two chips with
    // equal states that are sent the same writes render the same samples.
    std::vector<uint8_t> state() const;
    // What one chip takes in memory.
    static std::size_t bytes();
    // Channel 0-8 as the chip stands now.
    Opl2Voice voice(int channel) const;

    struct Core;
    std::unique_ptr<Core> core;
};
