// The emulated chip as an OPL2: waveform selects, the mono stream, independent instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/opl2.h"
#include "support/chip_render.h"
#include "support/waveform_cases.h"

namespace {

using Write = SampleWrite;
using waveform::length;
using waveform::tone;
using waveform::operator+;

// The carrier's waveform as an OPL2 with the selects enabled plays it.
std::vector<int16_t> reference(uint8_t waveform) {
    return render_writes(std::vector<Write>{{0, 0x01, 0x20}, {0, 0xE4, waveform}} + tone(), length);
}

TEST(Opl2, FreshChipIsSilent) {
    const auto out = render_writes({}, length);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST(Opl2, TheFourWaveformsDiffer) {
    // Only the sine swings below zero; the other three are folded or cut at zero.
    std::vector<std::vector<int16_t>> refs;
    for (uint8_t w = 0; w < 4; ++w) refs.push_back(reference(w));
    EXPECT_LT(*std::min_element(refs[0].begin(), refs[0].end()), -2000);
    for (int w = 1; w < 4; ++w) {
        EXPECT_GE(*std::min_element(refs[w].begin(), refs[w].end()), 0) << "waveform " << w;
        EXPECT_GT(*std::max_element(refs[w].begin(), refs[w].end()), 2000) << "waveform " << w;
    }
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) EXPECT_NE(refs[a], refs[b]) << a << " vs " << b;
}

TEST(Opl2, WaveformSelectNeedsTheEnableBit) {
    for (const waveform::Case& c : waveform::select_cases()) {
        const auto got = render_writes(c.ours + c.heard, length);
        const auto want = render_writes(c.chip + c.heard, length);
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(Opl2, SelectsAreHeldPerOperator) {
    // Enabling applies each operator's own select. (A silent sine modulator still puts out -1 on
    // its negative half, so its waveform is audible in the carrier's phase.)
    const auto got =
        render_writes(std::vector<Write>{{0, 0xE1, 0x01}, {0, 0xE4, 0x02}, {0, 0x01, 0x20}} + tone(), length);
    const auto want =
        render_writes(std::vector<Write>{{0, 0x01, 0x20}, {0, 0xE1, 0x01}, {0, 0xE4, 0x02}} + tone(), length);
    EXPECT_EQ(got, want);
    EXPECT_NE(got, reference(2));
}

TEST(Opl2, AnyBlockSizeGivesTheSameStream) {
    const auto whole = render_writes(tone(100), length);
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{441}, std::size_t{4096}}) {
        bool overran = false;
        EXPECT_EQ(render_writes_in_blocks(tone(100), length, block, overran), whole) << "block " << block;
        // One mono sample per requested sample, nothing beyond.
        EXPECT_FALSE(overran) << "block " << block;
    }
}

TEST(Opl2, AWriteIsHeardFromItsSamplePosition) {
    // A held tone with an instant attack is the same stream wherever it starts.
    const auto at0 = render_writes(tone(0), length);
    for (const std::size_t at : {std::size_t{1}, std::size_t{37}, std::size_t{1000}}) {
        const auto out = render_writes(tone(at), length + at);
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + at, [](int16_t s) { return s == 0; })) << at;
        EXPECT_EQ(std::vector<int16_t>(out.begin() + at, out.end()), at0) << at;
    }
}

TEST(Opl2, TwoInstancesDoNotShareState) {
    Opl2 a, b;
    std::vector<int16_t> out_a(length), out_b(length);
    for (const Write& w : tone()) a.write(w.reg, w.value);
    b.write(0x01, 0x20);
    b.write(0xE4, 0x01);
    for (std::size_t pos = 0; pos < length; pos += 500) {
        a.render(out_a.data() + pos, 500);
        b.render(out_b.data() + pos, 500);
    }
    EXPECT_EQ(out_a, render_writes(tone(), length));
    EXPECT_TRUE(std::all_of(out_b.begin(), out_b.end(), [](int16_t s) { return s == 0; }));
    // b's enable bit must not have turned a's carrier into a half sine.
    EXPECT_LT(*std::min_element(out_a.begin(), out_a.end()), -2000);
}

TEST(Opl2, AChipStartedPartWayKeepsTheSampleClockOfOneThatRanThere) {
    // Across the tremolo's 64-sample step and its 210-step cycle, the vibrato's 1024 and the
    // 16-bit timer's wrap.
    for (const uint64_t samples :
         {0ull, 1ull, 63ull, 64ull, 1023ull, 1024ull, 13440ull, 65535ull, 65536ull, 300001ull}) {
        Opl2 ran, placed;
        std::vector<int16_t> out(4096);
        for (uint64_t done = 0; done < samples; done += 4096)
            ran.render(out.data(), static_cast<std::size_t>(std::min<uint64_t>(4096, samples - done)));
        placed.set_sample_clock(samples);
        EXPECT_TRUE(ran.state() == placed.state()) << samples;
    }
}

TEST(Opl2, TheStateTellsChipsApartThatWouldSoundDifferent) {
    struct Case {
        const char* what;
        void (*change)(Opl2&);
    };
    const std::vector<Case> cases = {
        {"a register", [](Opl2& c) { c.write(0x20, 0x01); }},
        {"a key-on", [](Opl2& c) { c.write(0xB0, 0x20); }},
        {"one sample later",
         [](Opl2& c) {
             int16_t s;
             c.render(&s, 1);
         }},
        {"the waveform enable bit", [](Opl2& c) { c.write(0x01, 0x20); }},
        {"a waveform held while disabled", [](Opl2& c) { c.write(0xE0, 0x02); }},
    };
    for (const Case& c : cases) {
        Opl2 a, b;
        for (const Write& w : tone()) {
            a.write(w.reg, w.value);
            b.write(w.reg, w.value);
        }
        EXPECT_TRUE(a.state() == b.state()) << c.what;
        c.change(b);
        EXPECT_FALSE(a.state() == b.state()) << c.what;
    }
}

}  // namespace
