// The page's sound chip as the browser build makes it: the machine's Opl2 over Nuked OPL3 compiled
// from Debian's adplug source (linked into this test, so it is the core Opl2 calls here), held to the
// YM3812's rules with the native chip's cases, and sample for sample against the core of the library
// the native build links.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/opl2.h"
#include "support/chip_render.h"
#include "support/waveform_cases.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

using waveform::length;
using waveform::tone;
using waveform::operator+;
using Write = SampleWrite;

std::vector<int16_t> render(const std::vector<Write>& writes, std::size_t total = length) {
    return render_writes<Opl2>(writes, total);
}

TEST(WebChip, FreshChipIsSilent) {
    const auto out = render({});
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST(WebChip, TheFourWaveformsDiffer) {
    std::vector<std::vector<int16_t>> refs;
    for (uint8_t w = 0; w < 4; ++w) refs.push_back(render(std::vector<Write>{{0, 0x01, 0x20}, {0, 0xE4, w}} + tone()));
    EXPECT_LT(*std::min_element(refs[0].begin(), refs[0].end()), -2000);
    for (int w = 1; w < 4; ++w) EXPECT_GT(*std::max_element(refs[w].begin(), refs[w].end()), 2000) << "waveform " << w;
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) EXPECT_NE(refs[a], refs[b]) << a << " vs " << b;
}

TEST(WebChip, WaveformSelectNeedsTheEnableBit) {
    for (const waveform::Case& c : waveform::select_cases())
        EXPECT_EQ(render(c.ours + c.heard), render(c.chip + c.heard)) << c.name;
}

TEST(WebChip, AnyBlockSizeGivesTheSameStream) {
    const auto whole = render(tone(100));
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{511}, std::size_t{512}, std::size_t{513}, std::size_t{4096}}) {
        bool overran = false;
        EXPECT_EQ(render_writes_in_blocks<Opl2>(tone(100), length, block, overran), whole) << "block " << block;
        EXPECT_FALSE(overran) << "block " << block;
    }
}

TEST(WebChip, AWriteIsHeardFromItsSamplePosition) {
    const auto at0 = render(tone(0));
    for (const std::size_t at : {std::size_t{1}, std::size_t{37}, std::size_t{1000}}) {
        const auto out = render(tone(at), length + at);
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + at, [](int16_t s) { return s == 0; })) << at;
        EXPECT_EQ(std::vector<int16_t>(out.begin() + at, out.end()), at0) << at;
    }
}

// The seek copies chips: a copy made part way renders on as the original does.
TEST(WebChip, ACopyRendersOnAsTheOriginal) {
    Opl2 chip;
    std::vector<int16_t> before(1000);
    for (const Write& w : tone()) chip.write(w.reg, w.value);
    chip.render(before.data(), before.size());
    Opl2 copy = chip;
    std::vector<int16_t> a(3000), b(3000);
    chip.render(a.data(), a.size());
    copy.render(b.data(), b.size());
    EXPECT_EQ(a, b);
    EXPECT_EQ(chip.state(), copy.state());
}

// The core's three calls, from the source compiled into this test or from the installed library.
struct Core {
    void (*reset)(opl3_chip*, uint32_t);
    void (*write_reg)(opl3_chip*, uint16_t, uint8_t);
    void (*generate)(opl3_chip*, int16_t*);
};

std::vector<int16_t> render_raw(const Core& core, const std::vector<Write>& writes, std::size_t total) {
    opl3_chip chip;
    core.reset(&chip, opl2_sample_rate_hz);
    std::vector<int16_t> out(total);
    std::size_t next = 0;
    for (std::size_t i = 0; i < total; ++i) {
        for (; next < writes.size() && writes[next].sample <= i; ++next)
            core.write_reg(&chip, writes[next].reg, writes[next].value);
        int16_t frame[2];
        core.generate(&chip, frame);
        out[i] = frame[0];
    }
    return out;
}

TEST(WebChip, TheSourceIsTheLibraryTheNativeBuildLinks) {
    void* library = dlopen(ADPLUG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const Core installed{reinterpret_cast<decltype(Core::reset)>(dlsym(library, "OPL3_Reset")),
                         reinterpret_cast<decltype(Core::write_reg)>(dlsym(library, "OPL3_WriteReg")),
                         reinterpret_cast<decltype(Core::generate)>(dlsym(library, "OPL3_Generate"))};
    ASSERT_TRUE(installed.reset && installed.write_reg && installed.generate) << ADPLUG_LIBRARY;
    const Core compiled{OPL3_Reset, OPL3_WriteReg, OPL3_Generate};
    ASSERT_NE(reinterpret_cast<void*>(installed.generate), reinterpret_cast<void*>(compiled.generate))
        << "this test's core should be the one compiled from the source";
    // Every waveform on the first and the last channel, with a key-off and a vibrato to end on.
    std::vector<std::vector<Write>> songs;
    for (const waveform::Case& c : waveform::select_cases()) songs.push_back(c.chip + c.heard);
    songs.push_back(tone() + std::vector<Write>{{3000, 0xBD, 0xC0}, {4500, 0xB1, 0x12}});
    for (std::size_t i = 0; i < songs.size(); ++i)
        EXPECT_EQ(render_raw(compiled, songs[i], length), render_raw(installed, songs[i], length)) << "song " << i;
    dlclose(library);
}

}  // namespace
