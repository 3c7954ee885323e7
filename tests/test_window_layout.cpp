// The window's layout, pure: the fit of the picture into a view of any size on and beside the sizes
// where the height limits it, and the sharp stage on and beside whole multiples of the picture.
#include <gtest/gtest.h>

#include "backends/window/layout.h"

namespace {

// A view whose width gives exactly its height keeps every column: only a height past it is cut.
TEST(WindowLayout, TheExactHeightFitKeepsTheWholeWidth) {
    struct Case {
        int out_w, out_h, aw, ah;
        ViewRect expected;
    };
    const Case cases[] = {
        {1000, 750, 4, 3, {0, 0, 1000, 750}},  // exact
        {1001, 750, 4, 3, {0, 0, 1001, 750}},  // 750.75 rows, floored to the view's 750: width-limited still
        {1002, 750, 4, 3, {1, 0, 1000, 750}},  // 751.5 rows: the height limits, a bar either side
        {999, 750, 4, 3, {0, 0, 999, 749}},    // 749.25 rows: a row short, centred in the one left
        {1001, 749, 4, 3, {1, 0, 998, 749}},   // one row less: the height limits
        {1000, 751, 4, 3, {0, 0, 1000, 750}},  // one row more: still width-limited
        {960, 600, 8, 5, {0, 0, 960, 600}},   {961, 600, 8, 5, {0, 0, 961, 600}},
        {962, 600, 8, 5, {1, 0, 960, 600}},   {1, 1, 4, 3, {0, 0, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_view(c.out_w, c.out_h, c.aw, c.ah), c.expected)
            << c.out_w << "x" << c.out_h << " at " << c.aw << ":" << c.ah;
}

// The stage is the largest whole multiple: on a multiple it is the view, one pixel short the multiple
// below, one pixel past the multiple itself.
TEST(WindowLayout, TheSharpStageOnAndBesideWholeMultiples) {
    struct Case {
        int view_w, view_h;
        StageSize stage;
    };
    const Case cases[] = {
        {640, 400, {640, 400}}, {639, 400, {320, 400}}, {640, 399, {640, 200}}, {641, 401, {640, 400}},
        {959, 599, {640, 400}}, {960, 600, {960, 600}}, {319, 199, {320, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharp_stage(c.view_w, c.view_h, 320, 200), c.stage) << c.view_w << "x" << c.view_h;
}

}  // namespace
