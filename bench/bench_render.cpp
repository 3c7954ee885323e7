// The 3D pipeline's per-frame work, and triangles far larger than the screen, which must cost no more
// than the screen they cover.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "render/mesh.h"
#include "render/morph.h"
#include "render/plasma.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "render/trig.h"
#include "screen/filters.h"
#include "screen/screen.h"

namespace {

// Presents go nowhere: the frame's own work is what is timed.
struct NoDisplay final : Display {
    uint8_t* screen_memory() override { return bytes.data(); }
    void switch_to_graphics_mode() override {}
    void switch_to_text_mode() override {}
    void screen_written() override {}
    void frame_presented() override {}
    void load_dac_entry(uint8_t, uint8_t, uint8_t, uint8_t) override {}
    std::vector<uint8_t> bytes = std::vector<uint8_t>(screen_bytes, 0);
};

struct Buffers {
    NoDisplay display;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(back_buffer_bytes, 0);
    std::vector<uint16_t> left = std::vector<uint16_t>(zplane_cells), right = std::vector<uint16_t>(zplane_cells);
    std::vector<uint8_t> texels = std::vector<uint8_t>(texture_bytes, 0);
    Buffers() {
        back_buffer = pixels.data();
        texture = texels.data();
        zplane_left = left.data();
        zplane_right = right.data();
        screen = display.screen_memory();
        platform.display = &display;
        build_trig_tables();
        build_pyramid();
        build_object();
        plasma_step();
    }
};

Buffers& buffers() {
    static Buffers b;
    return b;
}

// The object as the main scene shows it after `calls` morph steps.
void morph_to(int calls) {
    morph_position = 0;
    morph_direction = 1;
    morph_keyframe = 0;
    for (int i = 0; i < calls; ++i) morph_step();
}

void BM_ObjectFrame(benchmark::State& state) {
    buffers();
    morph_to(static_cast<int>(state.range(0)));
    int16_t angle = 0;
    for (auto _ : state) {
        clear_zbuffer();
        draw_object_faces(1, 110, angle);
        angle = static_cast<int16_t>((angle + 2) % 360);
        benchmark::ClobberMemory();
    }
}
// The cube, the spikes, the star and the ringed star.
BENCHMARK(BM_ObjectFrame)->Arg(256)->Arg(512)->Arg(768)->Arg(1025);

// A whole main-scene frame of the first sweeps (plasma, trail clear, morph, faces, blur, present), on
// the object as it looks after `calls` morph steps: the morph is put back each time, so every frame
// draws the same shape.
void BM_MainSceneFrame(benchmark::State& state) {
    buffers();
    morph_to(static_cast<int>(state.range(0)));
    Vertex shape[keyframe_vertices];
    std::memcpy(shape, current_vertices, sizeof shape);
    const int16_t position = morph_position, keyframe = morph_keyframe, direction = morph_direction;
    int16_t angle = 0;
    for (auto _ : state) {
        std::memcpy(current_vertices, shape, sizeof shape);
        morph_position = position;
        morph_keyframe = keyframe;
        morph_direction = direction;
        plasma_step();
        fill_buffer(back_buffer, 0);
        morph_step();
        clear_zbuffer();
        draw_object_faces(1, 110, angle);
        blur_back_buffer();
        present_back_buffer();
        angle = static_cast<int16_t>((angle + 2) % 360);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MainSceneFrame)->Arg(256)->Arg(1025);

// The frame's fixed copies: the back buffer cleared (until the trails begin) and presented.
void BM_FillBackBuffer(benchmark::State& state) {
    buffers();
    for (auto _ : state) {
        fill_buffer(back_buffer, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillBackBuffer);

void BM_PresentBackBuffer(benchmark::State& state) {
    buffers();
    for (auto _ : state) {
        present_back_buffer();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PresentBackBuffer);

void BM_PyramidFrame(benchmark::State& state) {
    buffers();
    build_pyramid();
    int16_t angle = 0;
    for (auto _ : state) {
        orbit_pyramid_apex(angle);
        clear_zbuffer();
        draw_pyramid();
        angle = static_cast<int16_t>((angle + 10) % 360);
        benchmark::ClobberMemory();
    }
    build_object();
}
BENCHMARK(BM_PyramidFrame);

void BM_ClearZbuffer(benchmark::State& state) {
    buffers();
    for (auto _ : state) {
        clear_zbuffer();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearZbuffer);

void BM_PlasmaStep(benchmark::State& state) {
    buffers();
    for (auto _ : state) {
        plasma_step();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlasmaStep);

void BM_MorphStep(benchmark::State& state) {
    buffers();
    morph_to(0);
    for (auto _ : state) {
        morph_step();
        if (morph_keyframe < 0) morph_to(0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MorphStep);

// One triangle covering the whole screen, of growing size beyond it: the time should stay flat.
void BM_ScreenCoveringTriangle(benchmark::State& state) {
    buffers();
    const auto reach = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        clear_zbuffer();
        draw_triangle(static_cast<int16_t>(-reach), static_cast<int16_t>(-reach), static_cast<int16_t>(reach), 100,
                      static_cast<int16_t>(-reach), static_cast<int16_t>(reach), 0, 0, 99, 50, 0, 98, 100, 200, 300);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScreenCoveringTriangle)->Arg(1000)->Arg(10000)->Arg(32767);

// Wide and one or two rows high: the cost is the per-column set-up (edge points and span steps).
void BM_ThinTriangle(benchmark::State& state) {
    buffers();
    for (auto _ : state) {
        clear_zbuffer();
        draw_triangle(0, 100, 160, 101, 319, 100, 0, 0, 99, 50, 200, 98, 100, 200, 300);
        draw_triangle(5, 20, 150, 22, 310, 21, 10, 200, 0, 77, 255, 3, 900, 50, 4000);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * 315);
}
BENCHMARK(BM_ThinTriangle);

void BM_TriangleOffScreen(benchmark::State& state) {
    buffers();
    for (auto _ : state) {
        draw_triangle(-32768, -32768, 32767, -32000, -32768, -1, 0, 0, 1, 1, 2, 2, 100, 100, 100);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TriangleOffScreen);

}  // namespace
