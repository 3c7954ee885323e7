// The video's own work per frame, beside x264's: an indexed frame to the planes of a 4:2:0 frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "backends/record/video_encoder.h"
#include "backends/record/video_picture.h"

namespace {

// The picture fills the frame, or stands between bars where the frame is 16:9.
void convert(benchmark::State& state, int source_width, int source_height, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(source_width * source_height));
    // Multiplying and then shifting scatters the indices, so neighbours differ and every run
    // converts the same picture: pixel 0 is 0, pixel 1 is 239 and pixel 2 is 222.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
    YuvPalette palette;
    for (int i = 0; i < 256; ++i) {
        palette.y[i] = static_cast<uint8_t>(i);
        palette.u[i] = static_cast<uint8_t>(255 - i);
        palette.v[i] = static_cast<uint8_t>(i ^ 0x55);
    }
    // Each chroma plane has half the width and half the height, a quarter of the luma bytes: 1600
    // x 1200 needs 1,920,000 and twice 480,000. The division is exact because the sizes benched
    // are even.
    std::vector<uint8_t> y(static_cast<std::size_t>(width * height)), u(y.size() / 4), v(y.size() / 4);
    const PictureArea area = picture_area(width, height);
    // Built outside the timed loop, so its setup is not measured.
    const NearestScaler scaler(source_width, source_height, width, height, area.left, area.width);
    const PlanarTarget target{width, height, y.data(), width, u.data(), v.data(), width / 2};
    for (auto _ : state) {
        scaler.convert(pixels.data(), palette, target);
        // Together these make the planes count as read, so the compiler cannot drop the
        // conversion's writes.
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}

// 5 times across and 6 times down, both whole.
void BM_ConvertScreenTo1600x1200(benchmark::State& state) { convert(state, 320, 200, 1600, 1200); }
void BM_ConvertScreenTo960x720(benchmark::State& state) { convert(state, 320, 200, 960, 720); }
void BM_ConvertTextScreenTo1600x1200(benchmark::State& state) { convert(state, 720, 400, 1600, 1200); }
void BM_ConvertScreenTo1920x1080(benchmark::State& state) { convert(state, 320, 200, 1920, 1080); }
void BM_ConvertScreenTo3840x2160(benchmark::State& state) { convert(state, 320, 200, 3840, 2160); }
BENCHMARK(BM_ConvertScreenTo1600x1200);
BENCHMARK(BM_ConvertScreenTo1920x1080);
BENCHMARK(BM_ConvertScreenTo3840x2160);
BENCHMARK(BM_ConvertScreenTo960x720);
BENCHMARK(BM_ConvertTextScreenTo1600x1200);

}  // namespace
