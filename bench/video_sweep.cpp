// Measures x264 settings on real frames: encode time, file size and how far the decoded frames
// are from the PNGs they came from. Not a benchmark of the program, a tool to choose its settings:
//   video_sweep FRAMES_DIR WAV OUT.mp4 PRESET CRF THREADS [X264_PARAMS]
// Run it under `taskset -c A,B` (two idle cores) to see the two-core figure. The time is the
// encoding's alone; the frames are read into memory first.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backends/record/video_encoder.h"
#include "support/png_read.h"
#include "support/video_decode.h"

namespace fs = std::filesystem;

// Unlike the DAC's, the palette here already has 8-bit components, as read from the PNG.
struct Frame {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

// Loads everything, encodes it against the clock, then decodes the result to compare it with the
// source, and prints one table row. Returns 2 for missing arguments and 1 when encoding fails.
int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: video_sweep FRAMES_DIR WAV OUT.mp4 PRESET CRF THREADS [X264_PARAMS]\n");
        return 2;
    }
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(argv[1])) paths.push_back(e.path());
    // Directory order is unspecified, and position in this list becomes the picture's number. The
    // sort is by text, so numbers in the names need leading zeros: 10 sorts before 2.
    std::sort(paths.begin(), paths.end());
    std::vector<Frame> frames;
    for (const fs::path& p : paths) {
        const IndexedPng png = read_indexed_png(p.string());
        // The palette starts as zeros, so a PNG with fewer colours leaves its remaining entries
        // black.
        Frame f{png.pixels, std::vector<uint8_t>(dac_bytes)};
        for (std::size_t i = 0; i < png.palette.size(); ++i) {
            f.palette[3 * i] = png.palette[i].red;
            f.palette[3 * i + 1] = png.palette[i].green;
            f.palette[3 * i + 2] = png.palette[i].blue;
        }
        frames.push_back(std::move(f));
    }
    std::ifstream wav(argv[2], std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    // Expects a 44-byte header directly followed by 16-bit samples; no chunks are parsed.
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);

    VideoSettings settings;
    settings.preset = argv[4];
    settings.crf = std::atoi(argv[5]);
    settings.threads = std::atoi(argv[6]);
    if (argc > 7) settings.x264_params = argv[7];
    // At 70 frames and 49716 samples a second, rounded up so that the last samples still have a
    // frame: 49716 samples give 70 frames, 49717 give 71. The variable counts as set whatever its
    // value.
    const uint64_t total = std::getenv("SWEEP_FRAMES_ONLY") ? frames.size() : (samples.size() * 70 + 49715) / 49716;

    const auto start = std::chrono::steady_clock::now();
    FileVideoOutput file;
    VideoEncoder encoder;
    std::string error;
    // Each step runs only if the ones before it succeeded, so `error` is printed as the first
    // failing step left it.
    bool ok = file.create(argv[3], error) && encoder.open(file, settings, error);
    for (std::size_t i = 0; ok && i < frames.size(); ++i)
        ok = encoder.add_picture(i, PictureView{320, 200, frames[i].pixels.data(), frames[i].palette.data()}, error);
    ok = ok && encoder.add_audio(samples.data(), samples.size(), error) && encoder.finish(total, error) &&
         file.close(error);
    // Taken after the close, so writing the audio and finishing the file count as encoding time,
    // but the decoding below does not.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // Leaves out the slow decoding; the row then ends after the file size.
    if (std::getenv("SWEEP_NO_CHECK")) {
        std::printf("| %s | %d | %d | %s | %.1f s | %.1f MB |\n", settings.preset.c_str(), settings.crf,
                    settings.threads, settings.x264_params.empty() ? "-" : settings.x264_params.c_str(), seconds,
                    static_cast<double>(fs::file_size(argv[3])) / 1e6);
        return 0;
    }
    // Error against the PNG frames, every pixel of every frame, in 8-bit RGB.
    double worst_psnr = 1e9, sum_psnr = 0, sum_abs = 0;
    int64_t compared = 0;
    DecodedMp4 info;
    // For each output column, and below for each row, the source index that nearest scaling picks,
    // so the decoded picture is compared at full output size without scaling the PNG.
    const auto columns = nearest_source_indices(320, settings.width);
    const auto rows = nearest_source_indices(200, settings.height);
    decode_mp4(
        argv[3],
        [&](int64_t index, const uint8_t* rgb, int stride) {
            // When the length comes from the audio, the video can run on past the last PNG, and
            // those frames have nothing to be compared with.
            if (index >= static_cast<int64_t>(frames.size())) return;
            const Frame& f = frames[static_cast<std::size_t>(index)];
            double squares = 0, absolute = 0;
            for (int y = 0; y < settings.height; ++y)
                for (int x = 0; x < settings.width; ++x) {
                    const uint8_t p = f.pixels[static_cast<std::size_t>(rows[y] * 320 + columns[x])];
                    for (int k = 0; k < 3; ++k) {
                        // Converted to double before subtracting, so the difference keeps its sign
                        // and fraction-free value for both sums.
                        const double d = double(rgb[y * stride + 3 * x + k]) - f.palette[3 * p + k];
                        squares += d * d;
                        absolute += std::fabs(d);
                    }
                }
            const double n = 3.0 * settings.width * settings.height;
            // A perfect frame would divide by zero and make the mean infinite, so it counts as 99
            // dB. An error of 1 in every component gives about 48.1 dB.
            const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * n / squares);
            worst_psnr = std::min(worst_psnr, psnr);
            sum_psnr += psnr;
            sum_abs += absolute / n;
            ++compared;
        },
        info, error,
        // Every fifth frame of the scenes is plenty to see the settings' effect.
        [&](int64_t index) { return index % 5 == 0 && index < static_cast<int64_t>(frames.size()); });
    // The dB columns are the mean of the per-frame values and the worst single frame; the next is
    // the mean absolute error per colour component.
    std::printf("| %s | %d | %d | %s | %.1f s | %.1f MB | %.2f dB | %.2f dB | %.2f | %lld frames, %lld compared |\n",
                settings.preset.c_str(), settings.crf, settings.threads,
                settings.x264_params.empty() ? "-" : settings.x264_params.c_str(), seconds,
                static_cast<double>(fs::file_size(argv[3])) / 1e6, sum_psnr / static_cast<double>(compared), worst_psnr,
                sum_abs / static_cast<double>(compared), static_cast<long long>(info.frames),
                static_cast<long long>(compared));
    return 0;
}
