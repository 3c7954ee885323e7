// The record's frames go through a pool of encoders and come out in order, the same bytes for
// any number of workers; repeats reuse their PNG; consumers see every frame in present order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "backends/record/output_folder.h"
#include "backends/record/record_backend.h"
#include "backends/record/record_pipeline.h"
#include "base/data_files.h"
#include "formats/png_writer.h"
#include "run/core_state.h"
#include "run/run.h"
#include "support/bytes.h"
#include "support/child.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string oracle_data = std::string(FIXTURE_DIR) + "/oracle";

// Every file of a record, by its name in the record.
std::map<std::string, std::string> contents(const fs::path& out) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), out).string()] = read_file_bytes(entry.path());
    return files;
}

// Reports how many of the sound's segments had to be rendered by the chip before them.
struct TellRenderedAgain : RecordFinisher {
    const RecordBackend* backend = nullptr;
    FILE* data = nullptr;
    bool finish(OutputFolder&, uint64_t, std::string&) override {
        std::fprintf(data, "%llu", static_cast<unsigned long long>(backend->audio_segments_rendered_again()));
        return true;
    }
};

struct Split {
    unsigned png_workers;
    AudioSplit audio;
    const char* what;
};

TEST(RecordPipeline, TheSameBytesWhateverTheThreadsAndTheSegments) {
    const TempDir tmp("pipeline");
    constexpr uint64_t second = opl2_sample_rate_hz;
    const std::vector<Split> splits = {
        {1, {1, 1000 * second, second}, "one encoder, one chip for the whole sound"},
        {2, {2, 16 * second, 2 * second}, "two of each, as on two cores"},
        {16, {4, 6 * second, 2 * second}, "sixteen encoders, four chips, as on many cores"},
        {3, {16, second / 2, second / 8}, "warm-ups too short to catch up: segments rendered again"},
    };
    std::map<std::string, std::string> first;
    for (const Split& split : splits) {
        const fs::path out = tmp / std::to_string(&split - splits.data());
        const ChildResult r = run_in_child([&](FILE* data) {
            reset_core_state();
            data_directory = oracle_data;
            RecordOptions options;
            options.out_dir = out.string();
            options.timing = {.has_seed = true, .seed = 77};  // the whole run: its sound is the whole song
            options.png_workers = split.png_workers;
            options.audio_split = split.audio;
            TellRenderedAgain tell;
            tell.data = data;
            return record_demo(options, run_demo, [&](RecordBackend& b) {
                tell.backend = &b;
                b.add_finisher(&tell);
            });
        });
        ASSERT_EQ(r.status, 0) << split.what << ": " << r.err;
        if (split.audio.warmup_samples < second) {
            EXPECT_NE(r.data, "0") << "the fallback was never taken: " << split.what;
        }
        const auto files = contents(out);
        ASSERT_GT(files.size(), 2600u);
        if (first.empty()) {
            first = files;
            continue;
        }
        ASSERT_EQ(files.size(), first.size()) << split.what;
        for (const auto& [name, bytes] : first) {
            const auto it = files.find(name);
            ASSERT_NE(it, files.end()) << name << " missing: " << split.what;
            ASSERT_TRUE(it->second == bytes) << name << " differs: " << split.what;
        }
    }
}

struct Frames {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<uint8_t> palette = std::vector<uint8_t>(dac_bytes);
    explicit Frames(int distinct) {
        for (int i = 0; i < dac_bytes; ++i) palette[i] = static_cast<uint8_t>(i % 64);
        for (int f = 0; f < distinct; ++f) {
            std::vector<uint8_t> p(screen_bytes);
            for (int i = 0; i < screen_bytes; ++i) p[i] = static_cast<uint8_t>((i / 320 + f * 7) ^ (i % 320));
            pixels.push_back(p);
        }
    }
};

// Every frame as it reached the consumer: its number and a digest of what it showed.
struct Collect : FrameConsumer {
    std::vector<uint64_t> order;
    std::vector<uint8_t> first_pixel;
    bool frame(const RecordedFrame& f, std::string&) override {
        order.push_back(f.index);
        first_pixel.push_back(f.pixels[321]);
        return true;
    }
};

