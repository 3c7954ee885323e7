// A snapshot of the core holds every global a run goes on from. Taken at moments in each phase and
// put back into a core left otherwise (at its start state, or where a run with another seed and Esc
// ended), the run from there is the unbroken run's, present for present and write for write. A global
// left out of a layer's capture or restore goes on from the dirtied value and shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backends/test/test_backend.h"
#include "run/core_snapshot.h"
#include "run/core_state.h"
#include "run/run.h"
#include "scenes/scenes.h"
#include "support/core_fixture.h"

namespace {

constexpr uint32_t seconds = 4242;

struct Taken {
    CoreSnapshot core;
    VirtualClock clock;
    std::size_t presents = 0, writes = 0;
};

// Takes a snapshot after each present listed, as the seek engine does, and after each idle of the
// credits wait listed.
struct SnapshotBackend final : TestBackend {
    std::vector<std::size_t> at_presents, at_credits_idles;
    std::size_t credits_idles = 0;
    std::vector<Taken> taken;

    void vga_changed(VgaChange change) override {
        TestBackend::vga_changed(change);
        if (change != VgaChange::frame_presented) return;
        for (std::size_t at : at_presents)
            if (presents.size() == at) take();
    }
    void idle() override {
        TestBackend::idle();
        if (current_phase != RunPhase::credits) return;
        ++credits_idles;
        for (std::size_t at : at_credits_idles)
            if (credits_idles == at) take();
    }
    void take() {
        Taken t;
        capture_core(t.core);
        t.clock = clock;
        t.presents = presents.size();
        t.writes = chip_writes.size();
        taken.push_back(std::move(t));
    }
};

void another_run() {
    TestBackend other;
    other.seconds = 17;
    other.timing.has_seed = true;
    other.timing.seed = 999;
    other.timing.escape_at = 40;
    other.attach();
    run_demo();
}

void start_state() { reset_core_state(); }

using CoreSnapshotRun = CoreTest;

TEST_F(CoreSnapshotRun, PutBackIntoADirtiedCoreTheRunGoesOnAsUnbroken) {
    SnapshotBackend whole;
    whole.seconds = seconds;
    // The intro's first present and its bounds, the main scene's first, the plasma's and the trails'
    // bounds, part way, its last; the credits wait at its first idle and later.
    const RecordPlan plan = expected_record_plan(70, -1);
    const std::size_t intro = plan.intro_presents, scenes = intro + plan.main_scene_presents;
    whole.at_presents = {
        1,         intro_warp_until,         intro_warp_until + 1,     intro_shrink_until,      intro,
        intro + 1, intro + morph_pause_from, intro + plasma_until + 1, intro + trails_from + 1, scenes - 1,
        scenes};
    whole.at_credits_idles = {1, 37};
    whole.attach();
    ASSERT_EQ(run_demo(), 0);
    whole.attachment.reset();
    ASSERT_EQ(whole.taken.size(), whole.at_presents.size() + whole.at_credits_idles.size());

    for (void (*dirty)() : {start_state, another_run}) {
        for (const Taken& t : whole.taken) {
            SCOPED_TRACE("after present " + std::to_string(t.presents) + ", " + phase_name(t.core.stage) +
                         (dirty == start_state ? ", into the start state" : ", after another run"));
            dirty();
            TestBackend resumed;
            resumed.seconds = seconds;
            resumed.clock = t.clock;
            resumed.attach();
            release_buffers();
            ASSERT_EQ(resume_demo(t.core), 0);
            resumed.attachment.reset();
            ASSERT_EQ(t.presents + resumed.presents.size(), whole.presents.size());
            for (std::size_t i = 0; i < resumed.presents.size(); ++i) {
                const PresentRecord& got = resumed.presents[i];
                const PresentRecord& want = whole.presents[t.presents + i];
                ASSERT_TRUE(got.screen_crc == want.screen_crc && got.palette_crc == want.palette_crc)
                    << "present " << t.presents + i;
            }
            ASSERT_EQ(t.writes + resumed.chip_writes.size(), whole.chip_writes.size());
            for (std::size_t i = 0; i < resumed.chip_writes.size(); ++i) {
                const ChipWrite& got = resumed.chip_writes[i];
                const ChipWrite& want = whole.chip_writes[t.writes + i];
                ASSERT_TRUE(got.reg == want.reg && got.value == want.value && got.time == want.time)
                    << "write " << t.writes + i;
            }
            EXPECT_EQ(text_grid_dump(resumed.text), text_grid_dump(whole.text));
            EXPECT_EQ(resumed.clock.now, whole.clock.now);
        }
    }
}

}  // namespace
