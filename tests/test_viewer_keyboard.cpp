// The live keyboard port: Esc counts while the newest key event is Esc going down, and a press
// counts once even when its release came before the port was read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/keyboard_port.h"
#include "platform/keyboard.h"

namespace {

constexpr int esc = 41;  // USB usages, as SDL numbers its scancodes
constexpr int key_a = 4;
constexpr int space = 44;

struct Step {
    char kind;  // 'd' key down, 'u' key up, 'r' a read of the port
    int usage;  // for 'r': 1 when the read must see Esc, 0 when it must not
};

constexpr Step seen{'r', 1};
constexpr Step unseen{'r', 0};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(KeyboardPort, EscapeFollowsTheNewestKeyEventAndATapIsReadOnce) {
    const Case cases[] = {
        {"nothing typed", {unseen, unseen}},
        {"Esc held", {{'d', esc}, seen, seen, seen}},
        {"Esc held with typematic repeats", {{'d', esc}, seen, {'d', esc}, {'d', esc}, seen, seen}},
        {"Esc released after a read", {{'d', esc}, seen, {'u', esc}, unseen}},
        {"a tap between two reads is read once", {{'d', esc}, {'u', esc}, seen, unseen, unseen}},
        {"taps in a row each count", {{'d', esc}, {'u', esc}, seen, unseen, {'d', esc}, {'u', esc}, seen, unseen}},
        {"two taps between two reads count once", {{'d', esc}, {'u', esc}, {'d', esc}, {'u', esc}, seen, unseen}},
        {"a tap after another key was read", {{'d', key_a}, unseen, {'d', esc}, {'u', esc}, seen}},
        {"another key pressed while Esc is held", {{'d', esc}, {'d', key_a}, unseen, unseen}},
        {"the other key released, Esc still down", {{'d', esc}, {'d', key_a}, {'u', key_a}, unseen}},
        {"Esc pressed while another key is held", {{'d', key_a}, {'d', esc}, seen, seen}},
        {"the other key released before the Esc press was read",
         {{'d', key_a}, {'d', esc}, {'u', key_a}, seen, unseen}},
        {"the other key released after the Esc press was read", {{'d', key_a}, {'d', esc}, seen, {'u', key_a}, unseen}},
        {"Esc again after other keys", {{'d', space}, {'u', space}, {'d', esc}, seen}},
        {"a key the PC did not have", {{'d', esc}, {'d', 0x100 + 5}, unseen}},
    };
    for (const Case& c : cases) {
        KeyboardPort port;
        int read_number = 0;
        for (const Step& step : c.steps) {
            if (step.kind == 'd') {
                port.key_down(pc_scan_code(step.usage));
            } else if (step.kind == 'u') {
                port.key_up(pc_scan_code(step.usage));
            } else {
                ++read_number;
                EXPECT_EQ(port.read(0) == scan_code_escape, step.usage == 1) << c.name << ", read " << read_number;
            }
        }
    }
}

TEST(KeyboardPort, PortHoldsMakeAndBreakCodes) {
    KeyboardPort port;
    EXPECT_EQ(port.read(0), 0);
    port.key_down(pc_scan_code(key_a));
    EXPECT_EQ(port.read(0), 0x1E);
    port.key_up(pc_scan_code(key_a));
    EXPECT_EQ(port.read(0), 0x9E);
    port.key_down(pc_scan_code(esc));
    port.key_up(pc_scan_code(esc));
    EXPECT_EQ(port.read(0), scan_code_escape);
    EXPECT_EQ(port.read(0), scan_code_escape_release);
}

TEST(KeyboardPort, SyntheticEscapeFromAPresentOn) {
    KeyboardPort port;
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
    port.quit = true;
    for (int usage : {esc, key_a, space}) {
        port.key_down(pc_scan_code(usage));
        EXPECT_EQ(port.read(0), scan_code_escape);
        port.key_up(pc_scan_code(usage));
        EXPECT_EQ(port.read(0), scan_code_escape);
    }
}

TEST(PcScanCode, SetOneCodes) {
    struct Key {
        int usage;
        uint8_t code;
    };
    const Key keys[] = {{esc, 0x01},
                        {key_a, 0x1E},
                        {29, 0x2C} /* Z */,
                        {30, 0x02} /* 1 */,
                        {39, 0x0B} /* 0 */,
                        {40, 0x1C} /* Enter */,
                        {space, 0x39},
                        {58, 0x3B} /* F1 */,
                        {67, 0x44} /* F10 */,
                        {68, 0x57} /* F11 */,
                        {82, 0x48} /* Up */,
                        {224, 0x1D} /* left Ctrl */,
                        {226, 0x38} /* left Alt */,
                        {0, 0},
                        {-1, 0},
                        {255, 0},
                        {512, 0}};
    for (const Key& k : keys) EXPECT_EQ(pc_scan_code(k.usage), k.code) << "usage " << k.usage;
    // Only Esc may look like Esc, or another key would end a scene.
    for (int usage = 0; usage < 256; ++usage) {
        if (usage == esc) continue;
        EXPECT_NE(pc_scan_code(usage), scan_code_escape) << "usage " << usage;
    }
}

}  // namespace
