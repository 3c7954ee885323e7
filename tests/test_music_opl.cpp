// The chip write streams of the voice set-up and of single notes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "backends/test/test_backend.h"
#include "music/notes.h"
#include "music/opl.h"
#include "support/backend_fixture.h"

using Writes = std::vector<std::pair<int, int>>;

// Catches the chip writes in the test backend and reduces them to register and value pairs, in the
// order they were made. Times are dropped, so these tests check order and content only.
class OplTest : public BackendTest {
protected:
    Writes writes() const {
        Writes out;
        for (const ChipWrite& w : backend.chip_writes) out.emplace_back(w.reg, w.value);
        return out;
    }
};

// Channels come in rows of three, and each row starts 8 further on: channel 7 is 8 x 2 + 1 = 0x11.
// The tests below find the channel's second operator 3 registers after this offset.
TEST(OperatorOffset, MatchesTheChipsOperatorLayout) {
    const int expected[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    for (int channel = 0; channel < 9; ++channel)
        EXPECT_EQ(operator_offset(static_cast<uint8_t>(channel)), expected[channel]) << "channel " << channel;
}

// Numbers from 9 on have no entry in the layout and come back unchanged.
TEST(OperatorOffset, PassesOtherNumbersThrough) {
    for (int n : {9, 10, 17, 200, 255}) EXPECT_EQ(operator_offset(static_cast<uint8_t>(n)), n);
}

// Channel 3 has operator offset 0x08, so its first operator is written at 0x28 and its second at
// 0x2B. The key-off register counts by channel instead: 0xB0 + 3. The order of the writes is part
// of what is compared.
TEST_F(OplTest, InitVoiceOnChannel3) {
    opl_init_voice(0x02, 0x03, 3);
    EXPECT_EQ(writes(), (Writes{{0x28, 0x01},
                                {0x48, 0x10},
                                {0x68, 0xF0},
                                {0x88, 0x77},
                                {0x2B, 0x01},
                                {0x4B, 0x00},
                                {0x6B, 0xF0},
                                {0x8B, 0x77},
                                {0xE8, 0x02},
                                {0xEB, 0x03},
                                {0xB3, 0x11}}));
}

// 0xFD and 0x81 have bits set far above a small waveform number and must reach 0xF1 and 0xF4
// unmasked. The other values are the same as on channel 3; only the registers move, to offset
// 0x11.
TEST_F(OplTest, InitVoiceOnChannel7WritesWaveformBytesWhole) {
    opl_init_voice(0xFD, 0x81, 7);
    EXPECT_EQ(writes(), (Writes{{0x31, 0x01},
                                {0x51, 0x10},
                                {0x71, 0xF0},
                                {0x91, 0x77},
                                {0x34, 0x01},
                                {0x54, 0x00},
                                {0x74, 0xF0},
                                {0x94, 0x77},
                                {0xF1, 0xFD},
                                {0xF4, 0x81},
                                {0xB7, 0x11}}));
}

// The inputs are plain ints, narrowed at the call. The modulator is the full register number of
// the first operator; the second is expected at 3 more.
struct NibbleCase {
    int high, low, channel, value, modulator;
};

// The byte is 16 x attack + decay, cut to 8 bits and not masked nibble by nibble. For 255 and 255
// that is 4335, and 4335 - 16 x 256 = 239 = 0xEF.
TEST_F(OplTest, AttackDecayCarriesIn8Bits) {
    const NibbleCase cases[] = {
        {15, 2, 1, 0xF2, 0x61},  // both operators get the same value
        {16, 0, 2, 0x00, 0x62},  // 16 x 16 = 256 wraps to nothing
        {1, 16, 3, 0x20, 0x68},  // a decay of 16 carries into the attack field
        {0, 0, 5, 0x00, 0x6A},  {15, 15, 7, 0xFF, 0x71}, {255, 255, 4, 0xEF, 0x69},
    };
    for (const NibbleCase& c : cases) {
        // The backend keeps collecting across cases, so the list is emptied to leave just this
        // case's two writes.
        backend.chip_writes.clear();
        opl_set_attack_decay(static_cast<uint8_t>(c.high), static_cast<uint8_t>(c.low),
                             static_cast<int16_t>(c.channel));
        EXPECT_EQ(writes(), (Writes{{c.modulator, c.value}, {c.modulator + 3, c.value}}))
            << "attack " << c.high << " decay " << c.low;
    }
}

// The same arithmetic as for attack and decay, in the registers from 0x80: 2 and 17 give 32 + 17 =
// 49 = 0x31, and with 128 and 200 the first part wraps away and leaves 0xC8.
TEST_F(OplTest, SustainReleaseCarriesIn8Bits) {
    const NibbleCase cases[] = {
        {7, 7, 1, 0x77, 0x81}, {16, 3, 2, 0x03, 0x82},  {2, 17, 6, 0x31, 0x90},
        {0, 0, 3, 0x00, 0x88}, {15, 15, 7, 0xFF, 0x91}, {128, 200, 4, 0xC8, 0x89},
    };
    for (const NibbleCase& c : cases) {
        backend.chip_writes.clear();
        opl_set_sustain_release(static_cast<uint8_t>(c.high), static_cast<uint8_t>(c.low),
                                static_cast<int16_t>(c.channel));
        EXPECT_EQ(writes(), (Writes{{c.modulator, c.value}, {c.modulator + 3, c.value}}))
            << "sustain " << c.high << " release " << c.low;
    }
}

// The note played first leaves 0x3E in 0xB5. Key-off still writes 0x11 there, so the block and
// high bits of the sounding note are not carried over.
TEST_F(OplTest, KeyOffIsAlways0x11) {
    play_note(7, 11, 5);
    backend.chip_writes.clear();
    for (uint8_t channel = 1; channel <= 7; ++channel) opl_key_off(channel);
    EXPECT_EQ(
        writes(),
        (Writes{{0xB1, 0x11}, {0xB2, 0x11}, {0xB3, 0x11}, {0xB4, 0x11}, {0xB5, 0x11}, {0xB6, 0x11}, {0xB7, 0x11}}));
}

// The expected writes are in order: key-off, low byte of the fnumber, then key-on with the block
// and the high bits.
struct NoteCase {
    int block, note, channel;
    Writes expected;
};

// The last byte is 0x20 + 4 x block + the fnumber's high bits, in 8 bits. Block 4 with note 0,
// whose fnumber is 0x16B, gives 0x20 + 0x10 + 1 = 0x31.
TEST_F(OplTest, PlayNoteWritesKeyOffFnumberKeyOn) {
    const NoteCase cases[] = {
        {4, 0, 1, {{0xB1, 0x11}, {0xA1, 0x6B}, {0xB1, 0x31}}},
        {7, 11, 7, {{0xB7, 0x11}, {0xA7, 0xAE}, {0xB7, 0x3E}}},
        {0, 5, 2, {{0xB2, 0x11}, {0xA2, 0xE5}, {0xB2, 0x21}}},
        // Block 8 carries into bit 6 and leaves the key-on bit clear: the note ends released.
        {8, 0, 3, {{0xB3, 0x11}, {0xA3, 0x6B}, {0xB3, 0x41}}},
        {64, 0, 4, {{0xB4, 0x11}, {0xA4, 0x6B}, {0xB4, 0x21}}},  // 4 x 64 = 256: block 0
        {3, 6, 6, {{0xB6, 0x11}, {0xA6, 0x02}, {0xB6, 0x2E}}},
        {255, 9, 5, {{0xB5, 0x11}, {0xA5, 0x63}, {0xB5, 0x1E}}},  // 0x20 + 0xFC + 2, in 8 bits
    };
    for (const NoteCase& c : cases) {
        backend.chip_writes.clear();
        play_note(static_cast<uint8_t>(c.block), static_cast<uint8_t>(c.note), static_cast<uint8_t>(c.channel));
        EXPECT_EQ(writes(), c.expected) << "block " << c.block << " note " << c.note;
    }
}

// The expected bytes come from fnumber_table itself, so this checks how the table is used, not
// what it holds; the ratio test below covers the values. 0x28 is the key-on bit plus block 2.
TEST_F(OplTest, EveryNoteUsesItsFnumber) {
    for (uint8_t note = 0; note < 12; ++note) {
        backend.chip_writes.clear();
        play_note(2, note, 1);
        const uint16_t f = fnumber_table[note];
        EXPECT_EQ(writes(), (Writes{{0xB1, 0x11}, {0xA1, f & 0xFF}, {0xB1, 0x28 + (f >> 8)}})) << "note " << +note;
    }
}

TEST_F(OplTest, FnumbersAreEqualTemperedSemitones) {
    for (int note = 1; note < 12; ++note) {
        const double ratio = static_cast<double>(fnumber_table[note]) / fnumber_table[note - 1];
        // The ratio is the twelfth root of two. Fnumbers are whole numbers, and one unit at note 0
        // (363) already shifts a ratio by about 0.0028, which the tolerance allows for.
        EXPECT_NEAR(ratio, 1.059463, 0.003) << "note " << note;
    }
}

// Note 12 is the hold and the numbers above it are treated alike. Not even a key-off goes out, so
// a note already sounding goes on. The counters are ints because an 8-bit one could not reach 256
// and end the loop.
TEST_F(OplTest, HoldAndNotesPastTheTableWriteNothing) {
    for (int note = 12; note < 256; ++note)
        for (int block : {0, 4, 7, 8, 255}) play_note(static_cast<uint8_t>(block), static_cast<uint8_t>(note), 3);
    EXPECT_TRUE(backend.chip_writes.empty());
}

// Playing the same note again repeats the key-off too. The chip starts a note when the key-on bit
// goes from clear to set, so without that write the second strike would not be heard.
TEST_F(OplTest, RepeatedNoteIsStruckTwice) {
    play_note(4, 3, 2);
    play_note(4, 3, 2);
    EXPECT_EQ(writes(), (Writes{{0xB2, 0x11}, {0xA2, 0xB0}, {0xB2, 0x31}, {0xB2, 0x11}, {0xA2, 0xB0}, {0xB2, 0x31}}));
}
