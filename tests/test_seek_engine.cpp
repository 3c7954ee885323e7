// A seek puts the core where an unbroken run with no key pressed (or Esc held from a frame on) stands
// at the moment: from there, every present and every chip write (with its time) is the unbroken run's,
// and the chip it is given is the one that run has at the moment's first sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "machine/chip_timeline.h"
#include "machine/moment.h"
#include "machine/opl2.h"
#include "run/run.h"
#include "run/seek_engine.h"
#include "support/core_fixture.h"

namespace {

constexpr uint32_t seconds = 4242;

struct Run {
    std::vector<PresentRecord> presents;
    std::vector<ChipWrite> writes;
    std::string text;
};

Run run_on(TestBackend& backend, int (*run)()) {
    backend.seconds = seconds;
    backend.attach();
    run();
    backend.attachment.reset();
    return {backend.presents, backend.chip_writes, text_grid_dump(backend.text)};
}

int whole_demo() { return run_demo(); }

SeekEngine* engine_for_resume = nullptr;
int resume_engine() { return engine_for_resume->resume(); }

bool same(const PresentRecord& a, const PresentRecord& b) {
    return a.screen_crc == b.screen_crc && a.palette_crc == b.palette_crc;
}

Moment moment_of(const std::string& text, uint64_t fps) {
    uint64_t n = 0, d = 1;
    EXPECT_TRUE(parse_seconds(text, n, d)) << text;
    return moment_at(n, d, fps);
}

void check_moments(uint64_t fps, uint64_t snapshot_every, const std::vector<std::string>& moments,
                   int64_t escape_at = -1) {
    reset_core_state();
    TestBackend whole_backend;
    whole_backend.clock.fps = fps;
    whole_backend.timing.escape_at = escape_at;
    const Run whole = run_on(whole_backend, whole_demo);

    SeekEngine engine(fps, seconds, snapshot_every, escape_at);
    const RunOutline& outline = engine.outline();
    ASSERT_EQ(outline.writes.size(), whole.writes.size());
    ASSERT_EQ(outline.presents, whole.presents.size());
    for (const std::string& t : moments) {
        SCOPED_TRACE("moment " + t + " s at " + std::to_string(fps) + " fps");
        const Moment m = moment_of(t, fps);
        const SoughtMoment at = engine.seek(m);
        // Every present before the moment is made, and at most the one at it.
        const uint64_t presents_before = std::min<uint64_t>(m.present, whole.presents.size());
        EXPECT_GE(at.presents, presents_before);
        EXPECT_LE(at.presents, std::max<uint64_t>(presents_before, m.present + 1));
        // The writes made are exactly those heard before the moment's first sample (or at it).
        for (std::size_t i = 0; i < at.writes_heard; ++i) ASSERT_LE(outline.writes[i].at, m.sample) << i;
        if (at.writes_heard < outline.writes.size()) {
            EXPECT_GE(outline.writes[at.writes_heard].at + 1, m.sample);
        }

        TestBackend resumed;
        resumed.clock.fps = fps;
        resumed.timing.escape_at = escape_at;
        resumed.presents_before = at.presents;
        resumed.clock.now = at.now;
        resumed.clock.next_tick = at.next_tick;
        resumed.clock.presents = at.presents;
        engine_for_resume = &engine;
        const Run rest = run_on(resumed, resume_engine);
        ASSERT_EQ(at.presents + rest.presents.size(), whole.presents.size());
        for (std::size_t i = 0; i < rest.presents.size(); ++i)
            ASSERT_TRUE(same(rest.presents[i], whole.presents[at.presents + i])) << "present " << at.presents + i;
        // The screen the run leaves is the unbroken run's last frame, whether or not a present came.
        EXPECT_EQ(crc32_of(resumed.vram.data(), resumed.vram.size()), whole.presents.back().screen_crc);
        ASSERT_EQ(at.writes_heard + rest.writes.size(), whole.writes.size());
        for (std::size_t i = 0; i < rest.writes.size(); ++i) {
            const ChipWrite& got = rest.writes[i];
            const ChipWrite& want = whole.writes[at.writes_heard + i];
            ASSERT_TRUE(got.reg == want.reg && got.value == want.value && got.time == want.time)
                << "write " << at.writes_heard + i;
        }
        if (at.presents >= outline.presents) {
            EXPECT_EQ(rest.text, whole.text);
        }
    }
}

}  // namespace

