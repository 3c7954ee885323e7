/*
 * Turns timed register writes into a capture file in passes over the same list: count the distinct
 * registers, give each kept one a code, then emit delay and write pairs. The file is assembled
 * last, since its header needs the pair count, the codes and the final length. Both byte helpers
 * write the low byte first.
 */
#include "formats/dro_writer.h"

#include <algorithm>
#include <array>

#include "platform/opl_registers.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool opl2_register_exists(uint8_t reg) {
    using namespace opl;
    if (reg >= reg_test && reg <= reg_timer_control) return true;
    if (reg == reg_csm_keysplit || reg == reg_rhythm) return true;
    // The top three bits pick the group, the low five the operator's offset.
    const uint8_t group = reg & 0xE0;
    if (group == reg_characteristic || group == reg_level || group == reg_attack_decay ||
        group == reg_sustain_release || group == reg_waveform)
        return operator_offset_exists(reg & 0x1F);
    for (const uint8_t base : {reg_fnumber_low, reg_key_block, reg_feedback})
        if (reg >= base && reg < base + channel_count) return true;
    return false;
}

void append_dro_delay(std::vector<uint8_t>& out, uint64_t ms, uint8_t short_code) {
    // Long silences too are runs of short delays: players time those to the sample, while adplay
    // plays a long delay of 256 ms in about 237.
    while (ms > 0) {
        // 600 ms becomes waits of 256, 256 and 88, stored as 255, 255 and 87; 0 ms writes nothing.
        const uint64_t n = std::min<uint64_t>(ms, 256);
        out.push_back(short_code);
        out.push_back(static_cast<uint8_t>(n - 1));
        ms -= n;
    }
}

DroFile encode_dro(const std::vector<DroWrite>& writes, uint64_t end_ms) {
    DroFile result;

    // Registers in order of first use; if more are used than codes exist, the ones an OPL2
    // lacks go first, since writing them changes nothing the chip plays.
    std::array<int, 256> code_of;
    code_of.fill(-1);
    std::vector<uint8_t> codemap;
    std::array<bool, 256> used{};
    std::size_t distinct = 0;
    for (const DroWrite& w : writes)
        if (!used[w.reg]) {
            used[w.reg] = true;
            ++distinct;
        }
    const bool keep_all = distinct <= dro_max_codemap;
    for (const DroWrite& w : writes) {
        if (code_of[w.reg] >= 0) continue;
        if (!keep_all && !opl2_register_exists(w.reg)) continue;
        code_of[w.reg] = static_cast<int>(codemap.size());
        codemap.push_back(w.reg);
    }
    // With a full codemap of 126 these are 126 and 127, still below 0x80.
    const uint8_t short_code = static_cast<uint8_t>(codemap.size());
    const uint8_t long_code = static_cast<uint8_t>(codemap.size() + 1);

    std::vector<uint8_t> pairs;
    pairs.reserve(writes.size() * 2 + 64);
    uint64_t at = 0;
    for (const DroWrite& w : writes) {
        if (code_of[w.reg] < 0) {
            // The clock stays put, so the wait before a dropped write passes to the next kept one.
            ++result.dropped;
            continue;
        }
        // A time that runs backwards counts as no wait; the unsigned difference would otherwise
        // wrap to an enormous delay.
        const uint64_t ms = std::max(w.ms, at);
        append_dro_delay(pairs, ms - at, short_code);
        at = ms;
        pairs.push_back(static_cast<uint8_t>(code_of[w.reg]));
        pairs.push_back(w.value);
    }
    // Trailing silence is written as pairs too, so the delays add up to this length.
    const uint64_t end = std::max(end_ms, at);
    append_dro_delay(pairs, end - at, short_code);

    std::vector<uint8_t>& out = result.bytes;
    // 26 header bytes: 8 of signature, 4 of version, 8 of pair count and length, and 6 single
    // bytes.
    out.reserve(26 + codemap.size() + pairs.size());
    for (const char c : std::string("DBRAWOPL")) out.push_back(static_cast<uint8_t>(c));
    put16(out, 2);
    put16(out, 0);
    // Delay pairs count here as well as register writes.
    put32(out, static_cast<uint32_t>(std::min<uint64_t>(pairs.size() / 2, 0xFFFFFFFFu)));
    put32(out, static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFFu)));
    out.push_back(0);  // OPL2
    out.push_back(0);  // interleaved
    out.push_back(0);  // uncompressed
    out.push_back(short_code);
    out.push_back(long_code);
    out.push_back(static_cast<uint8_t>(codemap.size()));
    out.insert(out.end(), codemap.begin(), codemap.end());
    out.insert(out.end(), pairs.begin(), pairs.end());
    return result;
}
