// music.wav: header, length, and each write heard from its exact sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/record/record_audio.h"
#include "backends/record/wav_writer.h"
#include "machine/opl2.h"
#include "machine/virtual_clock.h"
#include "support/bytes.h"
#include "support/chip_render.h"
#include "support/record_folder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the recorder on a clock the tests set by hand and checks the files it leaves. A register
// write is stamped with a time from that clock; finish_audio then takes an end time, and read_wav
// splits the result into raw bytes and samples. To tell when a write is heard, a test renders the
// same writes at sample positions it has chosen and compares the two sounds. The WavWriter tests
// leave the recorder out and look at the file before its folder is committed.
struct Wav {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> samples;
};

Wav read_wav(const fs::path& p) {
    Wav w;
    w.bytes = read_file(p);
    // The samples start after the 44-byte header.
    w.samples = le16_samples(w.bytes, 44);
    return w;
}

// dir is the record folder, made by the test.
struct Scratch {
    explicit Scratch(const std::string& name) : tmp("wav-" + name), dir(tmp.path() / "out") {}
    // Declared before dir, which is built from its path: members are initialised in this order.
    TempDir tmp;
    fs::path dir;
};

// A held tone on channel 1 that starts at its key-on; its frequency write precedes it.
const std::vector<std::pair<uint8_t, uint8_t>> voice = {{0x21, 0x01}, {0x41, 0x10}, {0x61, 0xF0}, {0x81, 0x00},
                                                        {0x24, 0x21}, {0x44, 0x00}, {0x64, 0xF0}, {0x84, 0x00}};

using At = SampleWrite;