using SeekEngineRun = CoreTest;

// Moments in each phase of the intro, on and beside its bounds and the snapshots', in the main
// scene part way through a sweep and at its end, in the credits wait and in the release.
TEST_F(SeekEngineRun, EveryMomentGoesOnAsTheUnbrokenRun) {
    check_moments(70, 140,
                  {"0",    "0.001", "1",     "1.4142", "2",     "2.0143", "3.14", "4.4",   "4.4999", "4.5",  "4.51",
                   "10.7", "20",    "33.33", "37.9",   "37.93", "37.95",  "40",   "55.55", "61.2",   "61.9", "0.5"});
}

// At another frame rate the presents and the ticks fall differently against each other.
TEST_F(SeekEngineRun, AnotherFrameRateAndSnapshotsEveryPresent) {
    check_moments(35, 1, {"0.02", "9", "9.0001", "40.5", "75.9", "80", "93.1"});
    check_moments(100, 7, {"3.15", "26.6", "27", "31.9"});
}

// With Esc held from a frame on, the moments are the run's with its Esc: in the intro's first phase
// (it ends there), in its fire (the main scene's first sweep ends), in the main scene, and at the
// frame itself and beside it.
TEST_F(SeekEngineRun, MomentsOfARunWithItsEsc) {
    check_moments(70, 140, {"0.5", "1.4", "1.43", "1.5", "3", "7.07", "8"}, 100);
    check_moments(70, 140, {"2", "4.28", "4.3", "6.9", "7.07", "7.1", "7.5"}, 300);
    check_moments(70, 140, {"10", "14.27", "14.3", "14.7"}, 1000);
}

// A new time of day (the next run of --loop, its seed another) is a new run: its snapshots alone are
// kept, as many as an engine made for it afresh holds, and a seek lands where that run stands.
TEST_F(SeekEngineRun, ANewTimeOfDayKeepsOnlyTheNewRunsSnapshots) {
    constexpr uint32_t other = seconds + 0x1234;  // another seed in the low 16 bits
    constexpr uint64_t fps = 70, every = 140;
    SeekEngine fresh(fps, other, every);
    const RunOutline expected = fresh.outline();
    const std::size_t count = fresh.snapshot_count(), bytes = fresh.snapshot_bytes();
    ASSERT_GT(count, 2u);

    SeekEngine engine(fps, seconds, every);
    engine.outline();
    engine.use_time_of_day(seconds);  // the same run again: nothing is made anew
    EXPECT_GT(engine.snapshot_count(), 0u);
    engine.use_time_of_day(other);
    const RunOutline& outline = engine.outline();
    EXPECT_EQ(engine.snapshot_count(), count);
    EXPECT_EQ(engine.snapshot_bytes(), bytes);
    EXPECT_EQ(outline.presents, expected.presents);
    EXPECT_EQ(outline.end_sample, expected.end_sample);
    ASSERT_EQ(outline.writes.size(), expected.writes.size());

    // And from a seek, the run goes on as that run does.
    const Moment moment = moment_of("20.5", fps);
    const SoughtMoment a = engine.seek(moment), b = fresh.seek(moment);
    EXPECT_EQ(a.now, b.now);
    EXPECT_EQ(a.presents, b.presents);
    EXPECT_EQ(a.writes_heard, b.writes_heard);
}