TEST(RecordPipeline, RepeatsReuseTheirBytesAndConsumersSeeEveryFrameInOrder) {
    const TempDir tmp("pipeline");
    const Frames frames(60);
    // Indices into the distinct frames: a repeat at once, one 36 frames later, one too far back.
    std::vector<int> shown;
    for (int f = 0; f < 60; ++f) shown.push_back(f);
    shown.insert(shown.begin() + 5, 4);
    shown.push_back(60 - 36);
    shown.push_back(0);
    OutputFolder folder;
    std::string error;
    ASSERT_TRUE(folder.open((tmp / "out").string(), false, error)) << error;
    FramePipeline pipeline(16);
    Collect seen;
    pipeline.add_consumer(&seen);
    ASSERT_TRUE(pipeline.start(folder, error)) << error;
    for (std::size_t n = 0; n < shown.size(); ++n)
        ASSERT_TRUE(pipeline.submit(n * 1000, frames.pixels[shown[n]].data(), frames.palette.data()));
    ASSERT_TRUE(pipeline.finish(error)) << error;
    ASSERT_TRUE(folder.commit(error)) << error;

    EXPECT_EQ(pipeline.frames_reused(), 2u);  // the one too far back is encoded again
    ASSERT_EQ(seen.order.size(), shown.size());
    std::vector<uint8_t> expected_encoded;
    for (std::size_t n = 0; n < shown.size(); ++n) {
        EXPECT_EQ(seen.order[n], n);
        EXPECT_EQ(seen.first_pixel[n], frames.pixels[shown[n]][321]) << n;
        char name[32];
        std::snprintf(name, sizeof name, "%06zu.png", n);
        const std::string file = read_file_bytes(tmp / "out" / "frames" / name);
        ASSERT_TRUE(encode_indexed_png(frames.pixels[shown[n]].data(), frames.palette.data(), expected_encoded, error));
        EXPECT_TRUE(file == std::string(expected_encoded.begin(), expected_encoded.end())) << name;
    }
}

TEST(RecordPipeline, TheRingStaysBoundedWhateverTheLength) {
    for (const unsigned workers : {1u, 2u, 16u}) {
        FramePipeline pipeline(workers);
        const TempDir tmp("pipeline");
        OutputFolder folder;
        std::string error;
        ASSERT_TRUE(folder.open((tmp / "out").string(), false, error)) << error;
        ASSERT_TRUE(pipeline.start(folder, error)) << error;
        EXPECT_EQ(pipeline.worker_count(), workers);
        EXPECT_LE(pipeline.slot_count(), 2 * workers + 4);
        ASSERT_TRUE(pipeline.finish(error)) << error;
    }
    EXPECT_GE(default_png_workers(), 1u);
}

TEST(RecordPipeline, AFrameThatCannotBeWrittenStopsItWithTheFileNamed) {
    const TempDir tmp("pipeline");
    const Frames frames(10);
    OutputFolder folder;
    std::string error;
    ASSERT_TRUE(folder.open((tmp / "out").string(), false, error)) << error;
    FramePipeline pipeline(4);
    ASSERT_TRUE(pipeline.start(folder, error)) << error;
    // The fourth frame's file cannot be created: three operations for each frame before it.
    file_faults.fail_at = file_faults.count + 3 * 3 + 1;
    bool stopped = false;
    for (std::size_t n = 0; n < 2000 && !stopped; ++n)
        stopped = !pipeline.submit(n, frames.pixels[n % 10].data(), frames.palette.data());
    EXPECT_FALSE(pipeline.finish(error));
    file_faults.fail_at = 0;
    EXPECT_TRUE(stopped) << "the simulation was told to stop";
    EXPECT_NE(error.find("frames/000003.png: cannot create: No space left on device"), std::string::npos) << error;
}