TEST(RecordAudio, WavHeader) {
    Scratch s("header");
    VirtualClock clock;
    RecordAudio audio(clock);
    std::string error;
    ASSERT_TRUE(finish_audio(audio, s.dir, clock.units_per_second() * 2, error)) << error;
    const Wav w = read_wav(s.dir / "music.wav");
    // Two seconds are 2 * 49716 = 99432 samples of two bytes each. The bytes-per-second field
    // below holds the same number for another reason: 49716 samples of two bytes.
    ASSERT_EQ(w.bytes.size(), 44u + 2u * 99432u);
    EXPECT_EQ(std::string(w.bytes.begin(), w.bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 198908 - 8 = 198900.
    EXPECT_EQ(le32(w.bytes, 4), w.bytes.size() - 8);
    EXPECT_EQ(std::string(w.bytes.begin() + 8, w.bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(w.bytes, 16), 16u);
    EXPECT_EQ(le16(w.bytes, 20), 1u);      // PCM
    EXPECT_EQ(le16(w.bytes, 22), 1u);      // mono
    EXPECT_EQ(le32(w.bytes, 24), 49716u);  // the chip's own rate
    EXPECT_EQ(le32(w.bytes, 28), 99432u);  // bytes per second
    EXPECT_EQ(le16(w.bytes, 32), 2u);      // bytes per sample
    EXPECT_EQ(le16(w.bytes, 34), 16u);     // bits
    EXPECT_EQ(std::string(w.bytes.begin() + 36, w.bytes.begin() + 40), "data");
    EXPECT_EQ(le32(w.bytes, 40), 2u * 99432u);
    // Nothing written: two seconds of exact silence.
    EXPECT_TRUE(std::all_of(w.samples.begin(), w.samples.end(), [](int16_t v) { return v == 0; }));
}

TEST(RecordAudio, WavLengthIsTheEndTimeInWholeSamples) {
    struct Case {
        uint64_t fps;
        const char* what;
        uint64_t end;  // in the clock's units
        uint64_t samples;
    };
    VirtualClock c70, c60, c1;
    c60.fps = 60;
    c1.fps = 1;
    // Each end is worked out by a clock with the same fps as the one that records it. A part of a
    // sample is dropped, not rounded: a second less one unit gives 49715, not 49716. The 1025
    // ticks lie only 0.02 above a whole sample, so a time worked out slightly low over a long run
    // would come out as 2798937.
    const std::vector<Case> cases = {
        {70, "nothing", 0, 0},
        {70, "one unit", 1, 0},
        {70, "one frame: 49716 / 70 = 710.2", c70.frame_time(1), 710},
        {70, "seven frames: 4971.6", c70.frame_time(7), 4971},
        {70, "ten frames: exactly 7102.3", c70.frame_time(10), 7102},
        {70, "four ticks: 10922.47", c70.tick_time(4), 10922},
        {60, "four ticks at 60 fps, the same time", c60.tick_time(4), 10922},
        {60, "one frame at 60 fps: 828.6", c60.frame_time(1), 828},
        {1, "1025 ticks at 1 fps: 2798938.02", c1.tick_time(1025), 2798938},
        {70, "one second less a unit", c70.units_per_second() - 1, 49715},
    };
    for (const Case& k : cases) {
        Scratch s("length");
        VirtualClock clock;
        clock.fps = k.fps;
        RecordAudio audio(clock);
        std::string error;
        ASSERT_TRUE(finish_audio(audio, s.dir, k.end, error)) << error;
        const Wav w = read_wav(s.dir / "music.wav");
        EXPECT_EQ(w.samples.size(), k.samples) << k.what;
        // The header's data size is in bytes, two for each sample, and must agree with what
        // follows it.
        EXPECT_EQ(le32(w.bytes, 40), 2 * k.samples) << k.what;
    }
}

TEST(RecordAudio, EachWriteIsHeardFromItsSample) {
    struct Case {
        uint64_t fps;
        const char* what;
        uint64_t time;       // of the key-on
        std::size_t sample;  // the first sample that hears it
    };
    VirtualClock c70, c50;
    c50.fps = 50;
    // The division drops the 0.03, so 1680 units still fall within sample 0 and 1681 is the first
    // whole unit in sample 1.
    const uint64_t sample_units = c70.units_per_second() / opl2_sample_rate_hz;  // 1680 units: one sample is 1680.03
    const std::vector<Case> cases = {
        {70, "time 0", 0, 0},
        {70, "just before sample 1", sample_units, 0},
        {70, "sample 1 itself", sample_units + 1, 1},
        {70, "the first tick: 2730.6", c70.tick_time(1), 2730},
        {70, "step 0 of a start at frame 300: tick 82, 223915.04", c70.tick_time(82), 223915},
        {70, "frame 7: 4971.6", c70.frame_time(7), 4971},
        {50, "frame 7 at 50 fps: 6960.2", c50.frame_time(7), 6960},
    };
    for (const Case& k : cases) {
        Scratch s("position");
        VirtualClock clock;
        clock.fps = k.fps;
        RecordAudio audio(clock);
        for (const auto& [r, v] : voice) audio.write(r, v);
        clock.now = k.time;
        audio.write(0xA1, 0x44);
        audio.write(0xB1, 0x32);
        // A tenth of a second follows the key-on, so that there is tone in which a shift by one
        // sample can show.
        const uint64_t end = k.time + clock.units_per_second() / 10;
        std::string error;
        ASSERT_TRUE(finish_audio(audio, s.dir, end, error)) << error;
        const Wav w = read_wav(s.dir / "music.wav");
        const std::size_t total = clock.to_rate(end, opl2_sample_rate_hz);
        ASSERT_EQ(w.samples.size(), total) << k.what;

        std::vector<At> writes;
        for (const auto& [r, v] : voice) writes.push_back({0, r, v});
        // The sound to expect if the key-on were heard from sample p, with the voice set up at
        // sample 0 as above.
        auto at = [&](std::size_t p) {
            std::vector<At> all = writes;
            all.push_back({p, 0xA1, 0x44});
            all.push_back({p, 0xB1, 0x32});
            return render_writes(all, total);
        };
        // Equal at the expected sample and different one sample to either side: together these pin
        // the position, and show that the comparison would notice a miss.
        EXPECT_EQ(w.samples, at(k.sample)) << k.what;
        EXPECT_NE(w.samples, at(k.sample + 1)) << k.what;
        // Sample 0 has none before it, and the unsigned subtraction would wrap.
        if (k.sample > 0) {
            EXPECT_NE(w.samples, at(k.sample - 1)) << k.what;
        }
    }
}

TEST(RecordAudio, WritesAtOneTimeKeepTheirOrder) {
    Scratch s("order");
    VirtualClock clock;
    RecordAudio audio(clock);
    for (const auto& [r, v] : voice) audio.write(r, v);
    clock.now = clock.frame_time(3);
    // The key-on sounds the frequency in force when it is written.
    audio.write(0xA1, 0x44);
    audio.write(0xB1, 0x32);
    audio.write(0xA1, 0x81);
    const uint64_t end = clock.frame_time(20);
    std::string error;
    ASSERT_TRUE(finish_audio(audio, s.dir, end, error)) << error;
    const Wav w = read_wav(s.dir / "music.wav");
    std::vector<At> writes;
    for (const auto& [r, v] : voice) writes.push_back({0, r, v});
    const std::size_t p = 2130;  // 3 frames: 2130.7
    writes.push_back({p, 0xA1, 0x44});
    writes.push_back({p, 0xB1, 0x32});
    writes.push_back({p, 0xA1, 0x81});
    EXPECT_EQ(w.samples, render_writes(writes, clock.to_rate(end, opl2_sample_rate_hz)));
    // Exchanges the two frequency writes around the key-on, so that 0x81 is in force when the note
    // starts and 0x44 comes after. The sound must then differ, or the equality above would prove
    // nothing about order.
    std::swap(writes[writes.size() - 1], writes[writes.size() - 3]);
    EXPECT_NE(w.samples, render_writes(writes, clock.to_rate(end, opl2_sample_rate_hz)));
}

TEST(RecordAudio, ASecondOfReleaseRingsOn) {
    // What the record backend asks for after the stop: the keyed-off note decays, not cut.
    Scratch s("release");
    VirtualClock clock;
    RecordAudio audio(clock);
    for (const auto& [r, v] : voice) audio.write(r, v);
    audio.write(0x84, 0x03);  // release rate 3: a slow fade
    audio.write(0xA1, 0x44);
    audio.write(0xB1, 0x32);
    // Half a second of tone: 35 of 70 frames, up to sample 24858.
    clock.now = clock.frame_time(35);
    // Bit 0x20 of this register is the key: 0x32 has it set, 0x11 does not, so the note is let go.
    audio.write(0xB1, 0x11);
    std::string error;
    ASSERT_TRUE(finish_audio(audio, s.dir, clock.now + clock.units_per_second(), error)) << error;
    const Wav w = read_wav(s.dir / "music.wav");
    const std::size_t off = clock.to_rate(clock.now, opl2_sample_rate_hz);
    // One more second adds exactly 49716 samples after the key-off.
    ASSERT_EQ(w.samples.size(), off + opl2_sample_rate_hz);
    auto peak = [&](std::size_t from, std::size_t to) {
        int p = 0;
        // Widened to int before abs, since -32768 has no positive counterpart in 16 bits.
        for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(int{w.samples[i]}));
        return p;
    };
    // Three windows: the last 2000 samples while the key is down, 2000 samples soon after it is
    // up, and the final 4716 of the recording. Sound in the second shows the note was not cut, and
    // each being quieter than the one before shows it fading.
    const int before = peak(off - 2000, off), soon = peak(off + 2000, off + 4000),
              late = peak(off + 45000, off + opl2_sample_rate_hz);
    EXPECT_GT(before, 2000);
    EXPECT_GT(soon, 0);
    EXPECT_LT(soon, before);
    EXPECT_LT(late, soon);
}

TEST(RecordAudio, AWriteAfterTheEndIsStillCovered) {
    Scratch s("late");
    VirtualClock clock;
    RecordAudio audio(clock);
    clock.now = clock.frame_time(70);
    audio.write(0xB1, 0x11);
    std::string error;
    // The end asked for, frame 10, lies before the write at frame 70. The recording runs on to the
    // write, one second or 49716 samples, instead of stopping at 7102.
    ASSERT_TRUE(finish_audio(audio, s.dir, clock.frame_time(10), error)) << error;
    EXPECT_EQ(read_wav(s.dir / "music.wav").samples.size(), std::size_t{opl2_sample_rate_hz});
}

TEST(RecordAudio, TimeNeverRunsBackwards) {
    // A clock set back by hand must not reorder what the chip heard or make a negative delay.
    Scratch s("backwards");
    VirtualClock clock;
    RecordAudio audio(clock);
    clock.now = clock.frame_time(50);
    audio.write(0xA1, 0x44);
    clock.now = clock.frame_time(10);
    audio.write(0xB1, 0x32);
    ASSERT_EQ(audio.writes.size(), 2u);
    // The second write, made at frame 10, takes the time of the one before it.
    EXPECT_EQ(audio.writes[1].time, clock.frame_time(50));
    std::string error;
    EXPECT_TRUE(finish_audio(audio, s.dir, clock.frame_time(70), error)) << error;
}

// The renderer is given the sound up to each published time: a write after a clock set back behind
// that time is heard from it, as the renderer has it settled; from anywhere later, from where it is.
TEST(RecordAudio, AClockSetBackBehindWhatWasPublishedWritesAtThePublishedTime) {
    const uint64_t published_frame = 50;
    // Frames 10 and 49 lie behind the published frame 50 and are moved up to it; 50 itself and
    // later frames stand. The writes before are all at time 0, so only the published time can have
    // moved one.
    const struct {
        uint64_t set_to, heard_at;  // frames
    } cases[] = {{10, 50}, {49, 50}, {50, 50}, {51, 51}, {60, 60}};
    // The tone's pitch changed at a frame, the clock run on past it and set back (or not) before.
    auto record = [](const fs::path& dir, uint64_t write_frame, bool publish_first, uint64_t& time) {
        VirtualClock clock;
        // Segments of 1000 samples with no warm-up, far shorter than the recording of one second.
        RecordAudio audio(clock, AudioSplit{1, 1000, 0});
        OutputFolder folder;
        std::string error;
        // The folder is opened and the recorder started before the first write, so that there is a
        // renderer to publish to while the capture goes on.
        EXPECT_TRUE(folder.open(dir.string(), false, error) && audio.start(folder, error)) << error;
        for (const auto& [r, v] : voice) audio.write(r, v);
        audio.write(0xA1, 0x44);
        audio.write(0xB1, 0x32);
        if (publish_first) {
            clock.now = clock.frame_time(published_frame);
            audio.publish();
        }
        clock.now = clock.frame_time(write_frame);
        audio.write(0xA1, 0x81);
        time = audio.writes.back().time;
        EXPECT_TRUE(audio.finish(folder, clock.frame_time(70), error) && folder.commit(error)) << error;
        return read_wav(dir / "music.wav").bytes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("set back to frame " + std::to_string(c.set_to));
        Scratch s("published" + std::to_string(c.set_to));
        Scratch reference("reference" + std::to_string(c.set_to));
        uint64_t time = 0, reference_time = 0;
        const std::vector<uint8_t> wav = record(s.dir, c.set_to, true, time);
        // The reference never publishes and makes its write directly at the frame where the other
        // should be heard, so the two files must match byte for byte.
        const std::vector<uint8_t> expected = record(reference.dir, c.heard_at, false, reference_time);
        VirtualClock clock;
        EXPECT_EQ(time, clock.frame_time(c.heard_at));
        EXPECT_EQ(reference_time, clock.frame_time(c.heard_at));
        EXPECT_TRUE(wav == expected) << "the write is not heard from frame " << c.heard_at;
    }
}

TEST(RecordAudio, SameCaptureSameBytes) {
    std::vector<uint8_t> wav[2], dro[2];
    for (int run = 0; run < 2; ++run) {
        Scratch s("repeat" + std::to_string(run));
        VirtualClock clock;
        RecordAudio audio(clock);
        for (const auto& [r, v] : voice) audio.write(r, v);
        for (int step = 0; step < 10; ++step) {
            // Steps fall on ticks 4, 8 and so on to 40. Each lets the key go before changing the
            // pitch, so that the next key-on starts a new note.
            clock.now = clock.tick_time(4 + 4 * static_cast<uint64_t>(step));
            audio.write(0xB1, 0x11);
            audio.write(0xA1, static_cast<uint8_t>(0x60 + 11 * step));
            audio.write(0xB1, 0x31);
        }
        std::string error;
        ASSERT_TRUE(finish_audio(audio, s.dir, clock.now + clock.units_per_second(), error)) << error;
        wav[run] = read_file(s.dir / "music.wav");
        dro[run] = read_file(s.dir / "music.dro");
    }
    // Two files without samples would also be equal, so the first must hold more than a header.
    EXPECT_GT(wav[0].size(), 44u);
    EXPECT_EQ(wav[0], wav[1]);
    EXPECT_EQ(dro[0], dro[1]);
}

TEST(RecordAudio, AWavThatCannotBeCreatedIsReported) {
    Scratch s("unwritable");
    VirtualClock clock;
    RecordAudio audio(clock);
    audio.write(0xB1, 0x11);
    OutputFolder folder;
    std::string error;
    ASSERT_TRUE(folder.open(s.dir.string(), false, error)) << error;
    // Makes the next counted file operation fail. It is set after the folder is open, so the fault
    // falls on finish.
    file_faults.fail_at = file_faults.count + 1;
    EXPECT_FALSE(audio.finish(folder, clock.units_per_second(), error));
    // The fault setting outlives this test and must be cleared; the check above is an EXPECT so
    // that a failure there still gets here.
    file_faults.fail_at = 0;
    EXPECT_NE(error.find("music.wav: cannot create: No space left on device"), std::string::npos) << error;
}

TEST(RecordAudio, ZeroFrameRateIsReportedNotDividedBy) {
    Scratch s("fps0");
    VirtualClock clock;
    clock.fps = 0;
    RecordAudio audio(clock);
    audio.write(0xB1, 0x11);
    std::string error;
    // The end is a plain number, as a clock with no frame rate has no meaningful time to offer.
    EXPECT_FALSE(finish_audio(audio, s.dir, 1000, error));
    EXPECT_NE(error.find("music.wav"), std::string::npos) << error;
}

// Members are destroyed in reverse, so the writer and the folder are gone before the temporary
// directory that holds them.
struct OpenWav {
    Scratch s;
    OutputFolder folder;
    WavWriter w;
    std::string error;
    explicit OpenWav(const char* name) : s(name) {
        EXPECT_TRUE(folder.open(s.dir.string(), false, error)) << error;
        EXPECT_TRUE(w.open(folder, "x.wav", opl2_sample_rate_hz, error)) << error;
    }
    // The folder is not committed in these tests, so the file is read where it lies while
    // unfinished.
    std::vector<uint8_t> bytes() { return read_file(folder.unfinished_path() + "/x.wav"); }
};

TEST(WavWriter, TooLongIsRefusedBeforeAnythingIsWritten) {
    OpenWav wav("toolong");
    wav.w.max_samples = 10;
    const int16_t some[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Eleven samples against a limit of ten: the whole append is refused, not cut to ten, and the
    // file keeps just its 44-byte header.
    EXPECT_FALSE(wav.w.append(some, 11, wav.error));
    EXPECT_NE(wav.error.find("x.wav"), std::string::npos) << wav.error;
    EXPECT_FALSE(wav.w.close(11, wav.error));
    EXPECT_EQ(wav.bytes().size(), 44u);
}

TEST(WavWriter, ShortfallIsAFailure) {
    OpenWav wav("short");
    const int16_t some[3] = {1, -2, 3};
    ASSERT_TRUE(wav.w.append(some, 3, wav.error)) << wav.error;
    // close is told how many samples there should be and fails when the count appended differs.
    EXPECT_FALSE(wav.w.close(10, wav.error));
    EXPECT_NE(wav.error.find("3 samples written of 10"), std::string::npos) << wav.error;
}

TEST(WavWriter, UntilItIsWholeTheHeaderClaimsNoSamples) {
    // What a killed or failed run leaves: a header no player takes for the full length.
    OpenWav wav("unfinished");
    const std::vector<int16_t> some(100000, 7);
    ASSERT_TRUE(wav.w.append(some.data(), some.size(), wav.error)) << wav.error;
    const std::vector<uint8_t> before = wav.bytes();
    // Only the header is required here; how many of the samples have reached the file before close
    // is left open.
    ASSERT_GE(before.size(), 44u);
    EXPECT_EQ(le32(before, 4), 0u);
    EXPECT_EQ(le32(before, 40), 0u);
    ASSERT_TRUE(wav.w.close(some.size(), wav.error)) << wav.error;
    const std::vector<uint8_t> after = wav.bytes();
    ASSERT_EQ(after.size(), 44u + 200000u);
    // 36 is the 44-byte header less the 8 bytes the RIFF size leaves out, and 200000 is 100000
    // samples of two bytes.
    EXPECT_EQ(le32(after, 4), 36u + 200000u);
    EXPECT_EQ(le32(after, 40), 200000u);
}

// A segment whose chip did not start in step is rendered again by the chip before it, from its
// first sample: a write exactly there must be heard from there, as one chip alone would play it.
TEST(RecordAudio, ASegmentRenderedAgainHearsAWriteOnItsFirstSample) {
    constexpr uint64_t segment = 1000;
    // The first time whose sample is `sample`.
    auto time_of_sample = [](const VirtualClock& clock, uint64_t sample) {
        // Binary search over time. The upper bound is at least one second past the wanted sample:
        // for sample 7000 it is 0 + 2 seconds, or sample 99432.
        uint64_t low = 0, high = clock.units_per_second() * (sample / opl2_sample_rate_hz + 2);
        while (low < high) {
            const uint64_t mid = (low + high) / 2;
            // A time still short of the sample is ruled out; one that reaches it stays in range as
            // a candidate, so low and high meet on the earliest.
            if (clock.to_rate(mid, opl2_sample_rate_hz) < sample)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    std::vector<int16_t> wav[2];
    uint64_t rendered_again = 0;
    for (int run = 0; run < 2; ++run) {
        Scratch s("edge" + std::to_string(run));
        VirtualClock clock;
        // One chip for it all, or short segments with a warm-up too short to fall in step.
        const AudioSplit split = run == 0 ? AudioSplit{1, 1u << 30, 0} : AudioSplit{2, segment, 200};
        RecordAudio audio(clock, split);
        for (const auto& [r, v] : voice) audio.write(r, v);
        audio.write(0xA1, 0x80);
        audio.write(0xB1, 0x31);
        // Writes land on samples 1000 to 6000, each the first of a segment in the second run. Odd
        // steps let the key go and even ones press it, so a write heard on the wrong side of an
        // edge changes the sound.
        for (uint64_t k = 1; k <= 6; ++k) {
            clock.now = time_of_sample(clock, k * segment);
            // Checks that the time found falls on the edge itself; a sample off, and the case
            // would no longer test it.
            ASSERT_EQ(clock.to_rate(clock.now, opl2_sample_rate_hz), k * segment);
            audio.write(0xA1, static_cast<uint8_t>(0x40 + 17 * k));
            audio.write(0xB1, k % 2 ? 0x11 : 0x31);
        }
        std::string error;
        ASSERT_TRUE(finish_audio(audio, s.dir, time_of_sample(clock, 7 * segment), error)) << error;
        wav[run] = read_wav(s.dir / "music.wav").samples;
        if (run == 1) rendered_again = audio.segments_rendered_again();
    }
    // Equal sound alone would also pass if every chip had fallen in step, so at least one segment
    // must have been rendered again.
    EXPECT_GT(rendered_again, 0u) << "no segment was rendered again: the case tries nothing";
    ASSERT_EQ(wav[0].size(), wav[1].size());
    for (std::size_t i = 0; i < wav[0].size(); ++i) ASSERT_EQ(wav[0][i], wav[1][i]) << "sample " << i;
}

}  // namespace
