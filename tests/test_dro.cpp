// The DRO v2.0 capture: header, codemap, delays, timing from absolute times, and a render by adplay.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/record/record_audio.h"
#include "formats/dro_writer.h"
#include "machine/virtual_clock.h"
#include "support/bytes.h"
#include "support/needs.h"
#include "support/record_folder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A reader written from the format alone, long delays included.
struct Decoded {
    // Set only after the last pair has been read; until then `problem` names the check that
    // failed.
    bool ok = false;
    std::string problem;
    uint32_t pair_count = 0, length_ms = 0;
    // A plain OPL2 capture has 0 in the first three, so 0xFF keeps a header that was never read
    // from passing for one.
    uint8_t hardware = 0xFF, format = 0xFF, compression = 0xFF, short_code = 0, long_code = 0;
    std::vector<uint8_t> codemap;
    std::vector<DroWrite> writes;
    uint64_t total_ms = 0;  // sum of the delays
    std::vector<uint64_t> delays;
    bool any_long = false;
};

// Each early return sets `problem` through the comma operator and hands back d with ok still
// false. Sizes are checked before the bytes they cover are read.
Decoded decode(const std::vector<uint8_t>& b) {
    Decoded d;
    if (b.size() < 26 || std::string(b.begin(), b.begin() + 8) != "DBRAWOPL") return d.problem = "signature", d;
    if (le16(b, 8) != 2 || le16(b, 10) != 0) return d.problem = "version", d;
    d.pair_count = le32(b, 12);
    d.length_ms = le32(b, 16);
    d.hardware = b[20];
    d.format = b[21];
    d.compression = b[22];
    d.short_code = b[23];
    d.long_code = b[24];
    const std::size_t map_len = b[25];
    if (b.size() < 26 + map_len) return d.problem = "codemap cut short", d;
    d.codemap.assign(b.begin() + 26, b.begin() + 26 + static_cast<long>(map_len));
    const std::size_t data = 26 + map_len;
    // The pairs must fill the rest of the file exactly, which also keeps b[at + 1] in range in the
    // loop below.
    if (b.size() != data + 2 * std::size_t{d.pair_count}) return d.problem = "pair count does not match the size", d;
    for (std::size_t at = data; at < b.size(); at += 2) {
        const uint8_t code = b[at], value = b[at + 1];
        // Delay codes are tested before the codemap check, which would reject them as they lie
        // past its end. The stored value is one less than the delay: 0 is 1 ms and 255 is 256 ms.
        if (code == d.short_code) {
            d.total_ms += value + 1u;
            d.delays.push_back(value + 1u);
        } else if (code == d.long_code) {
            // A long delay counts in steps of 256 ms, so a value of 3 is 1024 ms.
            d.total_ms += (value + 1u) * 256u;
            d.delays.push_back((value + 1u) * 256u);
            d.any_long = true;
        } else {
            // Bit 7 of a code picks the second chip, which leaves seven bits for registers and the
            // two delay codes.
            if (code & 0x80) return d.problem = "second chip on an OPL2", d;
            if (code >= map_len) return d.problem = "code past the codemap", d;
            // The running sum of delays turns the file's gaps back into absolute times.
            d.writes.push_back({d.total_ms, d.codemap[code], value});
        }
    }
    d.ok = true;
    return d;
}

TEST(Dro, HeaderCodemapAndPairs) {
    // The codemap lists registers by first use, so 0xA1, 0xB1 and 0x20 get codes 0, 1 and 2, and
    // the second 0xA1 reuses 0. The gaps of 3, 7 and 2 ms are stored as 2, 6 and 1, the last one
    // running from 10 to the end at 12.
    const std::vector<DroWrite> writes = {{3, 0xA1, 0x44}, {3, 0xB1, 0x32}, {10, 0xA1, 0x45}, {10, 0x20, 0x01}};
    const std::vector<uint8_t> got = encode_dro(writes, 12).bytes;
    // clang-format off
    const std::vector<uint8_t> want = {
        'D','B','R','A','W','O','P','L', 2,0, 0,0,
        7,0,0,0,            // pairs: 4 writes and 3 delays
        12,0,0,0,           // ms
        0, 0, 0,            // OPL2, interleaved, uncompressed
        3, 4,               // short and long delay codes, right after the codemap
        3, 0xA1, 0xB1, 0x20,
        3,2, 0,0x44, 1,0x32, 3,6, 0,0x45, 2,0x01, 3,1,
    };
    // clang-format on
    EXPECT_EQ(got, want);
}

