#pragma once
// A whole run of the core needs the program's start state: every test begins from it and leaves it
// so, whatever it ran and however it ended, for the next test in the same process.
#include <gtest/gtest.h>

#include "run/core_state.h"
#include "run/run.h"
#include "support/backend_fixture.h"
#include "support/guarded_buffers.h"

struct CoreTest : ::testing::Test {
    void SetUp() override { reset_core_state(); }
    void TearDown() override { reset_core_state(); }
};

// From the start state, the test backend attached, the buffers allocated and on guard bands, which
// must be intact when the test ends.
struct BuffersTest : CoreTest {
    explicit BuffersTest(std::size_t back_buffer_guarded_from = back_buffer_bytes)
        : guarded(back_buffer_guarded_from) {}
    void SetUp() override {
        CoreTest::SetUp();
        backend.attach();
        allocate_buffers();
        guarded.install();
    }
    void TearDown() override {
        EXPECT_EQ(guarded.broken(), "") << "written outside these buffers";
        guarded.remove();
        release_buffers();
        CoreTest::TearDown();
    }
    TestBackend backend;
    GuardedBuffers guarded;
};
