// The two whole-frame filters: each runs once per frame, so their cost is per-frame fixed cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/crt_random.h"
#include "screen/filters.h"
#include "screen/screen.h"

namespace {

struct Frame {
    Frame() : bytes(back_buffer_bytes) {
        crt::srand(7);
        for (auto& b : bytes) b = static_cast<uint8_t>(crt::rand() >> 7);
        back_buffer = bytes.data();
    }
    ~Frame() { back_buffer = nullptr; }
    std::vector<uint8_t> bytes;
};

void BM_blur(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        blur_back_buffer();
        benchmark::DoNotOptimize(frame.bytes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_blur);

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
