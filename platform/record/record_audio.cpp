#include "platform/record/record_audio.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/opl2/opl2.h"
#include "platform/record/dro_writer.h"
#include "platform/record/wav_writer.h"

void RecordAudio::write(uint8_t reg, uint8_t value) {
    // The chip hears writes in the order sent, so a time can never run backwards.
    const uint64_t t = writes.empty() ? clock.now : std::max(clock.now, writes.back().time);
    writes.push_back({t, reg, value});
}

namespace {

bool write_wav(const std::string& path, const VirtualClock& clock, const std::vector<RecordAudio::TimedWrite>& writes,
               uint64_t end_time, std::string& error) {
    const uint64_t total = clock.to_rate(end_time, Opl2::sample_rate);
    WavWriter wav;
    if (!wav.open(path, Opl2::sample_rate, total, error)) return false;

    Opl2 chip;
    std::vector<int16_t> block(4096);
    uint64_t rendered = 0;
    auto render_to = [&](uint64_t position) {
        while (rendered < position) {
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(position - rendered, block.size()));
            chip.render(block.data(), n);
            wav.append(block.data(), n);
            rendered += n;
        }
    };
    for (const RecordAudio::TimedWrite& w : writes) {
        render_to(clock.to_rate(w.time, Opl2::sample_rate));
        chip.write(w.reg, w.value);
    }
    render_to(total);
    return wav.close(error);
}

bool write_dro(const std::string& path, const VirtualClock& clock, const std::vector<RecordAudio::TimedWrite>& writes,
               uint64_t end_time, std::string& error) {
    std::vector<DroWrite> log;
    log.reserve(writes.size());
    // Each write's milliseconds come from its own absolute time, so rounding never accumulates.
    for (const RecordAudio::TimedWrite& w : writes) log.push_back({clock.to_rate(w.time, 1000), w.reg, w.value});
    const DroFile dro = encode_dro(log, clock.to_rate(end_time, 1000));
    if (dro.dropped > 0)
        std::fprintf(stderr, "%s: %llu writes to registers an OPL2 does not have left out (too many registers)\n",
                     path.c_str(), static_cast<unsigned long long>(dro.dropped));

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = path + ": cannot create";
        return false;
    }
    file.write(reinterpret_cast<const char*>(dro.bytes.data()), static_cast<std::streamsize>(dro.bytes.size()));
    file.close();
    if (!file) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}

}  // namespace

bool RecordAudio::finish(const std::string& out_dir, uint64_t end_time, std::string& error) {
    if (clock.fps == 0) {
        error = out_dir + "/music.wav: the frame rate is 0, so there is no time to record";
        return false;
    }
    const uint64_t end = writes.empty() ? end_time : std::max(end_time, writes.back().time);
    return write_wav(out_dir + "/music.wav", clock, writes, end, error) &&
           write_dro(out_dir + "/music.dro", clock, writes, end, error);
}
