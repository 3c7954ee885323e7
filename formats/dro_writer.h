#pragma once
// DOSBox raw OPL capture, version 2.0, for one OPL2: every register write with the time between
// them in whole milliseconds.
//
// Layout: "DBRAWOPL", version 2.0 (two 16-bit words), the number of (code, value) pairs, the
// length in ms, hardware 0 (OPL2), format 0 (interleaved), compression 0, the short and the long
// delay codes, the codemap (code -> register) and then the pairs. A short delay of value v waits
// v + 1 ms, a long one (v + 1) * 256 ms; only short ones are written.
#include <cstdint>
#include <string>
#include <vector>

struct DroWrite {
    uint64_t ms;  // since the start of the capture; never less than the write before
    uint8_t reg, value;
};

// Codes 0x80 and up address a second chip, and two codes go to the delays.
constexpr std::size_t dro_max_codemap = 126;

struct DroFile {
    std::vector<uint8_t> bytes;
    // Writes left out because the codemap was full: only registers an OPL2 does not have.
    uint64_t dropped = 0;
};

// The capture of these writes followed by silence up to end_ms (at least the last write's ms).
DroFile encode_dro(const std::vector<DroWrite>& writes, uint64_t end_ms);

// The delay pairs (short code, value) for a wait of ms milliseconds: 256 ms each, then the rest.
void append_dro_delay(std::vector<uint8_t>& out, uint64_t ms, uint8_t short_code);

// True if the YM3812 has a register at this address.
bool opl2_register_exists(uint8_t reg);