// What a video and a manifest would attach: every sample, and a last file listing the others.
struct CountSamples : AudioConsumer {
    std::vector<int16_t> heard;
    bool samples(const int16_t* s, std::size_t n, std::string&) override {
        heard.insert(heard.end(), s, s + n);
        return true;
    }
};

// Lists what is written so far, as a manifest would; the record's own record.json comes after it.
struct Listing : RecordFinisher {
    bool finish(OutputFolder& folder, uint64_t, std::string& error) override {
        std::string text;
        for (const WrittenFile& f : folder.files()) text += f.name + " " + std::to_string(f.bytes) + "\n";
        return folder.write_file("listing.txt", text.data(), text.size(), error);
    }
};

TEST(RecordPipeline, OtherOutputsSeeEverySampleAndFinishBeforeTheManifest) {
    const TempDir tmp("pipeline");
    const fs::path out = tmp / "out";
    const ChildResult r = run_in_child([&](FILE* data) {
        reset_core_state();
        data_directory = oracle_data;
        RecordOptions options;
        options.out_dir = out.string();
        options.timing.escape_at = 0;
        options.quiet = true;
        CountSamples sound;
        Listing listing;
        const int status = record_demo(options, run_demo, [&](RecordBackend& backend) {
            backend.add_audio_consumer(&sound);
            backend.add_finisher(&listing);
        });
        std::fprintf(data, "%zu", sound.heard.size());
        return status;
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wav = read_file_bytes(out / "music.wav");
    EXPECT_EQ(std::to_string((wav.size() - 44) / 2), r.data);

    // Every file but the listing and those written after the finishers, each with its size on disk.
    const std::string listed = read_file_bytes(out / "listing.txt");
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "listing.txt" || name == "README.txt" || name == "record.json" ||
            name == "SHA256SUMS")
            continue;
        ++files;
        const std::string line = fs::relative(entry.path(), out).string() + " " + std::to_string(entry.file_size());
        EXPECT_NE(listed.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(files, 181u + 4u);  // the frames, credits.txt, credits.png, music.wav, music.dro
    EXPECT_EQ(static_cast<std::size_t>(std::count(listed.begin(), listed.end(), '\n')), files);
    // And the manifest, last, knows the listing.
    EXPECT_NE(read_file_bytes(out / "record.json").find("listing.txt"), std::string::npos);
}

// The window of frames a repeat is looked for in, at its edges: a frame as far back as the window
// reaches is reused from its own bytes, one further back is encoded again.
TEST(RecordPipeline, ARepeatAtTheEdgeOfTheWindowIsServedFromItsOwnFrame) {
    struct Case {
        int back;  // distinct frames between the repeat and the frame it repeats, itself counted
        uint64_t reused;
    };
    const Frames frames(60);
    for (const Case c : {Case{1, 1}, Case{47, 1}, Case{48, 1}, Case{49, 0}, Case{50, 0}}) {
        const TempDir tmp("pipeline");
        OutputFolder folder;
        std::string error;
        ASSERT_TRUE(folder.open((tmp / "out").string(), false, error)) << error;
        FramePipeline pipeline(4);
        ASSERT_TRUE(pipeline.start(folder, error)) << error;
        std::vector<int> shown;
        for (int f = 0; f < 60; ++f) shown.push_back(f);
        shown.push_back(60 - c.back);
        for (std::size_t n = 0; n < shown.size(); ++n)
            ASSERT_TRUE(pipeline.submit(n * 1000, frames.pixels[shown[n]].data(), frames.palette.data()));
        ASSERT_TRUE(pipeline.finish(error)) << error;
        ASSERT_TRUE(folder.commit(error)) << error;
        EXPECT_EQ(pipeline.frames_reused(), c.reused) << c.back << " back";
        std::vector<uint8_t> expected;
        ASSERT_TRUE(encode_indexed_png(frames.pixels[shown.back()].data(), frames.palette.data(), expected, error));
        EXPECT_TRUE(read_file_bytes(tmp / "out" / "frames" / "000060.png") ==
                    std::string(expected.begin(), expected.end()))
            << c.back << " back";
    }
}

}  // namespace
