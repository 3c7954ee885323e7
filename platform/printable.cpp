/*
 * Scans the text once from left to right, copying accepted characters whole and writing every
 * other byte as an escape.
 */
#include "platform/printable.h"

#include <cstdint>

std::string printable(std::string_view text) {
    std::string shown;
    auto escape = [&shown](unsigned char c) {
        static const char digits[] = "0123456789abcdef";
        shown += "\\x";
        shown += digits[c >> 4];
        shown += digits[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\t') {
            shown += c == '\n' ? "\\n" : "\\t";
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7f) {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            shown += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole, shortest-form UTF-8 sequence of a character that is not a C1 control goes through.
        const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
        // The mask strips the length bits: 0xe2 leaves 2, and 0x82 0xac after it build up 0x20ac.
        uint32_t code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0fu : c & 0x1fu;
        // The bounds test comes before the loop, which can then read text[i + k] without running
        // past the end.
        bool whole = length > 0 && c <= 0xf4 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xc0) == 0x80;
            code = code << 6 | (next & 0x3fu);
        }
        // Indexed by length: 0xe0 0x80 0x80 decodes to 0, under 0x800, and is refused.
        const uint32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
        whole = whole && code >= shortest[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff) &&
                (code < 0x80 || code > 0x9f);
        if (!whole) {
            // Only this byte is consumed; a cut-off 0xe2 0x82 comes out as \xe2\x82 over two
            // passes.
            escape(c);
            ++i;
            continue;
        }
        shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}
