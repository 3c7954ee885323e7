// The live keyboard port: Esc counts while the newest key event is Esc going down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/sdl/keyboard_port.h"

namespace {

// The tests name keys by usage and pass them through pc_scan_code, so what reaches the port is a
// PC scan code.
constexpr int esc = 41;    // USB usages, as SDL numbers its scancodes
constexpr int key_a = 4;
constexpr int space = 44;

struct Event {
    char kind;  // 'd' down, 'u' up
    int usage;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    // One value is enough for a case because the port is read once, after the last event; what it
    // held in between is not looked at.
    bool escape;  // what a poll after the last event sees
};

TEST(KeyboardPort, EscapeFollowsTheNewestKeyEvent) {
    const Case cases[] = {
        {"nothing typed", {}, false},
        {"Esc held", {{'d', esc}}, true},
        {"Esc held with typematic repeats", {{'d', esc}, {'d', esc}, {'d', esc}}, true},
        {"Esc released", {{'d', esc}, {'u', esc}}, false},
        {"tap between two polls goes unseen", {{'d', esc}, {'u', esc}}, false},
        {"another key pressed while Esc is held", {{'d', esc}, {'d', key_a}}, false},
        {"the other key released, Esc still down", {{'d', esc}, {'d', key_a}, {'u', key_a}}, false},
        {"Esc pressed while another key is held", {{'d', key_a}, {'d', esc}}, true},
        {"the other key released after Esc went down", {{'d', key_a}, {'d', esc}, {'u', key_a}}, false},
        {"Esc again after other keys", {{'d', space}, {'u', space}, {'d', esc}}, true},
        {"a key the PC did not have", {{'d', esc}, {'d', 0x100 + 5}}, false},
    };
    for (const Case& c : cases) {
        // A fresh port for each case, so that no key event carries over from the case before.
        KeyboardPort port;
        for (const Event& e : c.events) {
            if (e.kind == 'd')
                port.key_down(pc_scan_code(e.usage));
            else
                port.key_up(pc_scan_code(e.usage));
        }
        // Comparing with the make code of Esc covers both ways of losing it: its own release, and
        // a later event of another key, down or up. Esc down, A down, A up therefore expects false
        // although Esc was not released.
        EXPECT_EQ(port.read(0) == scan_code_escape, c.escape) << c.name;
    }
}

// A port without events reads 0. A release shows as the make code with bit 7 set: 0x1E when A goes
// down, 0x1E + 0x80 = 0x9E when it goes up.
TEST(KeyboardPort, PortHoldsMakeAndBreakCodes) {
    KeyboardPort port;
    EXPECT_EQ(port.read(0), 0);
    port.key_down(pc_scan_code(key_a));
    EXPECT_EQ(port.read(0), 0x1E);
    port.key_up(pc_scan_code(key_a));
    EXPECT_EQ(port.read(0), 0x9E);
    // No read falls between these two events, so just the release is left to see.
    port.key_down(pc_scan_code(esc));
    port.key_up(pc_scan_code(esc));
    EXPECT_EQ(port.read(0), scan_code_escape_release);
}

TEST(KeyboardPort, SyntheticEscapeFromAPresentOn) {
    KeyboardPort port;
    // The bound is inclusive: with 40, a read at present 39 does not show Esc and a read at 40
    // does.
    port.escape_at = 40;
    port.key_down(pc_scan_code(key_a));
    EXPECT_NE(port.read(39), scan_code_escape);
    EXPECT_EQ(port.read(40), scan_code_escape);
    EXPECT_EQ(port.read(1000), scan_code_escape);
    // Releasing a real key does not lift the synthetic Esc.
    port.key_up(pc_scan_code(key_a));
    EXPECT_EQ(port.read(41), scan_code_escape);
}

TEST(KeyboardPort, QuitHoldsEscapeWhateverComesAfter) {
    KeyboardPort port;
    // escape_at is left alone here, so the Esc read at present 0 comes from quit and has to hide
    // both the make and the break code of every key tried.
    port.quit = true;
    for (int usage : {esc, key_a, space}) {
        port.key_down(pc_scan_code(usage));
        EXPECT_EQ(port.read(0), scan_code_escape);
        port.key_up(pc_scan_code(usage));
        EXPECT_EQ(port.read(0), scan_code_escape);
    }
}

// A usage with no PC code, or one outside the range such as -1 or 512, has to give 0, the value an
// untouched port reads.
TEST(PcScanCode, SetOneCodes) {
    struct Key {
        int usage;
        uint8_t code;
    };
    const Key keys[] = {{esc, 0x01}, {key_a, 0x1E}, {29, 0x2C} /* Z */, {30, 0x02} /* 1 */,
                        {39, 0x0B} /* 0 */, {40, 0x1C} /* Enter */, {space, 0x39},
                        {58, 0x3B} /* F1 */, {67, 0x44} /* F10 */, {68, 0x57} /* F11 */,
                        {82, 0x48} /* Up */, {224, 0x1D} /* left Ctrl */, {226, 0x38} /* left Alt */,
                        {0, 0}, {-1, 0}, {255, 0}, {512, 0}};
    for (const Key& k : keys) EXPECT_EQ(pc_scan_code(k.usage), k.code) << "usage " << k.usage;
    // Only Esc may look like Esc, or another key would end a scene.
    for (int usage = 0; usage < 256; ++usage) {
        if (usage == esc) continue;
        EXPECT_NE(pc_scan_code(usage), scan_code_escape) << "usage " << usage;
    }
}

}  // namespace