// A delay is split into full pairs of 256 ms and a remainder: 1000 is 3 * 256 + 232, so 255 three
// times and then 231. Zero writes no pair at all.
TEST(Dro, DelaysAreShortAndExact) {
    struct Case {
        uint64_t ms;
        std::vector<uint8_t> values;  // of the short-delay pairs
    };
    const std::vector<Case> cases = {
        {0, {}},           {1, {0}},          {2, {1}},
        {255, {254}},      {256, {255}},      {257, {255, 0}},
        {511, {255, 254}}, {512, {255, 255}}, {1000, {255, 255, 255, 231}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        append_dro_delay(out, c.ms, 9);
        std::vector<uint8_t> want;
        for (uint8_t v : c.values) want.insert(want.end(), {9, v});
        EXPECT_EQ(out, want) << c.ms << " ms";
    }
}

TEST(Dro, LongSilenceKeepsItsLength) {
    // Twenty minutes between two notes, and half an hour of silence after.
    const uint64_t gap = 20 * 60 * 1000 + 7, tail = 30 * 60 * 1000 + 255;
    const Decoded d = decode(encode_dro({{5, 0xB1, 0x32}, {5 + gap, 0xB1, 0x12}}, 5 + gap + tail).bytes);
    ASSERT_TRUE(d.ok) << d.problem;
    ASSERT_EQ(d.writes.size(), 2u);
    EXPECT_EQ(d.writes[0].ms, 5u);
    EXPECT_EQ(d.writes[1].ms, 5 + gap);
    EXPECT_EQ(d.total_ms, 5 + gap + tail);
    EXPECT_EQ(d.length_ms, 5 + gap + tail);
    // The encoder keeps to short delays however long the silence: the gap of 1200007 ms takes 4687
    // full pairs and one of 135 ms.
    EXPECT_FALSE(d.any_long);
    for (uint64_t ms : d.delays) EXPECT_LE(ms, 256u);
}

TEST(Dro, EmptyCaptureIsAllSilence) {
    const Decoded d = decode(encode_dro({}, 700).bytes);
    ASSERT_TRUE(d.ok) << d.problem;
    EXPECT_TRUE(d.codemap.empty());
    EXPECT_TRUE(d.writes.empty());
    EXPECT_EQ(d.total_ms, 700u);
    // 700 ms is 256 + 256 + 188, hence three pairs, all of them delays.
    EXPECT_EQ(d.pair_count, 3u);
}

// An end of 10 ms cannot cut off a write at 50 ms, so both the header's length and the sum of
// delays stretch to 50.
TEST(Dro, EndBeforeTheLastWriteEndsAtIt) {
    const Decoded d = decode(encode_dro({{50, 0xB1, 0x11}}, 10).bytes);
    ASSERT_TRUE(d.ok) << d.problem;
    EXPECT_EQ(d.total_ms, 50u);
    EXPECT_EQ(d.length_ms, 50u);
}

TEST(Dro, EveryRegisterIsKeptWhileTheCodemapHoldsThem) {
    std::vector<DroWrite> writes;
    // With 126 registers the delay codes become 126 and 127, the last that fit below bit 7. The
    // numbers run downwards so that codemap order differs from register order, and they include
    // some an OPL2 lacks, which must be kept while there is room.
    for (int r = 0; r < 126; ++r) writes.push_back({static_cast<uint64_t>(r), static_cast<uint8_t>(255 - r), 1});
    const DroFile f = encode_dro(writes, 200);
    EXPECT_EQ(f.dropped, 0u);
    const Decoded d = decode(f.bytes);
    ASSERT_TRUE(d.ok) << d.problem;
    EXPECT_EQ(d.codemap.size(), 126u);
    ASSERT_EQ(d.writes.size(), writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(d.writes[i].reg, writes[i].reg);
        EXPECT_EQ(d.writes[i].ms, writes[i].ms);
    }
}

// 256 registers cannot fit in seven-bit codes, so the encoder drops the 133 that do not exist on
// the chip and keeps 123. The total stays at 300 ms because dropping a write must not drop the
// time before it.
TEST(Dro, TooManyRegistersDropsOnlyTheOnesAnOpl2Lacks) {
    std::vector<DroWrite> writes;
    for (int r = 0; r < 256; ++r) writes.push_back({static_cast<uint64_t>(r), static_cast<uint8_t>(r), 7});
    const DroFile f = encode_dro(writes, 300);
    const Decoded d = decode(f.bytes);
    ASSERT_TRUE(d.ok) << d.problem;
    std::size_t real = 0;
    for (int r = 0; r < 256; ++r) real += opl2_register_exists(static_cast<uint8_t>(r));
    EXPECT_EQ(real, 123u);
    EXPECT_EQ(d.writes.size(), real);
    EXPECT_EQ(f.dropped, 256u - real);
    for (const DroWrite& w : d.writes) EXPECT_TRUE(opl2_register_exists(w.reg)) << int(w.reg);
    EXPECT_EQ(d.total_ms, 300u);
}

TEST(Dro, Opl2Registers) {
    struct Case {
        uint8_t reg;
        bool exists;
    };
    // The cases sit on the edges of the register groups. Operators come in blocks of six with two
    // unused addresses between, so 0x25 exists and 0x26 does not; channels number nine, so 0xA8
    // exists and 0xA9 does not.
    const std::vector<Case> cases = {
        {0x00, false}, {0x01, true},  {0x04, true},  {0x05, false}, {0x08, true},  {0x09, false},
        {0x20, true},  {0x25, true},  {0x26, false}, {0x28, true},  {0x2D, true},  {0x2E, false},
        {0x35, true},  {0x36, false}, {0x40, true},  {0x55, true},  {0x56, false}, {0x95, true},
        {0xA0, true},  {0xA8, true},  {0xA9, false}, {0xB8, true},  {0xBD, true},  {0xBE, false},
        {0xC8, true},  {0xC9, false}, {0xE0, true},  {0xF5, true},  {0xF6, false}, {0xFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(opl2_register_exists(c.reg), c.exists) << std::hex << int(c.reg);
}

// Step writes at the sequencer's own times: the fourth tick after a start and every fourth on.
struct Capture {
    // Declared before audio because members are built in this order and audio is built from the
    // clock.
    VirtualClock clock;
    RecordAudio audio{clock};
    std::vector<uint64_t> expected_ms;  // of each write, from its frame or tick number
    // Move clock.now first: the write itself carries no time, and ms is only what the capture is
    // later expected to say.
    void write(uint8_t reg, uint8_t value, uint64_t ms) {
        audio.write(reg, value);
        expected_ms.push_back(ms);
    }
};

// The set-up goes at frame start_frame, step s at tick first_tick + 4 s.
void play_steps(Capture& c, uint64_t start_frame, uint64_t first_tick, int steps) {
    c.clock.now = c.clock.frame_time(start_frame);
    // Multiplying before dividing keeps the fraction until the end: frame 211 at 70 fps is 3014
    // ms, rounded down.
    const uint64_t start_ms = start_frame * 1000 / c.clock.fps;
    // Modulator offsets of channels 1 to 7, counted from 0; each carrier lies 3 higher, which is
    // why the second row starts at 0x23. Seven channels with eight writes make 56 set-up writes.
    const uint8_t m[7] = {0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11};
    for (int k = 0; k < 7; ++k) {
        const uint8_t v[][2] = {{0x20, 0x01}, {0x40, 0x10}, {0x60, 0xF3}, {0x80, 0x35},
                                {0x23, 0x01}, {0x43, 0x00}, {0x63, 0xF3}, {0x83, 0x35}};
        for (const auto& w : v) c.write(static_cast<uint8_t>(w[0] + m[k]), w[1], start_ms);
    }
    for (int s = 0; s < steps; ++s) {
        const uint64_t tick = first_tick + 4 * static_cast<uint64_t>(s);
        c.clock.now = c.clock.tick_time(tick);
        const uint64_t ms = tick * pit_divisor * 1000 / pit_input_hz;
        for (int k = 0; k < 7; ++k) {
            if ((s + k) % 3 == 0) continue;  // a hold
            const uint8_t ch = static_cast<uint8_t>(k + 1);
            // The key-on bit is cleared first so that setting it again two writes later starts a
            // new note.
            c.write(static_cast<uint8_t>(0xB0 + ch), 0x11, ms);
            // The largest value is 0x6B + 17 * 8 = 243, so the sum stays within a byte.
            c.write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x6B + 17 * ((s * 5 + k) % 9)), ms);
            // 0x20 is key-on and the octave runs from 2 to 5: step 0 with k = 1 gives octave 3 and
            // the byte 0x2D.
            c.write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(0x20 | ((2 + (s + k) % 4) << 2) | 1), ms);
        }
    }
}

