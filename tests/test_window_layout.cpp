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

// A view of the machine: whole multiples while one fits, shrunk below that, beside the picture once half
// its width fits next to the picture at full height, and one pixel short of that over it.
TEST(WindowLayout, AViewBesideThePictureOrOverIt) {
    struct Case {
        int out_w, out_h, view_w, view_h;
        ViewLayout expected;
    };
    const Case cases[] = {
        // 960 x 720 is all picture: the 256 x 288 palette over it, twice its size within the margins.
        {960, 720, 256, 288, {{0, 0, 960, 720}, {30 + 194, 30 + 42, 512, 576}, false}},
        // 1088 leaves 128 beside a 960-wide picture: half the view's 256, so beside, shrunk to fit.
        {1088, 720, 256, 288, {{0, 0, 960, 720}, {960 + 0, 288, 128, 144}, true}},
        {1087, 720, 256, 288, {{63, 0, 960, 720}, {33 + 254, 33 + 39, 512, 576}, false}},
        {1600, 720, 256, 288, {{0, 0, 960, 720}, {960 + 64, 72, 512, 576}, true}},
        // No view: the picture as ever.
        {1600, 720, 0, 0, {{320, 0, 960, 720}, {0, 0, 0, 0}, false}},
        {0, 0, 256, 288, {{0, 0, 0, 0}, {0, 0, 0, 0}, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout_with_view(c.out_w, c.out_h, 4, 3, c.view_w, c.view_h), c.expected)
            << c.out_w << "x" << c.out_h << " with " << c.view_w << "x" << c.view_h;
}

TEST(WindowLayout, CrispFitsWholeMultiplesThenShrinks) {
    struct Case {
        int area_w, area_h, w, h;
        ViewRect expected;
    };
    const Case cases[] = {
        {512, 512, 256, 256, {0, 0, 512, 512}},   {511, 512, 256, 256, {127, 128, 256, 256}},
        {256, 256, 256, 256, {0, 0, 256, 256}},   {255, 256, 256, 256, {0, 0, 255, 255}},
        {300, 100, 256, 256, {100, 0, 100, 100}}, {0, 100, 256, 256, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_crisp(c.area_w, c.area_h, c.w, c.h), c.expected) << c.area_w << "x" << c.area_h;
}

}  // namespace
