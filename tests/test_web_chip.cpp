// The browser build's sound chip (the DOSBox core of @malvineous/opl) held to the YM3812's rules,
// the same cases as the native chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backends/web/dbopl_chip.h"
#include "support/chip_render.h"
#include "support/waveform_cases.h"

namespace {

using waveform::length;
using waveform::tone;
using waveform::operator+;
using Write = SampleWrite;

std::vector<int16_t> render(const std::vector<Write>& writes, std::size_t total = length) {
    return render_writes<DboplChip>(writes, total);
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
    // The core renders at most 512 samples a call; the blocks around that are the ones to try.
    const auto whole = render(tone(100));
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{511}, std::size_t{512}, std::size_t{513}, std::size_t{4096}}) {
        bool overran = false;
        EXPECT_EQ(render_writes_in_blocks<DboplChip>(tone(100), length, block, overran), whole) << "block " << block;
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

}  // namespace
