/*
 * Wraps the OPL3 core as a copyable mono chip: register writes pass the waveform gate into the
 * core, and render() steps the core from the state they left. The core's struct holds pointers
 * into itself, so copying moves them to the new chip and state() turns them into offsets; both
 * must cover the same pointer fields.
 */
#include "machine/opl2.h"

#include <array>
#include <cstring>

#include "machine/waveform_gate.h"
#include "platform/opl_registers.h"

extern "C" {
#include <adplug/nukedopl.h>
}

struct Opl2::Core {
    opl3_chip chip;
    WaveformGate gate;
};

Opl2::Opl2() : core(std::make_unique<Core>()) { OPL3_Reset(&core->chip, sample_rate); }

Opl2::~Opl2() = default;

std::size_t Opl2::bytes() { return sizeof(Opl2) + sizeof(Core); }

namespace {

// A pointer into one chip, moved to the same place in another; pointers elsewhere stay.
template <typename T>
void rebase(T*& pointer, const opl3_chip& from, opl3_chip& to) {
    const auto at = reinterpret_cast<uintptr_t>(pointer);
    const auto base = reinterpret_cast<uintptr_t>(&from);
    // Null is kept as it is, and so is an address outside `from`, where an offset would mean
    // nothing.
    if (!pointer || at < base || at >= base + sizeof from) return;
    pointer = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(&to) + (at - base));
}

}  // namespace

// No reset is needed, since the assignment overwrites the whole new core.
Opl2::Opl2(const Opl2& other) : core(std::make_unique<Core>()) { *this = other; }

Opl2& Opl2::operator=(const Opl2& other) {
    if (this == &other) return *this;
    *core = *other.core;
    // The copied pointers still aim into the other chip. Left so, this one would read the other's
    // slots, and freed memory once that chip is gone.
    opl3_chip& chip = core->chip;
    const opl3_chip& from = other.core->chip;
    // The core's slots and channels point at each other and into the chip.
    for (opl3_slot& slot : chip.slot) {
        rebase(slot.channel, from, chip);
        rebase(slot.chip, from, chip);
        rebase(slot.mod, from, chip);
        rebase(slot.trem, from, chip);
    }
    for (opl3_channel& channel : chip.channel) {
        for (auto& slot : channel.slots) rebase(slot, from, chip);
        rebase(channel.pair, from, chip);
        rebase(channel.chip, from, chip);
        for (auto& out : channel.out) rebase(out, from, chip);
    }
    return *this;
}

void Opl2::write(uint8_t reg, uint8_t value) {
    opl3_chip& chip = core->chip;
    // Direct writes, not the core's buffered ones, which would land a few samples late.
    const auto send = [&chip](uint8_t r, uint8_t v) { OPL3_WriteReg(&chip, r, v); };
    // When take() returns false the write goes to the core unchanged; otherwise the gate has dealt
    // with it, using `send` for whatever it passes on.
    if (!core->gate.take(reg, value, send)) send(reg, value);
}

void Opl2::set_sample_clock(uint64_t samples) {
    opl3_chip& chip = core->chip;
    // As the core steps them once a sample: the tremolo every 64, the vibrato every 1024.
    chip.timer = static_cast<Bit16u>(samples);
    chip.tremolopos = static_cast<Bit8u>((samples / 64) % 210);
    // A triangle over 210 positions: position 150 gives 210 - 150 = 60, then shifted down by the
    // chip's current tremolo depth.
    chip.tremolo =
        static_cast<Bit8u>((chip.tremolopos < 105 ? chip.tremolopos : 210 - chip.tremolopos) >> chip.tremoloshift);
    chip.vibpos = static_cast<Bit8u>((samples / 1024) & 7);
    chip.writebuf_samplecnt = samples;
    // The 23-bit noise register steps once a sample and repeats after 2^23 - 1.
    uint32_t noise = chip.noise;
    // Steps on from the register's present value, while the fields above are set outright, so a
    // second call would move the noise too far. The remainder bounds the loop to one period.
    for (uint64_t n = samples % 8388607; n > 0; --n) noise = ((noise & 1) ? noise ^ 0x800302 : noise) >> 1;
    chip.noise = noise;
}

std::vector<uint8_t> Opl2::state() const {
    const opl3_chip& chip = core->chip;
    std::vector<uint8_t> bytes(sizeof chip + WaveformGate::state_bytes);
    std::memcpy(bytes.data(), &chip, sizeof chip);
    // Pointers into the chip become offsets, so that two chips compare by what they point at.
    const auto base = reinterpret_cast<uintptr_t>(&chip);
    auto relative = [&](const void* field, const void* target) {
        const auto at = static_cast<std::size_t>(reinterpret_cast<uintptr_t>(field) - base);
        // Null becomes all ones because offset 0 is a real target, the chip's own start.
        const uintptr_t value = target ? reinterpret_cast<uintptr_t>(target) - base : ~uintptr_t{0};
        std::memcpy(bytes.data() + at, &value, sizeof value);
    };
    for (const opl3_slot& slot : chip.slot) {
        relative(&slot.channel, slot.channel);
        relative(&slot.chip, slot.chip);
        relative(&slot.mod, slot.mod);
        relative(&slot.trem, slot.trem);
    }
    for (const opl3_channel& channel : chip.channel) {
        for (const auto& slot : channel.slots) relative(&slot, slot);
        relative(&channel.pair, channel.pair);
        relative(&channel.chip, channel.chip);
        for (const auto& out : channel.out) relative(&out, out);
    }
    const auto gate = core->gate.state();
    std::memcpy(bytes.data() + sizeof chip, gate.data(), gate.size());
    return bytes;
}

void Opl2::render(int16_t* out, std::size_t samples) {
    Bit16s frame[2];
    for (std::size_t i = 0; i < samples; ++i) {
        // The core fills both sides of the frame, so it needs two entries though one is kept.
        OPL3_Generate(&core->chip, frame);
        out[i] = frame[0];
    }
}

namespace {

Opl2Operator operator_of(const opl3_slot& slot) {
    Opl2Operator o;
    o.key_on = slot.key != 0;
    o.total_level = slot.reg_tl;
    o.envelope = static_cast<uint16_t>(slot.eg_rout);
    // The cast relies on Opl2Stage having the core's numbering; a value past release (4) reads as
    // off.
    o.stage =
        slot.eg_gen <= static_cast<uint8_t>(Opl2Stage::release) ? static_cast<Opl2Stage>(slot.eg_gen) : Opl2Stage::off;
    return o;
}

}  // namespace

Opl2Voice Opl2::voice(int channel) const {
    // The index is not checked here, so the caller must keep it within 0-8.
    const opl3_channel& c = core->chip.channel[channel];
    Opl2Voice v;
    v.block = c.block;
    v.fnumber = c.f_num;
    v.modulator = operator_of(*c.slots[0]);
    v.carrier = operator_of(*c.slots[1]);
    return v;
}
