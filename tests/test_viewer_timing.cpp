// The live window's clocks: where ticks fall in the audio stream, the fallback tick thread,
// and the frame deadlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "backends/viewer/pacing.h"
#include "backends/viewer/text_blink.h"
#include "backends/viewer/viewer_clock.h"
#include "machine/opl2.h"
#include "machine/text_screen.h"
#include "machine/tick_grid.h"
#include "machine/tick_source.h"

namespace {

constexpr uint64_t rate = Opl2::sample_rate;

TEST(MulDivFloor, ExactWherePlainArithmeticOverflows) {
    struct Case {
        uint64_t a, b, c, expected;
    };
    const Case cases[] = {
        {0, 123, 7, 0},
        {7, 3, 2, 10},
        {1ull << 63, 2, 4, 1ull << 62},
        {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX},
        {1193182ull * 1000000, 65536ull * 1000000000, 1193182, 65536ull * 1000000000 * 1000000},
    };
    for (const Case& c : cases) EXPECT_EQ(mul_div_floor(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(TickPosition, FirstTicksAndWholeCycles) {
    // 65536 * 49716 / 1193182 = 2730.67... samples per tick.
    EXPECT_EQ(tick_position(0, rate), 0u);
    EXPECT_EQ(tick_position(1, rate), 2730u);
    EXPECT_EQ(tick_position(2, rate), 5461u);
    EXPECT_EQ(tick_position(3, rate), 8192u);
    EXPECT_EQ(tick_position(4, rate), 10922u);
    EXPECT_EQ(tick_position(1000, rate), 2730671u);
    // 1193182 ticks are exactly 65536 seconds: no error has built up.
    EXPECT_EQ(tick_position(1193182, rate), 65536u * rate);
    EXPECT_EQ(tick_position(10 * 1193182, rate), 655360u * rate);
    // The same grid in nanoseconds for the timer thread.
    EXPECT_EQ(tick_position(1, 1'000'000'000), 54925401u);
    EXPECT_EQ(tick_position(1193182, 1'000'000'000), 65536ull * 1'000'000'000);
}

TEST(TickPosition, SpacingNeverStrays) {
    // Over ten hours every gap is 2730 or 2731 samples, and the mean is the exact rate.
    const uint64_t ticks = 10 * 3600 * 1193182ull / 65536;
    uint64_t previous = 0;
    for (uint64_t k = 1; k <= ticks; ++k) {
        const uint64_t p = tick_position(k, rate);
        const uint64_t gap = p - previous;
        ASSERT_TRUE(gap == 2730 || gap == 2731) << "tick " << k << " gap " << gap;
        previous = p;
    }
    const long double exact = static_cast<long double>(ticks) * 65536 * rate / 1193182;
    EXPECT_LT(static_cast<long double>(previous), exact + 1);
    EXPECT_GE(static_cast<long double>(previous), exact - 1);
}

// Lengths of audio callbacks, as irregular as a converting audio layer may make them.
std::vector<std::size_t> chunk_sizes(std::size_t count) {
    std::vector<std::size_t> sizes;
    uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        sizes.push_back(1 + (state >> 16) % 4096);
    }
    sizes[3] = 2730;  // a piece that ends exactly on a tick
    return sizes;
}

TEST(TickedStream, TicksRunOnTheirOwnSampleWhateverTheBufferSize) {
    TickedStream stream(rate);
    std::vector<uint64_t> tick_at;
    std::vector<int16_t> buffer(4096);
    uint64_t rendered = 0;
    bool continuous = true;
    const auto sizes = chunk_sizes(200000);  // about two hours of sound
    for (std::size_t n : sizes) {
        stream.fill(
            buffer.data(), n,
            [&](int16_t* out, std::size_t piece) {
                // Pieces must follow each other without gap or overlap.
                if (out < buffer.data() || out + piece > buffer.data() + n) continuous = false;
                for (std::size_t i = 0; i < piece; ++i) out[i] = static_cast<int16_t>((rendered + i) & 0x7FFF);
                rendered += piece;
            },
            [&] { tick_at.push_back(rendered); });
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(buffer[i], static_cast<int16_t>((stream.position - n + i) & 0x7FFF));
    }
    EXPECT_TRUE(continuous);
    EXPECT_EQ(rendered, stream.position);
    // Every tick whose sample has been reached, and no other, in order, each on its exact sample.
    uint64_t expected_count = 0;
    while (tick_position(expected_count + 1, rate) < stream.position) ++expected_count;
    ASSERT_EQ(tick_at.size(), expected_count);
    for (std::size_t k = 0; k < tick_at.size(); ++k)
        ASSERT_EQ(tick_at[k], tick_position(k + 1, rate)) << "tick " << k + 1;
}

// Remembers at which sample each write arrives.
struct SampleCounter final : SampleSource {
    uint64_t rendered = 0;
    std::vector<std::pair<uint64_t, uint8_t>> writes;
    int16_t level = 0;
    void write(uint8_t reg, uint8_t) override { writes.emplace_back(rendered, reg); }
    void render(int16_t* out, std::size_t samples) override {
        for (std::size_t i = 0; i < samples; ++i) out[i] = level;
        rendered += samples;
    }
};

TickedAudio* current_audio = nullptr;
std::atomic<int> handler_runs{0};

void writing_handler() {
    ++handler_runs;
    current_audio->write(0xA1, 0x42);  // from inside a tick: must not wait for its own lock
}

TEST(TickedAudio, TickWritesLandOnTheTickSample) {
    TickGate gate;
    SampleCounter chip;
    TickedAudio audio(gate, chip, rate);
    current_audio = &audio;
    handler_runs = 0;
    std::vector<int16_t> buffer(1000);
    audio.fill(buffer.data(), 1000);  // before install: the grid runs, nobody listens
    audio.write(0x20, 0x01);          // a main-thread write, heard from the next sample rendered
    gate.install(writing_handler);
    for (int i = 0; i < 30; ++i) audio.fill(buffer.data(), 1000);
    gate.remove();
    for (int i = 0; i < 10; ++i) audio.fill(buffer.data(), 1000);
    ASSERT_EQ(chip.writes.front(), (std::pair<uint64_t, uint8_t>{1000, 0x20}));
    // Ticks 1 to 11 fall within samples 1000..31000.
    ASSERT_EQ(chip.writes.size(), 1u + 11u);
    for (std::size_t i = 1; i < chip.writes.size(); ++i) EXPECT_EQ(chip.writes[i].first, tick_position(i, rate));
    EXPECT_EQ(handler_runs.load(), 11);
    EXPECT_EQ(gate.ticks_heard, 11u);
}

TEST(TickedAudio, ReleaseTailEndsWithinOneSecond) {
    struct Case {
        int16_t level;
        uint64_t over_after;  // samples after the stop at which the tail is over
    };
    // Still sounding: one second. Already quiet: a tenth of one.
    const Case cases[] = {{1000, rate}, {-1000, rate}, {0, rate / 10}, {3, rate / 10}};
    for (const Case& c : cases) {
        TickGate gate;
        SampleCounter chip;
        chip.level = c.level;
        TickedAudio audio(gate, chip, rate);
        std::vector<int16_t> one(1);
        audio.fill(one.data(), 1);
        audio.music_stopped();
        uint64_t after = 0;
        while (!audio.tail_over.load() && after < 2 * rate) {
            audio.fill(one.data(), 1);
            ++after;
        }
        EXPECT_EQ(after, c.over_after) << "level " << c.level;
    }
}

TEST(TickedAudio, AnAbandonedStreamPlaysSilenceAndRunsNoTick) {
    TickGate gate;
    SampleCounter chip;
    chip.level = 1000;
    TickedAudio audio(gate, chip, rate);
    handler_runs = 0;
    current_audio = &audio;
    gate.install(writing_handler);
    std::vector<int16_t> buffer(10000, 7);
    audio.fill(buffer.data(), buffer.size());
    const int ticks_before = handler_runs.load();
    EXPECT_GT(ticks_before, 0);
    EXPECT_FALSE(audio.tail_over.load());
    EXPECT_TRUE(audio.abandon());
    EXPECT_FALSE(audio.abandon()) << "abandoned twice";
    EXPECT_TRUE(audio.tail_over.load()) << "a silent stream has no tail to wait for";
    // The device comes back: it hears silence, and the ticks are no longer its own.
    audio.fill(buffer.data(), buffer.size());
    EXPECT_EQ(handler_runs.load(), ticks_before);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(chip.rendered, buffer.size()) << "the chip rendered for an abandoned stream";
    gate.remove();
}

std::atomic<bool> tick_started{false};
std::atomic<bool> remove_asked{false};
std::atomic<bool> tick_finished{false};

// A tick that is still running when remove() is called, and goes on for a while after: a remove
// that did not wait would return before it ends.
void slow_handler() {
    tick_started = true;
    while (!remove_asked) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    tick_finished = true;
}

// A chip that notices two threads inside it at once. Its render holds still until the other thread
// is about to write, then gives that write a while to barge in: behind the gate's lock it cannot.
struct WatchedChip final : SampleSource {
    std::mutex mutex;
    std::condition_variable changed;
    bool rendering = false, writer_ready = false, wrote_while_rendering = false;
    int writes = 0;
    void write(uint8_t, uint8_t) override {
        std::lock_guard lock(mutex);
        if (rendering) wrote_while_rendering = true;
        ++writes;
        changed.notify_all();
    }
    void render(int16_t* out, std::size_t samples) override {
        std::fill_n(out, samples, int16_t{0});
        std::unique_lock lock(mutex);
        if (writes > 0) return;  // only the first piece waits
        rendering = true;
        changed.notify_all();
        changed.wait(lock, [this] { return writer_ready; });
        changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return writes > 0; });
        rendering = false;
    }
};

TEST(TickedAudio, AMainThreadWriteWaitsForTheCallback) {
    TickGate gate;
    WatchedChip chip;
    TickedAudio audio(gate, chip, rate);
    std::thread callback([&] {
        std::vector<int16_t> buffer(100);
        audio.fill(buffer.data(), buffer.size());
    });
    {
        std::unique_lock lock(chip.mutex);
        chip.changed.wait(lock, [&] { return chip.rendering; });
        chip.writer_ready = true;
        chip.changed.notify_all();
    }
    audio.write(0xB0, 0x20);
    callback.join();
    EXPECT_FALSE(chip.wrote_while_rendering);
    EXPECT_EQ(chip.writes, 1);
}

TEST(TickGate, RemoveWaitsForTheRunningTick) {
    TickGate gate;
    SampleCounter chip;
    TickedAudio audio(gate, chip, rate);
    tick_started = remove_asked = tick_finished = false;
    gate.install(slow_handler);
    std::thread callback([&] {
        std::vector<int16_t> buffer(3000);
        audio.fill(buffer.data(), buffer.size());  // runs tick 1
    });
    while (!tick_started) std::this_thread::yield();
    remove_asked = true;
    gate.remove();
    EXPECT_TRUE(tick_finished.load());
    callback.join();
    const uint64_t heard = gate.ticks_heard;
    std::vector<int16_t> buffer(30000);
    audio.fill(buffer.data(), buffer.size());
    EXPECT_EQ(gate.ticks_heard, heard);
}

int handled_ticks = 0;
int told_ticks = 0;
void handling_handler() { ++handled_ticks; }
void telling_listener() {
    // Told after the tick has run, so a waiter woken by it sees what the tick changed.
    EXPECT_EQ(told_ticks + 1, handled_ticks);
    ++told_ticks;
}

TEST(TickGate, TellsItsListenerAfterEveryTickThatRan) {
    TickGate gate;
    SampleCounter chip;
    TickedAudio audio(gate, chip, rate);
    handled_ticks = told_ticks = 0;
    gate.set_after_tick(telling_listener);
    std::vector<int16_t> buffer(10 * 2731);
    audio.fill(buffer.data(), buffer.size());
    EXPECT_EQ(told_ticks, 0) << "ticks with no handler installed wake nobody";
    gate.install(handling_handler);
    audio.fill(buffer.data(), buffer.size());
    EXPECT_GT(handled_ticks, 5);
    EXPECT_EQ(told_ticks, handled_ticks);
    gate.set_after_tick(nullptr);
    audio.fill(buffer.data(), buffer.size());
    EXPECT_LT(told_ticks, handled_ticks);
}

std::atomic<int> thread_ticks{0};
std::atomic<int> later_ticks{0};
void counting_handler() { ++thread_ticks; }
void later_handler() { ++later_ticks; }

// Waits for a count to reach a value; the bound is only for a thread that never ticks.
bool reaches(const std::atomic<int>& count, int value) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count < value && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return count >= value;
}

TEST(TickThread, TicksUntilRemovedThenStops) {
    TickGate gate;
    thread_ticks = later_ticks = 0;
    {
        TickThread thread(gate);
        gate.install(counting_handler);
        ASSERT_TRUE(reaches(thread_ticks, 3));
        gate.remove();
        const int after_remove = thread_ticks;
        // The thread ticks on: ticks that reach the next handler have passed the removed one by.
        gate.install(later_handler);
        ASSERT_TRUE(reaches(later_ticks, 3));
        EXPECT_EQ(thread_ticks.load(), after_remove);
        gate.remove();
    }  // the destructor stops and joins the thread
}

TEST(FramePacer, DeadlinesStayOnTheGrid) {
    FramePacer pacer(70);
    const uint64_t origin = 5'000'000'000;
    EXPECT_EQ(pacer.due_ns(origin), origin);  // the first present sets the origin
    // Each wake-up comes a little late; the deadlines do not move with it.
    uint64_t now = origin;
    for (uint64_t n = 1; n <= 70 * 3600; ++n) {
        const uint64_t due = pacer.due_ns(now);
        ASSERT_EQ(due, origin + n * 1'000'000'000 / 70) << "present " << n;
        now = due + 300'000;
    }
    EXPECT_EQ(pacer.offset_ns(70 * 3600), 3600ull * 1'000'000'000);
    EXPECT_EQ(pacer.resyncs, 0u);
}

TEST(FramePacer, ShortLagIsMadeUpLongStallStartsAfresh) {
    FramePacer pacer(70);
    const uint64_t origin = 1'000'000'000;
    pacer.due_ns(origin);
    // Frame 1 drawn 26 ms late: it and frame 2 are due at once, frame 3 is back on the grid.
    EXPECT_EQ(pacer.due_ns(origin + 40'000'000), origin + 40'000'000);
    EXPECT_EQ(pacer.due_ns(origin + 41'000'000), origin + 41'000'000);
    EXPECT_EQ(pacer.due_ns(origin + 41'500'000), origin + 42'857'142);
    // A stall of two seconds: no burst of catching up; the grid restarts at this frame.
    const uint64_t stalled = origin + 2'000'000'000;
    EXPECT_EQ(pacer.due_ns(stalled), stalled);
    EXPECT_EQ(pacer.resyncs, 1u);
    EXPECT_EQ(pacer.due_ns(stalled + 1000), stalled + 14'285'714);
}

// The bound between making up a late frame and starting afresh is the lag itself: a frame exactly
// that late is made up, one nanosecond more is a stall.
TEST(FramePacer, ExactlyTheMaximumLagIsMadeUp) {
    struct Case {
        uint64_t late_ns;
        uint64_t resyncs;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {nanoseconds_per_second / 4, 0}, {nanoseconds_per_second / 4 + 1, 1}};
    for (const Case& c : cases) {
        FramePacer pacer(70);
        const uint64_t origin = 3'000'000'000;
        pacer.due_ns(origin);
        const uint64_t now = origin + pacer.offset_ns(1) + c.late_ns;
        EXPECT_EQ(pacer.due_ns(now), now) << c.late_ns;
        EXPECT_EQ(pacer.resyncs, c.resyncs) << c.late_ns;
        // Made up, the grid stays where it was; after a stall it starts from this frame.
        const uint64_t grid_origin = c.resyncs ? now : origin;
        EXPECT_EQ(pacer.next_due_ns(), grid_origin + pacer.offset_ns(c.resyncs ? 1 : 2)) << c.late_ns;
    }
}

// The grid of the tick thread and of the page without sound, on a clock the test moves by hand.
TEST(TickSchedule, APauseOwesNoTicksAndALongStallStartsAfresh) {
    constexpr uint64_t second = nanoseconds_per_second;
    const uint64_t start = 7 * second;
    struct Case {
        const char* what;
        uint64_t pause_ns;
    };
    // Shorter and longer than the stall that restarts the grid: neither may be paid back in a burst.
    const Case cases[] = {
        {"a short pause", second / 2}, {"a pause of exactly a stall", second}, {"a long pause", 3 * second}};
    for (const Case& c : cases) {
        TickSchedule schedule(start);
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(schedule.ran(schedule.due_ns())) << c.what;
        const uint64_t due_before = schedule.due_ns();
        const uint64_t paused_at = due_before - 1000;
        schedule.pause(paused_at);
        schedule.resume(paused_at + c.pause_ns);
        EXPECT_EQ(schedule.due_ns(), due_before + c.pause_ns) << c.what;
        // At the moment of resuming, nothing is due: the next tick is as far off as it was.
        EXPECT_GT(schedule.due_ns(), paused_at + c.pause_ns) << c.what;
        EXPECT_EQ(schedule.next, 6u) << c.what;
    }
    struct Late {
        uint64_t late_ns;
        bool restarts;
    };
    const Late lates[] = {{0, false}, {TickSchedule::stall_ns, false}, {TickSchedule::stall_ns + 1, true}};
    for (const Late& l : lates) {
        TickSchedule schedule(start);
        const uint64_t finished = schedule.due_ns() + l.late_ns;
        EXPECT_EQ(schedule.ran(finished), l.restarts) << l.late_ns;
        EXPECT_EQ(schedule.next, l.restarts ? 1u : 2u);
        EXPECT_EQ(schedule.origin_ns, l.restarts ? finished : start);
    }
}

TEST(FramePacer, RatesAndUnpaced) {
    struct Case {
        uint32_t fps;
        uint64_t n, offset;
    };
    const Case cases[] = {{70, 1, 14'285'714},   {70, 69, 985'714'285}, {60, 3, 50'000'000},
                          {1, 5, 5'000'000'000}, {10000, 3, 300'000},   {7, 1'000'000, 142'857'142'857'142}};
    for (const Case& c : cases) EXPECT_EQ(FramePacer(c.fps).offset_ns(c.n), c.offset) << c.fps << " fps";
    FramePacer unpaced(0);
    for (uint64_t t : {0ull, 10ull, 5ull, 1'000'000'000ull}) EXPECT_EQ(unpaced.due_ns(t), t);
}

}  // namespace

namespace {

constexpr uint64_t refresh_ns = 1'000'000'000 / text_refresh_hz;  // a little short of a refresh

TEST(TextBlink, OnlyWhatBlinksOutdatesThePictureOnShow) {
    TextGrid grid;
    text_grid_clear(grid);
    TextBlink blink;
    blink.restart(1000);
    blink.draw_at(1000);
    EXPECT_TRUE(blink.cursor_on());
    EXPECT_TRUE(blink.blink_on());
    const uint64_t cursor_off_ns = 1000 + 9 * refresh_ns;  // past refresh 8
    const uint64_t blink_off_ns = 1000 + 17 * refresh_ns;  // past refresh 16
    EXPECT_FALSE(blink.outdated(grid, 1000 + 7 * refresh_ns));
    EXPECT_TRUE(blink.outdated(grid, cursor_off_ns)) << "the cursor has gone out";
    grid.cursor_visible = false;
    EXPECT_FALSE(blink.outdated(grid, blink_off_ns)) << "nothing on the screen blinks";
    EXPECT_EQ(blink.next_change_ns(grid, 1000), UINT64_MAX);
    grid.cells[3][4].attribute = 0x87;
    EXPECT_TRUE(blink.outdated(grid, blink_off_ns));
    EXPECT_EQ(blink.next_change_ns(grid, 1000), next_blink_change_ns(1000, 1000));
    blink.draw_at(blink_off_ns);
    EXPECT_FALSE(blink.blink_on());
    EXPECT_FALSE(blink.outdated(grid, blink_off_ns));
}

TEST(ViewerClock, APauseMovesTheFramesAndTheBlinkingOnByTheTimeAway) {
    for (const bool started : {false, true}) {
        ViewerClock clock(70);
        if (started) clock.pacer.due_ns(5'000);
        const uint64_t origin_ns = clock.pacer.origin_ns;
        clock.blink.restart(5'000);
        EXPECT_EQ(clock.toggle_pause(10'000), 0u);
        EXPECT_TRUE(clock.paused());
        EXPECT_EQ(clock.paused_at_ns(), 10'000u);
        const uint64_t away_ns = 20 * refresh_ns;
        EXPECT_EQ(clock.toggle_pause(10'000 + away_ns), away_ns);
        EXPECT_FALSE(clock.paused());
        // Frames not yet paced have no origin to move.
        EXPECT_EQ(clock.pacer.origin_ns, started ? origin_ns + away_ns : origin_ns) << started;
        // The blinking stands where it stood when the pause began: no refresh passed while away.
        clock.blink.draw_at(10'000 + away_ns);
        EXPECT_TRUE(clock.blink.cursor_on());
        EXPECT_TRUE(clock.blink.blink_on());
    }
}

}  // namespace
