#pragma once
// A whole run of the core needs the program's start state: every test begins from it and leaves it
// so, whatever it ran and however it ended, for the next test in the same process.
#include <gtest/gtest.h>

#include "run/core_state.h"

struct CoreTest : ::testing::Test {
    void SetUp() override { reset_core_state(); }
    void TearDown() override { reset_core_state(); }
};