// A write that falls exactly on a copy's sample (or beside it) is heard from that sample on, whether
// the chip comes from that copy, an earlier one or the start: every sample of a short run, against a
// timeline with no copy but the first.
TEST(ChipTimeline, WritesOnAndBesideACopysSampleAreHeard) {
    constexpr uint64_t every = 10, end = 40;
    // A note keyed on and changed on the copies' samples and one either side of them.
    const std::vector<SampledWrite> writes = {
        {0, 0x20, 0x01},  {0, 0x40, 0x10},  {0, 0x60, 0xF0},  {0, 0x80, 0x77},  {0, 0x23, 0x01},  {0, 0x43, 0x00},
        {0, 0x63, 0xF0},  {0, 0x83, 0x77},  {9, 0xA0, 0x98},  {10, 0xB0, 0x31}, {10, 0xA0, 0x40}, {11, 0x43, 0x08},
        {20, 0xA0, 0x10}, {29, 0x40, 0x20}, {30, 0xB0, 0x11}, {30, 0x43, 0x04}, {31, 0xB0, 0x31}};
    ChipTimeline<Opl2> copies(writes, end, every);
    copies.build();
    ASSERT_EQ(copies.copies(), 4u);
    const ChipTimeline<Opl2> none(writes, end, end + 1);
    // The reference: one chip played by hand, each write after the samples before its own.
    const auto played = [&](uint64_t sample, std::size_t heard) {
        Opl2 chip;
        std::vector<int16_t> dropped(end);
        uint64_t at = 0;
        for (std::size_t i = 0; i < heard; ++i) {
            chip.render(dropped.data(), static_cast<std::size_t>(writes[i].at - at));
            at = writes[i].at;
            chip.write(writes[i].reg, writes[i].value);
        }
        chip.render(dropped.data(), static_cast<std::size_t>(sample - at));
        return chip;
    };
    for (uint64_t sample = 0; sample < end; ++sample) {
        std::size_t before = 0, through = 0;
        while (before < writes.size() && writes[before].at < sample) ++before;
        for (through = before; through < writes.size() && writes[through].at == sample;) ++through;
        // Before the writes at the sample are made, and after.
        for (const std::size_t heard : {before, through}) {
            Opl2 want = played(sample, heard);
            std::vector<int16_t> expected(64);
            want.render(expected.data(), expected.size());
            for (const ChipTimeline<Opl2>* timeline : {static_cast<const ChipTimeline<Opl2>*>(&copies), &none}) {
                Opl2 chip = timeline->at(sample, heard);
                EXPECT_TRUE(chip.state() == played(sample, heard).state())
                    << sample << ", " << heard << " writes heard";
                std::vector<int16_t> got(64);
                chip.render(got.data(), got.size());
                EXPECT_EQ(got, expected) << sample << ", " << heard << " writes heard";
            }
        }
        // As a record has it: the writes at the sample heard too.
        for (const ChipTimeline<Opl2>* timeline : {static_cast<const ChipTimeline<Opl2>*>(&copies), &none})
            EXPECT_TRUE(timeline->heard_at(sample).state() == played(sample, through).state()) << sample;
    }
}

// Built a slice at a time, slices shorter, equal to and longer than the interval and copies asked for
// between them, the timeline holds the copies that building it whole makes: the same chip at every sample.
TEST(ChipTimeline, SlicesMakeTheCopiesOfAWholeBuild) {
    constexpr uint64_t every = 10, end = 41;
    const std::vector<SampledWrite> writes = {{0, 0x20, 0x01},  {0, 0x40, 0x10},  {0, 0x60, 0xF0},  {0, 0x80, 0x77},
                                              {0, 0xA0, 0x98},  {9, 0xB0, 0x31},  {10, 0xA0, 0x40}, {11, 0x40, 0x08},
                                              {19, 0xA0, 0x10}, {20, 0x40, 0x20}, {30, 0xB0, 0x11}, {40, 0xB0, 0x31}};
    ChipTimeline<Opl2> whole(writes, end, every);
    whole.build();
    for (const uint64_t slice : {uint64_t{0}, uint64_t{1}, uint64_t{3}, every - 1, every, every + 1, uint64_t{25}}) {
        for (const bool mixed : {false, true}) {
            ChipTimeline<Opl2> sliced(writes, end, every);
            std::size_t slices = 0;
            for (; !sliced.whole() && slices < 1000; ++slices) {
                sliced.build_slice(slice);
                if (mixed && slices % 3 == 2) sliced.build_next();
            }
            sliced.build_slice(slice);  // whole: nothing more
            ASSERT_EQ(sliced.copies(), whole.copies()) << slice << (mixed ? ", mixed" : "");
            for (uint64_t sample = 0; sample < end; ++sample) {
                std::size_t heard = 0;
                while (heard < writes.size() && writes[heard].at <= sample) ++heard;
                EXPECT_TRUE(sliced.at(sample, heard).state() == whole.at(sample, heard).state())
                    << "slices of " << slice << (mixed ? ", mixed" : "") << ", sample " << sample;
            }
        }
    }
}

