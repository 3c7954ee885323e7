/*
 * Checks a clock that moves only when told to, by frames, to a given time or to the next timer
 * tick, and calls an installed handler for the ticks it passes. Time is counted in whole units
 * fine enough for both frames and ticks to fall on exact values, so the tests compare for
 * equality. The handler here notes the clock's time at each call, and the tests compare that list
 * with tick_time().
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/virtual_clock.h"

namespace {

std::vector<uint64_t> fired;
// The handler takes no arguments, so it finds the clock through this pointer.
VirtualClock* running = nullptr;
void record_tick() { fired.push_back(running->now); }

struct Clock : ::testing::Test {
    VirtualClock clock;
    // The list and the pointer outlive a test, so both are set anew before each one.
    void SetUp() override {
        fired.clear();
        running = &clock;
    }
};

TEST_F(Clock, TicksFireAtTheirExactTimeOnAGridFromTimeZero) {
    clock.fps = 70;
    // 315 frames at 70 per second are 4.5 s.
    for (int i = 0; i < 315; ++i) clock.advance_frame();  // the intro
    EXPECT_EQ(clock.now, 315 * pit_input_hz);
    clock.install(record_tick);
    for (int i = 0; i < 2340; ++i) clock.advance_frame();
    ASSERT_FALSE(fired.empty());
    // 4.5 s is between ticks 81 and 82 of the 18.2065 Hz grid.
    EXPECT_EQ(fired.front(), clock.tick_time(82));
    // The distance is exactly the same each time, so no rounding adds up over the run.
    for (std::size_t i = 1; i < fired.size(); ++i) ASSERT_EQ(fired[i] - fired[i - 1], pit_divisor * 70);
    // Every tick whose time is not after the last frame's end has fired.
    EXPECT_LE(fired.back(), clock.now);
    // The next tick still to fire lies after the present time, so none was left out.
    EXPECT_GT(clock.tick_time(clock.next_tick), clock.now);
}

TEST_F(Clock, IdleAdvancesToTheNextTickAndNoFurther) {
    clock.install(record_tick);
    clock.advance_to_next_tick();
    clock.advance_to_next_tick();
    EXPECT_EQ(fired, (std::vector<uint64_t>{clock.tick_time(1), clock.tick_time(2)}));
    EXPECT_EQ(clock.now, clock.tick_time(2));
}

TEST_F(Clock, RemovedHandlerHearsNothingButTimeGoesOn) {
    clock.install(record_tick);
    clock.advance_to_next_tick();
    clock.remove();
    // Passes nine more tick times with no handler installed; the time must still arrive.
    clock.advance_to(clock.tick_time(10));
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(clock.now, clock.tick_time(10));
}

TEST_F(Clock, InstallingOnATickTimeWaitsForTheNextOne) {
    clock.advance_to(clock.tick_time(3));
    clock.install(record_tick);
    // The clock is already there, so this moves nothing, and the tick at this very moment must not
    // fire late.
    clock.advance_to(clock.tick_time(3));
    EXPECT_TRUE(fired.empty());
    clock.advance_to_next_tick();
    EXPECT_EQ(fired, (std::vector<uint64_t>{clock.tick_time(4)}));
}

TEST_F(Clock, ConversionToOtherRatesRoundsDownWithoutOverflow) {
    clock.fps = 70;
    EXPECT_EQ(clock.to_rate(clock.units_per_second(), 49716), 49716u);
    EXPECT_EQ(clock.to_rate(clock.frame_time(1), 1000), 14u);    // 14.28 ms
    EXPECT_EQ(clock.to_rate(clock.tick_time(1), 49716), 2730u);  // 2730.6 samples
    // One second is 70 times the timer's input rate in units, so ten hours is far beyond 32 bits
    // even before it is multiplied by the target rate.
    const uint64_t ten_hours = 36000 * clock.units_per_second();
    EXPECT_EQ(clock.to_rate(ten_hours, 49716), 36000ull * 49716);
}

}  // namespace