TEST(Dro, MillisecondsComeFromAbsoluteTimes) {
    // Steps are 219.7 ms apart, so summing rounded gaps would drift by a millisecond every few steps.
    for (const uint64_t fps : {uint64_t{70}, uint64_t{60}, uint64_t{1}}) {
        Capture c;
        c.clock.fps = fps;
        const uint64_t start_frame = fps * 3 + 1;  // the music starts a little after 3 s
        // The division gives the whole ticks gone by at the start frame; adding 4 lands on the
        // fourth tick after it.
        const uint64_t first_tick = c.clock.frame_time(start_frame) / c.clock.tick_time(1) + 4;
        play_steps(c, start_frame, first_tick, 60);
        // play_steps leaves the clock at the last step's tick, so the capture ends one second
        // after that.
        const uint64_t end = c.clock.now + c.clock.units_per_second();
        const TempDir tmp("dro-ms");
        const fs::path& dir = tmp.path();
        std::string error;
        ASSERT_TRUE(finish_audio(c.audio, dir / "rec", end, error)) << error;
        const Decoded d = decode(read_file(dir / "rec" / "music.dro"));
        ASSERT_TRUE(d.ok) << d.problem;
        ASSERT_EQ(d.writes.size(), c.audio.writes.size());
        for (std::size_t i = 0; i < d.writes.size(); ++i) {
            ASSERT_EQ(d.writes[i].ms, c.expected_ms[i]) << "write " << i << " at fps " << fps;
            ASSERT_EQ(d.writes[i].reg, c.audio.writes[i].reg);
            ASSERT_EQ(d.writes[i].value, c.audio.writes[i].value);
        }
        // The last step's tick, then one second.
        EXPECT_EQ(d.total_ms, c.expected_ms.back() + 1000);
        EXPECT_EQ(d.length_ms, d.total_ms);
    }
}

