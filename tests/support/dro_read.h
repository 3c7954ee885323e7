/*
 * Turns the bytes of a DRO file into timed register writes by summing the delays between them.
 * Callers check ok first: a bad header or size gives no writes, an unknown code leaves those
 * decoded so far.
 */
#pragma once
// A DRO v2.0 file read back into its writes, each at the milliseconds before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

struct Write {
    uint64_t ms;
    uint8_t reg, value;
};

struct Dro {
    bool ok = false;
    uint32_t length_ms = 0;
    uint64_t total_ms = 0;
    std::vector<Write> writes;
};

inline Dro decode_dro(const std::vector<uint8_t>& b) {
    Dro d;
    if (b.size() < 26 || std::string(b.begin(), b.begin() + 8) != "DBRAWOPL" || le32(b, 8) != 2) return d;
    d.length_ms = le32(b, 16);
    const uint8_t short_code = b[23], long_code = b[24], map_len = b[25];
    const std::size_t data = 26u + map_len;
    // The header counts two-byte pairs; an exact match keeps b[at + 1] inside the file.
    if (b.size() != data + 2 * std::size_t{le32(b, 12)}) return d;
    for (std::size_t at = data; at < b.size(); at += 2) {
        const uint8_t code = b[at], value = b[at + 1];
        // Delays are stored less one: short value 4 adds 5 ms, long value 1 adds 512 ms.
        if (code == short_code)
            d.total_ms += value + 1u;
        else if (code == long_code)
            d.total_ms += 256u * (value + 1u);
        else if (code < map_len)
            d.writes.push_back({d.total_ms, b[26 + code], value});
        else
            return d;
    }
    d.ok = true;
    return d;
}
