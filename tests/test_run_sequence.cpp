/*
 * Runs the demo against a recording backend and checks what a run leaves behind: its exit status,
 * the order of its events, where its phases begin, the credits text and the length of the final
 * wait. Memory requests are steered through the global allocate_memory hook, which the failure
 * cases replace inside a child because a failed allocation ends the process. The other tests run
 * in the test process itself and share globals such as song_position, so each wait test sets the
 * position it starts from. Waits are measured on the backend's clock, not in real time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backends/test/test_backend.h"
#include "music/sequencer.h"
#include "render/rasterizer.h"
#include "run/run.h"
#include "screen/screen.h"
#include "support/child.h"
#include "support/core_fixture.h"

namespace {

// Marks any mode switch on the data channel, so a child that exits early can still tell.
struct WatchedBackend : TestBackend {
    FILE* marks = nullptr;
    bool buffers_freed_when_cursor_shown = false;
    void switch_to_graphics_mode() override {
        if (marks) std::fputs("graphics_mode\n", marks);
        TestBackend::switch_to_graphics_mode();
    }
    void show_cursor() override {
        // The pointers have to be sampled during the call: once run_demo has returned, null
        // pointers no longer tell whether the release came before the cursor or after it.
        buffers_freed_when_cursor_shown = back_buffer == nullptr && texture == nullptr;
        TestBackend::show_cursor();
    }
};

int failing_allocation = 0;
int allocations = 0;
// Counting starts at 1, so a failing_allocation of 0 refuses nothing and 3 refuses the third
// request alone. Nothing resets the count; the cases rely on each child starting with its own copy
// still at zero.
void* allocate_failing(std::size_t bytes) { return ++allocations == failing_allocation ? nullptr : std::malloc(bytes); }

struct OutOfMemoryCase {
    int failing;
    const char* text;
};

TEST(OutOfMemory, EachBufferEndsTheRunWithItsTextAndStatusOne) {
    // The numbers follow the order in which the buffers are requested, so reordering the
    // allocations means renumbering these rows.
    const OutOfMemoryCase cases[] = {
        {1, "sKAFFA mERA mINNE."},  // zplane_left
        {2, "sKAFFA mERA mINNE."},  // zplane_right
        {3, "sKAFFA mERA mINNE."},  // texture
        {4, "Out Of Memory.\n"},    // back_buffer
    };
    for (const OutOfMemoryCase& c : cases) {
        const ChildResult result = run_in_child([&](FILE* data) {
            WatchedBackend backend;
            backend.marks = data;
            backend.attach();
            failing_allocation = c.failing;
            allocate_memory = allocate_failing;
            // A normal return of 0 would give 100 and a returned 1 would give 101, so status 1 has
            // to come from an exit inside the run.
            return run_demo() + 100;  // only reached if the failure went unnoticed
        });
        EXPECT_TRUE(result.exited) << c.failing;
        EXPECT_EQ(result.status, 1) << c.failing;
        EXPECT_EQ(result.out, c.text) << c.failing;
        EXPECT_EQ(result.err, "") << c.failing;
        // A switch to graphics would have left its mark here, so an empty channel shows that the
        // memory was requested before the mode changed.
        EXPECT_EQ(result.data, "") << "mode switched with allocation " << c.failing << " failing";
    }
}

void* allocate_dirty(std::size_t bytes) {
    void* block = std::malloc(bytes);
    // Fresh memory often happens to be zero, which would hide a missing clear; a nonzero filler
    // brings it out.
    if (block) std::memset(block, 0xA5, bytes);
    return block;
}

// Memory given back dirty still makes buffers that are whole zeros: the screen, the back buffer and its
// margin as the program clears them, and the z planes and the texture, whose unwritten cells the views
// show, so that what they show is the same in every process.
TEST(Buffers, EveryBufferStartsAtZeroWhateverTheAllocatorLeft) {
    TestBackend backend;
    backend.attach();
    allocate_memory = allocate_dirty;
    allocate_buffers();
    // Put back at once, since the hook is global and later tests in this process would otherwise
    // allocate through the dirty one.
    allocate_memory = default_allocate_memory;
    struct Buffer {
        const char* name;
        const uint8_t* bytes;
        std::size_t size;
    };
    const Buffer buffers[] = {
        {"screen", screen, screen_bytes},
        {"back buffer and margin", back_buffer, back_buffer_bytes},
        {"left z plane", reinterpret_cast<const uint8_t*>(zplane_left), zplane_cells * sizeof(uint16_t)},
        {"right z plane", reinterpret_cast<const uint8_t*>(zplane_right), zplane_cells * sizeof(uint16_t)},
        {"texture", texture, texture_bytes},
    };
    // EXPECT goes on past a bad buffer, so each failing one is named and release_buffers is still
    // reached.
    for (const Buffer& b : buffers)
        EXPECT_EQ(std::count(b.bytes, b.bytes + b.size, 0), static_cast<std::ptrdiff_t>(b.size)) << b.name;
    release_buffers();
}

using RunSequence = CoreTest;

TEST_F(RunSequence, RunsInOrderAndHidesTheCursorUntilTheBuffersAreFreed) {
    WatchedBackend backend;
    backend.attach();
    // Esc from present 0 cuts the intro to 1 frame and the main scene to one sweep of 180, so the
    // run is short.
    backend.timing.escape_at = 0;
    EXPECT_EQ(run_demo(), 0);
    EXPECT_TRUE(backend.buffers_freed_when_cursor_shown);
    using Kind = TestEvent::Kind;
    // Where the event first comes; past the end when it never does.
    auto at = [&](const TestEvent& event) {
        return std::find(backend.events.begin(), backend.events.end(), event) - backend.events.begin();
    };
    const auto never = static_cast<std::ptrdiff_t>(backend.events.size());
    // An event that never came gets the size of the list as its index, which is less than no other
    // index, so a check with it on the left fails.
    ASSERT_NE(at({Kind::graphics_mode}), never);
    EXPECT_LT(at({Kind::graphics_mode}), at({Kind::install}));
    EXPECT_LT(at({Kind::install}), at({Kind::text_mode}));
    EXPECT_LT(at({Kind::text_mode}), at(TestEvent::colour(4)));
    // This is the last string of the credits, so the cursor is hidden only after all their text is
    // out.
    EXPECT_LT(at(TestEvent::written("\n\n")), at({Kind::hide_cursor}));
    EXPECT_LT(at({Kind::hide_cursor}), at({Kind::remove}));
    EXPECT_LT(at({Kind::remove}), at({Kind::show_cursor}));
}

TEST_F(RunSequence, SaysWhereEachPhaseBegins) {
    TestBackend backend;
    backend.attach();
    backend.timing.escape_at = 0;
    EXPECT_EQ(run_demo(), 0);
    // Each phase begins right after the event named, with nothing else in between.
    auto after = [&](TestEvent::Kind kind) {
        // The result is the number of events logged up to and including this one: an event at
        // index 5 gives 6, the count a phase starting right after it must carry.
        const auto it = std::find(backend.events.begin(), backend.events.end(), TestEvent{kind});
        EXPECT_NE(it, backend.events.end()) << describe(TestEvent{kind});
        return static_cast<std::size_t>(it - backend.events.begin()) + 1;
    };
    const std::vector<std::pair<RunPhase, std::size_t>> expected = {
        {RunPhase::intro, 0},
        {RunPhase::main_scene, after(TestEvent::Kind::install)},
        {RunPhase::credits, after(TestEvent::Kind::hide_cursor)},
        {RunPhase::release, after(TestEvent::Kind::remove)},
    };
    EXPECT_EQ(backend.phases, expected);
}

TEST(Credits, TenStringsInTheirColoursFillTheScreenAsOnDos) {
    TestBackend backend;
    backend.attach();
    text_grid_clear(backend.text);
    print_credits();
    const auto colour = TestEvent::colour;
    const auto text = TestEvent::written;
    const std::vector<TestEvent> expected_events = {
        colour(4),
        text("This demo is based on realtime calculations. "),
        colour(15),
        text("EVERYTHING "),
        colour(4),
        text("in this demo is"),
        text("\n\rcoded by"),
        colour(15),
        text(" MIRT"),
        colour(4),
        text(" &"),
        colour(15),
        text(" QEN"),
        colour(4),
        text(". "),
        text("\n\n\rGreets to every one we know, you know who you are... "),
        text("\n\n"),
    };
    EXPECT_EQ(backend.events, expected_events);

    const TextGrid& t = backend.text;
    EXPECT_EQ(text_grid_row(t, 0), "This demo is based on realtime calculations. EVERYTHING in this demo is");
    EXPECT_EQ(text_grid_row(t, 0).size(), 71u);
    EXPECT_EQ(text_grid_row(t, 1), "coded by MIRT & QEN. ");
    EXPECT_EQ(text_grid_row(t, 2), "");
    EXPECT_EQ(text_grid_row(t, 3), "Greets to every one we know, you know who you are... ");
    EXPECT_EQ(text_grid_row(t, 3).size(), 53u);
    // A line feed moves down without returning to the left: from row 3, column 53, the final two
    // end in row 5 with the column unchanged.
    EXPECT_EQ(t.cursor_row, 5);
    EXPECT_EQ(t.cursor_column, 53);  // column 54 counted from 1

    // "EVERYTHING " in white, the rest of row 1 in red; MIRT and QEN in white.
    auto foreground = [&](int row, int column) { return t.cells[row][column].attribute & 0x0F; };
    // The colour changes fall on the string lengths: the first string fills columns 0 to 44, and
    // the 11 characters of the second fill 45 to 55.
    EXPECT_EQ(foreground(0, 44), 4);
    EXPECT_EQ(foreground(0, 45), 15);
    EXPECT_EQ(foreground(0, 55), 15);
    EXPECT_EQ(foreground(0, 56), 4);
    EXPECT_EQ(foreground(1, 10), 15);  // M of MIRT
    EXPECT_EQ(foreground(1, 14), 4);   // &
    EXPECT_EQ(foreground(1, 17), 15);  // Q of QEN
    EXPECT_EQ(foreground(3, 0), 4);
}

struct WaitCase {
    const char* name;
    uint8_t scan_code;
    uint16_t position;
};

TEST(CreditsWait, EndsAtOnceWhenEscIsHeldOrTheSongIsAtAHalfStart) {
    const WaitCase cases[] = {
        {"esc held", scan_code_escape, 100},
        {"position 2", 0, 2},
        {"position 258", 0, 258},
    };
    for (const WaitCase& c : cases) {
        TestBackend backend;
        backend.attach();
        backend.scan_code = c.scan_code;
        song_position = c.position;
        credits_wait();
        // A clock still at 0 means that the condition was seen before any time was let pass.
        EXPECT_EQ(backend.clock.now, 0u) << c.name;
    }
}

TEST(CreditsWait, OtherKeysAndEscReleaseDoNotEndIt) {
    for (const uint8_t code : {uint8_t{0x81}, uint8_t{0x1C}, uint8_t{0x02}}) {
        TestBackend backend;
        backend.attach();
        backend.scan_code = code;
        // Each step moves the song by 2, so four steps lead from 250 to 258, which ends the wait;
        // 258 is 256 + 2.
        song_position = 250;
        // The divider outlives a wait, so it is cleared to make each code's count of 16 ticks
        // start from the same point.
        tick_divider = 0;
        backend.install(timer_tick_handler);
        credits_wait();
        EXPECT_EQ(song_position.load(), 258) << int(code);
        // Four steps of four ticks each: the wait ends on the very tick that reached 258.
        EXPECT_EQ(backend.clock.now, backend.clock.tick_time(16)) << int(code);
    }
}

}  // namespace
