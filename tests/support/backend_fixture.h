#pragma once
// The test fixtures, smallest first: the test backend attached (here, for the layers below run/);
// the core's start state around a test, and the whole set-up of a frame's work (core_fixture.h).
#include <gtest/gtest.h>

#include "backends/test/test_backend.h"

// The global platform points at `backend` for the test, and at nothing after it.
struct BackendTest : ::testing::Test {
    void SetUp() override { backend.attach(); }
    TestBackend backend;
};
