#pragma once
// A whole run of the core needs the program's start state: every test begins from it and leaves it
// so, whatever it ran and however it ended, for the next test in the same process.
#include <gtest/gtest.h>

#include "run/core_state.h"
#include "run/run.h"
#include "support/backend_fixture.h"
#include "support/guarded_back_buffer.h"

struct CoreTest : ::testing::Test {
    void SetUp() override { reset_core_state(); }
    void TearDown() override { reset_core_state(); }
};

// From the start state, the test backend attached, the buffers allocated and the back buffer on
// guard bands, which must be intact when the test ends.
struct BuffersTest : CoreTest {
    void SetUp() override {
        CoreTest::SetUp();
        backend.attach();
        allocate_buffers();
        guarded.install();
    }
    void TearDown() override {
        EXPECT_TRUE(guarded.guards_intact()) << "written outside the back buffer";
        guarded.remove();
        release_buffers();
        CoreTest::TearDown();
    }
    TestBackend backend;
    GuardedBackBuffer guarded;
};