// What the timeline says it will make is what building it makes, one copy at a time or all at once,
// an end on a multiple of the interval included.
TEST(ChipTimeline, CountsTheCopiesItMakes) {
    struct Case {
        uint64_t end, every;
    };
    for (const Case c :
         {Case{0, 10}, Case{1, 10}, Case{10, 10}, Case{11, 10}, Case{100, 10}, Case{101, 10}, Case{7, 100}}) {
        ChipTimeline<Opl2> whole({}, c.end, c.every), stepped({}, c.end, c.every);
        whole.build();
        std::size_t steps = 0;
        for (; !stepped.whole() && steps < 1000; ++steps) stepped.build_next();
        EXPECT_EQ(whole.copies(), whole.copies_in_all()) << c.end << " / " << c.every;
        EXPECT_TRUE(whole.whole()) << c.end << " / " << c.every;
        EXPECT_EQ(stepped.copies(), whole.copies()) << c.end << " / " << c.every;
        EXPECT_EQ(steps + 1, whole.copies()) << c.end << " / " << c.every;
    }
}

// A seek waits for the copies up to the latest one at or before its sample: one past each multiple of
// the interval, and never more than the timeline makes (an end on a multiple has no copy there).
TEST(ChipTimeline, CountsTheCopiesThroughASample) {
    struct Case {
        uint64_t end, sample;
        std::size_t copies;
    };
    for (const Case c : {Case{101, 0, 1}, Case{101, 9, 1}, Case{101, 10, 2}, Case{101, 11, 2}, Case{101, 99, 10},
                         Case{101, 100, 11}, Case{101, 101, 11}, Case{101, 5000, 11}, Case{100, 89, 9},
                         Case{100, 90, 10}, Case{100, 99, 10}, Case{100, 100, 10}, Case{0, 0, 1}, Case{0, 7, 1}}) {
        const ChipTimeline<Opl2> timeline({}, c.end, 10);
        EXPECT_EQ(timeline.copies_through(c.sample), c.copies) << c.end << ", " << c.sample;
    }
}

// The chip at a moment, from the nearest copy, is the chip that played the run from its start.
TEST(ChipTimeline, TheChipAtASampleIsTheOneThatPlayedThere) {
    reset_core_state();
    SeekEngine engine(70, seconds, 140);
    const RunOutline& outline = engine.outline();
    ChipTimeline<Opl2> copies(outline.writes, outline.end_sample, Opl2::sample_rate / 2);
    copies.build();
    const ChipTimeline<Opl2> none(outline.writes, outline.end_sample, outline.end_sample + 1);
    EXPECT_GT(copies.copies(), 100u);
    for (const uint64_t sample : {uint64_t{1}, uint64_t{223722}, uint64_t{994320}, uint64_t{994321},
                                  uint64_t{2'000'000}, outline.end_sample - 1}) {
        std::size_t heard = 0;
        while (heard < outline.writes.size() && outline.writes[heard].at < sample) ++heard;
        Opl2 a = copies.at(sample, heard);
        Opl2 b = none.at(sample, heard);
        EXPECT_TRUE(a.state() == b.state()) << sample;
        std::vector<int16_t> sa(4096), sb(4096);
        a.render(sa.data(), sa.size());
        b.render(sb.data(), sb.size());
        EXPECT_EQ(sa, sb) << sample;
    }
    reset_core_state();
}
