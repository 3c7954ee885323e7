// The two whole-frame filters: each runs once per frame, so their cost is per-frame fixed cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/crt_random.h"
#include "screen/blur_pass.h"
#include "screen/filters.h"
#include "screen/screen.h"

namespace {

// Lends its own bytes to the global back_buffer for as long as it lives, filled with the same
// noise each time. Only one may exist at once, since the destructor sets the global to null.
struct Frame {
    Frame() : bytes(back_buffer_bytes) {
        crt::srand(7);
        // The results have 15 bits, so the shift keeps the top 8: 32767 becomes 255.
        for (auto& b : bytes) b = static_cast<uint8_t>(crt::rand() >> 7);
        back_buffer = bytes.data();
    }
    ~Frame() { back_buffer = nullptr; }
    std::vector<uint8_t> bytes;
};

void BM_blur(benchmark::State& state) {
    Frame frame;
    // The noise is not put back between iterations: each pass works on the output of the one
    // before.
    for (auto _ : state) {
        blur_back_buffer();
        benchmark::DoNotOptimize(frame.bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_blur);

// The pass as first written, for comparison: each byte waits on reloading the one just stored.
void reloading_blur(uint8_t* b, int first, int last) {
    // Downwards, so the three bytes after n are read already blurred and b[n - 1] still unblurred;
    // the other direction would give a different picture.
    for (int n = last; n >= first; --n) {
        const unsigned s = b[n - 1] + b[n + 1] + b[n + 319] + b[n + 320];
        b[n] = static_cast<uint8_t>(s >> 2);
    }
}

void BM_blur_form(benchmark::State& state, void (*pass)(uint8_t*, int, int)) {
    Frame frame;
    for (auto _ : state) {
        // Both ends are included: 64000 bytes are written, and the last one reads up to byte
        // 64960.
        pass(frame.bytes.data(), 641, 64640);
        benchmark::DoNotOptimize(frame.bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_blur_form, reloading, reloading_blur);
BENCHMARK_CAPTURE(BM_blur_form, carried, blur_pass::carried);
BENCHMARK_CAPTURE(BM_blur_form, blocked, blur_pass::blocked);
BENCHMARK_CAPTURE(BM_blur_form, sse41, blur_pass::sse41);
BENCHMARK_CAPTURE(BM_blur_form, avx2, blur_pass::avx2);

void BM_fire(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        fire_back_buffer();
        benchmark::DoNotOptimize(frame.bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fire);

}  // namespace
