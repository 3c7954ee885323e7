// PNG encoders for the record's frames, on every eighth frame of a whole run (seed 1): the time per
// frame and the "bytes" counter (mean file size) side by side, to choose by measurement. All write
// the same picture (colour type 3, the widened palette, pHYs 5:6, rows unfiltered); only the
// deflate stream differs. The record uses encode_indexed_png (BM_png_record).
#include <benchmark/benchmark.h>

#include <png.h>
#include <spng.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/data_files.h"
#include "platform/display.h"
#include "formats/png_writer.h"
#include "backends/test/test_backend.h"
#include "run/run.h"

namespace {

// One presented picture: a palette index per pixel, and three DAC components per colour, widened
// to 8 bits only when encoded.
struct Frame {
    std::vector<uint8_t> pixels, palette;
};

// Collects pictures while the demo runs. The override must advance the clock at every present,
// whether or not that one is sampled.
struct Sampler : TestBackend {
    std::vector<Frame> frames;
    void frame_presented() override {
        // Copies, because the demo goes on changing vram and dac after the present.
        if (clock.presents % 8 == 0) frames.push_back({{vram.begin(), vram.end()}, {dac.begin(), dac.end()}});
        clock.advance_frame();
    }
};

// The demo runs once, on the first call, and every benchmark here then encodes the same frames.
// The returned reference stays valid until the program ends.
const std::vector<Frame>& frames() {
    static const std::vector<Frame> sampled = [] {
        // Must come before run_demo, which looks for its data there; the global keeps this value
        // afterwards.
        data_directory = std::string(FIXTURE_DIR) + "/oracle";
        Sampler backend;
        backend.seconds = 1;
        backend.attach();
        run_demo();
        return backend.frames;
    }();
    return sampled;
}

// One iteration encodes the whole set of frames, so the counters divide by the number of frames
// encoded, not by the iterations.
template <typename Encode>
void run(benchmark::State& state, Encode encode) {
    // Fetched before the timed loop, so that the demo's run is not counted in the first
    // benchmark's time.
    const auto& all = frames();
    std::vector<uint8_t> out;
    uint64_t bytes = 0, encoded = 0;
    for (auto _ : state)
        for (const Frame& f : all) {
            encode(f, out);
            bytes += out.size();
            ++encoded;
            benchmark::DoNotOptimize(out.data());
        }
    state.SetItemsProcessed(static_cast<int64_t>(encoded));
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(encoded);
    // The inverted rate is seconds per frame: 40 frames in 0.02 s give 0.0005 s, which is shown
    // with an SI prefix as 500us.
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(encoded), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}

// Entry i sits at byte 3 * i, so the palette must hold 768 bytes.
void widen(const Frame& f, png_color* colours) {
    for (int i = 0; i < 256; ++i)
        colours[i] = {vga_component_to_8bit(f.palette[3 * i]), vga_component_to_8bit(f.palette[3 * i + 1]),
                      vga_component_to_8bit(f.palette[3 * i + 2])};
}

// libpng calls this many times per picture, with a piece of the stream each time; the io pointer
// is the vector given to png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// libpng over zlib, as the record wrote until now at level 6 and the default strategy.
void libpng(const Frame& f, std::vector<uint8_t>& out, int level, int strategy) {
    // append only adds, so the previous frame's bytes must go first.
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back here, and `out` may then hold part of a file. Keep objects
    // with destructors out of the code below, because the jump would skip them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return;
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_compression_level(png, level);
    png_set_compression_strategy(png, strategy);
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    widen(f, colours);
    png_set_PLTE(png, info, colours, 256);
    // Six pixels per unit across and five down make a pixel 5/6 as wide as it is high, so 320x200
    // is shown as 4:3.
    png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y) png_write_row(png, const_cast<png_bytep>(f.pixels.data() + y * 320));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

// The library collects the file in a buffer of its own, which is copied to `out` at the end; that
// allocation and copy are part of the time measured.
void libspng(const Frame& f, std::vector<uint8_t>& out, int level) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    // Matches libpng, which by default leaves the rows of palette images unfiltered; otherwise the
    // sizes would not compare the deflate streams alone.
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    spng_ihdr ihdr = {screen_width, screen_height, 8, SPNG_COLOR_TYPE_INDEXED, 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    spng_plte plte{};
    plte.n_entries = 256;
    for (int i = 0; i < 256; ++i)
        plte.entries[i] = {vga_component_to_8bit(f.palette[3 * i]), vga_component_to_8bit(f.palette[3 * i + 1]),
                           vga_component_to_8bit(f.palette[3 * i + 2]), 0};
    spng_set_plte(ctx, &plte);
    spng_phys phys = {6, 5, 0};
    spng_set_phys(ctx, &phys);
    // The pixels are already in the file's own format, so nothing is converted; finalizing also
    // writes the closing chunk, which completes the buffer.
    spng_encode_image(ctx, f.pixels.data(), f.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    int error = 0;
    auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    out.assign(buffer, buffer + size);
    // Getting the buffer passes its ownership to the caller, so freeing the context would not
    // release it.
    std::free(buffer);
    spng_ctx_free(ctx);
}

void BM_png_libpng(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0)), strategy = static_cast<int>(state.range(1));
    run(state, [&](const Frame& f, std::vector<uint8_t>& out) { libpng(f, out, level, strategy); });
}
// Strategies: 0 default, 1 filtered, 3 run-length.
BENCHMARK(BM_png_libpng)->Args({6, 0})->Args({1, 0})->Args({3, 0})->Args({6, 1})->Args({6, 3})->Args({9, 0});

void BM_png_libspng(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    run(state, [&](const Frame& f, std::vector<uint8_t>& out) { libspng(f, out, level); });
}
BENCHMARK(BM_png_libspng)->Arg(1)->Arg(6);

// libdeflate at a level, through the record's own encoder.
void BM_png_record(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::string error;
    run(state, [&](const Frame& f, std::vector<uint8_t>& out) {
        encode_indexed_png(f.pixels.data(), f.palette.data(), out, error, level);
    });
}
// libdeflate's levels go up to 12, where zlib's stop at 9; equal numbers do not mean equal effort.
BENCHMARK(BM_png_record)->Arg(1)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(9)->Arg(12);

}  // namespace
