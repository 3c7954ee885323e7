// Seconds of emulated audio per second of CPU: the "realtime" counter is how many times faster
// than real time the chip renders a song-like load (seven channels, a note each per step).
#include <benchmark/benchmark.h>

#include <adplug/emuopl.h>
#include <adplug/nemuopl.h>

#include <cstdint>
#include <vector>

#include "machine/opl2.h"

namespace {

constexpr int samples_per_step = 10922;  // 219.7 ms at 49716 Hz
constexpr int steps = 23;                // about five seconds per iteration

const uint8_t modulator[7] = {0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11};

template <class Write>
void set_up(Write write) {
    for (int k = 0; k < 7; ++k) {
        const uint8_t m = modulator[k];
        const uint8_t values[8][2] = {{0x20, 0x01}, {0x40, 0x10}, {0x60, 0xF2}, {0x80, 0x54},
                                      {0x23, 0x01}, {0x43, 0x00}, {0x63, 0xF2}, {0x83, 0x54}};
        for (const auto& v : values) write(static_cast<uint8_t>(v[0] + m), v[1]);
    }
}

template <class Write>
void play_step(Write write, int step) {
    for (int k = 0; k < 7; ++k) {
        const uint8_t ch = static_cast<uint8_t>(k + 1);
        write(static_cast<uint8_t>(0xB0 + ch), 0x11);
        write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x57 + 13 * ((step + k) % 12)));
        write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(0x20 | (((step + k) % 4 + 2) << 2) | 1));
    }
}

void report(benchmark::State& state) {
    const double seconds = static_cast<double>(state.iterations()) * steps * samples_per_step / Opl2::sample_rate;
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Ours, in blocks of range(0) samples: the record backend uses 4096, a live callback far fewer.
void BM_Opl2(benchmark::State& state) {
    const auto block = static_cast<std::size_t>(state.range(0));
    std::vector<int16_t> out(block);
    for (auto _ : state) {
        Opl2 chip;
        auto write = [&chip](uint8_t r, uint8_t v) { chip.write(r, v); };
        set_up(write);
        for (int s = 0; s < steps; ++s) {
            play_step(write, s);
            for (std::size_t done = 0; done < samples_per_step; done += block)
                chip.render(out.data(), std::min<std::size_t>(block, samples_per_step - done));
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_Opl2)->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

// The library's cores as they come, for comparison.
template <class Chip, int channels>
void run_copl(benchmark::State& state, Chip& chip) {
    std::vector<short> out(static_cast<std::size_t>(samples_per_step) * channels);
    auto write = [&chip](uint8_t r, uint8_t v) { chip.write(r, v); };
    set_up(write);
    for (int s = 0; s < steps; ++s) {
        play_step(write, s);
        chip.update(out.data(), samples_per_step);
    }
    benchmark::DoNotOptimize(out.data());
    (void)state;
}

void BM_AdplugNuked(benchmark::State& state) {
    for (auto _ : state) {
        CNemuopl chip(Opl2::sample_rate);
        run_copl<CNemuopl, 2>(state, chip);
    }
    report(state);
}
BENCHMARK(BM_AdplugNuked)->Unit(benchmark::kMillisecond);

void BM_AdplugMame(benchmark::State& state) {
    for (auto _ : state) {
        CEmuopl chip(Opl2::sample_rate, true, false);
        run_copl<CEmuopl, 1>(state, chip);
    }
    report(state);
}
BENCHMARK(BM_AdplugMame)->Unit(benchmark::kMillisecond);

}  // namespace