uint64_t wav_samples(const fs::path& p) {
    const std::vector<uint8_t> b = read_file(p);
    // Assumes a 44-byte header and 16-bit mono samples; a file too short for the header counts as
    // 0 samples.
    if (b.size() < 44) return 0;
    return (b.size() - 44) / 2;
}

TEST(Dro, AdplayPlaysItAsLongAsTheWav) {
    NEEDS_PROGRAM("adplay", "adplay");
    // A lead-in of silence, forty steps, and a second of release: the shape of a record.
    Capture c;
    const uint64_t start_frame = 70 * 6 + 13;
    play_steps(c, start_frame, c.clock.frame_time(start_frame) / c.clock.tick_time(1) + 4, 40);
    // Keys off all seven channels at the last step's time. These go straight to audio, as
    // expected_ms is not used in this test.
    for (uint8_t ch = 1; ch <= 7; ++ch) c.audio.write(static_cast<uint8_t>(0xB0 + ch), 0x11);
    const uint64_t end = c.clock.now + c.clock.units_per_second();
    const TempDir tmp("dro-adplay");
    const fs::path& dir = tmp.path();
    std::string error;
    ASSERT_TRUE(finish_audio(c.audio, dir / "rec", end, error)) << error;

    const fs::path rendered = dir / "adplay.wav";
    // Rendering in mono at 49716 Hz makes adplay's sample count comparable with the WAV's, and -o
    // plays the file once instead of looping.
    const std::string command = "adplay -O disk -d '" + rendered.string() + "' -e satoh --mono -f 49716 -o -q '" +
                                (dir / "rec" / "music.dro").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const uint64_t ours = wav_samples(dir / "rec" / "music.wav");
    const uint64_t theirs = wav_samples(rendered);
    EXPECT_EQ(ours, c.clock.to_rate(end, opl2_sample_rate_hz));
    const uint64_t step = 10922;  // 219.7 ms
    // The smaller count is taken from the larger because an unsigned difference would wrap. One
    // step is 10922 samples, 0.2197 s at 49716 Hz.
    EXPECT_LT(ours > theirs ? ours - theirs : theirs - ours, step) << "ours " << ours << ", adplay " << theirs;

    // adplay must have heard notes, and heard them after the lead-in.
    const std::vector<uint8_t> b = read_file(rendered);
    // Stays 0 if nothing is loud, so a silent render fails the lower bound below.
    std::size_t first_loud = 0;
    for (std::size_t i = 44; i + 1 < b.size(); i += 2) {
        // Samples are little-endian; the cast brings the sign back, so the bytes 0xFF 0xFF become
        // -1.
        const int16_t s = static_cast<int16_t>(b[i] | (b[i + 1] << 8));
        if (s > 1000 || s < -1000) {
            first_loud = (i - 44) / 2;
            break;
        }
    }
    // Index 56 is the first write after the set-up, which belongs to step 0 because that step
    // holds only the first channel.
    const uint64_t first_note = c.clock.to_rate(c.audio.writes[56].time, opl2_sample_rate_hz);
    EXPECT_GT(first_loud, first_note - step);
    EXPECT_LT(first_loud, first_note + step);
}

}  // namespace
